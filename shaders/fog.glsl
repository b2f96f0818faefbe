// Distance fog of the world-quad and object fragments, read from the scene block's table.

// Index 64 lies past the table and means full fog.
float fog_level(int i)
{
    return i >= 64 ? 1.0 : scene.fog_table[i];
}

// Four table steps per doubling of the clip-space depth. Clamping t first keeps a fragment on
// the near plane (log2 of 0) from turning into NaN; every other result is unchanged.
vec3 apply_fog(vec3 rgb)
{
    float half_depth = 0.5 * gl_FragCoord.z / gl_FragCoord.w;
    // A table of zero levels gives f = 0, the colour unchanged, up to step 63 (half depth 2^15.75);
    // before 2^15.5 that holds whatever log2's rounding.
    if ((scene.flags & SCENE_FOG_LEVELS_ZERO) != 0u && half_depth < 46340.0) {
        return rgb;
    }
    float t = 4.0 * log2(half_depth);
    t = clamp(t, 0.0, 64.0);
    float lo = floor(t);
    float f = mix(fog_level(int(lo)), fog_level(int(ceil(t))), t - lo);
    return mix(rgb, scene.fog_color, f);
}
