#version 460
// 2D quads on the 640x480 virtual screen (or in window pixels), flat or with perspective.
#extension GL_GOOGLE_include_directive : require
#include "scene.glsl"

layout(location = 0) in vec2 in_position;
layout(location = 1) in vec2 in_texcoord;
layout(location = 2) in uint in_color;
layout(location = 3) in float in_w;

layout(set = 1, binding = 0, scalar) uniform TextureInfo {
    vec2 texture_size;
    vec2 texcoord_scale;
} info;

layout(push_constant, scalar) uniform QuadPush {
    uint quad_flags;
} push;

layout(location = 0) out vec2 out_texcoord;
layout(location = 1) out vec4 out_color;

const uint QUAD_ANCHOR_LEFT = 0x1u;
const uint QUAD_ANCHOR_RIGHT = 0x2u;
const uint QUAD_WINDOW_PIXELS = 0x40u;
const uint QUAD_MIRROR_PERSPECTIVE = 0x100u;

void main()
{
    out_color = unpackUnorm4x8(in_color);
    bool mirror = (scene.flags & SCENE_MIRRORED) != 0u;
    uint f = push.quad_flags;

    vec2 ndc;
    if ((f & QUAD_WINDOW_PIXELS) != 0u) {
        ndc = in_position * (2.0 / scene.window_size) - 1.0;
    } else {
        ndc = vec2(in_position.x * 0.003125 - 1.0, in_position.y * 0.0041666669 - 1.0);
        ndc.x *= scene.aspect_correction;
        float shift = (1.0 - scene.aspect_correction) * scene.hud_position_bias;
        float side = mirror ? -1.0 : 1.0;
        if ((f & QUAD_ANCHOR_LEFT) != 0u) {
            ndc.x -= shift * side;
        } else if ((f & QUAD_ANCHOR_RIGHT) != 0u) {
            ndc.x += shift * side;
        }
    }

    vec2 texcoord = in_texcoord;
    if (in_w == 1.0) {
        if (mirror) {
            ndc.x = -ndc.x;
        }
        gl_Position = vec4(ndc, 0.0, 1.0);
    } else {
        if (mirror && (f & QUAD_MIRROR_PERSPECTIVE) != 0u) {
            ndc.x = -ndc.x;
        }
        float iw = 1.0 / in_w;
        // iw is the quad's distance from the camera: the depth test places it among the scene's
        // objects. The rasteriser interpolates the texture coordinates with perspective itself.
        gl_Position = vec4(ndc.x * iw, ndc.y * iw, scene.projection[2][2] * iw + scene.projection[3][2], iw);
    }
    out_texcoord = texcoord * info.texcoord_scale;
}
