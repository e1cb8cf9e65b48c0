// Splitting a text at a delimiter into 256-byte pieces, and the small name and line helpers that
// go with it: the last name of a path, whole-number lines, and names compared ignoring case.

#include <string.h>

#include "vyrelight.h"

// Appends `characters` bytes of `piece` as a set 256-byte string.
static void vyr__push_piece(vyr_vector_t<vyr_str_t<256>>* pieces, const char* piece, uint32_t characters) {
    vyr_str_t<256> value;
    memcpy(value.text, piece, characters);
    value.length = characters + 1;
    pieces->push_back(value);
}

// A delimiter closes the piece being built only when that piece holds a character (and the
// delimiter is not NUL); met at the start of a piece it is kept as an ordinary character, so a
// leading or doubled delimiter starts the next piece and a trailing one adds nothing. NUL bytes
// are skipped. Characters beyond the 255th of one piece are dropped.
uint32_t vyr__split_string_bounded(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter,
                                   uint32_t max_pieces) {
    if (!text || !pieces) return 0;
    char piece[256];
    uint32_t characters = 0;   // kept in `piece`
    uint64_t piece_length = 0; // met since the piece began, cut ones included
    uint32_t total = 0;
    for (uint64_t i = 0; i < length; i++) {
        const char c = text[i];
        if (c == delimiter && delimiter != 0 && piece_length > 0) {
            if (total < max_pieces) vyr__push_piece(pieces, piece, characters);
            total++;
            characters = 0;
            piece_length = 0;
            continue;
        }
        if (c == 0) continue;
        if (characters < 255) piece[characters++] = c;
        piece_length++;
    }
    if (piece_length > 0) {
        if (total < max_pieces) vyr__push_piece(pieces, piece, characters);
        total++;
    }
    return total;
}

void vyr__split_string_stack(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter) {
    vyr__split_string_bounded(text, length, pieces, delimiter, UINT32_MAX);
}

void vyr__split_string_vec(const char* text, uint64_t length, vyr_vector_t<vyr_str_t<256>>* pieces, char delimiter) {
    vyr__split_string_stack(text, length, pieces, delimiter);
}

vyr_str_t<64> vyr__get_name_from_path(const char* path) {
    vyr_str_t<64> name;
    if (!path) return name;
    // The last run of characters between forward slashes; trailing slashes are passed over.
    size_t end = strlen(path);
    while (end > 0 && path[end - 1] == '/') end--;
    size_t start = end;
    while (start > 0 && path[start - 1] != '/') start--;
    size_t characters = end - start;
    if (characters == 0) return name;
    if (characters > 63) characters = 63;
    memcpy(name.text, path + start, characters);
    name.length = (uint32_t)characters + 1;
    return name;
}

bool vyr__line_is_uint(vyr_line_t line) {
    if (!line.start || line.length == 0) return false;
    for (uint32_t i = 0; i < line.length; i++) {
        if (line.start[i] < '0' || line.start[i] > '9') return false;
    }
    return true;
}

bool vyr__names_match_ignoring_case(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; a++, b++) {
        unsigned char x = vyr__ascii_lower((unsigned char)*a), y = vyr__ascii_lower((unsigned char)*b);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

uint32_t CountMatchingNames(const vyr_vector_t<vyr_str_t<256>>* names, const char* name) {
    if (!names || !name) return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < names->size; i++) {
        const vyr_str_t<256>& entry = names->data[i];
        if (strnlen(entry.text, 256) == 256) continue; // not terminated: never equal to a C string
        count += vyr__names_match_ignoring_case(entry.text, name);
    }
    return count;
}
