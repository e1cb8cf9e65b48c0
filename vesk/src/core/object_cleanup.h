// Destroying objects at once: one object by its header's type code, every object left in the
// device's stores, and the objects found by scanning an allocator for leftovers at shutdown.
#pragma once

#include <stdint.h>

#include "memory/host_memory.h"
#include "vesk/vesk.h"

// Destroys one object at once according to its header's type code: its backend part through the
// device's table, its header cleared, its block freed. A type whose destruction belongs to a module
// not built yet is left as it is.
void vesk__free_handle(void* object);
// Destroys every live object of the device's stores (images, compute pipelines, shaders, samplers,
// image views, image view arrays, in that order) and frees the six stores.
void vesk__free_all_device_resource_stores(vesk_device_t* device);
// The objects an allocator still holds whose owners free them only through a scan (pipeline
// templates, buffer allocators, execution timelines, pipeline layouts, shader options): a renderer
// vector of their addresses in that allocator, to be freed by the caller; null when there are none.
void** vesk__collect_leftover_objects(vesk_host_memory_t* memory);
// Finds those objects in the allocator of owner (a device or a context) and destroys each with
// vesk__free_handle.
void vesk__scan_memory_and_free_resources(void* owner);
