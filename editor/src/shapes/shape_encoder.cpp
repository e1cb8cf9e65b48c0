// The background shape encoder. No encoder thread exists yet: stopping it has nothing to stop.
#include "shapes/shapes.h"

namespace vyr_editor {

static ShapeEncoder shape_encoder;

void StopShapeEncoder() { shape_encoder.running = false; }

// The encoder runs no jobs until its thread is built.
uint32_t ShapeEncodeCount() { return 0; }

} // namespace vyr_editor
