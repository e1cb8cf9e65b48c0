// Names a new, copied or imported effect, emitter or folder gets: one that no visible sibling uses.
#include <stdio.h>
#include <string.h>

#include "document/history.h"

namespace vyr_editor {

bool NameExists(const vyr_vector_t<vyr_effect_descriptor_s*>& siblings, const char* name) {
    for (const vyr_effect_descriptor_s* sibling : siblings) {
        if (!vyr_IsDescriptorHidden(sibling) && vyr_NamesMatchIgnoringCase(sibling->name.c_str(), name)) return true;
    }
    return false;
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
    char result[64];
    snprintf(result, sizeof result, "%s", base);
    constexpr size_t kSuffixRoom = 11; // "." and a 32-bit counter
    if (strlen(base) > sizeof base - 1 - kSuffixRoom) base[sizeof base - 1 - kSuffixRoom] = 0;
    for (uint32_t n = 1; NameExists(siblings, result); n++) snprintf(result, sizeof result, "%.*s.%u", (int)(sizeof base - 1 - kSuffixRoom), base, n);
    return vyr_str_t<64>(result);
}

} // namespace vyr_editor
