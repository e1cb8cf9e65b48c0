// Shape names and use: the name rules (validity, numbering a name that is taken, lookups by name,
// compared without regard to case), renaming a shape everywhere the library keeps its name, whether
// visible emitters use a shape, the unused shapes and their deferred removal, and pointing emitters
// at a shape or back at the default shape. Main thread only.
#pragma once

#include <stdint.h>

#include <string>

#include "shapes/shapes.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

constexpr const char* kShapeNameEmpty = "The name cannot be empty.";
constexpr const char* kShapeNameComma = "The name cannot contain a comma.";
constexpr const char* kShapeNameTaken = "That name is already in the library.";
constexpr const char* kShapeNameNotAFileName = "The name cannot contain a path separator, \"..\" or a control character.";

bool ShapeNamesEqual(const char* a, const char* b); // whole names, character by character after tolower
// A numbered form of `name` ("smoke.png" -> "smoke_1.png", "smoke_2.png", ...) that no library shape has.
std::string MakeUniqueShapeName(const Shapes& shapes, const char* name);
// Whether a shape (of key `key`, 0 for none, whose own name does not count) may be called `name`;
// `message` gets the reason, or is emptied.
bool ShapeNameIsValid(const Shapes& shapes, const char* name, std::string* message, uint64_t key);
bool ShapeExists(const Shapes& shapes, const char* name, uint64_t* key_out = nullptr); // a library shape has the name
bool ShapeNameTaken(const Shapes& shapes, const char* name, uint64_t key);             // a library shape other than `key` has it
// Renames a library shape: the editor's record, the library's shape record and the library's record
// of the shape's file, so a folder library saves it under the new name and finds it there again.
// False (nothing changed) when the name is not valid or is the shape's own.
bool RenameShape(ShapeContext& context, ParticleShape* shape, const char* name);

// Whether a visible emitter or ribbon emitter in the trees of `descriptors` draws `key`.
bool ShapeInUse(uint64_t key, const vyr_vector_t<vyr_effect_descriptor_s*>& descriptors);
uint32_t CountUnusedShapes(ShapeContext& context);  // library shapes no visible emitter uses, the default shape not counted
void ClearUnusedShapes(ShapeContext& context);      // queues each of them for removal
// Removes the queued shapes (never the default shape): records, images of the library store, the
// library's shapes; emitters that used them draw the default shape. First step of an interface
// frame; while a sprite recording runs (its thread reads the images) the queue waits.
void RemoveShapesMarkedForDeletion(ShapeContext& context);
// Points every emitter of the tree whose shape the library lacks at the default shape (frames 0).
void ReAssignMissingShapes(ShapeContext& context, vyr_effect_descriptor_s* descriptor);
// Finds one emitter's shape again from its image hash or, when that shape is gone, gives the emitter
// the default shape, key included (undo's `RelinkEmitterImage` keeps the emitter's own key).
void RelinkOrResetEmitterImage(ShapeContext& context, vyr_effect_descriptor_s* descriptor);
// Points an emitter (or ribbon emitter) at a library shape: image hash, shape record, frame count.
// Records no undo step; the edit the caller hands the door derives the emitter's image index
// (EditDerive_ImageIndex), and the door takes the particle properties to the GPU with it.
void AssignShapeToEmitter(ShapeContext& context, vyr_effect_descriptor_s* descriptor, const ParticleShape& shape);

} // namespace vyr_editor
