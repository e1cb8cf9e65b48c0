// File names: choosing a name not yet used in a folder, making a name safe to write as a file,
// recognising reserved device names, and splitting a name at its extension.
//
// Names live in 256-byte strings (255 characters). Where a name must be shortened to fit, it is
// cut on a UTF-8 character boundary, so a cut never leaves half a character behind.

#include <stdio.h>
#include <string.h>

#include "vyrelight.h"

#define VYR_NAME_CHARACTERS 255 // characters of a 256-byte name

// The length of the first `length` bytes of `text` after backing off a UTF-8 sequence that the
// cut at `length` would split (only when the text goes on past the cut).
static size_t vyr__utf8_cut(const char* text, size_t length, size_t full_length) {
    if (length >= full_length) return full_length;
    while (length > 0 && ((unsigned char)text[length] & 0xC0) == 0x80) length--;
    return length;
}

static void vyr__set_name(vyr_str_t<256>* out, const char* text, size_t characters) {
    if (characters > VYR_NAME_CHARACTERS) characters = VYR_NAME_CHARACTERS;
    memset(out->text, 0, sizeof(out->text));
    memcpy(out->text, text, characters);
    out->length = (uint32_t)characters + 1;
}

// ------------------------------------------------------------------------------------------------
// Unique names
// ------------------------------------------------------------------------------------------------

// One candidate: the base, then "_hhhhhhhh" (with_hash), then "_k" (k > 0), then the extension.
// The suffix and extension always fit whole; the base is shortened to make room, so candidates for
// different k differ even for the longest bases.
static void vyr__unique_candidate(vyr_str_t<256>* out, const char* base, const char* extension, uint32_t hash,
                                  bool with_hash, uint32_t k) {
    char tail[VYR_NAME_CHARACTERS + 1];
    int suffix = 0;
    if (with_hash && k) suffix = snprintf(tail, sizeof(tail), "_%08x_%u", hash, k);
    else if (with_hash) suffix = snprintf(tail, sizeof(tail), "_%08x", hash);
    else tail[0] = 0;
    size_t extension_length = strlen(extension);
    size_t extension_room = VYR_NAME_CHARACTERS - 20; // 20: the longest suffix, "_hhhhhhhh_4294967295"
    size_t extension_characters = vyr__utf8_cut(extension, extension_room, extension_length);
    memcpy(tail + suffix, extension, extension_characters);
    size_t tail_length = (size_t)suffix + extension_characters;

    size_t base_length = strlen(base);
    size_t base_characters = vyr__utf8_cut(base, VYR_NAME_CHARACTERS - tail_length, base_length);
    char name[VYR_NAME_CHARACTERS + 1];
    memcpy(name, base, base_characters);
    memcpy(name + base_characters, tail, tail_length);
    vyr__set_name(out, name, base_characters + tail_length);
}

static bool vyr__name_is_used(const vyr_vector_t<vyr_str_t<256>>* used_names, const char* name) {
    return used_names && CountMatchingNames(used_names, name) > 0;
}

void MakeUniqueFileName(const char* base, const char* extension, uint64_t hash, bool use_hash,
                        vyr_vector_t<vyr_str_t<256>>* used_names, vyr_str_t<256>* out) {
    if (!out) return;
    if (!base) base = "";
    if (!extension) extension = "";
    uint32_t low_hash = (uint32_t)hash;

    vyr__unique_candidate(out, base, extension, low_hash, use_hash, 0);
    uint32_t k = use_hash ? 1 : 0;
    while (vyr__name_is_used(used_names, out->text)) {
        vyr__unique_candidate(out, base, extension, low_hash, true, k);
        k++;
    }
    if (used_names) used_names->push_back(*out);
}

// ------------------------------------------------------------------------------------------------
// Safe names
// ------------------------------------------------------------------------------------------------

bool IsReservedDeviceName(const char* stem) {
    static const char* const reserved[] = {
        "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
        "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
    };
    if (!stem) return false;
    for (const char* name : reserved) {
        if (vyr__names_match_ignoring_case(stem, name)) return true;
    }
    return false;
}

// At most 250 characters; bytes below 0x20, 0x7F and < > : " / \ | ? * become "_" (bytes from 0x80
// pass, so UTF-8 names stay readable); trailing dots and blanks go; nothing left gives "unnamed";
// a stem (before the first dot) that is a reserved device name gets a "_" in front.
void SanitizeFileName(const char* name, vyr_str_t<256>* out) {
    if (!out) return;
    if (!name) name = "";
    size_t length = vyr__utf8_cut(name, 250, strnlen(name, 251));
    char clean[256];
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)name[i];
        bool unsafe = c < 0x20 || c == 0x7F || (c && strchr("<>:\"/\\|?*", c));
        clean[i] = unsafe ? '_' : (char)c;
    }
    while (length > 0 && (clean[length - 1] == '.' || clean[length - 1] == ' ')) length--;
    if (length == 0) {
        vyr__set_name(out, "unnamed", 7);
        return;
    }
    clean[length] = 0;

    char stem[32];
    size_t stem_length = 0;
    while (stem_length < length && stem_length < 31 && clean[stem_length] != '.') {
        stem[stem_length] = clean[stem_length];
        stem_length++;
    }
    stem[stem_length] = 0;
    if (IsReservedDeviceName(stem)) {
        char prefixed[256];
        prefixed[0] = '_';
        memcpy(prefixed + 1, clean, length);
        vyr__set_name(out, prefixed, length + 1);
        return;
    }
    vyr__set_name(out, clean, length);
}

// The stem and the extension are each cut at 255 characters (on a character boundary).
void SplitFileExtension(const char* name, vyr_str_t<256>* stem, vyr_str_t<256>* extension) {
    if (!name) name = "";
    const char* dot = strrchr(name, '.');
    size_t length = strlen(name);
    size_t stem_length = (dot && dot != name) ? (size_t)(dot - name) : length;
    if (stem) vyr__set_name(stem, name, vyr__utf8_cut(name, VYR_NAME_CHARACTERS, stem_length));
    if (extension) {
        const char* rest = name + stem_length;
        size_t rest_length = length - stem_length;
        vyr__set_name(extension, rest, vyr__utf8_cut(rest, VYR_NAME_CHARACTERS, rest_length));
    }
}
