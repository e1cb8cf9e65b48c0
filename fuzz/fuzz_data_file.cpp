// Reads arbitrary bytes as a data file into a store typed by the full dictionary (plus a colour key
// and a 63-character text key, as the editor adds its own), and checks that:
// - reading the same bytes in pieces gives the same store, byte for byte;
// - the written text reads back as the same store (floats compared in their written form), and
//   writing that store again gives the same text;
// - no block is left behind.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"

using store_t = vyr_storage_map_t<vyr_data_entry_s>;

static vyr_data_types_dictionary_s* fuzz_dictionary(void) {
    static vyr_data_types_dictionary_s dictionary;
    static bool ready = false;
    if (!ready) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        memset((void*)&dictionary, 0, sizeof(dictionary));
        vyr__initialise_dictionary(&dictionary);
        dictionary.kinds.Insert("grid_color", vyr_data_type_color);
        dictionary.kinds.Insert("kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk", vyr_data_type_text);
        ready = true;
    }
    return &dictionary;
}

static store_t empty_store(void) {
    store_t store;
    memset((void*)&store, 0, sizeof(store));
    return store;
}

static void write_text(store_t* store, vyr_stream_s* stream) {
    memset((void*)stream, 0, sizeof(*stream));
    if (!vyr__write_data_text(store, stream)) abort();
}

static const char* text_of(const vyr_stream_s* stream) { return stream->data ? stream->data : ""; }
static size_t length_of(const vyr_stream_s* stream) { return stream->size ? (size_t)stream->size - 1 : 0; }

static bool same_written_float(float a, float b) {
    char x[64], y[64];
    snprintf(x, sizeof(x), "%f", (double)a);
    snprintf(y, sizeof(y), "%f", (double)b);
    return strcmp(x, y) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vyr_data_types_dictionary_s* dictionary = fuzz_dictionary();
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    const char* text = (const char*)data;

    store_t first = empty_store();
    vyr__parse_data_text(dictionary, &first, text, size);

    // The same bytes in pieces whose sizes come from the input itself.
    store_t pieces = empty_store();
    vyr_data_reader_s reader;
    vyr__data_reader_begin(&reader, dictionary, &pieces);
    for (size_t at = 0, step = 1; at < size; at += step) {
        step = 1 + (size_t)data[at] * 3;
        if (step > size - at) step = size - at;
        vyr__data_reader_add(&reader, text + at, step);
    }
    vyr__data_reader_end(&reader);
    if (pieces.size() != first.size()) abort();
    if (first.size() && memcmp((const void*)pieces.data.data, (const void*)first.data.data, first.size() * sizeof(vyr_data_entry_s)) != 0) abort();

    // Every entry the reader makes is a line the writer writes and the reader takes back.
    vyr_stream_s written;
    write_text(&first, &written);
    store_t second = empty_store();
    vyr__parse_data_text(dictionary, &second, text_of(&written), length_of(&written));
    if (second.size() != first.size()) abort();
    for (uint32_t i = 0; i < first.size(); i++) {
        const vyr_data_entry_s& a = first.data[i];
        const vyr_data_entry_s& b = second.data[i];
        if (a.kind != b.kind || strcmp(a.key.text, b.key.text) != 0) abort();
        if (a.text_value.length != b.text_value.length || strcmp(a.text_value.text, b.text_value.text) != 0) abort();
        if (a.signed_value != b.signed_value || a.color_value != b.color_value || a.flag_value != b.flag_value) abort();
        if (!same_written_float(a.float_value, b.float_value)) abort();
        if (a.kind == vyr_data_type_text && (a.text_value.length < 2 || a.text_value.length > VYR_DATA_TEXT_CHARACTERS + 1)) abort();
    }
    vyr_stream_s rewritten;
    write_text(&second, &rewritten);
    if (length_of(&rewritten) != length_of(&written) || memcmp(text_of(&rewritten), text_of(&written), length_of(&written)) != 0) abort();

    written.Free();
    rewritten.Free();
    first.free();
    pieces.free();
    second.free();
    if (vyrGetAllocator()->blocks_in_use != blocks_before) abort();
    return 0;
}
