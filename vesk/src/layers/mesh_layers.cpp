// Instanced-mesh layers: an instance layer whose instructions draw one of the layer's meshes for
// every instance, the meshes copied once into two device-local buffers.

#include <string.h>

#include "buffers/buffers.h"
#include "context/context.h"
#include "core/objects.h"
#include "core/platform.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "layers/layers.h"
#include "layers/meshes.h"
#include "memory/host_memory.h"

// Instance-mesh layers keep their mesh data in two fixed-size device-local buffers, while the
// records that repeat those meshes stay in the layer's buffer sets. Adding a mesh copies its bytes
// to the fill position and appends an offsets record; starting to draw opens an instruction that
// names one of those records, and drawing replays the instructions as indexed, instanced draws.
// Plain mesh layers use no mesh buffers: vertices and indices go into growable staging buffers of
// the current set, and an instruction counts indices instead of instances. Both kinds reserve a
// slot, build into it, and either publish it or clean it up.
#define VESK__MESH_OFFSETS_CAPACITY 8 // first capacity of a layer's mesh list

struct vesk_mesh_offsets_t; // public record (vesk.h)

// A request for 0 bytes becomes 1 byte, so a layer created with no mesh room still gets both of
// the buffers that vesk_CreateInstanceMeshLayer insists on. Transfer usage is added to whatever
// the caller asks for, because copy_to_device fills these buffers by a transfer.
static vesk_buffer_t* device_buffer(vesk_device_t* device, uint64_t size, uint32_t usage) {
    vesk_buffer_info_t info = {};
    info.usage = usage | vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
    info.memory_properties = vesk_memory_property_device_local;
    return vesk_CreateBuffer(device, size ? size : 1, &info);
}

vesk_layer_handle vesk_CreateInstanceMeshLayer(vesk_context_t* context, const char* name, uint64_t instance_size,
                                               uint64_t vertex_buffer_bytes, uint64_t index_buffer_bytes) {
    vesk_layer_t* layer = vesk__reserve_layer(context, name);
    if (!layer) return {};
    // The size test comes first so that no staging buffer is made for records of 0 bytes. The slot
    // is already reserved by then, which is why a bad size goes through the cleanup below instead
    // of returning at once.
    bool built = instance_size > 0 && vesk__initialise_instance_layer(context, layer, instance_size, VESK_INSTANCE_MESH_LAYER_INSTANCES);
    if (built) {
        layer->mesh_vertices = device_buffer(context->device, vertex_buffer_bytes, vesk_buffer_usage_vertex);
        layer->mesh_indices = device_buffer(context->device, index_buffer_bytes, vesk_buffer_usage_index);
        built = layer->mesh_vertices && layer->mesh_indices;
    }
    if (!built) {
        // The reserved record starts zeroed, so whichever buffers were not reached are still null
        // when the half-built layer is cleaned up.
        vesk__cleanup_layer(layer);
        return {};
    }
    return vesk__publish_layer(layer);
}

// Copies bytes of data into the target at an offset through a dedicated staging buffer and a
// transfer queue; false when any step fails.
static bool copy_to_device(vesk_device_t* device, vesk_buffer_t* target, uint64_t offset, const void* data, uint64_t bytes) {
    // A mesh without vertices or without indices passes as copied and still gets a record, whose
    // count of 0 makes it draw nothing.
    if (bytes == 0) return true;
    vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(device, bytes, data);
    if (!staging) return false;
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_transfer);
    bool copied = queue && vesk_imm_CopyBufferRegion(queue, staging, 0, target, offset, bytes);
    // The end call stands left of the && so that it runs even when the copy failed; the other way
    // round a failed copy would leave the command buffer open.
    copied = vesk_imm_EndCommandBuffer(queue) && copied;
    // The staging buffer is the source of the copy, so it may go only after the command buffer has
    // been ended.
    vesk_FreeBufferNow(staging);
    return copied;
}

