#version 460
// 2D quads: texture times vertex colour, optionally with the vertex alpha alone.
#extension GL_EXT_scalar_block_layout : require

layout(set = 1, binding = 1) uniform sampler2D quad_texture;

layout(push_constant, scalar) uniform QuadPush {
    uint quad_flags;
} push;

layout(location = 0) in vec2 in_texcoord;
layout(location = 1) in vec4 in_color;
layout(location = 0) out vec4 out_color;

const uint QUAD_VERTEX_ALPHA = 0x80u;

void main()
{
    vec4 c = texture(quad_texture, in_texcoord) * in_color;
    if ((push.quad_flags & QUAD_VERTEX_ALPHA) != 0u) {
        c.a = in_color.a;
    }
    if (c.a <= 0.0) {
        discard;
    }
    out_color = c;
}
