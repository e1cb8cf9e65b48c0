// The GPU image stores of the particle shapes: their CPU-side memory.
#include "shapes/shapes.h"

namespace vyr_editor {

void FreeShapeImageMemory(ShapeImageStore* store) {
    if (!store) return;
    store->staging.free();
    store->image_ids.free();
}

} // namespace vyr_editor
