// The per-object block of the object pipeline (set 1, binding 0).

layout(set = 1, binding = 0, scalar) uniform ObjectBlock {
    mat4 world;
    mat4 view_world;
    mat4 reflection_frame;
    uint flags;
    uint lod_flags;
    float opacity;
    int texture_selector;
    float reflection_amount;
} object;
