// Reasons for tinygltf's silent refusals: a read-only walk over JSON text (already parsed once by
// tinygltf, yet walked here as if it were not: every step stays inside the text and nothing
// recurses), and the rules tinygltf enforces without a word, checked in its order.

#include "assets/gltf_refusal_reasons.h"

#include <stdio.h>

namespace {

// A JSON value: `at` is its first byte, `end` the end of the whole text.
struct JsonValue {
    const char* at;
    const char* end;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skip_space(const char* p, const char* end) {
    while (p < end && is_space(*p)) p++;
    return p;
}

// Past the string whose opening quote is at p; `end` when it is not closed.
const char* skip_string(const char* p, const char* end) {
    for (p++; p < end; p++) {
        if (*p == '"') return p + 1;
        if (*p == '\\' && ++p == end) break;
    }
    return end;
}

// Past the value at p: a string, an object or an array (brackets counted outside strings), or a
// bare token (a number, true, false, null).
const char* skip_value(const char* p, const char* end) {
    if (p >= end) return end;
    if (*p == '"') return skip_string(p, end);
    if (*p == '{' || *p == '[') {
        uint64_t depth = 0;
        while (p < end) {
            if (*p == '"') {
                p = skip_string(p, end);
                continue;
            }
            if (*p == '{' || *p == '[') depth++;
            else if ((*p == '}' || *p == ']') && --depth == 0) return p + 1;
            p++;
        }
        return end;
    }
    while (p < end && *p != ',' && *p != '}' && *p != ']' && !is_space(*p)) p++;
    return p;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether the string whose opening quote is at p spells `name` once its escapes are read (names
// are ASCII, so an escape past ASCII never matches).
bool string_equals(const char* p, const char* end, const char* name) {
    for (p++; p < end && *p != '"'; name++) {
        char c = *p++;
        if (c == '\\') {
            if (p >= end) return false;
            const char escape = *p++;
            switch (escape) {
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case 'u': {
                    int code = 0;
                    for (int i = 0; i < 4; i++, p++) {
                        const int digit = p < end ? hex_digit(*p) : -1;
                        if (digit < 0) return false;
                        code = code * 16 + digit;
                    }
                    if (code >= 0x80) return false;
                    c = (char)code;
                    break;
                }
                default: c = escape; break; // '"', '\\', '/'
            }
        }
        if (*name == 0 || *name != c) return false;
    }
    return p < end && *name == 0;
}

// The value of member `name` of an object; when a name repeats, the last one counts, as in the
// parser tinygltf uses. False when `object` is not an object or has no such member.
bool find_member(JsonValue object, const char* name, JsonValue* value) {
    const char* end = object.end;
    const char* p = object.at;
    if (p >= end || *p != '{') return false;
    bool found = false;
    p = skip_space(p + 1, end);
    while (p < end && *p == '"') {
        const bool match = string_equals(p, end, name);
        p = skip_space(skip_string(p, end), end);
        if (p >= end || *p != ':') break;
        p = skip_space(p + 1, end);
        if (match) {
            *value = {p, end};
            found = true;
        }
        p = skip_space(skip_value(p, end), end);
        if (p >= end || *p != ',') break;
        p = skip_space(p + 1, end);
    }
    return found;
}

bool is_array(JsonValue value) { return value.at < value.end && *value.at == '['; }
bool is_object(JsonValue value) { return value.at < value.end && *value.at == '{'; }

// Calls visit(index, element) for each element of an array until it returns false.
template <typename Visit>
void for_each_element(JsonValue array, Visit visit) {
    const char* end = array.end;
    if (!is_array(array)) return;
    const char* p = skip_space(array.at + 1, end);
    for (uint32_t index = 0; p < end && *p != ']'; index++) {
        if (!visit(index, JsonValue{p, end})) return;
        p = skip_space(skip_value(p, end), end);
        if (p >= end || *p != ',') return;
        p = skip_space(p + 1, end);
    }
}

// An integer as the JSON parser reads one: digits without a fraction or exponent, within 64 bits.
bool is_integer(JsonValue value) {
    const char* p = value.at;
    const char* end = value.end;
    const bool negative = p < end && *p == '-';
    if (negative) p++;
    if (p >= end || *p < '0' || *p > '9') return false;
    uint64_t magnitude = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        const uint64_t digit = (uint64_t)(*p - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) return false; // read as a float
        magnitude = magnitude * 10 + digit;
    }
    if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
    return !negative || magnitude <= (1ull << 63);
}

// The unsigned integer 0.
bool is_zero(JsonValue value) { return is_integer(value) && *value.at == '0'; }

// A buffer tinygltf copies from the BIN chunk: no "uri", or one that is not a string or is "".
bool uses_bin_chunk(JsonValue buffer) {
    JsonValue uri;
    if (!find_member(buffer, "uri", &uri) || uri.at >= uri.end || *uri.at != '"') return true;
    return uri.at + 1 < uri.end && uri.at[1] == '"';
}

} // namespace

bool vesk__gltf_silent_refusal_reason(const char* json, size_t size, bool glb, char* reason, size_t capacity) {
    const char* end = json + size;
    const char* p = json;
    if (size >= 3 && (unsigned char)p[0] == 0xEF && (unsigned char)p[1] == 0xBB && (unsigned char)p[2] == 0xBF) p += 3;
    const JsonValue root = {skip_space(p, end), end};
    if (!is_object(root)) return false;
    bool found = false;

    // Buffers come first in tinygltf's order: a BIN-chunk buffer of byteLength 0 makes it throw.
    JsonValue buffers;
    if (glb && find_member(root, "buffers", &buffers)) {
        for_each_element(buffers, [&](uint32_t index, JsonValue buffer) {
            JsonValue length;
            if (is_object(buffer) && uses_bin_chunk(buffer) && find_member(buffer, "byteLength", &length) && is_zero(length)) {
                snprintf(reason, capacity, "buffer %u has a byteLength of 0", index);
                found = true;
            }
            return !found;
        });
    }
    if (found) return true;

    // Skins: "joints" is required, an array of node indexes.
    JsonValue skins;
    if (find_member(root, "skins", &skins)) {
        for_each_element(skins, [&](uint32_t index, JsonValue skin) {
            JsonValue joints;
            if (!is_object(skin)) return true; // tinygltf says so itself
            if (!find_member(skin, "joints", &joints)) {
                snprintf(reason, capacity, "skin %u has no joints", index);
                found = true;
            } else if (!is_array(joints)) {
                snprintf(reason, capacity, "skin %u: joints is not an array", index);
                found = true;
            } else {
                for_each_element(joints, [&](uint32_t joint, JsonValue value) {
                    if (!is_integer(value)) {
                        snprintf(reason, capacity, "skin %u: joint %u is not an integer", index, joint);
                        found = true;
                    }
                    return !found;
                });
            }
            return !found;
        });
    }
    return found;
}
