// Stand-ins for table slots that contexts call before their modules exist. Each does nothing until
// its module defines it and deletes the stand-in here.

#include "context/context.h"
#include "vulkan/vk_backend.h"

// Slot 26 (buffers queued for destruction in a slot): until buffers exist, a context has none. The
// setup function fills this first, so a module's own fill replaces it.
static void flush_no_used_buffers(vesk_context_t*, uint32_t) {}

void vesk__vk_fill_stand_in_operations(vesk_platform_t* table) { table->flush_used_buffers = flush_no_used_buffers; }
