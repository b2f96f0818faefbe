#version 460
// 3D objects: texture from the model's bindless slots, environment map, vertex colour and fog.
//
// Built twice: by default both slot indexes are non-uniform; with CONSTANT_SLOT_INDEX every array
// element is reached through a constant index, for devices that index descriptor arrays neither
// non-uniformly nor dynamically.
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"
#include "fog.glsl"
#include "object_block.glsl"
#ifndef CONSTANT_SLOT_INDEX
#extension GL_EXT_nonuniform_qualifier : require
#endif

layout(set = 1, binding = 1) uniform sampler slot_samplers[8];
layout(set = 1, binding = 2) uniform sampler2D reflection_texture;
layout(set = 1, binding = 3) uniform texture2D slot_textures[45];

layout(location = 0) in vec2 in_texcoord;
layout(location = 1) in vec2 in_reflection_texcoord;
layout(location = 2) in vec3 in_color;
layout(location = 3) in float in_blend;
layout(location = 4) flat in int in_texture_slot;
layout(location = 5) flat in int in_sampler_slot;
layout(location = 6) flat in int in_mode;

layout(location = 0) out vec4 out_color;

#ifdef CONSTANT_SLOT_INDEX
// Both slots are flat inputs, so every fragment of a primitive takes the same case and implicit
// derivatives stay defined.
#define SAMPLER_CASE(t, s) case s: return texture(sampler2D(slot_textures[t], slot_samplers[s]), uv);
#define TEXTURE_CASE(t)                                                                           \
    case t:                                                                                       \
        switch (sampler_slot) {                                                                   \
            SAMPLER_CASE(t, 0) SAMPLER_CASE(t, 1) SAMPLER_CASE(t, 2) SAMPLER_CASE(t, 3)           \
            SAMPLER_CASE(t, 4) SAMPLER_CASE(t, 5) SAMPLER_CASE(t, 6) SAMPLER_CASE(t, 7)           \
        }                                                                                         \
        break;

vec4 sample_slot(int texture_slot, int sampler_slot, vec2 uv)
{
    switch (texture_slot) {
        TEXTURE_CASE(0) TEXTURE_CASE(1) TEXTURE_CASE(2) TEXTURE_CASE(3) TEXTURE_CASE(4)
        TEXTURE_CASE(5) TEXTURE_CASE(6) TEXTURE_CASE(7) TEXTURE_CASE(8) TEXTURE_CASE(9)
        TEXTURE_CASE(10) TEXTURE_CASE(11) TEXTURE_CASE(12) TEXTURE_CASE(13) TEXTURE_CASE(14)
        TEXTURE_CASE(15) TEXTURE_CASE(16) TEXTURE_CASE(17) TEXTURE_CASE(18) TEXTURE_CASE(19)
        TEXTURE_CASE(20) TEXTURE_CASE(21) TEXTURE_CASE(22) TEXTURE_CASE(23) TEXTURE_CASE(24)
        TEXTURE_CASE(25) TEXTURE_CASE(26) TEXTURE_CASE(27) TEXTURE_CASE(28) TEXTURE_CASE(29)
        TEXTURE_CASE(30) TEXTURE_CASE(31) TEXTURE_CASE(32) TEXTURE_CASE(33) TEXTURE_CASE(34)
        TEXTURE_CASE(35) TEXTURE_CASE(36) TEXTURE_CASE(37) TEXTURE_CASE(38) TEXTURE_CASE(39)
        TEXTURE_CASE(40) TEXTURE_CASE(41) TEXTURE_CASE(42) TEXTURE_CASE(43) TEXTURE_CASE(44)
    }
    // A slot outside the arrays draws nothing rather than reading past them.
    return vec4(0.0);
}
#else
vec4 sample_slot(int texture_slot, int sampler_slot, vec2 uv)
{
    return texture(sampler2D(slot_textures[nonuniformEXT(texture_slot)], slot_samplers[nonuniformEXT(sampler_slot)]),
                   uv);
}
#endif

void main()
{
    vec4 c;
    if (in_mode == 2) {
        c = texture(reflection_texture, in_reflection_texcoord);
    } else {
        vec4 base = sample_slot(in_texture_slot, in_sampler_slot, in_texcoord);
        if (in_mode == 4) {
            vec4 refl = texture(reflection_texture, in_reflection_texcoord);
            c = vec4(mix(base.rgb, refl.rgb, in_blend), base.a);
        } else if (in_mode == 3) {
            vec4 refl = texture(reflection_texture, in_reflection_texcoord);
            c = vec4(base.rgb + refl.rgb * in_blend, base.a);
        } else {
            c = base;
        }
    }

    float a = min(c.a, object.opacity);
    if (a <= 0.0) {
        discard;
    }
    vec3 rgb = c.rgb * in_color;
    if ((scene.flags & SCENE_FOG) != 0u) {
        rgb = apply_fog(rgb);
    }
    out_color = vec4(rgb, a);
}
