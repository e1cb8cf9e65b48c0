// The smallest game loop on the particle library: load an effect library saved by the editor (a
// ".vyr" package or a library folder), put one of its effects on a stage, tick the stage for a second
// and read how many sprites it gives to draw, after saying why the load failed or what it could not
// read, and when the effect is not there. Images of shapes are left to the game (no shape loader).
//   play <library> [effect path, default "Fire"]

#include <stdio.h>

#include "vyrelight.h"

int main(int argc, char** argv) {
    if (argc < 2 || !vyr_BeginVyrelight(2, 64ull << 20, nullptr)) return 1;
    const char* effect_path = argc > 2 ? argv[2] : "Fire";
    vyr_library_s* library = vyr_LoadEffectLibrary(argv[1], nullptr, nullptr, nullptr);
    // Why nothing loaded ("Unable to read file", ...), or what the load left out (effects, emitters or
    // shapes by name, lines it could not read); the shapes' images are the game's own business here,
    // so "shape not supplied" says nothing.
    const uint32_t status = library ? vyr_GetLibraryErrorStatus(library) : VYR_LOAD_CANNOT_READ;
    static char told[4096];
    if (status & (VYR_LOAD_STOPPING_BITS | VYR_LOAD_NO_DATA)) {
        vyr_DescribeLoadResult(status, told, sizeof(told));
        printf("play: %s: could not be loaded (status 0x%x):\n%s", argv[1], status, told);
    } else if (vyr_DescribeLibraryLoad(library, told, sizeof(told))) {
        printf("play: %s: not loaded (status 0x%x):\n%s", argv[1], status, told);
    }
    vyr_effect_template_s* effect = library ? vyr_CreateEffectTemplate(library, effect_path) : nullptr;
    if (!effect && !(status & (VYR_LOAD_STOPPING_BITS | VYR_LOAD_NO_DATA))) printf("play: %s: no effect \"%s\" to play\n", argv[1], effect_path);
    vyr_stage_info_s info;
    vyr_stage_s* stage = vyr_CreateStage(*vyr_CreateStageInfo(&info, 0));
    const uint32_t handle = effect && stage ? vyr_AddEffectTemplateToStage(stage, effect) : VYR_INVALID_EFFECT_HANDLE;
    vyr_SetEffectPosition(stage, handle, 0.0f, 0.0f, 0.0f);
    for (int tick = 0; tick < 60; ++tick) vyr_UpdateStage(stage, 1000.0 / 60.0); // 60 ticks of 1/60 s
    const uint32_t sprites = vyr_GetInstanceCount(stage); // rows of vyr_GetInstanceBuffer(stage), 48 bytes each
    printf("play: %s: %u sprites to draw\n", argv[1], sprites);
    vyr_FreeStage(stage);
    vyr_FreeEffectTemplate(effect);
    vyr_FreeLibrary(library);
    vyr_EndVyrelight();
    return handle != VYR_INVALID_EFFECT_HANDLE && sprites > 0 ? 0 : 1;
}
