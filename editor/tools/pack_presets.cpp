// Builds the preset library package "preset_emitters.vyr" of the resource package from the preset
// folder library in the repository (editor/presets: "effects.txt", written and read by the editor
// like any folder library, so a designer edits the presets by opening that folder).
//   vyr_pack_presets <output .vyr> <folder>   Exit code 0 when the package was written, 1 when the
//   folder does not load whole, holds no effect, or the package cannot be written.
#include <stdio.h>

#include "vyrelight.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <output .vyr> <preset folder library>\n", argv[0]);
        return 1;
    }
    if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) return 1;
    vyr_library_s* presets = vyr_LoadEffectLibrary(argv[2], nullptr, nullptr, nullptr);
    // Shapes the presets do not carry are the editor's built-in shape: only other flags are faults.
    const uint32_t faults = presets ? presets->error_status & ~(uint32_t)VYR_LOAD_SHAPE_NOT_SUPPLIED : 1u;
    if (!presets || faults || presets->effects.size == 0) {
        fprintf(stderr, "%s: the presets in %s do not load whole (flags 0x%x)\n", argv[0], argv[2], faults);
        return 1;
    }
    const bool saved = vyr_SaveEffectLibraryPackage(presets, argv[1], nullptr);
    vyr_FreeLibrary(presets);
    if (!saved) fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return saved ? 0 : 1;
}
