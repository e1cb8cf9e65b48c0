// The report names of the object type codes.

#include "core/objects.h"

// Maps the type code in the high half of a header word to a fixed string for reports. The block
// printout relies on it twice: for the name it prints, and to decide whether a marked block counts
// as a named object at all.
const char* vesk__struct_type_to_string(uint32_t type_word) {
    // The shift drops the mark: 0x00024E57 becomes 2 and gives "image". A bare code must be
    // shifted up first, since 0x02 alone becomes 0 and gives "UNKNOWN".
    switch (vesk__object_type(type_word)) {
    case vesk_struct_type_image_view_array: return "image_view_array";
    case vesk_struct_type_image: return "image";
    case vesk_struct_type_imgui_image: return "imgui_image";
    case vesk_struct_type_image_collection: return "image_collection";
    case vesk_struct_type_sampler: return "sampler";
    case vesk_struct_type_layer: return "layer";
    case vesk_struct_type_pipeline: return "pipeline";
    case vesk_struct_type_pipeline_template: return "pipeline_template";
    case vesk_struct_type_set_layout: return "set_layout";
    case vesk_struct_type_descriptor_set: return "descriptor_set";
    case vesk_struct_type_uniform_buffer: return "uniform_buffer";
    case vesk_struct_type_buffer_allocator: return "buffer_allocator";
    case vesk_struct_type_descriptor_pool: return "descriptor_pool";
    case vesk_struct_type_compute: return "compute";
    case vesk_struct_type_buffer: return "buffer";
    case vesk_struct_type_device_memory_pool: return "device_memory_pool";
    case vesk_struct_type_timer: return "timer";
    case vesk_struct_type_window: return "window";
    case vesk_struct_type_shader: return "shader";
    case vesk_struct_type_imgui: return "imgui";
    case vesk_struct_type_queue: return "queue";
    case vesk_struct_type_execution_timeline: return "execution_timeline";
    case vesk_struct_type_frame_graph_semaphores: return "frame_graph_semaphores";
    case vesk_struct_type_swapchain: return "swapchain";
    case vesk_struct_type_frame_graph: return "frame_graph";
    case vesk_struct_type_pass_node: return "pass_node";
    case vesk_struct_type_resource_node: return "resource_node";
    case vesk_struct_type_wave_submission: return "wave_submission";
    case vesk_struct_type_device: return "device";
    case vesk_struct_type_app: return "app";
    case vesk_struct_type_vector: return "vector";
    case vesk_struct_type_bitmap: return "bitmap";
    case vesk_struct_type_render_target_group: return "render_target_group";
    case vesk_struct_type_slang_info: return "slang_info";
    case vesk_struct_type_render_pass: return "render_pass";
    case vesk_struct_type_mesh: return "mesh";
    case vesk_struct_type_texture_asset: return "texture_asset";
    case vesk_struct_type_atlas_region: return "atlas_region";
    case vesk_struct_type_image_view: return "image_view";
    case vesk_struct_type_slang_session: return "slang_session";
    // Callers compare against this exact text, so changing it here alone would make unnamed types
    // pass as named ones in the block printout. Adding a case for a code likewise moves its blocks
    // from the tag branch of that printout to the object branch.
    default: return "UNKNOWN";
    }
}
