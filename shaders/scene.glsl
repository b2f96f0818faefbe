// The scene block of descriptor set 0, shared by every pipeline.
#extension GL_EXT_scalar_block_layout : require

layout(set = 0, binding = 0, scalar) uniform SceneBlock {
    mat4 projection;
    mat4 view;
    mat4 camera;
    vec3 light_direction;
    float one_minus_ambient;
    vec2 window_size;
    float aspect_correction;
    float hud_position_bias;
    vec3 fog_color;
    uint flags;
    float fog_table[64];
} scene;

const uint SCENE_FOG = 1u;
const uint SCENE_MIRRORED = 2u;
const uint SCENE_FOG_LEVELS_ZERO = 4u;