// Appends a mesh and returns its index, which is what vesk_StartInstanceMeshDrawing takes. The
// offsets are counted in vertices, not bytes, so the meshes of one layer must share a vertex size.
// A plain mesh layer has no mesh buffers and gets VESK_NO_MESH.
uint32_t vesk_AddMeshToLayer(vesk_layer_t* layer, const vesk_mesh_t* mesh, uint32_t texture_index) {
    if (!layer || !mesh || !layer->mesh_vertices || !layer->mesh_indices) return VESK_NO_MESH;
    // Both products are taken in 64 bits. A cube of 24 vertices of 48 bytes with 36 indices needs
    // 1152 vertex bytes and 144 index bytes.
    uint64_t vertex_bytes = (uint64_t)mesh->vertex_count * mesh->vertex_size;
    uint64_t index_bytes = (uint64_t)vesk__vec_count(mesh->indices) * sizeof(uint32_t);
    // The mesh buffers have a fixed size: a mesh that does not fit is refused rather than copied over
    // whatever lies after them.
    if (layer->mesh_vertex_bytes + vertex_bytes > layer->mesh_vertices->size ||
        layer->mesh_index_bytes + index_bytes > layer->mesh_indices->size) {
        return VESK_NO_MESH;
    }
    vesk_device_t* device = layer->context->device;
    // Data is copied to the fill position before the record exists. The fill counts move only at
    // the end, so after a failure here or in the list below the next mesh simply overwrites the
    // same range.
    if (!copy_to_device(device, layer->mesh_vertices, layer->mesh_vertex_bytes, mesh->vertices, vertex_bytes) ||
        !copy_to_device(device, layer->mesh_indices, layer->mesh_index_bytes, mesh->indices, index_bytes)) {
        return VESK_NO_MESH;
    }
    uint32_t count = vesk__vec_count(layer->mesh_offsets);
    vesk_mesh_offsets_t record = {};
    // Each record starts where the one before it ends; the first starts at 0. After a mesh of 24
    // vertices and 36 indices, the next one gets vertex offset 24 and first index 36.
    if (count > 0) {
        const vesk_mesh_offsets_t& previous = layer->mesh_offsets[count - 1];
        record.vertex_offset = previous.vertex_offset + previous.vertex_count;
        record.first_index = previous.first_index + previous.index_count;
    }
    record.vertex_count = mesh->vertex_count;
    record.index_count = vesk__vec_count(mesh->indices);
    record.texture_index = texture_index;
    yorp_allocator* allocator = vesk__context_allocator(layer->context);
    if (!layer->mesh_offsets && !vesk__vec_reserve_to(allocator, layer->mesh_offsets, VESK__MESH_OFFSETS_CAPACITY)) return VESK_NO_MESH;
    if (!vesk__vec_push(allocator, layer->mesh_offsets, record)) return VESK_NO_MESH;
    // From here on the mesh counts: these bytes advance together with the list, which keeps byte
    // positions and vertex offsets in step.
    layer->mesh_vertex_bytes += vertex_bytes;
    layer->mesh_index_bytes += index_bytes;
    return count;
}

// The pointer leads into the layer's list and may be stale once another mesh is added, since the
// list can move as it grows. An index past the end gives null, which the draw loop uses to skip an
// instruction.
vesk_mesh_offsets_t* vesk_GetLayerMeshOffsets(vesk_layer_t* layer, uint32_t mesh_index) {
    return mesh_index < vesk__vec_count(layer->mesh_offsets) ? &layer->mesh_offsets[mesh_index] : nullptr;
}

// An unknown mesh index also gives 0, so the result alone does not tell it from a mesh added with
// texture index 0.
uint32_t vesk_GetLayerMeshTextureIndex(vesk_layer_t* layer, uint32_t mesh_index) {
    vesk_mesh_offsets_t* record = vesk_GetLayerMeshOffsets(layer, mesh_index);
    return record ? record->texture_index : 0;
}

// Opens an instruction that draws one mesh for the instances written from now on. The mesh index
// is not checked here: an invalid one is skipped when the layer is drawn.
uint32_t vesk_StartInstanceMeshDrawing(vesk_layer_t* layer, uint32_t mesh_index, vesk_pipeline_template_t* pipeline) {
    vesk__step_and_close(layer);
    // The set is looked up after the step, so that the counts below come from the set that is
    // current once the step is done.
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    set->bytes_in_use = (uint64_t)set->instance_count * layer->instance_size;
    layer->open.scissor = layer->scissor;
    layer->open.viewport = layer->viewport;
    // The first instance is the number of records already written: with 30 in the set, this
    // instruction starts at instance 30 and its count begins at 0.
    layer->open.first = set->instance_count;
    layer->open.count = 0;
    layer->open.pipeline = pipeline;
    layer->open.draw_mode = vesk_layer_draw_instanced_mesh;
    layer->open.mesh_index = mesh_index;
    return vesk_GetLayerInstructionCount(layer);
}

