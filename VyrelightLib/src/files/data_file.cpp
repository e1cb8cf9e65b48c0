// The key=value data file: the value operations of a store, the reader (a line assembler over bytes
// in any pieces, and the file reader on top of it) and the writer (the text composed in a stream,
// then saved through the safe save).
//
// [SECTION] Entries and values
// [SECTION] Reading
// [SECTION] Writing

#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"

using vyr__data_store = vyr_storage_map_t<vyr_data_entry_s>;

// ================================================================================================
// [SECTION] Entries and values
// ================================================================================================

// A key that a written line gives back: 1 to 63 characters, none of them "=", "\n" or "\r".
static bool vyr__data_key_is_valid(const char* key, size_t length) {
    if (length == 0 || length > VYR_DATA_KEY_CHARACTERS) return false;
    for (size_t i = 0; i < length; i++) {
        if (key[i] == '=' || key[i] == '\n' || key[i] == '\r') return false;
    }
    return true;
}

// A zeroed entry (padding included) of the kind and key; the text value is empty, length 0.
static bool vyr__data_entry_begin(vyr_data_entry_s* entry, vyr_data_type kind, const char* key) {
    if (!key || !vyr__data_key_is_valid(key, strnlen(key, VYR_DATA_KEY_CHARACTERS + 1))) return false;
    memset((void*)entry, 0, sizeof(*entry));
    entry->kind = kind;
    entry->key = vyr_str_t<64>(key);
    return true;
}

static vyr_data_entry_s* vyr__data_find(vyr__data_store* store, const char* key) {
    if (!key) return nullptr;
    uint32_t index = store->GetIndex(key);
    return index == VYR_NONE ? nullptr : &store->data[index];
}

bool vyr__has_data_value(vyr__data_store* store, const char* key) {
    return vyr__data_find(store, key) != nullptr;
}

bool vyr__add_data_value_str(vyr__data_store* store, const char* key, const char* text) {
    vyr_data_entry_s entry;
    if (!vyr__data_entry_begin(&entry, vyr_data_type_text, key)) return false;
    entry.text_value = vyr_str_t<VYR_DATA_TEXT_CHARACTERS + 1>(text ? text : "");
    // Line breaks at the end go, down to an empty text when there is nothing else.
    uint32_t characters = entry.text_value.characters();
    while (characters && (entry.text_value.text[characters - 1] == '\n' || entry.text_value.text[characters - 1] == '\r'))
        entry.text_value.text[--characters] = 0;
    entry.text_value.length = characters + 1;
    store->Insert(key, entry);
    return true;
}

bool vyr__add_data_value_int(vyr__data_store* store, const char* key, int value) {
    vyr_data_entry_s entry;
    if (!vyr__data_entry_begin(&entry, vyr_data_type_int, key)) return false;
    entry.signed_value = value;
    entry.flag_value = value != 0;
    store->Insert(key, entry);
    return true;
}

bool vyr__add_color_value(vyr__data_store* store, const char* key, vyr_rgba8_s color) {
    vyr_data_entry_s entry;
    if (!vyr__data_entry_begin(&entry, vyr_data_type_color, key)) return false;
    entry.color_value = vyr__rgba8_to_u32(color);
    entry.signed_value = (int32_t)entry.color_value;
    entry.flag_value = entry.color_value != 0;
    store->Insert(key, entry);
    return true;
}

bool vyr__add_data_value_bool(vyr__data_store* store, const char* key, bool value) {
    vyr_data_entry_s entry;
    if (!vyr__data_entry_begin(&entry, vyr_data_type_bool, key)) return false;
    entry.flag_value = value;
    entry.signed_value = value ? 1 : 0;
    store->Insert(key, entry);
    return true;
}

bool vyr__add_data_value_float(vyr__data_store* store, const char* key, float value) {
    vyr_data_entry_s entry;
    if (!vyr__data_entry_begin(&entry, vyr_data_type_float, key)) return false;
    entry.float_value = value;
    store->Insert(key, entry);
    return true;
}

const char* vyr__get_data_str_value(vyr__data_store* store, const char* key) {
    vyr_data_entry_s* entry = vyr__data_find(store, key);
    return entry ? entry->text_value.text : "";
}

