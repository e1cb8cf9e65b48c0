// Steps of device creation, reset, update and destruction that belong to modules built later. Each
// is called at its place in the device's sequence; until its module exists, its body in
// device_hooks.cpp does nothing (and reports success). A module that takes one over defines it in
// its own file and deletes the stand-in there.
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

struct vesk_buffer_t;

// Creation steps 14, 15 and 18 (and again on reset): the global bindless layout, set and default
// pipeline layout; the default images; the debug overlay font. False fails the creation.
bool vesk__create_global_bindless_layout(vesk_device_t* device);
bool vesk__create_default_images(vesk_device_t* device);
bool vesk__initialise_debug_font(vesk_device_t* device);
// The default device memory pool sizes (bring-up, and again on reset).
void vesk__set_default_memory_pool_sizes(vesk_device_t* device);

// Forgets the default images (they live in the image store, which destruction sweeps).
void vesk__clear_default_images(vesk_device_t* device);
// Releases the default pipeline layout and frees it.
void vesk__free_default_pipeline_layout(vesk_device_t* device);
// Returns every bindless index still recorded for images while the layout and set exist, then
// frees the mip-index table, the global layout and the bindless set record.
void vesk__release_global_bindless_layout(vesk_device_t* device);
// Frees the device's remaining tables: buffer allocators, memory pools and their sizes (through
// vesk__free_buffer_allocators) and the shader table. The mip-index table goes with the global layout.
void vesk__free_device_tables(vesk_device_t* device);

// A deferred buffer whose time has come: its block goes back to its allocator, or its dedicated
// allocator is destroyed. Nothing for null or a block already free. (Defined with the buffers.)
void vesk__release_deferred_buffer(vesk_device_t* device, vesk_buffer_t* buffer);
