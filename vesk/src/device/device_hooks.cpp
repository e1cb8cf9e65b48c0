// Stand-ins for the device steps of modules not built yet (see device_hooks.h): the default images
// and debug font. Each does nothing until its module defines it and deletes the stand-in here.

#include "device/device_hooks.h"

#include "buffers/buffer_allocators.h"

bool vesk__create_default_images(vesk_device_t*) { return true; }
bool vesk__initialise_debug_font(vesk_device_t*) { return true; }

void vesk__clear_default_images(vesk_device_t*) {}
// The buffer allocators and pool sizes go now; the shader table joins with its module.
void vesk__free_device_tables(vesk_device_t* device) { vesk__free_buffer_allocators(device); }

