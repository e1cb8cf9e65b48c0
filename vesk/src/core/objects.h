// Object headers: every renderer object begins with one u32 whose low 16 bits are 0x4E57 and whose
// high 16 bits name its type. This header is the one table of those type codes and of the names
// the diagnostics print for them.
//
// A destroyed object has its header word set to 0 before its memory is released, so a dangling
// pointer or handle no longer matches.
#pragma once

#include <stdint.h>

#define VESK_OBJECT_MAGIC 0x4E57u         // low 16 bits of every object header word
#define VESK_OBJECT_MAGIC_MASK 0xFFFFu
#define VESK_OBJECT_TYPE_SHIFT 16
#define VESK_OBJECT_TYPE_MASK 0xFFFF0000u // the type code as it stands in a header word

// Type codes of the header word. The codes from command_list on are in use but print as
// "UNKNOWN" in reports, as do codes missing from this table.
enum vesk_struct_type : uint32_t {
    vesk_struct_type_image_view_array = 0x01,
    vesk_struct_type_image = 0x02,
    vesk_struct_type_imgui_image = 0x03,
    vesk_struct_type_image_collection = 0x04,
    vesk_struct_type_sampler = 0x05,
    vesk_struct_type_layer = 0x07,
    vesk_struct_type_pipeline = 0x08,
    vesk_struct_type_pipeline_template = 0x09,
    vesk_struct_type_set_layout = 0x0A,
    vesk_struct_type_descriptor_set = 0x0B,
    vesk_struct_type_uniform_buffer = 0x0D,
    vesk_struct_type_buffer_allocator = 0x0E,
    vesk_struct_type_descriptor_pool = 0x0F,
    vesk_struct_type_compute = 0x10,
    vesk_struct_type_buffer = 0x11,
    vesk_struct_type_device_memory_pool = 0x12,
    vesk_struct_type_timer = 0x13,
    vesk_struct_type_window = 0x14,
    vesk_struct_type_shader = 0x15,
    vesk_struct_type_imgui = 0x16,
    vesk_struct_type_queue = 0x17,
    vesk_struct_type_execution_timeline = 0x18,
    vesk_struct_type_frame_graph_semaphores = 0x19,
    vesk_struct_type_swapchain = 0x1A,
    vesk_struct_type_frame_graph = 0x1B,
    vesk_struct_type_pass_node = 0x1C,
    vesk_struct_type_resource_node = 0x1D,
    vesk_struct_type_wave_submission = 0x1E,
    vesk_struct_type_device = 0x20,
    vesk_struct_type_app = 0x21,
    vesk_struct_type_vector = 0x22,
    vesk_struct_type_bitmap = 0x23,
    vesk_struct_type_render_target_group = 0x24,
    vesk_struct_type_slang_info = 0x25,
    vesk_struct_type_render_pass = 0x26,
    vesk_struct_type_mesh = 0x27,
    vesk_struct_type_texture_asset = 0x28,
    vesk_struct_type_atlas_region = 0x2A,
    vesk_struct_type_image_view = 0x2B,
    vesk_struct_type_slang_session = 0x34,
    // In use, reported as "UNKNOWN":
    vesk_struct_type_command_list = 0x29,
    vesk_struct_type_context = 0x2D,
    vesk_struct_type_device_builder = 0x2E,
    vesk_struct_type_resource_store = 0x30,
    vesk_struct_type_pipeline_layout = 0x32,
    vesk_struct_type_shader_options = 0x33,
};

// The header word of an object of a type: 0x4E57 | code << 16.
constexpr uint32_t vesk__object_word(uint32_t type_code) { return VESK_OBJECT_MAGIC | type_code << VESK_OBJECT_TYPE_SHIFT; }
// True when a word carries the renderer's object mark in its low 16 bits.
constexpr bool vesk__is_object_word(uint32_t word) { return (word & VESK_OBJECT_MAGIC_MASK) == VESK_OBJECT_MAGIC; }
// The type code of a header word (its high 16 bits).
constexpr uint32_t vesk__object_type(uint32_t word) { return word >> VESK_OBJECT_TYPE_SHIFT; }
// The header word an object starts with (the object must be at least 4 bytes).
inline uint32_t vesk__object_header(const void* object) { return *(const uint32_t*)object; }
// Clears an object's header word: done before its memory is released.
inline void vesk__clear_object_header(void* object) { *(uint32_t*)object = 0; }

// The report name of a type, given as it stands in a header word (code << 16, the low 16 bits
// ignored); "UNKNOWN" for codes without a name.
const char* vesk__struct_type_to_string(uint32_t type_word);
