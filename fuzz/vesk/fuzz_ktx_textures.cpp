// KTX texture fuzz target: arbitrary bytes read as a KTX file (through a memory stream) into a
// loaded-texture record, under these checks:
// - a refused file leaves the record cleared;
// - a loaded record's levels lie one after the other in its pixel buffer, each halving the one
//   before, their sizes summing to the buffer's, no larger than the file;
// - its layer count and flags agree with each other (a cube map's layers are a multiple of 6).
// The console lines the loader prints go to /dev/null.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "assets/ktx_textures.h"
#include "vesk/vesk.h"

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "KTX texture fuzz: %s\n", what);
    abort();
}

void check_record(const vesk_image_collection_t& texture, size_t file_size) {
    const vesk_bitmap_array_t& levels = texture.bitmap_array;
    if (levels.layer_count == 0 || !levels.layers || !levels.data) fail("a loaded texture without levels");
    if (levels.total_size > file_size) fail("more pixels than file bytes");
    uint64_t offset = 0;
    for (uint32_t i = 0; i < levels.layer_count; i++) {
        const vesk_bitmap_meta_t& level = levels.layers[i];
        if (level.offset != offset || level.size == 0) fail("levels not one after the other");
        if (i > 0) {
            const vesk_bitmap_meta_t& before = levels.layers[i - 1];
            if (level.width != (before.width > 1 ? before.width / 2 : 1) ||
                level.height != (before.height > 1 ? before.height / 2 : 1)) {
                fail("a level that is not half the one before");
            }
        }
        offset += level.size;
    }
    if (offset != levels.total_size) fail("level sizes that do not sum to the buffer");
    if (!(texture.flags & vesk_image_collection_loaded_texture) || texture.texture_layer_count == 0) fail("bad flags");
    if ((texture.flags & vesk_image_collection_cube_map) && texture.texture_layer_count % 6) fail("a cube map of odd layers");
    if (texture.format == 0 || texture.format >= vesk_format_count) fail("a format outside the table");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* console = freopen("/dev/null", "w", stdout);
    (void)console;
    if (size == 0) return 0;
    FILE* file = fmemopen((void*)data, size, "rb");
    if (!file) return 0;
    vesk_image_collection_t texture;
    if (vesk__load_ktx_stream(&texture, nullptr, file, "fuzz")) {
        check_record(texture, size);
    } else if (texture.bitmap_array.data || texture.bitmap_array.layers || texture.flags) {
        fail("a refused file left a record behind");
    }
    vesk_FreeImageCollection(&texture);
    fclose(file);
    return 0;
}