// Tells a pipeline template by its header word. Null or another kind of object counts as no
// pipeline given, and each instruction then uses its own.
static bool is_template(const vesk_pipeline_template_t* pipeline) {
    return pipeline && vesk__object_header(pipeline) == vesk__object_word(vesk_struct_type_pipeline_template);
}

static void draw_instance_mesh_layer(vesk_command_list_t* list, vesk_layer_t* layer, vesk_pipeline_template_t* given) {
    vesk_buffer_t* instances = layer ? vesk__layer_draw_buffer(layer) : nullptr;
    if (!instances || !layer->mesh_vertices || !layer->mesh_indices) return;
    vesk_platform_t* platform = list->device->platform;
    platform->bind_mesh_vertex_buffer(list, layer);
    platform->bind_mesh_index_buffer(list, layer);
    // Instance records go in at index 1, beside the mesh vertices bound above; both stay bound for
    // the whole replay.
    platform->bind_vertex_buffer(list, 1, instances);
    vesk_layer_replay_t replay = {};
    replay.fixed = is_template(given) ? vesk_GetPipeline(given, list) : nullptr;
    // vesk__begin_layer_instruction takes a fixed pipeline as bound already, so it has to be bound
    // here, before the loop.
    if (replay.fixed) platform->bind_pipeline(list, replay.fixed);
    for (uint32_t i = 0; i < vesk_GetLayerInstructionCount(layer); ++i) {
        const vesk_layer_instruction_t& instruction = *vesk_GetLayerInstruction(layer, i);
        const vesk_mesh_offsets_t* mesh = vesk_GetLayerMeshOffsets(layer, instruction.mesh_index);
        // The instruction is begun before the mesh is tested: a viewport change takes effect
        // inside that call and must do so whatever its mesh index is.
        if (!vesk__begin_layer_instruction(list, layer, instruction, &replay) || !mesh) continue;
        // Indices are stored relative to their own mesh, so the vertex offset is added by the draw
        // itself instead of being written into the index buffer.
        platform->draw_indexed(list, mesh->index_count, instruction.count, mesh->first_index, (int32_t)mesh->vertex_offset,
                               instruction.first);
    }
}

void vesk_DrawInstanceMeshLayer(vesk_command_list_t* list, vesk_layer_t* layer) { draw_instance_mesh_layer(list, layer, nullptr); }

void vesk_DrawInstanceMeshLayerWithPipeline(vesk_command_list_t* list, vesk_layer_t* layer, vesk_pipeline_template_t* pipeline) {
    draw_instance_mesh_layer(list, layer, pipeline);
}

// ------------------------------------------------------------------------------------------------
// Plain mesh layers
// ------------------------------------------------------------------------------------------------

static vesk_buffer_t* staging_buffer(vesk_device_t* device, uint64_t size) {
    vesk_buffer_info_t info = {};
    info.usage = vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
    info.memory_properties = vesk_memory_property_host_visible | vesk_memory_property_host_coherent;
    return vesk_CreateBuffer(device, size, &info);
}

// Builds a layer whose records are vertices: instance_size holds the vertex size, and each set
// gets a vertex and an index staging buffer of the same starting size. A vertex size of 0 skips
// the loop and ends in the cleanup.
vesk_layer_handle vesk_CreateMeshLayer(vesk_context_t* context, const char* name, uint64_t vertex_size) {
    vesk_layer_t* layer = vesk__reserve_layer(context, name);
    if (!layer) return {};
    bool built = vertex_size > 0;
    layer->instance_size = vertex_size;
    layer->color = 0xFFFFFFFFu;
    layer->intensity = 1.0f;
    layer->size[0] = layer->size[1] = 1.0f;
    for (uint32_t s = 0; built && s < VESK_LAYER_SETS; ++s) {
        vesk_layer_buffers_t& set = layer->sets[s];
        set.staging = staging_buffer(context->device, VESK_MESH_LAYER_STAGING_BYTES);
        set.staging_indices = staging_buffer(context->device, VESK_MESH_LAYER_STAGING_BYTES);
        built = set.staging && set.staging_indices;
        if (built) {
            // The write positions point into the buffers' mapped memory, so they have to be
            // derived again whenever a buffer is reallocated.
            set.write = (uint8_t*)vesk_BufferData(set.staging);
            set.index_write = (uint32_t*)vesk_BufferData(set.staging_indices);
        }
    }
    if (!built) {
        vesk__cleanup_layer(layer);
        return {};
    }
    vesk_SetLayerSizeToSwapchain(layer);
    return vesk__publish_layer(layer);
}

