// A game's use of the particle library through vyrelight.h alone: start the library, make an effect
// library with one effect that trails a ribbon, play the effect on a stage for a second, and shut
// everything down.

#include <stdio.h>

#include "vyrelight.h"

int main() {
    if (!vyr_BeginVyrelight(2, 64ull << 20, nullptr)) {
        fprintf(stderr, "consumer: the particle library did not start\n");
        return 1;
    }
    vyr_library_s* library = vyr_CreateLibrary();
    const vyr_str_t<64> name("Sparks");
    vyr_effect_descriptor_s* effect = library ? vyr__add_new_library_effect(library, &name) : nullptr;
    const vyr_str_t<64> trail_name("Trail");
    vyr_effect_descriptor_s* trail = effect ? vyr__add_new_ribbon_to_effect(effect, &trail_name) : nullptr;
    if (trail) {
        trail->common.state_flags |= VYR_STATE_ENABLED;
        trail->ribbon_flags |= VYR_RIBBON_STATIC;
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(trail, vyr_ribbon_graph_base_amount), 20.0f);     // ribbons a second
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(trail, vyr_ribbon_graph_base_life), 500.0f);      // ms
        vyr__update_all_library_graphs(library);
    }

    vyr_stage_info_s info;
    vyr_CreateStageInfo(&info, 0);
    vyr_stage_s* stage = vyr_CreateStage(info);
    const uint32_t handle = stage && effect ? vyr__add_effect_to_stage(stage, effect) : VYR_INVALID_EFFECT_HANDLE;
    vyr_SetEffectPosition(stage, handle, 0.0f, 1.0f, 0.0f);
    for (int tick = 0; tick < 60; tick++) vyr_UpdateStage(stage, 1000.0 / 60.0);
    vyr_CompleteStageWork(stage);
    const bool running = handle != VYR_INVALID_EFFECT_HANDLE && vyr_GetEffectCount(stage) == 1 && vyr_GetRibbonCount(stage) > 0;
    printf("consumer: %u root effect(s), %u effect(s) running, %u ribbon(s)\n", vyr_GetLibraryRootDescriptorCount(library),
           vyr_GetEffectCount(stage), vyr_GetRibbonCount(stage));

    vyr_FreeStage(stage);
    vyr_FreeLibrary(library);
    vyr_EndVyrelight();
    return running ? 0 : 1;
}
