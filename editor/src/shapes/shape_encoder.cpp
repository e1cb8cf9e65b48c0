// The background shape encoder. No encoder thread exists yet: there is nothing to stop and no job
// runs.
#include "shapes/shapes.h"

namespace vyr_editor {

void StopShapeEncoder() {}

uint32_t ShapeEncodeCount() { return 0; }

} // namespace vyr_editor
