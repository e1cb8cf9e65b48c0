// The layer records: two buffer sets of instance (or vertex and index) data, the instructions that
// draw them, and the mesh buffers of instanced-mesh layers. Layers live in their context's layer
// store; instance_layers.cpp builds, fills, uploads and draws them, mesh_layers.cpp adds meshes.
#pragma once

#include <stdint.h>

#include "core/stores.h"
#include "vesk/vesk.h"

struct vesk_descriptor_set_t;

#define VESK_LAYER_SETS 2                    // buffer sets of a layer
#define VESK_LAYER_GROWTH_UNITS 8            // a buffer smaller than one unit grows to this many
#define VESK_INSTANCE_MESH_LAYER_INSTANCES 1000 // first instance room of an instanced-mesh layer
#define VESK_MESH_LAYER_STAGING_BYTES 1000   // each staging buffer of a plain mesh layer

// Layer flags.
enum vesk_layer_flags : uint32_t {
    vesk_layer_flag_fif_buffers = 0x4,       // a device buffer per set, switched by the application
    vesk_layer_flag_bindless = 0x8,          // the sets' device buffers have storage-buffer indexes
};

// One buffer set.
struct vesk_layer_buffers_t {
    vesk_buffer_t* staging;           // host visible and coherent: instance records (mesh layers: vertices)
    vesk_buffer_t* staging_indices;   // mesh layers: 32-bit indices
    vesk_buffer_t* device;            // per-frame-in-flight layers: vertex, storage and transfer usage
    uint8_t* write;                   // next free byte of the staging buffer
    uint32_t* index_write;            // mesh layers: next free index
    uint32_t instance_count;          // records written (mesh layers: vertices)
    uint32_t index_count;
    uint32_t vertex_base;             // mesh layers: added to each pushed index
    uint64_t bytes_in_use;            // bytes to upload, refreshed when an instruction closes
    uint64_t index_bytes_in_use;
    uint32_t bindless_index;          // of the device buffer on the storage-buffer binding, VESK_NO_BINDLESS_INDEX when none
};

// Where one mesh added to an instanced-mesh layer lies in its mesh buffers.
struct vesk_mesh_offsets_t;

struct vesk_layer_t {
    uint32_t header;                  // 0x074E57
    uint64_t handle_value;
    vesk_resource_store_t* store;     // the context's layer store
    vesk_context_t* context;
    const char* name;                 // not copied
    uint32_t current_set;
    uint32_t previous_set;
    vesk_layer_buffers_t sets[VESK_LAYER_SETS];
    uint32_t upload[VESK_LAYER_SETS]; // 1 when the set's staging data must be copied to its device buffer
    vesk_descriptor_set_t* bindless_set;
    vesk_buffer_t* mesh_vertices;     // instanced-mesh layers: device-local vertex and index buffers
    vesk_buffer_t* mesh_indices;
    uint64_t mesh_vertex_bytes;       // filled by added meshes
    uint64_t mesh_index_bytes;
    vesk_mesh_offsets_t* mesh_offsets; // renderer vector of the context allocator
    vesk_layer_instruction_t open;    // the instruction being built
    uint64_t instance_size;           // bytes per record (per vertex for mesh layers)
    uint32_t color;                   // RGBA8, red lowest
    float intensity;
    float size[2];
    vesk_rect_t scissor;
    vesk_viewport_t viewport;
    vesk_layer_instruction_t* instructions[VESK_LAYER_SETS]; // renderer vectors of the context allocator
    uint32_t instruction_cursor;
    vesk_resource_node_t* resource;   // the frame-graph resource standing for the layer's buffer this frame
    uint32_t flags;                   // vesk_layer_flags
    void* user_data;
};
static_assert(sizeof(vesk_layer_t) <= VESK_LAYER_SLOT_BYTES, "a layer fits its store slot");

// The size a staging buffer of capacity bytes grows to for records of unit bytes: 8 units when it
// holds less than one, else one and a half times its whole units. With a minimum: 0 (no growth)
// when capacity already holds it, else at least the minimum. Without one: at least one unit more.
uint64_t vesk__instance_growth_size(uint64_t capacity, uint64_t unit, uint64_t minimum);
// Grows the current set's staging buffer by the rule above (and a per-frame-in-flight layer's device
// buffer to match); 1 when the staging buffer was reallocated.
uint32_t vesk__grow_instance_buffer(vesk_layer_t* layer, uint64_t unit, uint64_t minimum);
// Sets up the record of a new layer in a reserved slot: defaults, and a staging buffer of
// initial_instances records per set; false when a buffer cannot be made.
bool vesk__initialise_instance_layer(vesk_context_t* context, vesk_layer_t* layer, uint64_t instance_size, uint32_t initial_instances);
// Reserves a slot and zeroes its record; null when the store is full.
vesk_layer_t* vesk__reserve_layer(vesk_context_t* context, const char* name);
// Publishes a built layer and returns its handle.
vesk_layer_handle vesk__publish_layer(vesk_layer_t* layer);
// Destroys a layer at once: its buffers, lists and store slot.
void vesk__cleanup_layer(vesk_layer_t* layer);
// The frame-in-flight step of a per-context layer, then closing the open instruction.
void vesk__step_and_close(vesk_layer_t* layer);
// Closes the open instruction into the current set's list.
void vesk__close_instruction(vesk_layer_t* layer);
// The current set.
inline vesk_layer_buffers_t* vesk__layer_set(vesk_layer_t* layer) { return &layer->sets[layer->current_set]; }
// Buffer providers of layer resources.
void vesk__instance_layer_resource_provider(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__instance_layer_resource_provider_current_fif(vesk_context_t* context, vesk_resource_node_t* resource);
void vesk__instance_layer_resource_provider_prev_fif(vesk_context_t* context, vesk_resource_node_t* resource);
// What replaying a layer's instructions keeps from one to the next.
struct vesk_layer_replay_t {
    bool own_viewport = true;         // until a viewport change, each draw sets the layer's viewport and scissor
    vesk_pipeline_t* bound = nullptr; // the pipeline bound last
    vesk_pipeline_t* fixed = nullptr; // a pipeline given for every instruction, bound already
};
// Sets up one instruction's draw: a viewport change is applied (false: nothing to draw); otherwise
// the viewport rule, the instruction's pipeline (false when it cannot be had) and its push constants.
bool vesk__begin_layer_instruction(vesk_command_list_t* list, vesk_layer_t* layer, const vesk_layer_instruction_t& instruction,
                                   vesk_layer_replay_t* replay);
// The buffer instances are drawn from this frame: the set's device buffer, or the resource's.
vesk_buffer_t* vesk__layer_draw_buffer(vesk_layer_t* layer);
