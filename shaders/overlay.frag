#version 460
// Overlay image: the texture with its alpha capped by the sprite's fade.
#extension GL_EXT_scalar_block_layout : require

layout(set = 1, binding = 1) uniform sampler2D overlay_texture;

layout(push_constant, scalar) uniform OverlayPush {
    float depth;
    float alpha;
} push;

layout(location = 0) in vec2 in_texcoord;
layout(location = 0) out vec4 out_color;

void main()
{
    vec4 c = texture(overlay_texture, in_texcoord);
    c.a = min(c.a, push.alpha);
    out_color = c;
}
