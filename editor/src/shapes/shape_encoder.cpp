// The background shape encoder and the count of shape files the loaders could not read. No encoder
// thread exists yet: there is nothing to stop and no job runs.
#include "shapes/shape_store.h"

#include <atomic>

namespace vyr_editor {

static std::atomic<uint32_t> unreadable_shape_count{0}; // shape files the loaders could not read, since the last take

void StopShapeEncoder() {}

uint32_t ShapeEncodeCount() { return 0; }

void CountUnreadableShape() { unreadable_shape_count.fetch_add(1); }

uint32_t TakeUnreadableShapeCount() { return unreadable_shape_count.exchange(0); }

} // namespace vyr_editor
