#version 460
// 3D objects: model to clip space, vertex or light shading, and the environment-map coordinates.
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"
#include "object_block.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_texcoord;
layout(location = 3) in int in_texture_slot;
layout(location = 4) in int in_sampler_slot;
layout(location = 5) in float in_shade;
layout(location = 6) in uint in_color;

layout(location = 0) out vec2 out_texcoord;
layout(location = 1) out vec2 out_reflection_texcoord;
layout(location = 2) out vec3 out_color;
layout(location = 3) out float out_blend;
layout(location = 4) flat out int out_texture_slot;
layout(location = 5) flat out int out_sampler_slot;
layout(location = 6) flat out int out_mode;

const uint NODE_DEPTH_NUDGE = 0x1000800u;
const uint NODE_REFLECTION_BLEND = 0x200000u;
const uint NODE_REFLECTION_ONLY = 0x80000u;
const uint LOD_ENVIRONMENT_MAPPED = 0x2u;
const float SHADE_USE_VERTEX_COLOR = -10.0;

void main()
{
    vec4 p = vec4(in_position, 1.0);
    vec4 clip;
    if ((object.flags & NODE_DEPTH_NUDGE) == NODE_DEPTH_NUDGE) {
        // Drawn one unit nearer than its geometry so it wins the depth test against what it lies on.
        mat4 m = scene.view * object.world;
        m[3][2] -= 1.0;
        clip = scene.projection * m * p;
    } else {
        clip = scene.projection * (scene.view * (object.world * p));
    }
    if ((scene.flags & SCENE_MIRRORED) != 0u) {
        clip.x = -clip.x;
    }
    gl_Position = clip;

    out_texcoord = in_texcoord;
    out_texture_slot = object.texture_selector < 0 ? in_texture_slot : object.texture_selector;
    out_sampler_slot = in_sampler_slot;
    out_reflection_texcoord = vec2(0.0);
    out_blend = 0.0;

    if ((object.lod_flags & LOD_ENVIRONMENT_MAPPED) == 0u) {
        out_color = unpackUnorm4x8(in_color).rgb;
        out_mode = 0;
        return;
    }

    vec3 n = normalize(mat3(object.view_world) * in_normal);
    if (in_shade == SHADE_USE_VERTEX_COLOR) {
        out_color = unpackUnorm4x8(in_color).rgb;
    } else {
        float d = dot(n, scene.light_direction);
        float k = d > 0.0 ? scene.one_minus_ambient : (d + 1.0) * scene.one_minus_ambient;
        out_color = vec3(1.0 - k);
    }

    if ((object.flags & (NODE_REFLECTION_BLEND | NODE_REFLECTION_ONLY)) != 0u) {
        vec3 r = vec3(0.0, 0.0, 1.0) - 2.0 * n.z * n;
        vec3 e = r * mat3(scene.view);
        mat4 t = object.reflection_frame;
        out_reflection_texcoord = (t[3].xz * object.reflection_amount + (mat3(t) * in_position).xz * 16.0
                                   + e.xz * 64.0) * 0.00390625;
        if ((object.flags & NODE_REFLECTION_BLEND) != 0u) {
            if (in_shade == SHADE_USE_VERTEX_COLOR) {
                out_mode = 4;
                out_blend = 0.34509805;
            } else {
                out_mode = 3;
                out_blend = in_shade > 1.5 ? (in_shade - 1.5) * 0.627451 : 0.0;
            }
        } else {
            out_mode = 2;
        }
    } else {
        out_mode = 1;
    }
}
