// KTX 1 reader fuzz target: arbitrary bytes go through the header read and every level's read, as a
// loader would, and the answers must hold together:
// - no allocation is larger than the input (beyond the context's own record);
// - a refused header leaves nothing to read, and says why;
// - every level of an accepted file reads, tightly packed, no larger than the input;
// - a second read of the same bytes after a reset gives the same answers.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/vesk/ktx1_writer.h"

#include "assets/ktx1_reader.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "KTX 1 reader fuzz: %s\n", what);
    abort();
}

// Reads the file through `context`; returns a sum of what it read, to compare two reads.
static uint64_t ReadAll(vesk__ktx1_context* context, test_kit::Ktx1MemoryFile* file, size_t size) {
    file->position = 0;
    file->errors.clear();
    if (!vesk__ktx1_read_header(context)) {
        if (file->errors.empty()) fail("a refused file without a message");
        if (vesk__ktx1_header(context) || vesk__ktx1_mip_level_count(context)) fail("a refused file keeps a header");
        if (vesk__ktx1_image_raw_data(context, 0)) fail("a refused file hands out a level");
        return 0;
    }
    const vesk__ktx1_header_t* header = vesk__ktx1_header(context);
    if (!header) fail("an accepted file without a header");
    vesk__ktx1_crack_format_from_gl(header->gl_type, header->gl_format, header->gl_internal_format,
                                    header->gl_base_internal_format);
    uint64_t sum = vesk__ktx1_mip_level_count(context);
    for (uint32_t level = 0; level < vesk__ktx1_mip_level_count(context); level++) {
        const uint64_t level_size = vesk__ktx1_image_size(context, level);
        if (level_size == 0 || level_size > size) fail("a level size out of the file's range");
        const uint8_t* data = (const uint8_t*)vesk__ktx1_image_raw_data(context, level);
        if (!data) fail("a level of an accepted file does not read");
        sum = sum * 31 + level_size + data[0] + data[level_size - 1];
    }
    return sum;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    test_kit::Ktx1MemoryFile file(data, size);
    const vesk__ktx1_callbacks_t callbacks = test_kit::Ktx1MemoryFile::Callbacks();
    vesk__ktx1_context* context = vesk__ktx1_create_context(&callbacks, &file);
    if (!context) fail("no context");
    const size_t context_bytes = file.largest_allocation;

    const uint64_t first = ReadAll(context, &file, size);
    vesk__ktx1_reset(context);
    const uint64_t second = ReadAll(context, &file, size);
    if (first != second) fail("two reads of the same bytes disagree");
    if (file.largest_allocation > context_bytes && file.largest_allocation > size) {
        fail("an allocation larger than the file");
    }
    vesk__ktx1_destroy_context(context);
    return 0;
}
