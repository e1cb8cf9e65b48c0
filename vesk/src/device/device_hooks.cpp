// Device steps that belong to no module of their own (see device_hooks.h).

#include "device/device_hooks.h"

#include "buffers/buffer_allocators.h"

// The buffer allocators and pool sizes go now; the shader table joins with its module.
void vesk__free_device_tables(vesk_device_t* device) { vesk__free_buffer_allocators(device); }

