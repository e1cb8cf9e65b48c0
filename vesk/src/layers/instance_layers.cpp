// Instance layers: creation and release, writing instances and instructions into the current
// buffer set, growth, the frame-in-flight step, providers, upload and drawing.

#include <string.h>

#include "buffers/buffers.h"
#include "context/context.h"
#include "context/swapchain.h"
#include "core/objects.h"
#include "core/platform.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "layers/layers.h"
#include "memory/host_memory.h"
#include "resources/descriptors.h"
#include "resources/images.h"

// Gathers instance records and draw instructions on the CPU, then uploads and replays them on a
// command list. A layer has buffer sets, each with a host-visible staging buffer, a write pointer
// and an instruction list, and one open instruction shared by the sets. Starting a drawing closes
// the previous instruction, instance calls extend the open one, and ending refreshes the byte
// count that uploads rely on. Frame-in-flight layers own device buffers and switch sets on reset;
// per-context layers follow the context's frame and draw from the frame graph's buffer. Providers
// connect a layer to the graph before upload and drawing.
#define VESK__INSTRUCTION_LIST_CAPACITY 8 // first capacity of a set's instruction list

static constexpr uint32_t kStagingUsage = vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
static constexpr uint32_t kStagingProperties = vesk_memory_property_host_visible | vesk_memory_property_host_coherent;
static constexpr uint32_t kDeviceUsage =
    vesk_buffer_usage_vertex | vesk_buffer_usage_storage | vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;

static uint8_t* staging_start(const vesk_buffer_t* buffer) { return buffer ? (uint8_t*)vesk_BufferData((vesk_buffer_t*)buffer) : nullptr; }
static uint8_t* staging_end(const vesk_buffer_t* buffer) { return buffer ? staging_start(buffer) + buffer->size : nullptr; }
static yorp_allocator* layer_allocator(const vesk_layer_t* layer) { return vesk__context_allocator(layer->context); }

// ------------------------------------------------------------------------------------------------
// Creation, lookup and release
// ------------------------------------------------------------------------------------------------

vesk_layer_t* vesk__reserve_layer(vesk_context_t* context, const char* name) {
    if (!context) return nullptr;
    vesk_resource_store_t* store = &context->stores[vesk_context_store_layers];
    uint64_t value = vesk__add_store_resource(store);
    if (value == 0) return nullptr;
    auto* layer = (vesk_layer_t*)vesk__store_slot(store, vesk__handle_index(value));
    memset(layer, 0, sizeof(*layer));
    layer->header = vesk__object_word(vesk_struct_type_layer);
    layer->handle_value = value;
    layer->store = store;
    layer->context = context;
    layer->name = name;
    // Only the pointer is stored, so the string has to outlive the layer.
    layer->bindless_set = context->device->bindless_set;
    // Cleanup releases any index that differs from this marker, so the marker must be in place
    // before a later creation step can fail.
    for (vesk_layer_buffers_t& set : layer->sets) set.bindless_index = VESK_NO_BINDLESS_INDEX;
    return layer;
}

vesk_layer_handle vesk__publish_layer(vesk_layer_t* layer) {
    vesk__mark_store_resource_alive(layer->store, vesk__handle_index(layer->handle_value));
    vesk_layer_handle handle = {};
    handle.value = layer->handle_value;
    handle.store = layer->store;
    return handle;
}

static vesk_buffer_t* create_buffer(vesk_device_t* device, uint64_t size, uint32_t usage, uint32_t properties, uint32_t key) {
    vesk_buffer_info_t info = {};
    info.usage = usage;
    info.memory_properties = properties;
    info.allocator_key = key;
    // An empty request still asks for one byte, so a layer created for zero instances gets a
    // staging buffer and grows on its first record.
    return vesk_CreateBuffer(device, size ? size : 1, &info);
}

// The layer's scissor and viewport cover the swapchain (1 by 1 without one).
static void fit_to_swapchain(vesk_layer_t* layer) {
    const vesk_swapchain_t* swapchain = layer->context->swapchain;
    uint32_t width = swapchain ? swapchain->extent[0] : 1;
    uint32_t height = swapchain ? swapchain->extent[1] : 1;
    layer->scissor = {0, 0, width, height};
    layer->viewport = {0.0f, 0.0f, (float)width, (float)height, 0.0f, 1.0f};
}

