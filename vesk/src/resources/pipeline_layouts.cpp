// Pipeline layouts: the layout info and its setters, creating a layout, and the device's default
// pipeline layout (the global bindless set and 128 bytes of push constants), released with the device.

#include "resources/pipeline_layouts.h"

#include <string.h>

#include "core/log.h"
#include "core/object_cleanup.h"
#include "core/platform.h"
#include "device/device.h"
#include "device/device_hooks.h"
#include "memory/vector.h"

// A layout is made in two stages: one of the constructors fills a caller-owned info, the setters
// extend it, and vesk_CreatePipelineLayout turns it into a device-allocated record. A constructor
// has to run first, because adding a set layout reads info->device to find the allocator for the
// list. Creation uses the info up: its list is freed whether or not a layout comes back.
#define VESK__PIPELINE_LAYOUT_WORD vesk__object_word(vesk_struct_type_pipeline_layout)
#define VESK__RECORD_ALIGNMENT 16

vesk_pipeline_layout_info_t* vesk_NewPipelineLayoutInfo(vesk_pipeline_layout_info_t* info, vesk_device_t* device) {
    memset(info, 0, sizeof(*info));
    info->device = device;
    info->push_constant_stages = VESK_SHADER_STAGES_ALL;
    info->push_constant_size = VESK_DEFAULT_PUSH_CONSTANT_SIZE;
    return info;
}

// The bindless layout goes into an empty list, so it takes index 0 and layouts added later follow
// from index 1. The device must already have its bindless layout.
vesk_pipeline_layout_info_t* vesk_NewPipelineLayoutInfoWithGlobalBindless(vesk_pipeline_layout_info_t* info, vesk_device_t* device) {
    vesk_NewPipelineLayoutInfo(info, device);
    vesk_AddPipelineLayoutDescriptorLayout(info, device->bindless_layout);
    return info;
}

void vesk_AddPipelineLayoutDescriptorLayout(vesk_pipeline_layout_info_t* info, vesk_set_layout_t* layout) {
    vesk__vec_push(vesk__device_allocator(info->device), info->set_layouts, layout);
}

// Replaces the range rather than adding a second one, and puts the offset back to 0.
void vesk_SetPipelineLayoutPushConstantRange(vesk_pipeline_layout_info_t* info, uint32_t size, uint32_t stages) {
    info->push_constant_size = size;
    info->push_constant_stages = stages;
    info->push_constant_offset = 0;
}

vesk_pipeline_layout_t* vesk_CreatePipelineLayout(vesk_pipeline_layout_info_t* info) {
    vesk_device_t* device = info->device;
    yorp_allocator* allocator = vesk__device_allocator(device);
    auto* layout = (vesk_pipeline_layout_t*)vesk__allocate_aligned(allocator, sizeof(vesk_pipeline_layout_t), VESK__RECORD_ALIGNMENT);
    if (layout) {
        memset(layout, 0, sizeof(*layout));
        layout->header = VESK__PIPELINE_LAYOUT_WORD;
        layout->device = device;
        layout->push_constant_stages = info->push_constant_stages;
        layout->push_constant_offset = info->push_constant_offset;
        layout->push_constant_size = info->push_constant_size;
        layout->backend = device->platform->new_pipeline_layout_backend(device);
        // Without a backend record the build call is skipped, and both failures share one cleanup.
        if (!layout->backend || !device->platform->build_pipeline_layout(device, layout, info)) {
            vesk__print_warning("Error: Could not create a pipeline layout. Check for validation errors.\n");
            vesk__free_handle(layout); // its backend, header and block
            layout = nullptr;
        }
    }
    // Also reached when the record could not be allocated. Only the list of pointers is freed
    // here, not the set layouts it names.
    vesk__vec_free(allocator, info->set_layouts);
    return layout;
}

// Clearing the pointer makes a second call return at the check above the free.
void vesk__free_default_pipeline_layout(vesk_device_t* device) {
    if (!device->default_pipeline_layout) return;
    vesk__free_handle(device->default_pipeline_layout);
    device->default_pipeline_layout = nullptr;
}
