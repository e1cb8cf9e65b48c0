// Stand-ins for the device steps of modules not built yet (see device_hooks.h): the bindless layout,
// default images, debug font and device memory pools; buffers; contexts. Each does nothing until
// its module defines it and deletes the stand-in here.

#include "device/device_hooks.h"

bool vesk__create_global_bindless_layout(vesk_device_t*) { return true; }
bool vesk__create_default_images(vesk_device_t*) { return true; }
bool vesk__initialise_debug_font(vesk_device_t*) { return true; }
void vesk__set_default_memory_pool_sizes(vesk_device_t*) {}

void vesk__clear_default_images(vesk_device_t*) {}
void vesk__free_default_pipeline_layout(vesk_device_t*) {}
void vesk__release_global_bindless_layout(vesk_device_t*) {}
void vesk__free_device_tables(vesk_device_t*) {}

void vesk__release_deferred_buffer(vesk_device_t*, vesk_buffer_t*) {}
void vesk__cleanup_context(vesk_context_t*) {}