// Buffers are kept; only counters and write pointers go back to the start. The open instruction
// belongs to the layer, not to a set, so clearing either set also drops a pending instruction with
// its pipeline and push constants.
static void clear_set(vesk_layer_t* layer, uint32_t index) {
    vesk_layer_buffers_t& set = layer->sets[index];
    if (layer->instructions[index]) vesk__vec_set_count(layer->instructions[index], 0);
    layer->open = {};
    set.instance_count = 0;
    set.index_count = 0;
    set.bytes_in_use = 0;
    set.index_bytes_in_use = 0;
    set.write = staging_start(set.staging);
    set.index_write = (uint32_t*)staging_start(set.staging_indices);
}

bool vesk__initialise_instance_layer(vesk_context_t* context, vesk_layer_t* layer, uint64_t instance_size, uint32_t initial_instances) {
    layer->instance_size = instance_size;
    layer->color = 0xFFFFFFFFu;
    layer->intensity = 1.0f;
    layer->size[0] = layer->size[1] = 1.0f;
    for (uint32_t s = 0; s < VESK_LAYER_SETS; ++s) {
        vesk_layer_buffers_t& set = layer->sets[s];
        set.staging = create_buffer(context->device, instance_size * initial_instances, kStagingUsage, kStagingProperties, 0);
        if (!set.staging) return false;
        clear_set(layer, s);
        set.bindless_index = VESK_NO_BINDLESS_INDEX;
    }
    fit_to_swapchain(layer);
    return true;
}

// A new layer of the given kind, or the null handle with nothing left behind.
static vesk_layer_handle create_instance_layer(vesk_context_t* context, const char* name, uint64_t instance_size,
                                               uint32_t initial_instances, bool fif) {
    vesk_layer_t* layer = vesk__reserve_layer(context, name);
    if (!layer) return {};
    // A zero record size is refused because growth and the room calculation divide by it.
    bool built = instance_size > 0 && vesk__initialise_instance_layer(context, layer, instance_size, initial_instances);
    for (uint32_t s = 0; built && fif && s < VESK_LAYER_SETS; ++s) {
        // The allocator key keeps the two sets' device buffers in different allocators.
        layer->sets[s].device = create_buffer(context->device, layer->sets[s].staging->size, kDeviceUsage,
                                              vesk_memory_property_device_local, s);
        built = layer->sets[s].device != nullptr;
    }
    if (!built) {
        vesk__cleanup_layer(layer);
        return {};
    }
    if (fif) {
        layer->flags |= vesk_layer_flag_fif_buffers;
        vesk_AcquireInstanceLayerBufferIndex(context->device, layer);
    }
    return vesk__publish_layer(layer);
}

// Can be called repeatedly: a set without an index takes one, and a set that has one keeps it
// while its descriptor is rewritten, so an index already handed to shaders stays valid.
void vesk_AcquireInstanceLayerBufferIndex(vesk_device_t* device, vesk_layer_t* layer) {
    if (!device || !layer) return;
    for (vesk_layer_buffers_t& set : layer->sets) {
        if (!set.device) {
            // A per-context layer's sets have no buffer of their own to describe.
            set.bindless_index = VESK_NO_BINDLESS_INDEX;
        } else if (set.bindless_index != VESK_NO_BINDLESS_INDEX) {
            // Taking a second index would lose the first one for good: the slot is rewritten instead.
            device->platform->update_bindless_storage_buffer_descriptor(device, vesk_bindless_binding_storage_buffers, set.bindless_index,
                                                                        set.device, device->bindless_set);
        } else {
            set.bindless_index = vesk_AcquireStorageBufferIndex(device, set.device);
        }
    }
    // Remembered because grow_device_buffer writes the new descriptor into the layer's bindless
    // set, not the device's current one.
    layer->bindless_set = device->bindless_set;
    layer->flags |= vesk_layer_flag_bindless;
}

vesk_layer_handle vesk_CreateInstanceLayer(vesk_context_t* context, const char* name, uint64_t instance_size, uint32_t initial_instances) {
    return create_instance_layer(context, name, instance_size, initial_instances, false);
}

