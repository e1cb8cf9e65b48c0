// Counting the shape frames a library package declares, without loading the library: the frame
// counts of the shape lines of its "data.txt" added up.
//
// The package is opened with every check of the package reader (header, inventory, entry bounds);
// a frame count is read as the loader reads it, at most VYR_MAX_READ_SHAPE_FRAMES, and the sum stops
// short of VYR_SHAPE_COUNT_NO_LIBRARY so that no count is taken for the failure.

#include <string.h>

#include "vyrelight.h"
#include "files/text_tags.h"


static uint32_t vyr__count_shape_frames(const char* text, uint64_t length) {
    vyr_stream_s lines = vyr__view_stream(text, length);
    vyr_line_pieces_t pieces;
    memset((void*)&pieces, 0, sizeof(pieces));

    uint32_t tag = 0;
    uint64_t total = 0;
    for (vyr_line_t line = lines.ReadLine(); line.start; line = lines.ReadLine()) {
        if (vyr__read_tag_line(line, &tag)) {
            if (tag == vyr_tag_shapes_end) break;
            continue;
        }
        if (vyr__split_line_pieces(line.start, line.length, &pieces, '=', 3) == 2) continue; // a property line
        const uint32_t count = vyr__split_line_pieces(line.start, line.length, &pieces, ',', VYR_MAX_LINE_PIECES);
        if (count < 2) break;
        if (tag != vyr_tag_shapes_start || count <= 4) continue;
        const long frames = vyr__read_leading_long(pieces.data[2].text);
        if (frames > 0) total += frames > VYR_MAX_READ_SHAPE_FRAMES ? VYR_MAX_READ_SHAPE_FRAMES : (uint64_t)frames;
        if (total >= VYR_SHAPE_COUNT_NO_LIBRARY) total = VYR_SHAPE_COUNT_NO_LIBRARY - 1;
    }
    pieces.free();
    return (uint32_t)total;
}

uint32_t vyr_GetShapeCountInLibrary(const char* path) {
    if (!path) return VYR_SHAPE_COUNT_NO_LIBRARY;
    vyr_package_s* package = vyr__create_package("");
    if (!package) return VYR_SHAPE_COUNT_NO_LIBRARY;
    uint32_t result = VYR_SHAPE_COUNT_NO_LIBRARY;
    const char* text = nullptr;
    uint64_t length = 0;
    if (vyr__read_regular_file(path, package->image, true) && vyr__load_package_stream(package->image, package) == VYR_PACKAGE_OK &&
        vyr__package_entry_bytes(package, "data.txt", &text, &length)) {
        result = vyr__count_shape_frames(text, length);
    }
    vyr__free_package(package);
    return result;
}
