#version 460
// Overlay image: one textured quad per draw, corners already in normalised device coordinates.
#extension GL_EXT_scalar_block_layout : require

layout(set = 1, binding = 0, scalar) uniform OverlayElement {
    vec2 positions[4];
    vec2 texcoords[4];
} element;

layout(push_constant, scalar) uniform OverlayPush {
    float depth;
    float alpha;
} push;

layout(location = 0) out vec2 out_texcoord;

const int corners[6] = int[6](0, 1, 2, 3, 2, 1);

void main()
{
    int k = corners[gl_VertexIndex];
    gl_Position = vec4(element.positions[k], push.depth, 1.0);
    out_texcoord = element.texcoords[k];
}