vesk_layer_handle vesk_CreateFIFInstanceLayer(vesk_context_t* context, const char* name, uint64_t instance_size,
                                              uint32_t initial_instances) {
    return create_instance_layer(context, name, instance_size, initial_instances, true);
}

vesk_layer_t* vesk_GetLayer(vesk_layer_handle handle) { return (vesk_layer_t*)vesk__resolve_handle(handle); }

void vesk_FreeLayer(vesk_layer_handle handle) {
    vesk_layer_t* layer = vesk_GetLayer(handle);
    if (!layer || (layer->flags & 0x80000000u)) return;
    layer->flags |= 0x80000000u; // queued: a second free of the handle is ignored
    vesk_context_t* context = layer->context;
    // Release waits in the list of the current frame in flight, since commands already recorded
    // may still use the buffers. The lists are held as untyped pointers, so the head is copied
    // out, and written back after the push because growing can move it.
    void*& list = context->release_lists.lists[context->frame_in_flight][vesk_release_list_store_objects];
    void** objects = (void**)list;
    bool queued = vesk__vec_push(vesk__context_allocator(context), objects, (void*)layer) != nullptr;
    list = objects;
    if (!queued) {
        // Without memory to queue the layer it has to go now, which is only possible once the
        // device is idle.
        context->device->platform->wait_for_idle_device(context->device);
        vesk__cleanup_layer(layer);
    }
}

static void free_buffer(vesk_buffer_t*& buffer) {
    // A buffer already marked as queued is skipped so that it is not released twice; the reference
    // is dropped in both cases.
    if (buffer && !(buffer->usage & VESK_BUFFER_QUEUED)) vesk_FreeBuffer(buffer);
    buffer = nullptr;
}

void vesk__cleanup_layer(vesk_layer_t* layer) {
    // The header word doubles as a liveness check: it is cleared at the end of cleanup, so a
    // second call on the same layer returns here.
    if (vesk__object_header(layer) != vesk__object_word(vesk_struct_type_layer)) return;
    vesk_device_t* device = layer->context->device;
    for (uint32_t s = 0; s < VESK_LAYER_SETS; ++s) {
        vesk_layer_buffers_t& set = layer->sets[s];
        if (set.bindless_index != VESK_NO_BINDLESS_INDEX) {
            vesk_ReleaseBindlessIndex(device, set.bindless_index, vesk_bindless_binding_storage_buffers);
        }
        free_buffer(set.device);
        free_buffer(set.staging);
        free_buffer(set.staging_indices);
        vesk__vec_free(layer_allocator(layer), layer->instructions[s]);
    }
    free_buffer(layer->mesh_vertices);
    free_buffer(layer->mesh_indices);
    vesk__vec_free(layer_allocator(layer), layer->mesh_offsets);
    // Store and index are read out before the slot is given back, since the layer's own memory is
    // that slot.
    vesk_resource_store_t* store = layer->store;
    uint32_t index = vesk__handle_index(layer->handle_value);
    vesk__clear_object_header(layer);
    vesk__remove_store_resource(store, index);
}

// ------------------------------------------------------------------------------------------------
// Instructions
// ------------------------------------------------------------------------------------------------

void vesk__close_instruction(vesk_layer_t* layer) {
    vesk_layer_instruction_t& open = layer->open;
    // Instance instructions that gathered nothing are dropped, but a viewport change has no
    // instances by nature and must still be recorded.
    if (open.count == 0 && open.draw_mode != vesk_layer_draw_viewport_change) return;
    vesk_layer_instruction_t*& list = layer->instructions[layer->current_set];
    yorp_allocator* allocator = layer_allocator(layer);
    if (!list && !vesk__vec_reserve_to(allocator, list, VESK__INSTRUCTION_LIST_CAPACITY)) return;
    if (!vesk__vec_push(allocator, list, open)) return;
    // Pipeline, draw mode and push constants stay in the open instruction, so the next drawing
    // inherits the push constants unless they are set again.
    if (open.count != 0) {
        open.first = 0;
        open.count = 0;
    }
}

// A per-context layer moves to the context's frame in flight, leaving the set it leaves clean.
static void frame_in_flight_step(vesk_layer_t* layer) {
    if (layer->flags & vesk_layer_flag_fif_buffers) return;
    uint32_t slot = layer->context->frame_in_flight;
    if (layer->current_set == slot) return;
    // Clearing happens on leaving, so the set being entered is already empty from its own last
    // departure. The instance calls do not step by themselves, so a start or viewport call has to
    // come first in a new frame, or records land in the old set.
    clear_set(layer, layer->current_set);
    layer->current_set = slot;
}

