// The background shape encoder. No encoder thread exists yet: stopping it has nothing to stop.
#include "shapes/shapes.h"

namespace vyr_editor {

static ShapeEncoder shape_encoder;

void StopShapeEncoder() { shape_encoder.running = false; }

} // namespace vyr_editor