uint32_t vyr__get_data_color_value(vyr__data_store* store, const char* key) {
    vyr_data_entry_s* entry = vyr__data_find(store, key);
    return entry ? entry->color_value : 0;
}

float vyr__get_data_float_value(vyr__data_store* store, const char* key) {
    vyr_data_entry_s* entry = vyr__data_find(store, key);
    return entry ? entry->float_value : 0.0f;
}

// ================================================================================================
// [SECTION] Reading
// ================================================================================================

// A double narrowed to float as the hardware rounds it, without the out-of-range conversion:
// magnitudes from FLT_MAX plus half its step upwards become infinities.
static float vyr__narrow_to_float(double value) {
    const double limit = 0x1.ffffffp127;
    if (value >= limit) return __builtin_huge_valf();
    if (value <= -limit) return -__builtin_huge_valf();
    return (float)value;
}

void vyr__parse_data_line(vyr_data_types_dictionary_s* dictionary, vyr__data_store* store, const char* line, size_t length) {
    if (!line) return;
    if (length > VYR_DATA_LINE_CHARACTERS) length = VYR_DATA_LINE_CHARACTERS;
    if (length && line[length - 1] == '\r') length--; // "\r\n" ends a line like "\n"

    // Split at "=" as the text splitter does, keeping the key and the value whole: a "=" ends a
    // piece only when the piece holds a character, NULs are skipped, a third piece ends the line.
    char key[VYR_DATA_KEY_CHARACTERS + 1];
    char value[VYR_DATA_LINE_CHARACTERS + 1];
    uint32_t key_length = 0, value_length = 0;
    uint32_t piece = 0, filled = 0;
    for (size_t i = 0; i < length; i++) {
        char c = line[i];
        if (c == 0) continue;
        if (c == '=' && filled) {
            piece++;
            filled = 0;
            continue;
        }
        if (piece == 0) {
            if (key_length == VYR_DATA_KEY_CHARACTERS) return; // no dictionary key is this long
            key[key_length++] = c;
        } else if (piece == 1) {
            value[value_length++] = c;
        } else {
            return; // a further "=" inside the value
        }
        filled++;
    }
    if (piece + (filled ? 1 : 0) != 2) return;
    key[key_length] = 0;
    value[value_length] = 0;

    vyr_data_type kind;
    if (!vyr__get_data_type(dictionary, key, key_length, &kind)) return;
    switch (kind) {
    case vyr_data_type_text: {
        // A value of nothing but carriage returns is no value, like an empty one.
        uint32_t characters = value_length < VYR_DATA_TEXT_CHARACTERS ? value_length : VYR_DATA_TEXT_CHARACTERS;
        while (characters && value[characters - 1] == '\r') characters--;
        if (characters == 0) return;
        value[characters] = 0;
        vyr__add_data_value_str(store, key, value);
        break;
    }
    case vyr_data_type_int:
        vyr__add_data_value_int(store, key, (int32_t)(uint32_t)vyr__parse_long(value, nullptr));
        break;
    case vyr_data_type_float:
        vyr__add_data_value_float(store, key, vyr__narrow_to_float(vyr__parse_double(value, nullptr)));
        break;
    case vyr_data_type_bool:
        vyr__add_data_value_bool(store, key, (uint32_t)vyr__parse_long(value, nullptr) != 0);
        break;
    case vyr_data_type_color:
        vyr__add_color_value(store, key, vyr__rgba8_from_u32((uint32_t)vyr__parse_ulong(value, nullptr)));
        break;
    default:
        break; // kinds a data file does not carry
    }
}

void vyr__data_reader_begin(vyr_data_reader_s* reader, vyr_data_types_dictionary_s* dictionary, vyr__data_store* store) {
    reader->dictionary = dictionary;
    reader->store = store;
    reader->length = 0;
}

