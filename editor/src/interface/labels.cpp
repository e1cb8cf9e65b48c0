// Labels with a numeric identity.
#include "interface/labels.h"

#include <stdio.h>
#include <string.h>

#include "interface/icons.h"
#include "platform/file_paths.h"

namespace vyr_editor {

std::string MakeIDLabel(uint32_t id, const char* text) {
    std::string label = text;
    label += std::to_string(id);
    return label;
}

std::string MakeLabel(const char* text, uint32_t id, const char* suffix) {
    std::string label = text;
    label += suffix;
    label += std::to_string(id);
    return label;
}

vyr_str_t<64> MakeFolderLabel(const char* name, uint32_t id, const char* suffix) {
    char tail[64];
    snprintf(tail, sizeof(tail), "%s%u", suffix, id);
    const size_t capacity = 63; // characters, the NUL aside
    // Everything but the name is measured first, so that only the name gives way: the 3-byte icon,
    // two blanks and a tail of "##7" make 8 bytes, which leaves the name 55 of the 63.
    const size_t fixed = strlen(kIconFolder) + 2 + strlen(tail);
    // Both sizes are unsigned, so the comparison keeps the subtraction from wrapping round.
    size_t name_bytes = fixed < capacity ? Utf8FittingBytes(name, capacity - fixed) : 0;
    vyr_str_t<64> label(kIconFolder);
    label.Appendf("  %.*s", (int)name_bytes, name);
    label.Appendf("%s", tail);
    return label;
}

} // namespace vyr_editor
