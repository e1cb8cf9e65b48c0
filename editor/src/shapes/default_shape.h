// The built-in default shape: a small soft white dot that an emitter draws when its own shape is
// missing. Every library the editor opens or imports holds it, whether an emitter uses it or not;
// a save stores it only while one does.
#pragma once

#include <stdint.h>

#include <string>

#include "shapes/shapes.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr const char* kDefaultShapeName = "default_shape.png"; // the default shape's name and file name
constexpr uint32_t kDefaultShapeSide = 8;                       // its width and height in pixels

// The default shape's file (an RGBA PNG), the same bytes on every run.
const std::string& DefaultShapeFile();
// The default shape's key: the XXH64 of its file.
uint64_t DefaultShapeKey();
// Puts the default shape's record into the library's shape map (replacing a record of its key) and
// points every emitter whose shape is missing at it; returns its key.
uint64_t AddDefaultShapeToLibrary(vyr_library_s* library);
// Adds the default shape with a copy of its file to an editor shape map, unless its key is there;
// returns its key, 0 when memory ran out.
uint64_t AddDefaultShape(vyr_storage_map_t<ParticleShape>* shapes);

} // namespace vyr_editor
