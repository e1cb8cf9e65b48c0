// Builds the preset library package "preset_emitters.vyr" of the resource package from the preset
// folder library in the repository (editor/presets: "effects.txt", written and read by the editor
// like any folder library, so a designer edits the presets by opening that folder), with the shape
// files of its "shapes" folder, which presets that draw a shape bring into the designer's library.
//   vyr_pack_presets <output .vyr> <folder>   Exit code 0 when the package was written, 1 when the
//   folder does not load whole, holds no effect, or the package cannot be written.
#include <stdio.h>

#include <vector>

#include "vyrelight.h"

// The shape files the load read, by key: the package stores their bytes.
struct ShapeFiles {
    std::vector<uint64_t> keys;
    std::vector<std::vector<uint8_t>> bytes;
};

static void keep_shape_file(const char*, vyr_image_data_s* shape, const void* bytes, int size, void* user_data) {
    ShapeFiles* files = (ShapeFiles*)user_data;
    if (!files || !shape || !bytes || size <= 0) return;
    files->keys.push_back(shape->image_hash);
    files->bytes.emplace_back((const uint8_t*)bytes, (const uint8_t*)bytes + size);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <output .vyr> <preset folder library>\n", argv[0]);
        return 1;
    }
    if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) return 1;
    ShapeFiles files;
    vyr_library_s* presets = vyr_LoadEffectLibrary(argv[2], keep_shape_file, nullptr, &files);
    // Shapes the presets do not carry are the editor's built-in shape: only other flags are faults.
    const uint32_t faults = presets ? presets->error_status & ~(uint32_t)VYR_LOAD_SHAPE_NOT_SUPPLIED : 1u;
    if (!presets || faults || presets->effects.size == 0) {
        fprintf(stderr, "%s: the presets in %s do not load whole (flags 0x%x)\n", argv[0], argv[2], faults);
        return 1;
    }
    std::vector<vyr_shape_bytes_s> shapes;
    for (size_t i = 0; i < files.keys.size(); i++) shapes.push_back({files.keys[i], files.bytes[i].data(), files.bytes[i].size()});
    vyr_library_save_info_s info = {};
    info.shapes = shapes.data();
    info.shape_count = (uint32_t)shapes.size();
    const bool saved = vyr_SaveEffectLibraryPackage(presets, argv[1], &info);
    vyr_FreeLibrary(presets);
    if (!saved) fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return saved ? 0 : 1;
}
