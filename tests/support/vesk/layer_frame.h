// A frame graph that draws a layer and reads the picture back, for layer tests:
//
//   vesk_context_t* context = test_kit::headless_context(gpu.device);
//   test_kit::declare_layer_frame(layer, readback, test_kit::draw_instance_layer); // inside a graph being built
//   test_kit::declare_layer_draw(layer, width, height);  // benchmarks: upload and draw, no read-back
//   ... run it ..., then test_kit::colour_counts(readback)[0xFF0000FF]
//
// The layer's buffer ("Layer instances") is uploaded by a transfer pass, drawn by a render pass into
// the transient "Target" (cleared opaque black), which a last pass copies into the imported "Readback".
#pragma once

#include <map>

#include "support/vesk/raw_image.h"
#include "vesk/vesk.h"

namespace test_kit {

// A headless context with 2 MiB of context memory.
inline vesk_context_t* headless_context(vesk_device_t* device) {
    vesk_create_context_info_t info = {};
    info.context_memory_size = 2u << 20;
    return vesk_CreateHeadlessContext(device, &info);
}

inline void upload_layer(vesk_command_list_t* list, void* layer) { vesk_UploadInstanceLayerData(list, layer); }
inline void draw_instance_layer(vesk_command_list_t* list, void* layer) { vesk_DrawInstanceLayer(list, (vesk_layer_t*)layer); }
inline void draw_instance_mesh_layer(vesk_command_list_t* list, void* layer) { vesk_DrawInstanceMeshLayer(list, (vesk_layer_t*)layer); }

// Declares the layer's buffer resource, a transient width x height RGBA8 "Target" (flags: its
// resource flags), and the passes uploading the layer and drawing it into the target (the draw task
// gets draw_data, the layer when null); returns the target.
inline vesk_resource_node_t* declare_upload_and_draw(vesk_layer_t* layer, vesk_pass_task_t draw, uint32_t width, uint32_t height,
                                                     uint32_t flags, int previous_set, void* draw_data = nullptr) {
    vesk_resource_node_t* instances = vesk_AddTransientLayerResource("Layer instances", layer, previous_set);
    vesk_resource_node_t* target = add_transient_target(width, height, flags);
    vesk_BeginTransferPass("Upload layer");
    vesk_ConnectOutput(instances);
    vesk_SetPassTask(upload_layer, layer);
    vesk_EndPass();
    vesk_BeginRenderPass("Draw layer");
    vesk_ConnectInput(instances);
    vesk_ConnectOutput(target);
    vesk_SetPassTask(draw, draw_data ? draw_data : layer);
    vesk_EndPass();
    return target;
}

// Declares the upload, draw and copy passes of one layer frame in the graph being built.
inline void declare_layer_frame(vesk_layer_t* layer, raw_image& readback, vesk_pass_task_t draw, int previous_set = 0) {
    vesk_resource_node_t* target = declare_upload_and_draw(layer, draw, readback.image.info.width, readback.image.info.height,
                                                           vesk_image_resource_transfer_source, previous_set);
    vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    vesk_resource_node_t* host = vesk_ImportImageResource("Readback", &readback.image, nullptr);
    vesk_BeginTransferPass("Copy");
    vesk_ConnectInput(target);
    vesk_ConnectOutput(host);
    vesk_SetPassTask(copy_target_to_readback, nullptr);
    vesk_EndPass();
}

// Declares, for benchmarks, the layer uploaded into its buffer and drawn into a transient width x
// height "Target" kept by the graph (nothing reads it back).
inline void declare_layer_draw(vesk_layer_t* layer, uint32_t width, uint32_t height) {
    vesk_FlagResourceAsEssential(declare_upload_and_draw(layer, draw_instance_layer, width, height, 0, 0));
}

// How many pixels of the readback have each RGBA8 value.
inline std::map<uint32_t, uint32_t> colour_counts(const raw_image& image) {
    std::map<uint32_t, uint32_t> counts;
    for (uint32_t y = 0; y < image.image.info.height; ++y) {
        for (uint32_t x = 0; x < image.image.info.width; ++x) counts[image.pixel(x, y)]++;
    }
    return counts;
}

} // namespace test_kit
