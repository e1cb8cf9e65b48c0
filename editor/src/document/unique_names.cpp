// Names a new, copied or imported effect, emitter or folder gets: one that no visible sibling uses.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "document/history.h"

namespace vyr_editor {

bool NameExists(const vyr_vector_t<vyr_effect_descriptor_s*>& siblings, const char* name) {
    for (const vyr_effect_descriptor_s* sibling : siblings) {
        if (!vyr_IsDescriptorHidden(sibling) && vyr_NamesMatchIgnoringCase(sibling->name.c_str(), name)) return true;
    }
    return false;
}

// Whether `text` begins with the `length` characters of `prefix`, ignoring ASCII case as names are compared.
static bool starts_with_ignoring_case(const char* text, const char* prefix, size_t length) {
    for (size_t i = 0; i < length; i++) {
        const unsigned char a = (unsigned char)text[i], b = (unsigned char)prefix[i];
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b)) return false;
    }
    return true;
}

vyr_str_t<64> FindNewEffectName(const vyr_vector_t<vyr_effect_descriptor_s*>& siblings, const vyr_str_t<64>& name) {
    // The base: the name, or the text before its first full stop when it has two pieces; with more
    // pieces, all but the last two joined without separators.
    vyr_vector_t<vyr_str_t<256>> pieces = {};
    vyr_SplitText(name.c_str(), name.characters(), &pieces, '.');
    char base[64] = {};
    if (pieces.size <= 1) {
        snprintf(base, sizeof base, "%s", name.c_str());
    } else {
        for (uint32_t i = 0; i + 2 < pieces.size || i == 0; i++) {
            strncat(base, pieces.data[i].c_str(), sizeof base - strlen(base) - 1);
            if (pieces.size == 2) break;
        }
    }
    pieces.free();
    // The result starts as the base. A numbered candidate keeps room for its suffix: a base cut to
    // the full 63 characters would make every candidate the same text, and the search would never end.
    constexpr size_t kSuffixRoom = 11; // "." and a 32-bit counter
    char numbered_base[64];
    snprintf(numbered_base, sizeof numbered_base, "%.*s", (int)(sizeof base - 1 - kSuffixRoom), base);
    // One pass over the siblings marks the candidates they take: the base itself (0) and "<base>.<n>"
    // for n up to one past the sibling count, where a free one must lie.
    const uint32_t limit = siblings.size + 1;
    std::vector<bool> taken(limit + 1, false);
    const size_t prefix = strlen(numbered_base);
    for (const vyr_effect_descriptor_s* sibling : siblings) {
        if (vyr_IsDescriptorHidden(sibling)) continue;
        const char* text = sibling->name.c_str();
        if (vyr_NamesMatchIgnoringCase(text, base)) taken[0] = true;
        if (!starts_with_ignoring_case(text, numbered_base, prefix) || text[prefix] != '.') continue;
        // "%u" writes no sign, no blank and no leading zero.
        const char* digits = text + prefix + 1;
        uint64_t n = 0;
        size_t count = 0;
        while (digits[count] >= '0' && digits[count] <= '9' && count < 11) n = n * 10 + (uint64_t)(digits[count++] - '0');
        if (count == 0 || digits[count] != 0 || digits[0] == '0' || n > limit) continue;
        taken[(size_t)n] = true;
    }
    uint32_t n = 0;
    while (n < limit && taken[n]) n++;
    char result[64];
    if (n == 0) snprintf(result, sizeof result, "%s", base);
    else snprintf(result, sizeof result, "%s.%u", numbered_base, n);
    return vyr_str_t<64>(result);
}

} // namespace vyr_editor
