// The words the editor shows for a failed library load and for the kinds and spaces of forces.
#include "library/library.h"

namespace vyr_editor {

constexpr uint32_t kLoadCouldNotAddShape = 0x4u; // a shape the host could not add (no named constant in the loader)

// The particle library's words for its loaders' result flags, after the editor's own line.
std::string ErrorCodeToString(uint32_t flags) {
    std::string text = (flags & kLoadCouldNotAddShape) ? "Could not add shape\n" : "";
    std::string words(vyr_DescribeLoadResult(flags, nullptr, 0), '\0');
    vyr_DescribeLoadResult(flags, words.data(), (uint32_t)words.size() + 1);
    return text + words;
}

} // namespace vyr_editor
