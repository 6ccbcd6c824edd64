// The game's particle effects in the order it defines them: the tag and the
// name of the effect file under "Effects\".
#pragma once
// One row per effect. The tag does not identify a row, as "_smoke" stands for four of them, but
// each name occurs once. The name has no folder and no file extension.
struct TDemoEffect
{
    const char* tag;
    const char* name;
};

// The position in this table is the order of definition, so a new row in the middle shifts the
// index of all rows after it.
const TDemoEffect kDemoEffects[] = {
    {"death_blood", "animation_blood"},
    {"_smoke", "animation_smoke"},
    {"_smoke", "animation_boss_smoke"},
    {"_smoke", "animation_rocket"},
    {"jetpack", "eff_jetpack_engine"},
    {"_smoke", "eff_megabomb"},
    {"bluetr", "eff_blue_trace"},
    {"bluehit", "eff_blue_hitground"},
    {"bluehit2", "eff_sphere_hit2"},
    {"_water_stream", "animation_water_stream"},
    {"_earth", "animation_earth"},
    {"_earth", "animation_jump_trace"},
    {"_fireball", "animation_fireball"},
    {"_catch_star", "animation_catch_star"},
    {"_blood_center", "animation_blood_center"},
    {"_snow", "animation_snow"},
    {"_snow", "animation_jump_trace_snow"},
    {"snowwh", "eff_snow_wheels"},
    {"_blood_center", "animation_hud_life"},
    {"_blood_center", "eff_sm_smoke"},
    {"_blood_center", "eff_sm_clouds"},
    {"_blood_center", "eff_sm_police_red"},
    {"_blood_center", "eff_sm_police_blue"},
};
// Computed from the table, so it follows when rows are added or removed.
const int kDemoEffectCount = int(sizeof(kDemoEffects) / sizeof(kDemoEffects[0]));
