// The resource package ("resources.pkg"): the shaders, fonts, layouts, help pages and preset effects
// the build packs beside the program, read entry by entry.
#pragma once

#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr const char* kResourcePackageName = "resources.pkg"; // beside the program or in the working folder

// Copies the resource package's entry `name` into the stream; the package is opened on first use
// and kept open. False when the package cannot be read or the entry is missing or empty. The path
// argument is not read.
bool ReadResourceStream(const char* name, const char* path, vyr_stream_s* stream);
// Frees the resource package if it was opened.
void CloseResourcePackage();
// Where the resource package is read from ("resources.pkg" until set). A package already open stays
// the one read until CloseResourcePackage; the next opening reads the new path.
void SetResourcePackagePath(const char* path);
// The path the resource package is (or will next be) opened from.
const char* GetResourcePackagePath();

} // namespace vyr_editor