// The step goes first so that the close writes into the set of the current frame. When the step
// does switch, it has reset the open instruction, and an instruction left open from the previous
// frame is not carried over.
void vesk__step_and_close(vesk_layer_t* layer) {
    frame_in_flight_step(layer);
    vesk__close_instruction(layer);
}

static void refresh_bytes_in_use(vesk_layer_t* layer) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    // Instance calls change only the count, so this product is what turns it into an upload size:
    // 3 records of 64 bytes give 192. Uploading without a start, viewport or end call first would
    // use the size from the last refresh.
    set->bytes_in_use = (uint64_t)set->instance_count * layer->instance_size;
}

uint32_t vesk_GetLayerInstructionCount(vesk_layer_t* layer) { return vesk__vec_count(layer->instructions[layer->current_set]); }

uint32_t vesk_StartInstanceDrawing(vesk_layer_t* layer, vesk_pipeline_template_t* pipeline) {
    vesk__step_and_close(layer);
    refresh_bytes_in_use(layer);
    // The position in the set where the coming records will start: with 10 already written and 5
    // added afterwards, the replay draws 5 instances from instance 10.
    layer->open.first = vesk__layer_set(layer)->instance_count;
    layer->open.count = 0;
    layer->open.pipeline = pipeline;
    layer->open.draw_mode = vesk_layer_draw_instances;
    // The index the open instruction will have once closed; until then the lookup functions return
    // null for it.
    return vesk_GetLayerInstructionCount(layer);
}

void vesk_SetLayerDrawingViewport(vesk_layer_t* layer, int32_t x, int32_t y, uint32_t width, uint32_t height, float viewport_width,
                                  float viewport_height) {
    vesk__step_and_close(layer);
    refresh_bytes_in_use(layer);
    layer->open.scissor = {x, y, width, height};
    layer->open.viewport = {(float)x, (float)y, viewport_width, viewport_height, 0.0f, 1.0f};
    layer->open.first = vesk__layer_set(layer)->instance_count;
    layer->open.draw_mode = vesk_layer_draw_viewport_change;
}

void vesk_EndInstanceInstructions(vesk_layer_t* layer) {
    vesk__step_and_close(layer);
    refresh_bytes_in_use(layer);
}

// Unlike the end call it neither steps the set nor refreshes the bytes in use, and it returns 1
// even when nothing was recorded.
uint32_t vesk_MaybeEndInstanceInstructions(vesk_layer_t* layer) {
    vesk__close_instruction(layer);
    return 1;
}

void vesk_SetLayerPushConstants(vesk_layer_t* layer, const void* data, uint32_t size) {
    // The block is 128 bytes; more would overrun the instruction.
    memcpy(layer->open.push_constants, data, size < VESK_LAYER_PUSH_CONSTANT_BYTES ? size : VESK_LAYER_PUSH_CONSTANT_BYTES);
}

void* vesk_GetLayerPushConstants(vesk_layer_t* layer) { return layer->open.push_constants; }

// Finds closed instructions only. The pointer leads into a growing list, so a later close may
// invalidate it.
vesk_layer_instruction_t* vesk_GetLayerInstruction(vesk_layer_t* layer, uint32_t index) {
    return index < vesk_GetLayerInstructionCount(layer) ? &layer->instructions[layer->current_set][index] : nullptr;
}

void* vesk_GetLayerInstructionPushConstants(vesk_layer_t* layer, uint32_t index) {
    vesk_layer_instruction_t* instruction = vesk_GetLayerInstruction(layer, index);
    return instruction ? instruction->push_constants : nullptr;
}

vesk_layer_instruction_t* vesk_NextLayerInstruction(vesk_layer_t* layer) {
    vesk_layer_instruction_t* instruction = vesk_GetLayerInstruction(layer, layer->instruction_cursor);
    // Running off the end returns null and rewinds the cursor, so a loop until null leaves the
    // layer ready for another pass: with 2 instructions the calls give 0, 1, null, 0.
    layer->instruction_cursor = instruction ? layer->instruction_cursor + 1 : 0;
    return instruction;
}

