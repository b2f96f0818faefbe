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
    float t = 4.0 * log2(0.5 * gl_FragCoord.z / gl_FragCoord.w);
    t = clamp(t, 0.0, 64.0);
    float lo = floor(t);
    float f = mix(fog_level(int(lo)), fog_level(int(ceil(t))), t - lo);
    return mix(rgb, scene.fog_color, f);
}