// Closes the instruction being built and opens the next one at the current index count. The index
// bytes are added before the close, while the open count still belongs to the old instruction: 36
// indices add 144 bytes.
void vesk_SetMeshDrawing(vesk_layer_t* layer, vesk_pipeline_template_t* pipeline) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    // The closed instruction's count is in indices: it adds to the index bytes only.
    if (layer->open.count != 0) set->index_bytes_in_use += (uint64_t)layer->open.count * sizeof(uint32_t);
    vesk__close_instruction(layer);
    set->bytes_in_use = (uint64_t)set->instance_count * layer->instance_size;
    layer->open.first = set->index_count;
    layer->open.count = 0;
    layer->open.pipeline = pipeline;
    layer->open.draw_mode = vesk_layer_draw_mesh;
}

// The index staging buffer grows to 8 indices when it holds at most 3 bytes, else by half its
// indices (at least one more); the write pointer follows the index count.
static bool grow_index_buffer(vesk_layer_buffers_t* set, uint64_t minimum_bytes) {
    // A 1000-byte buffer holds 250 indices and grows to 375, or 1500 bytes. With a single index,
    // half rounds down to 0, so the extra step makes it 2.
    uint64_t indices = set->staging_indices->size / sizeof(uint32_t);
    uint64_t grown = set->staging_indices->size <= 3 ? 8 : indices + indices / 2;
    if (grown <= indices) grown = indices + 1;
    uint64_t bytes = grown * sizeof(uint32_t);
    if (bytes < minimum_bytes) bytes = minimum_bytes;
    if (!vesk__reallocate_buffer(&set->staging_indices, bytes)) return false;
    set->index_write = (uint32_t*)vesk_BufferData(set->staging_indices) + set->index_count;
    return true;
}

// Appends one index to the open instruction, shifted by the set's vertex base so that callers can
// number each shape's vertices from 0. A layer without index staging ignores the call, and an
// index that finds no memory is dropped with no count changed.
void vesk_PushIndex(vesk_layer_t* layer, uint32_t index) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    if (!set->staging_indices) return;
    uint32_t* end = (uint32_t*)((uint8_t*)vesk_BufferData(set->staging_indices) + set->staging_indices->size);
    // Grown before writing when full, so no index is written past the buffer or dropped uncounted.
    if (set->index_write + 1 > end && !grow_index_buffer(set, 0)) return;
    *set->index_write++ = index + set->vertex_base;
    set->index_count++;
    layer->open.count++;
}

// Catches up with bytes_in_use, the amount recorded when an instruction was last opened. The usual
// growth step is raised to that amount if it falls short. The result is 0 both when nothing had to
// grow and when the reallocation failed.
uint32_t vesk_GrowMeshVertexBuffers(vesk_layer_t* layer) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    if (!set->staging || set->bytes_in_use <= set->staging->size) return 0;
    uint64_t size = vesk__instance_growth_size(set->staging->size, layer->instance_size, 0);
    if (size < set->bytes_in_use) size = set->bytes_in_use;
    if (!vesk__reallocate_buffer(&set->staging, size)) return 0;
    // The reallocated buffer may be mapped elsewhere, so the write position is rebuilt from the
    // vertex count.
    set->write = (uint8_t*)vesk_BufferData(set->staging) + (uint64_t)set->instance_count * layer->instance_size;
    return 1;
}

// Same rule as for vertices: 1 only when the index staging was really enlarged, to no less than
// the recorded index bytes.
uint32_t vesk_GrowMeshIndexBuffers(vesk_layer_t* layer) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    if (!set->staging_indices || set->index_bytes_in_use <= set->staging_indices->size) return 0;
    return grow_index_buffer(set, set->index_bytes_in_use) ? 1 : 0;
}
