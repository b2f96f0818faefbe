#version 460
// World-space quads (shadows, skid marks): fixed corner texture coordinates per quad.
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in float in_opacity;

layout(location = 0) out vec2 out_texcoord;
layout(location = 1) out float out_opacity;

// The third corner's u is 255/256 rather than 511/512, as the games drew it.
const vec2 corner_texcoords[4] = vec2[4](
    vec2(0.001953125, 0.001953125),
    vec2(0.998046875, 0.001953125),
    vec2(0.99609375, 0.998046875),
    vec2(0.001953125, 0.998046875));

void main()
{
    out_texcoord = corner_texcoords[gl_VertexIndex % 4];
    out_opacity = in_opacity;
    vec4 clip = scene.projection * scene.view * vec4(in_position, 1.0);
    if ((scene.flags & SCENE_MIRRORED) != 0u) {
        clip.x = -clip.x;
    }
    gl_Position = clip;
}
