#version 460
// World-space quads: texture alpha times quad opacity, with an optional cutout and fog.
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"
#include "fog.glsl"

layout(set = 1, binding = 0) uniform sampler2D quad_texture;

layout(push_constant, scalar) uniform WorldQuadPush {
    uint cutout;
} push;

layout(location = 0) in vec2 in_texcoord;
layout(location = 1) in float in_opacity;
layout(location = 0) out vec4 out_color;

void main()
{
    vec4 c = texture(quad_texture, in_texcoord);
    float a = c.a * in_opacity;
    float threshold = push.cutout != 0u ? in_opacity * 0.14 : 0.0;
    if (a <= threshold) {
        discard;
    }
    vec3 rgb = c.rgb;
    if ((scene.flags & SCENE_FOG) != 0u) {
        rgb = apply_fog(rgb);
    }
    out_color = vec4(rgb, a);
}