// ------------------------------------------------------------------------------------------------
// Instances and growth
// ------------------------------------------------------------------------------------------------

uint64_t vesk__instance_growth_size(uint64_t capacity, uint64_t unit, uint64_t minimum) {
    uint64_t units = capacity / unit;
    // Growth is by half, in whole units: 640 bytes of 64-byte units are 10 units and become 15, or
    // 960 bytes. A capacity below one unit starts afresh at the fixed number of units.
    uint64_t size = capacity < unit ? VESK_LAYER_GROWTH_UNITS * unit : (units + units / 2) * unit;
    if (minimum) {
        // With a minimum, zero means no growth is needed; a minimum of 1200 over a capacity of 640
        // wins against 960.
        if (minimum <= capacity) return 0;
        return size > minimum ? size : minimum;
    }
    // Rounding down can fail to enlarge: one 64-byte unit stays at 64, so a unit is added to give
    // 128.
    return size > capacity ? size : capacity + unit;
}

// Device buffers are reallocated without their contents, so the set is uploaded again, and its
// bindless descriptor follows the new buffer.
static bool grow_device_buffer(vesk_layer_t* layer, vesk_layer_buffers_t& set, uint64_t minimum) {
    uint64_t size = vesk__instance_growth_size(set.device->size, layer->instance_size, 0);
    // Half again may fall short of the staging buffer: a 640-byte device buffer would reach 960
    // when 1200 are needed.
    if (size < minimum) size = minimum;
    if (!vesk__reallocate_buffer(&set.device, size)) return false;
    layer->upload[&set - layer->sets] = 1;
    if ((layer->flags & vesk_layer_flag_bindless) && set.bindless_index != VESK_NO_BINDLESS_INDEX) {
        vesk_device_t* device = layer->context->device;
        device->platform->update_bindless_storage_buffer_descriptor(device, vesk_bindless_binding_storage_buffers, set.bindless_index,
                                                                    set.device, layer->bindless_set);
    }
    return true;
}

uint32_t vesk__grow_instance_buffer(vesk_layer_t* layer, uint64_t unit, uint64_t minimum) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    uint64_t size = vesk__instance_growth_size(set->staging->size, unit, minimum);
    if (size == 0 || !vesk__reallocate_buffer(&set->staging, size)) return 0;
    // Reallocation can move the buffer, so the write pointer is rebuilt from the count, which
    // stays as it was. Slots handed out earlier by vesk_NextInstance must not be used after a
    // growth.
    set->write = staging_start(set->staging) + (uint64_t)set->instance_count * unit;
    if (set->device && set->staging->size > set->device->size) grow_device_buffer(layer, *set, set->staging->size);
    return 1;
}

// Hands out the next record for the caller to fill in place; the count is raised at once, so a
// record left unwritten is drawn with whatever the memory holds.
void* vesk_NextInstance(vesk_layer_t* layer) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    uint64_t s = layer->instance_size;
    uint8_t* slot = set->write;
    // Equality counts as full here: with 640 bytes and 64-byte records, the tenth record already
    // triggers growth to 960.
    if (slot + s >= staging_end(set->staging)) {
        // A slot that ends at or past the end grows the buffer first. Without growth a slot that still
        // fits is handed out; one past the end is not (the caller would write outside the buffer).
        bool fits = slot + s == staging_end(set->staging);
        if (!vesk__grow_instance_buffer(layer, s, 0) && !fits) return nullptr;
        slot = staging_start(set->staging) + (uint64_t)set->instance_count * s;
    }
    set->instance_count++;
    layer->open.count++;
    set->write = slot + s;
    return slot;
}

uint32_t vesk_DrawInstanceBuffer(vesk_layer_t* layer, const void* instances, uint32_t count) {
    if (count == 0) return vesk_draw_instances_copied;
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    uint64_t s = layer->instance_size;
    uint64_t bytes = (uint64_t)count * s;
    uint32_t result = vesk_draw_instances_copied;
    // An exact fit does not grow here, unlike in vesk_NextInstance. With 512 of 640 bytes used, 5
    // more 64-byte records need 832, so the buffer grows to 960. On failure nothing is copied or
    // counted.
    if (set->write + bytes > staging_end(set->staging)) {
        if (!vesk__grow_instance_buffer(layer, s, (uint64_t)set->instance_count * s + bytes)) return vesk_draw_instances_failed;
        result = vesk_draw_instances_grown;
    }
    memcpy(set->write, instances, bytes);
    set->instance_count += count;
    layer->open.count += count;
    set->write += bytes;
    return result;
}