void vyr__data_reader_add(vyr_data_reader_s* reader, const char* bytes, size_t length) {
    while (length) {
        const char* line_feed = (const char*)memchr(bytes, '\n', length);
        size_t piece = line_feed ? (size_t)(line_feed - bytes) : length;
        // Characters past the line limit are dropped up to the line feed.
        size_t room = VYR_DATA_LINE_CHARACTERS - reader->length;
        size_t kept = piece < room ? piece : room;
        memcpy(reader->line + reader->length, bytes, kept);
        reader->length += (uint32_t)kept;
        if (!line_feed) return;
        vyr__parse_data_line(reader->dictionary, reader->store, reader->line, reader->length);
        reader->length = 0;
        bytes += piece + 1;
        length -= piece + 1;
    }
}

void vyr__data_reader_end(vyr_data_reader_s* reader) {
    if (reader->length) vyr__parse_data_line(reader->dictionary, reader->store, reader->line, reader->length);
    reader->length = 0;
}

void vyr__parse_data_text(vyr_data_types_dictionary_s* dictionary, vyr__data_store* store, const char* text, size_t length) {
    vyr_data_reader_s reader;
    vyr__data_reader_begin(&reader, dictionary, store);
    if (text) vyr__data_reader_add(&reader, text, length);
    vyr__data_reader_end(&reader);
}

bool vyr__load_data_file(vyr_data_types_dictionary_s* dictionary, vyr__data_store* store, const char* path) {
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    vyr_data_reader_s reader;
    vyr__data_reader_begin(&reader, dictionary, store);
    char block[4096];
    for (;;) {
        size_t read = fread(block, 1, sizeof(block), file);
        vyr__data_reader_add(&reader, block, read);
        if (read < sizeof(block)) break;
    }
    // A failed read (a folder, an I/O error) keeps the lines read before it but not the
    // unfinished one.
    bool read_to_end = !ferror(file);
    if (read_to_end) vyr__data_reader_end(&reader);
    fclose(file);
    return read_to_end;
}

// ================================================================================================
// [SECTION] Writing
// ================================================================================================

// The text of an entry that a data file carries, up to a line feed it may hold (so the rest never
// becomes a line of its own); numbers are formatted in the "C" locale by the stream.
bool vyr__write_data_text(vyr__data_store* store, vyr_stream_s* stream) {
    bool written = true;
    for (const vyr_data_entry_s& entry : store->data) {
        const char* key = entry.key.text;
        const int key_length = (int)strnlen(key, VYR_DATA_KEY_CHARACTERS);
        if (!vyr__data_key_is_valid(key, (size_t)key_length)) continue;

        // Composed in the growing stream, so no line is cut and the line feed is never lost.
        bool appended = true;
        switch (entry.kind) {
        case vyr_data_type_text: {
            const char* text = entry.text_value.text;
            const size_t text_length = strnlen(text, VYR_DATA_TEXT_CHARACTERS);
            const char* line_feed = (const char*)memchr(text, '\n', text_length);
            const int characters = (int)(line_feed ? (size_t)(line_feed - text) : text_length);
            appended = stream->Appendf("%.*s=%.*s\n", key_length, key, characters, text);
            break;
        }
        case vyr_data_type_int:
            appended = stream->Appendf("%.*s=%i\n", key_length, key, entry.signed_value);
            break;
        case vyr_data_type_float:
            appended = stream->Appendf("%.*s=%f\n", key_length, key, (double)entry.float_value);
            break;
        case vyr_data_type_bool:
            appended = stream->Appendf("%.*s=%i\n", key_length, key, entry.flag_value ? 1 : 0);
            break;
        case vyr_data_type_color:
            appended = stream->Appendf("%.*s=%u\n", key_length, key, entry.color_value);
            break;
        default:
            break; // kinds a data file does not carry
        }
        if (!appended) written = false;
    }
    return written;
}

bool vyr__save_data_file(vyr__data_store* store, const char* path) {
    if (!path) return false;
    vyr_stream_s stream;
    memset((void*)&stream, 0, sizeof(stream));
    bool saved = vyr__write_data_text(store, &stream);
    if (saved) {
        // The stream counts its closing NUL; the file does not hold it.
        size_t length = stream.size ? (size_t)stream.size - 1 : 0;
        saved = vyr__save_file(path, stream.data ? stream.data : "", length);
    }
    stream.Free();
    return saved;
}
