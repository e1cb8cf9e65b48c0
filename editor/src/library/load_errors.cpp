// The words the editor shows for a failed library load and for the kinds and spaces of forces.
#include "library/library.h"

namespace vyr_editor {

// One line of a load error: the result flag and its words, in the order they are shown.
struct LoadErrorLine {
    uint32_t flag;
    const char* line;
};
constexpr uint32_t kLoadCouldNotAddShape = 0x4u; // a shape the host could not add (no named constant in the loader)
constexpr LoadErrorLine kLoadErrorLines[] = {
    {kLoadCouldNotAddShape, "Could not add shape\n"},
    {VYR_LOAD_INCORRECT_PACKAGE, "Incorrect package format\n"},
    {VYR_LOAD_NO_DATA, "Data could not be loaded\n"},
    {VYR_LOAD_SHAPE_ERROR, "Error loading shapes\n"},
    {VYR_LOAD_SOME_DATA_NOT_LOADED, "Some data not loaded\n"},
    {VYR_LOAD_CANNOT_OPEN, "Unable to open file\n"},
    {VYR_LOAD_CANNOT_READ, "Unable to read file\n"},
    {VYR_LOAD_WRONG_SIZE, "Wrong file size\n"},
    {VYR_LOAD_INVALID_FORMAT, "Invalid format\n"},
    {VYR_PACKAGE_NO_INVENTORY, "No inventory for the package was found\n"},
    {VYR_PACKAGE_BAD_INVENTORY, "Invalid inventory\n"},
    {VYR_LOAD_CONTENT_NOT_LOADED, "Effects, emitters or shapes not loaded\n"},
};

std::string ErrorCodeToString(uint32_t flags) {
    std::string text;
    for (const LoadErrorLine& line : kLoadErrorLines)
        if (flags & line.flag) text += line.line;
    return text;
}

} // namespace vyr_editor