// Counts records that the caller has already written at the write pointer; no data is copied. With
// 128 bytes left and 64-byte records, a request for 5 is cut to 2.
void vesk_DrawInstanceInstruction(vesk_layer_t* layer, uint32_t count) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    // Only records inside the staging buffer are counted: more would make the upload read past it.
    uint64_t room = (uint64_t)(staging_end(set->staging) - set->write) / layer->instance_size;
    if (count > room) count = (uint32_t)room;
    set->instance_count += count;
    layer->open.count += count;
    set->write += (uint64_t)count * layer->instance_size;
}

void vesk_ReserveInstanceLayerDeviceCapacity(vesk_layer_t* layer, uint32_t instances) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    uint64_t bytes = (uint64_t)instances * layer->instance_size;
    if (bytes == 0 || !set->device || set->device->size >= bytes) return;
    grow_device_buffer(layer, *set, bytes);
}

// ------------------------------------------------------------------------------------------------
// Resetting
// ------------------------------------------------------------------------------------------------

void vesk_ResetInstanceLayer(vesk_layer_t* layer) {
    // The set being left is remembered for the previous-frame provider and keeps its records,
    // while the set being entered is emptied and marked for upload. The order matters:
    // previous_set must be taken before current_set advances.
    layer->previous_set = layer->current_set;
    layer->current_set = (layer->current_set + 1) % VESK_LAYER_SETS;
    layer->upload[layer->current_set] = 1;
    clear_set(layer, layer->current_set);
}

void vesk_ResetLayerInstructions(vesk_layer_t* layer) { clear_set(layer, layer->current_set); }

// Only advances the set: records, previous_set and upload flags stay as they were.
void vesk_ResetLayer(vesk_layer_t* layer) { layer->current_set = (layer->current_set + 1) % VESK_LAYER_SETS; }

// ------------------------------------------------------------------------------------------------
// Providers, upload and drawing
// ------------------------------------------------------------------------------------------------

static vesk_layer_t* resource_layer(vesk_resource_node_t* resource) {
    auto* layer = (vesk_layer_t*)resource->user_data;
    // The header word rejects a layer that has been cleaned up, in which case the providers leave
    // the resource as it is.
    return layer && vesk__object_header(layer) == vesk__object_word(vesk_struct_type_layer) ? layer : nullptr;
}

static void provide_set(vesk_resource_node_t* resource, uint32_t which) {
    vesk_layer_t* layer = resource_layer(resource);
    if (!layer) return;
    layer->resource = resource;
    vesk_EndInstanceInstructions(layer);
    vesk_layer_buffers_t& set = layer->sets[which];
    resource->bindless_indexes[0] = set.bindless_index;
    resource->buffer = set.device;
    resource->buffer_size = set.device ? set.device->size : 0;
}

void vesk__instance_layer_resource_provider_current_fif(vesk_context_t*, vesk_resource_node_t* resource) {
    vesk_layer_t* layer = resource_layer(resource);
    if (layer) provide_set(resource, layer->current_set);
}

void vesk__instance_layer_resource_provider_prev_fif(vesk_context_t*, vesk_resource_node_t* resource) {
    vesk_layer_t* layer = resource_layer(resource);
    if (layer) provide_set(resource, layer->previous_set);
}

void vesk__instance_layer_resource_provider(vesk_context_t* context, vesk_resource_node_t* resource) {
    vesk_layer_t* layer = resource_layer(resource);
    if (!layer) return;
    layer->resource = resource;
    vesk_EndInstanceInstructions(layer);
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    // A per-context layer has no device buffer, so it reports the needed size and the graph
    // resource supplies the buffer. An empty layer leaves the size and the upload flag unchanged.
    if (set->bytes_in_use != 0) {
        layer->current_set = context->frame_in_flight;
        set = vesk__layer_set(layer);
        layer->upload[layer->current_set] = 1;
        resource->buffer_size = set->bytes_in_use;
    }
}

// For a layer without device buffers of its own this is null until a provider has linked it to a
// graph resource; the header check covers a resource that has since stopped being a resource node.
vesk_buffer_t* vesk__layer_draw_buffer(vesk_layer_t* layer) {
    if (layer->flags & vesk_layer_flag_fif_buffers) return vesk__layer_set(layer)->device;
    vesk_resource_node_t* resource = layer->resource;
    return resource && resource->header == vesk__object_word(vesk_struct_type_resource_node) ? resource->buffer : nullptr;
}

// Records the copy of the set's bytes in use into the destination.
static void record_upload(vesk_command_list_t* list, vesk_layer_t* layer, vesk_buffer_t* destination) {
    vesk_layer_buffers_t* set = vesk__layer_set(layer);
    if (set->bytes_in_use == 0 || !destination || !set->staging) return;
    vesk_buffer_uploader_t upload = {};
    vesk_AddCopyCommand(&upload, set->staging, destination, set->bytes_in_use);
    if (vesk__vec_count(upload.regions) > 0) list->device->platform->upload_buffer(list, &upload);
}

void vesk_UploadInstanceLayerData(vesk_command_list_t* list, void* user_data) {
    auto* layer = (vesk_layer_t*)user_data;
    if (!layer || vesk__object_header(layer) != vesk__object_word(vesk_struct_type_layer)) return;
    // Without a raised flag nothing is copied and the buffer's earlier contents are drawn. The
    // flag drops before the copy is recorded, so one mark leads to at most one upload.
    if (!layer->upload[layer->current_set]) return;
    layer->upload[layer->current_set] = 0;
    record_upload(list, layer, vesk__layer_draw_buffer(layer));
}

void vesk_UploadLayerStagingData(vesk_layer_t* layer, vesk_command_list_t* list) {
    if (!layer || !layer->upload[layer->current_set]) return;
    vesk_buffer_t* destination = vesk__layer_draw_buffer(layer);
    if (!destination || !vesk__layer_set(layer)->staging) return; // the flag stays for a later upload
    layer->upload[layer->current_set] = 0;
    record_upload(list, layer, destination);
}

// Returns whether the caller should issue a draw. A viewport change only sets state and clears
// own_viewport, so that later instructions keep it instead of going back to the layer's own
// viewport and scissor.
bool vesk__begin_layer_instruction(vesk_command_list_t* list, vesk_layer_t* layer, const vesk_layer_instruction_t& instruction,
                                   vesk_layer_replay_t* replay) {
    vesk_platform_t* platform = list->device->platform;
    if (instruction.draw_mode == vesk_layer_draw_viewport_change) {
        platform->view_port(list, instruction.viewport);
        platform->scissor(list, instruction.scissor);
        replay->own_viewport = false;
        return false;
    }
    if (replay->own_viewport) {
        platform->view_port(list, layer->viewport);
        platform->scissor(list, layer->scissor);
    }
    if (!replay->fixed) {
        vesk_pipeline_t* pipeline = instruction.pipeline ? vesk_GetPipeline(instruction.pipeline, list) : nullptr;
        // An instruction without an available pipeline is skipped, not drawn with the one bound
        // before.
        if (!pipeline) return false;
        if (pipeline != replay->bound) platform->bind_pipeline(list, pipeline);
        replay->bound = pipeline;
    }
    platform->send_push_constants(list, list->device->default_pipeline_layout, instruction.push_constants, VESK_LAYER_PUSH_CONSTANT_BYTES);
    return true;
}

void vesk_DrawInstanceLayer(vesk_command_list_t* list, vesk_layer_t* layer) {
    vesk_buffer_t* buffer = layer ? vesk__layer_draw_buffer(layer) : nullptr;
    if (!buffer) return;
    vesk_platform_t* platform = list->device->platform;
    platform->bind_vertex_buffer(list, 0, buffer);
    vesk_layer_replay_t replay = {};
    // Replays closed instructions only, so an ending call must come before this; records still in
    // the open instruction are not drawn.
    for (uint32_t i = 0; i < vesk_GetLayerInstructionCount(layer); ++i) {
        const vesk_layer_instruction_t& instruction = layer->instructions[layer->current_set][i];
        if (vesk__begin_layer_instruction(list, layer, instruction, &replay)) platform->draw(list, 6, instruction.count, 0, instruction.first);
    }
}

// ------------------------------------------------------------------------------------------------
// Settings and queries
// ------------------------------------------------------------------------------------------------

void vesk_SetLayerViewPort(vesk_layer_t* layer, int32_t x, int32_t y, uint32_t width, uint32_t height, float viewport_width,
                           float viewport_height) {
    layer->scissor = {x, y, width, height};
    layer->viewport = {(float)x, (float)y, viewport_width, viewport_height, 0.0f, 1.0f};
}
void vesk_SetLayerScissor(vesk_layer_t* layer, int32_t x, int32_t y, uint32_t width, uint32_t height) { layer->scissor = {x, y, width, height}; }
// Uses the extent at the time of the call, so it has to be called again after the swapchain
// changes size.
void vesk_SetLayerSizeToSwapchain(vesk_layer_t* layer) { fit_to_swapchain(layer); }
void vesk_SetLayerSize(vesk_layer_t* layer, float width, float height) {
    layer->size[0] = width;
    layer->size[1] = height;
}
void vesk_SetLayerColor(vesk_layer_t* layer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Red sits in the lowest byte: 255, 128, 0, 255 packs to 0xFF0080FF.
    layer->color = (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | (uint32_t)a << 24;
}
void vesk_SetLayerColorf(vesk_layer_t* layer, float r, float g, float b, float a) {
    // Channels are truncated, not rounded, so 0.5 becomes 127. Inputs must lie in 0 to 1, since
    // converting a float outside the byte's range is undefined.
    vesk_SetLayerColor(layer, (uint8_t)(r * 255.0f), (uint8_t)(g * 255.0f), (uint8_t)(b * 255.0f), (uint8_t)(a * 255.0f));
}
void vesk_SetLayerIntensity(vesk_layer_t* layer, float intensity) { layer->intensity = intensity; }
// Both sets are marked because each has its own flag, tested only while that set is current.
void vesk_SetLayerChanged(vesk_layer_t* layer) { layer->upload[0] = layer->upload[1] = 1; }
void vesk_SetLayerUserData(vesk_layer_t* layer, void* user_data) { layer->user_data = user_data; }

void* vesk_GetLayerUserData(vesk_layer_t* layer) { return layer->user_data; }
int vesk_LayerHasChanged(vesk_layer_t* layer) { return (int)layer->upload[layer->current_set]; }
uint32_t vesk_GetInstanceLayerCount(vesk_layer_t* layer) { return vesk__layer_set(layer)->instance_count; }
uint64_t vesk_GetLayerInstanceSize(vesk_layer_t* layer) { return (uint64_t)vesk__layer_set(layer)->instance_count * layer->instance_size; }
uint64_t vesk_GetLayerVertexMemoryInUse(vesk_layer_t* layer) { return vesk__layer_set(layer)->bytes_in_use; }
uint64_t vesk_GetLayerIndexMemoryInUse(vesk_layer_t* layer) { return vesk__layer_set(layer)->index_bytes_in_use; }
uint32_t vesk_GetLayerColor(vesk_layer_t* layer) { return layer->color; }
vesk_buffer_t* vesk_GetLayerStagingVertexBuffer(vesk_layer_t* layer) { return vesk__layer_set(layer)->staging; }
vesk_buffer_t* vesk_GetLayerStagingIndexBuffer(vesk_layer_t* layer) { return vesk__layer_set(layer)->staging_indices; }
vesk_buffer_t* vesk_GetLayerVertexBuffer(vesk_layer_t* layer) { return vesk__layer_set(layer)->device; }
vesk_buffer_t* vesk_GetLayerResourceBuffer(vesk_layer_t* layer) { return vesk__layer_draw_buffer(layer); }
uint32_t vesk_GetLayerFrameInFlight(vesk_layer_t* layer) { return layer->current_set; }
vesk_rect_t vesk_GetLayerScissor(vesk_layer_t* layer) { return layer->scissor; }
vesk_viewport_t vesk_GetLayerViewport(vesk_layer_t* layer) { return layer->viewport; }
uint32_t vesk_GetLayerVertexDescriptorIndex(vesk_layer_t* layer, int previous) {
    return layer->sets[previous ? layer->previous_set : layer->current_set].bindless_index;
}
