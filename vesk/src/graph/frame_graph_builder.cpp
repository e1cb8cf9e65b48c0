// Building a frame graph: the thread's builder, passes, resources, connections and their usages.
// Nothing here touches the GPU; connections only record usages, which compilation works on.
//
// Every operation acts on the calling thread's builder. Without one, or (for pass settings and
// connections) without a current pass, an operation does nothing; a connection of a null resource
// marks the graph invalid.

#include <string.h>

#include "core/log.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "layers/layers.h"
#include "context/swapchain.h"

// Holds the calling thread's builder and turns declarations into nodes, usages and flags in a
// frame graph. Beginning a graph allocates builder and graph from a linear allocator and publishes
// them here; later calls find both through this pointer, so a graph is built on one thread.
// Resources are declared first, then connected inside a begun pass, where rule tables turn pass
// type and resource kind into stages, layouts and access masks. Flags left on a resource by one
// connection steer later ones, so connection order matters. Failures set the graph's invalid bit
// while building carries on, and cleanup must run before the next graph begins.
static thread_local vesk_frame_graph_builder_t* vesk__frame_graph_builder = nullptr;

vesk_frame_graph_builder_t* vesk__get_frame_graph_builder() { return vesk__frame_graph_builder; }

void vesk__set_frame_graph_builder(vesk_frame_graph_builder_t* builder) { vesk__frame_graph_builder = builder; }

#define VESK__GRAPH_VECTOR_CAPACITY 16      // first capacity of version, member, pass and region vectors
#define VESK__DESCRIPTOR_SET_CAPACITY 8     // the graph's descriptor set vector never holds fewer

static const char kDuplicateNameMessage[] =
    "Error: You have tried to add a resource to the graph with the same name as another resource. All resources must "
    "have unique names - passes and the vesk_GetPass*Resource callbacks look resources up by name, so duplicate names "
    "silently merge resources and corrupt the dependency graph.";

// Null in two cases: no builder, or a builder whose graph is not attached yet, which is its state
// during most of vesk__begin_graph.
static vesk_frame_graph_t* building_graph() {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    return builder ? builder->graph : nullptr;
}

static vesk_pass_node_t* current_pass() {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    return builder && builder->graph ? builder->current_pass : nullptr;
}

// The bit is only ORed in, so an early failure survives later successes. Null is accepted because
// vesk__graph_allocate can run while the builder has no graph yet.
static void mark_invalid(vesk_frame_graph_t* graph) {
    if (graph) graph->result |= vesk_frame_graph_result_invalid;
}

// The graph a declaration goes to: null without one, or (the graph marked invalid) when what the
// declaration needs is missing.
static vesk_frame_graph_t* declaring_graph(const void* needed) {
    // Order matters: the graph is looked up before the argument is judged, so a null argument
    // outside any graph is ignored, while one inside a graph also invalidates it.
    vesk_frame_graph_t* graph = building_graph();
    if (graph && !needed) {
        mark_invalid(graph);
        return nullptr;
    }
    return graph;
}

uint64_t vesk__name_hash(const char* name) {
    // strlen cannot take null, so null is replaced first. Two resources with null names therefore
    // hash alike and are reported as duplicates.
    if (!name) name = "";
    return vesk_Hash(name, strlen(name), VESK_HASH_SEED);
}

// Memory comes from the graph's linear allocator and is not freed piece by piece; it goes when the
// allocator's blocks do. Callers must handle null, which also covers the case of no builder.
void* vesk__graph_allocate(uint64_t size) {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    if (!builder) return nullptr;
    void* memory = vesk__linear_allocate(builder->allocator, size);
    if (!memory) mark_invalid(builder->graph);
    return memory;
}

// A new zeroed node in one of the graph's bucket arrays; null (the graph marked invalid) when memory
// runs out.
static void* push_node(vesk_bucket_array* nodes) {
    // Callers must have checked that a builder exists, as it is used here without a test.
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    void* node = vesk__bucket_array_push(builder->allocator, nodes);
    if (!node) mark_invalid(builder->graph);
    return node;
}

// Grows a vector of the graph's memory by one element; marks the graph invalid when it cannot.
template <typename T>
static T* graph_push(T*& vector, const T& value, uint32_t first_capacity = VESK_VECTOR_FIRST_CAPACITY) {
    // The vector is taken by reference because the first reserve, and later growth, can replace
    // the pointer. Anyone holding a copy of the old pointer must not rely on it after a push.
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    // The first capacity applies while the vector is still null; after that vesk__vec_push decides
    // how it grows.
    if (!vector && !vesk__vec_reserve_to(builder->allocator, vector, first_capacity)) {
        mark_invalid(builder->graph);
        return nullptr;
    }
    T* pushed = vesk__vec_push(builder->allocator, vector, value);
    if (!pushed) mark_invalid(builder->graph);
    return pushed;
}

// ------------------------------------------------------------------------------------------------
// Usage maps
// ------------------------------------------------------------------------------------------------

vesk_resource_usage_t* vesk__usage_map_find(const vesk_usage_map_t* map, uint64_t key) {
    // The entries hold sorted keys and the index of each value, so the lookup goes through them
    // and then into values. The pointer returned is into that vector and may go stale at the next
    // put.
    uint32_t index = vesk__map_get_index(map->entries, key);
    return index == VESK_MAP_ABSENT ? nullptr : &map->values[index];
}

vesk_resource_usage_t* vesk__usage_map_put(yorp_linear_allocator_t* allocator, vesk_usage_map_t* map, uint64_t key,
                                           const vesk_resource_usage_t& usage) {
    // Entries stay sorted by key while values stay in order of insertion. Putting key 30 and then
    // key 10 gives values [30's, 10's] but entries {10, index 1}, {30, index 0}.
    uint32_t position = vesk__map_lower_bound(map->entries, key);
    if (position < vesk__vec_count(map->entries) && map->entries[position].key == key) {
        vesk_resource_usage_t* stored = &map->values[map->entries[position].index];
        *stored = usage;
        return stored;
    }
    // Room for the entry is made before the value is pushed, so the insert below has its space and
    // needs no check. If the push fails, the entries are still untouched and no key points at a
    // missing value.
    if (!vesk__vec_make_room(allocator, map->entries) || !vesk__vec_push(allocator, map->values, usage)) return nullptr;
    uint32_t index = vesk__vec_count(map->values) - 1;
    vesk__vec_insert(allocator, map->entries, position, vesk_map_entry_t{key, index, 0});
    return &map->values[index];
}

// ------------------------------------------------------------------------------------------------
// Format functions
// ------------------------------------------------------------------------------------------------

uint32_t vesk__determine_aspect_flag(uint32_t format) {
    // Any format not listed, including an undefined one, counts as colour. A new depth or stencil
    // format has to be added here or its usages will carry the wrong aspect.
    switch (format) {
    case vesk_format_d16_unorm:
    case vesk_format_x8_d24_unorm_pack32:
    case vesk_format_d32_sfloat: return vesk_aspect_depth;
    case vesk_format_s8_uint: return vesk_aspect_stencil;
    case vesk_format_d16_unorm_s8_uint:
    case vesk_format_d24_unorm_s8_uint:
    case vesk_format_d32_sfloat_s8_uint: return vesk_aspect_depth_stencil;
    default: return vesk_aspect_color;
    }
}

uint32_t vesk__determine_aspect_flag_for_view(uint32_t format) {
    // Unlike vesk__determine_aspect_flag, this never answers with the combined depth and stencil
    // mask. The stencil-only format is tested first so that its answer does not depend on what the
    // depth test says of it.
    if (format == vesk_format_s8_uint) return vesk_aspect_stencil;
    return vesk__is_depth_format(format) ? vesk_aspect_depth : vesk_aspect_color;
}

// Finds the layout an image should be left in after a group has used it. If a later event exists,
// the image goes straight to the layout that event needs; otherwise the resource's kind and store
// operation decide.
uint32_t vesk__determine_final_layout(uint32_t group, vesk_resource_node_t* resource, const vesk_resource_usage_t* usage) {
    // Events are kept on the root, so any later version of a resource must go through it to see
    // the whole history.
    vesk_resource_node_t* root = resource->root ? resource->root : resource;
    uint32_t count = vesk__vec_count(root->events);
    for (uint32_t i = 0; i < count; ++i) {
        if (root->events[i].group != group) continue;
        // With events for groups 0, 2 and 5, asking for group 2 returns the layout of group 5's
        // event. Asking for group 5, or for a group with no event, falls through to the rules
        // below.
        if (i + 1 < count) return root->events[i + 1].usage.layout;
        break;
    }
    // This must come before the imported test: the swapchain resource is imported too, and its
    // recorded layout is undefined, which cannot be presented.
    if (resource->kind == vesk_resource_kind_swapchain) return vesk_layout_present_src;
    // An imported image is returned to the layout it had when it was imported, so its owner finds
    // it as it was.
    if (resource->flags & vesk_resource_flag_imported) return resource->layout;
    // Contents that are not stored need no layout worth keeping; stored ones are left ready for
    // sampling.
    return usage->store_op == vesk_store_op_dont_care ? vesk_layout_undefined : vesk_layout_shader_read_only;
}

// ------------------------------------------------------------------------------------------------
// Beginning a graph and ending the builder
// ------------------------------------------------------------------------------------------------

// A linear allocator of the graph's own: one block of the context's allocation size, growing from
// the context allocator. Null when not even the record can be had.
static yorp_linear_allocator_t* new_own_allocator(vesk_context_t* context) {
    yorp_allocator* host = vesk__context_allocator(context);
    yorp_linear_allocator_t* allocator = (yorp_linear_allocator_t*)vesk__allocate(host, sizeof(yorp_linear_allocator_t));
    if (!allocator) return nullptr;
    uint64_t size = context->frame_graph_allocation_size;
    // A size no larger than the alignment gets no first block. Null is then passed on, and the
    // allocator has to obtain its memory by growing.
    void* block = size > YORP_LINEAR_ALIGNMENT ? vesk__allocate_aligned(host, size, YORP_LINEAR_ALIGNMENT) : nullptr;
    // A failed initialisation does not fail the call. The block is given back and the record is
    // still returned, so a null result means that the record itself could not be allocated.
    if (!yorp_InitialiseLinearAllocator(allocator, block, size)) yorp_Free(host, block);
    // This points into the context, so the context must outlive the allocator.
    allocator->user_data = &context->memory;
    return allocator;
}

// Frees every block of a graph's own allocator and the chain's records.
static void free_own_allocator(vesk_context_t* context, yorp_linear_allocator_t* allocator) {
    yorp_allocator* host = vesk__context_allocator(context);
    // The walk starts at the second block. The head is freed last, after the loop, because its
    // record is where the chain begins.
    yorp_linear_allocator_t* block = allocator->next;
    while (block) {
        // The link is read before the record that holds it is freed.
        yorp_linear_allocator_t* next = block->next;
        yorp_Free(host, block->data);
        yorp_Free(host, block);
        block = next;
    }
    yorp_Free(host, allocator->data);
    yorp_Free(host, allocator);
}

int vesk__begin_graph(vesk_context_t* context, const char* name, const vesk_frame_graph_cache_key_t* key, int command) {
    if (!context) return 0;
    vesk_device_t* device = context->device;
    // A command graph takes the separate path even during a frame, so it gets its own allocator
    // and release lists and does not depend on the frame's memory.
    bool in_frame = !command && (context->flags & vesk_context_flag_in_frame);

    // The frame's allocator is chosen by frame in flight, so graphs of different frames in flight
    // draw on different memory.
    yorp_linear_allocator_t* allocator = in_frame ? &context->frame_graph_allocators[context->frame_in_flight]
                                                  : new_own_allocator(context);
    if (!allocator) return 0;
    auto* builder = (vesk_frame_graph_builder_t*)vesk__linear_allocate(allocator, sizeof(vesk_frame_graph_builder_t));
    auto* graph = builder ? (vesk_frame_graph_t*)vesk__linear_allocate(allocator, sizeof(vesk_frame_graph_t)) : nullptr;
    if (!graph) {
        // Only an allocator made here may be freed here; the frame's belongs to the context. The
        // new builder has not been published yet, so the thread's pointer is unchanged by this
        // failure.
        if (!in_frame) free_own_allocator(context, allocator);
        return 0;
    }
    *builder = {context, allocator, nullptr, nullptr, in_frame ? 0u : 1u};
    // From here the thread has a builder, but building_graph still returns null until the graph is
    // attached near the end.
    vesk__frame_graph_builder = builder;

    // The linear allocator's memory is not taken to be zeroed. Clearing it leaves counters,
    // vectors, maps and flags in their empty state.
    memset(graph, 0, sizeof(*graph));
    graph->header = vesk__object_word(vesk_struct_type_frame_graph);
    // The pointer is stored, not the text, so the string must live as long as the graph is used.
    graph->name = name;
    if (command) graph->flags |= vesk_frame_graph_flag_command_graph;
    graph->command_list.header = vesk__object_word(vesk_struct_type_command_list);
    graph->command_list.context = context;
    graph->command_list.device = device;
    graph->bindless_layout = device->bindless_layout;
    graph->bindless_set = device->bindless_set;
    vesk__bucket_array_initialise(&graph->pass_nodes, sizeof(vesk_pass_node_t), VESK_GRAPH_NODES_PER_BUCKET);
    vesk__bucket_array_initialise(&graph->resource_nodes, sizeof(vesk_resource_node_t), VESK_GRAPH_NODES_PER_BUCKET);
    // Zero stands for a graph begun without a cache key.
    graph->cache_key_hash = key ? vesk__hash_cache_key(key) : 0;
    if (in_frame) {
        graph->release_lists = &context->release_lists;
    } else {
        // Outside a frame, the lists live in the graph's own allocator and vanish with it, so they
        // must be dealt with before the builder is cleaned up.
        graph->release_lists = (vesk_deferred_release_lists_t*)vesk__linear_allocate(allocator, sizeof(vesk_deferred_release_lists_t));
        if (graph->release_lists) memset(graph->release_lists, 0, sizeof(vesk_deferred_release_lists_t));
        else mark_invalid(graph);
    }
    graph->semaphores = device->platform->get_frame_graph_semaphores(context, name);
    graph->command_list.backend = device->platform->new_frame_graph_context_backend(context);
    context->flags |= vesk_context_flag_building_graph;
    // Attached before the call below, since vesk_SetDescriptorSets returns at once when the
    // builder has no graph.
    builder->graph = graph;

    vesk_descriptor_set_t* bindless_set = device->bindless_set;
    // Every graph starts with the device's default layout and the bindless set as its single
    // descriptor set; a later call replaces both.
    vesk_SetDescriptorSets(device->default_pipeline_layout, &bindless_set, 1);
    return 1;
}

int vesk_BeginFrameGraph(vesk_context_t* context, const char* name, const vesk_frame_graph_cache_key_t* key) {
    return vesk__begin_graph(context, name, key, 0);
}

// Differs from vesk_BeginFrameGraph in setting the command graph flag and in using its own
// allocator whether or not a frame is open.
int vesk_BeginCommandGraph(vesk_context_t* context, const char* name, const vesk_frame_graph_cache_key_t* key) {
    return vesk__begin_graph(context, name, key, 1);
}

void vesk__cleanup_frame_graph_builder() {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    if (!builder) return;
    // Everything needed later is copied out first, because the builder may be inside the allocator
    // that is about to be freed. For an in-frame graph nothing is freed and the memory stays with
    // the context's frame allocator.
    vesk_context_t* context = builder->context;
    yorp_linear_allocator_t* allocator = builder->allocator;
    bool owns_allocator = builder->owns_allocator != 0;
    vesk__frame_graph_builder = nullptr; // the builder record may live in the memory freed next
    if (owns_allocator) free_own_allocator(context, allocator);
    // The context is not part of the graph's memory, so it can still be written after the
    // allocator has gone.
    context->flags &= ~vesk_context_flag_building_graph;
}

// Replaces the whole list of sets rather than adding to it, together with the pipeline layout. The
// set pointers are copied, so the caller's array may be temporary but the sets themselves must
// stay alive.
void vesk_SetDescriptorSets(vesk_pipeline_layout_t* layout, vesk_descriptor_set_t** sets, uint32_t count) {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    if (!builder || !builder->graph) return;
    vesk_frame_graph_t* graph = builder->graph;
    // Three sets reserve 8 places, while twelve reserve 12.
    uint32_t capacity = count > VESK__DESCRIPTOR_SET_CAPACITY ? count : VESK__DESCRIPTOR_SET_CAPACITY;
    if (!vesk__vec_reserve_to(builder->allocator, graph->descriptor_sets, capacity)) {
        // On failure the earlier sets, their count and the layout are kept together, so the graph
        // does not end up with a layout that mismatches its sets.
        mark_invalid(graph);
        return;
    }
    // With a count of zero the sets pointer may be null, which memcpy must not be given.
    if (count > 0) memcpy(graph->descriptor_sets, sets, (size_t)count * sizeof(*sets));
    vesk__vec_set_count(graph->descriptor_sets, count);
    graph->pipeline_layout = layout;
}

// The returned graph lets the caller tell whether the data was stored: null means there was no
// graph to hold it.
vesk_frame_graph_t* vesk_SetFrameGraphUserData(void* user_data) {
    vesk_frame_graph_t* graph = building_graph();
    if (graph) graph->user_data = user_data;
    return graph;
}

// May be called before or after the swapchain is imported. The import fills in a timeline only
// where none is set, and a later call here replaces that default.
void vesk_WaitOnTimeline(vesk_execution_timeline_t* timeline) {
    vesk_frame_graph_t* graph = building_graph();
    if (graph) graph->wait_timeline = timeline;
}

void vesk_SignalTimeline(vesk_execution_timeline_t* timeline) {
    vesk_frame_graph_t* graph = building_graph();
    if (graph) graph->signal_timeline = timeline;
}

// ------------------------------------------------------------------------------------------------
// Passes
// ------------------------------------------------------------------------------------------------

vesk_pass_node_t* vesk__add_pass_node(const char* name, uint32_t queue_kind) {
    // The builder and its graph must exist; begin_pass checks this. Calling this function directly
    // adds a node without making it the current pass.
    vesk_frame_graph_t* graph = vesk__frame_graph_builder->graph;
    auto* pass = (vesk_pass_node_t*)push_node(&graph->pass_nodes);
    if (!pass) return nullptr;
    pass->header = vesk__object_word(vesk_struct_type_pass_node);
    // Passes and resources draw from the same counter, so an id is unique across both kinds of
    // node.
    pass->id = graph->id_counter++;
    pass->name = name;
    pass->queue_kind = queue_kind;
    // The key starts from the queue kind, and record_usage then adds a part for each output.
    pass->pass_key = queue_kind;
    switch (queue_kind) {
    case vesk_queue_kind_compute:
        pass->stage = vesk_stage_compute_shader;
        pass->type_index = vesk_pass_type_compute;
        break;
    case vesk_queue_kind_transfer:
        pass->stage = vesk_stage_transfer;
        pass->type_index = vesk_pass_type_transfer;
        break;
    default:
        // Graphics is also the fallback for any other queue kind. vesk_BeginRenderPass narrows
        // this stage mask afterwards.
        pass->stage = vesk_stage_index_input | vesk_stage_graphics_pass;
        pass->type_index = vesk_pass_type_graphics;
        break;
    }
    return pass;
}

static vesk_pass_node_t* begin_pass(const char* name, uint32_t queue_kind) {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    if (!builder || !builder->graph) return nullptr;
    // Beginning a pass without ending the last one simply replaces it. If the node cannot be made
    // there is no current pass, so the connections that follow do nothing instead of landing in
    // the previous pass.
    builder->current_pass = nullptr;
    builder->current_pass = vesk__add_pass_node(name, queue_kind);
    return builder->current_pass;
}

vesk_pass_node_t* vesk_BeginRenderPass(const char* name) {
    vesk_pass_node_t* pass = begin_pass(name, vesk_queue_kind_graphics);
    // Overrides the wider default from vesk__add_pass_node, dropping the index input stage.
    if (pass) pass->stage = vesk_stage_graphics_pass;
    return pass;
}

vesk_pass_node_t* vesk_BeginComputePass(const char* name) { return begin_pass(name, vesk_queue_kind_compute); }

vesk_pass_node_t* vesk_BeginTransferPass(const char* name) { return begin_pass(name, vesk_queue_kind_transfer); }

void vesk_EndPass() {
    // The pass stays in the graph; it merely stops receiving settings and connections.
    if (vesk__frame_graph_builder) vesk__frame_graph_builder->current_pass = nullptr;
}

void vesk_SetPassTask(vesk_pass_task_t task, void* user_data) {
    vesk_pass_node_t* pass = current_pass();
    if (!pass) return;
    pass->task = task;
    // The pointer is stored as given, so what it points to must live until the task has run.
    pass->task_user_data = user_data;
}

void vesk_DoNotCull() {
    vesk_pass_node_t* pass = current_pass();
    if (pass) pass->flags |= vesk_pass_flag_do_not_cull;
}

void vesk_EmptyRenderPass(vesk_command_list_t*, void*) {}

// ------------------------------------------------------------------------------------------------
// Resources
// ------------------------------------------------------------------------------------------------

// The fields every declaring operation sets; the caller adds its own.
static vesk_resource_node_t resource_template(vesk_frame_graph_t* graph, const char* name, uint32_t kind, uint32_t flags) {
    vesk_resource_node_t resource;
    // Zero is the right default for most fields. The ones set to sentinels below are those where
    // zero would not mean "none".
    memset(&resource, 0, sizeof(resource));
    resource.header = vesk__object_word(vesk_struct_type_resource_node);
    resource.name = name;
    resource.kind = kind;
    // The id is taken as soon as the template is made, so a resource that later fails to be added
    // leaves a gap in the ids.
    resource.id = graph->id_counter++;
    resource.graph = graph;
    resource.producer = VESK_NO_GROUP;
    resource.previous_owner_family = VESK_QUEUE_FAMILY_IGNORED;
    resource.first_use = VESK_NO_USE;
    resource.flags = flags;
    return resource;
}

static void report_duplicate_name(vesk_device_t* device) {
    // The two outputs are independent: a device with both flags prints the message and also
    // collects it.
    if (device->flags & vesk_device_flag_log_to_console) vesk__print_warning("Vesk Validation Error: %s\n", kDuplicateNameMessage);
    if (device->flags & vesk_device_flag_log_to_memory) {
        // The length leaves out the terminating zero, so the hash covers the visible text alone.
        vesk__collect_validation_text(device, vesk_Hash(kDuplicateNameMessage, sizeof(kDuplicateNameMessage) - 1, VESK_HASH_SEED),
                                      kDuplicateNameMessage);
    }
}

// Copies a filled template into the graph, registers its name and starts its version list. It
// needs a builder with a graph. A node that is returned may still belong to a graph marked
// invalid, for example after a duplicate name.
vesk_resource_node_t* vesk__add_frame_graph_resource(const vesk_resource_node_t* resource_template) {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    vesk_frame_graph_t* graph = builder->graph;
    auto* resource = (vesk_resource_node_t*)push_node(&graph->resource_nodes);
    if (!resource) return nullptr;
    *resource = *resource_template;

    uint64_t hash = vesk__name_hash(resource->name);
    // On a duplicate, the name keeps pointing at the first resource. The second node stays in the
    // graph and is returned, so the caller can go on, but the graph is invalid.
    if (vesk__map_get(&graph->resource_names, hash)) {
        report_duplicate_name(builder->context->device);
        mark_invalid(graph);
    } else if (!vesk__map_insert(builder->allocator, &graph->resource_names, hash, resource)) {
        mark_invalid(graph);
    }

    resource->version = 0;
    // The first version is its own root. Version lists are keyed by root id, which is how
    // vesk__newest_version finds the list from any version.
    resource->root_id = resource->id;
    // This overwrites whatever the template held, so bindless indexes must be set on the returned
    // node, as vesk_AddTransientLayerResource does.
    for (uint32_t& index : resource->bindless_indexes) index = VESK_NO_BINDLESS_INDEX;
    vesk_resource_node_t** versions = nullptr;
    // The map holds the vector's pointer itself. Whoever pushes a new version must store the
    // pointer again if growth changes it; the large first capacity makes that rare.
    if (!graph_push(versions, resource, VESK__GRAPH_VECTOR_CAPACITY) ||
        !vesk__map_insert(builder->allocator, &graph->resource_versions, resource->id, versions)) {
        mark_invalid(graph);
    }
    return resource;
}

vesk_resource_node_t* vesk__newest_version(vesk_frame_graph_t* graph, const vesk_resource_node_t* resource) {
    // Looking up by root id gives the same list for every version. With no list, or an empty one,
    // the resource passed in counts as the newest.
    auto* versions = (vesk_resource_node_t**)vesk__map_get(&graph->resource_versions, resource->root_id);
    uint32_t count = vesk__vec_count(versions);
    return count ? versions[count - 1] : (vesk_resource_node_t*)resource;
}

// The image description must not be null; vesk_AddTransientImageResource checks its request and
// fills the description before coming here.
vesk_resource_node_t* vesk__add_transient_image_resource(const char* name, const vesk_image_info_t* info) {
    vesk_frame_graph_t* graph = building_graph();
    if (!graph) return nullptr;
    uint32_t depth_format = vesk__frame_graph_builder->context->device->depth_format;
    // The depth kind depends on an exact match with the device's depth format. An image in some
    // other depth format gets the plain image kind.
    uint32_t kind = info->format == depth_format ? vesk_resource_kind_depth_image : vesk_resource_kind_image;
    vesk_resource_node_t resource = resource_template(graph, name, kind, vesk_resource_flag_transient);
    // The description is copied. Its usage flags are a starting point, and each connection ORs in
    // what it needs.
    resource.image.info = *info;
    resource.layout = vesk_layout_undefined;
    return vesk__add_frame_graph_resource(&resource);
}

vesk_resource_node_t* vesk_AddTransientImageResource(const char* name, const vesk_image_resource_info_t* request) {
    if (!declaring_graph(request)) return nullptr;
    vesk_context_t* context = vesk__frame_graph_builder->context;
    const vesk_swapchain_t* swapchain = context->swapchain;
    vesk_image_info_t info = {};
    // Width and height fall back separately. A request of 0 by 512 with a 1920 by 1080 swapchain
    // becomes 1920 by 512, and without a swapchain a missing size stays 0.
    info.width = request->width ? request->width : swapchain ? swapchain->extent[0] : 0;
    info.height = request->height ? request->height : swapchain ? swapchain->extent[1] : 0;
    info.mip_levels = request->mip_levels ? request->mip_levels : 1;
    info.layer_count = request->layer_count ? request->layer_count : 1;
    // The placeholder must be resolved before the next line, which derives the aspect from the
    // real format.
    info.format = request->format == VESK_DEVICE_DEPTH_FORMAT ? context->device->depth_format : request->format;
    info.aspect_flags = vesk__determine_aspect_flag(info.format);
    info.sample_count = request->flags & vesk_image_resource_multisampled ? context->device->platform->get_msaa_sample_count(context) : 1;
    if (request->flags & vesk_image_resource_transfer_destination) info.flags |= vesk_image_flag_transfer_dst;
    if (request->flags & vesk_image_resource_transfer_source) info.flags |= vesk_image_flag_transfer_src;
    // Either host flag turns on both, along with both transfer directions, so the host does not
    // get an image that is visible but not coherent.
    if (request->flags & (vesk_image_resource_host_visible | vesk_image_resource_host_coherent)) {
        info.flags |= vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst | vesk_image_flag_host_visible |
                      vesk_image_flag_host_coherent;
    }
    if (request->flags & vesk_image_resource_array_view) info.flags |= vesk_image_flag_array_view;
    return vesk__add_transient_image_resource(name, &info);
}

vesk_resource_node_t* vesk_AddTransientBufferResource(const char* name, const vesk_buffer_resource_info_t* request) {
    vesk_frame_graph_t* graph = declaring_graph(request);
    if (!graph) return nullptr;
    uint32_t kind = vesk_resource_kind_buffer;
    // Storage is the default and is replaced, not extended, by the vertex or index usage. If a
    // request sets both flags, vertex wins.
    uint32_t usage = vesk_buffer_usage_storage;
    if (request->flags & vesk_buffer_resource_vertex) {
        kind |= vesk_resource_kind_vertex_buffer;
        usage = vesk_buffer_usage_vertex;
    } else if (request->flags & vesk_buffer_resource_index) {
        kind |= vesk_resource_kind_index_buffer;
        usage = vesk_buffer_usage_index;
    }
    vesk_resource_node_t resource = resource_template(graph, name, kind, vesk_resource_flag_transient);
    resource.buffer_size = request->size;
    // Both transfer directions are included from the start, so the buffer can be copied to or
    // from. Connections add further usages later.
    resource.buffer_info.usage = usage | vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
    // Either host flag gives memory that is both visible and coherent; without one the buffer is
    // device local.
    resource.buffer_info.memory_properties = request->flags & (vesk_buffer_resource_host_visible | vesk_buffer_resource_host_coherent)
                                                 ? vesk_memory_property_host_visible | vesk_memory_property_host_coherent
                                                 : vesk_memory_property_device_local;
    return vesk__add_frame_graph_resource(&resource);
}

vesk_resource_node_t* vesk_AddTransientLayerResource(const char* name, vesk_layer_t* layer, int previous) {
    vesk_frame_graph_t* graph = declaring_graph(layer);
    if (!graph) return nullptr;
    uint32_t kind = vesk_resource_kind_buffer | vesk_resource_kind_vertex_buffer;
    vesk_resource_node_t resource;
    if (layer->flags & vesk_layer_flag_fif_buffers) {
        // The layer's own device buffer of the set, handed to the graph each execution by the provider.
        const vesk_layer_buffers_t& set = layer->sets[previous ? layer->previous_set : layer->current_set];
        // Its device buffers can be read through their storage-buffer indexes as well as by vertex input.
        resource = resource_template(graph, name, kind,
                                     vesk_resource_flag_imported | vesk_resource_flag_essential | vesk_resource_flag_shader_read);
        resource.buffer = set.device;
        // The set may have no device buffer yet. The size is then 0 until the provider supplies
        // one.
        resource.buffer_size = set.device ? set.device->size : 0;
        resource.buffer_provider = previous ? vesk__instance_layer_resource_provider_prev_fif : vesk__instance_layer_resource_provider_current_fif;
    } else {
        // A transient buffer the provider sizes to the layer's instances each execution.
        const vesk_layer_buffers_t& set = layer->sets[layer->current_set];
        resource = resource_template(graph, name, kind, vesk_resource_flag_transient);
        // Widened before multiplying: 100,000,000 instances of 64 bytes need 6,400,000,000 bytes,
        // more than 32 bits can hold.
        resource.buffer_size = (uint64_t)set.instance_count * layer->instance_size;
        resource.buffer_info.usage = vesk_buffer_usage_vertex | vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst;
        resource.buffer_info.memory_properties = vesk_memory_property_device_local;
        resource.buffer_provider = vesk__instance_layer_resource_provider;
    }
    resource.user_data = layer;
    vesk_resource_node_t* added = vesk__add_frame_graph_resource(&resource);
    if (added && (layer->flags & vesk_layer_flag_fif_buffers)) {
        // Set on the added node because vesk__add_frame_graph_resource resets the indexes; a value
        // placed in the template would be lost.
        added->bindless_indexes[0] = layer->sets[previous ? layer->previous_set : layer->current_set].bindless_index;
    }
    return added;
}

// The kind of an existing buffer, from its usage: index, indirect, vertex, else storage.
static uint32_t buffer_kind(uint32_t usage) {
    // The kind later selects the usage when a graphics pass takes the buffer as input. A buffer
    // with both vertex and indirect usage becomes indirect, so vesk_ConnectInput records an
    // indirect read and not a vertex read.
    if (usage & vesk_buffer_usage_index) return vesk_resource_kind_buffer | vesk_resource_kind_index_buffer;
    if (usage & vesk_buffer_usage_indirect) return vesk_resource_kind_buffer | vesk_resource_kind_indirect_buffer;
    if (usage & vesk_buffer_usage_vertex) return vesk_resource_kind_buffer | vesk_resource_kind_vertex_buffer;
    return vesk_resource_kind_buffer;
}

vesk_resource_node_t* vesk_ImportImageResource(const char* name, vesk_image_t* image, vesk_resource_provider_t provider) {
    vesk_frame_graph_t* graph = declaring_graph(image);
    if (!graph) return nullptr;
    vesk_resource_node_t resource = resource_template(graph, name, vesk_resource_kind_image,
                                                      vesk_resource_flag_imported | vesk_resource_flag_essential);
    // The image record is copied, but the view and layout field below point into the caller's
    // image, which must therefore stay at the same address while the graph is used.
    resource.image = *image;
    resource.image_view = &image->default_view;
    resource.image_layout_field = &image->layout;
    // Remembered as the layout to return to: vesk__determine_final_layout answers with it after
    // the last use.
    resource.layout = image->layout;
    resource.image_provider = provider;
    return vesk__add_frame_graph_resource(&resource);
}

vesk_resource_node_t* vesk_ImportBufferResource(const char* name, vesk_buffer_t* buffer, vesk_resource_provider_t provider) {
    vesk_frame_graph_t* graph = declaring_graph(buffer);
    if (!graph) return nullptr;
    vesk_resource_node_t resource = resource_template(graph, name, buffer_kind(buffer->usage),
                                                      vesk_resource_flag_imported | vesk_resource_flag_essential);
    resource.buffer = buffer;
    resource.buffer_size = buffer->size;
    resource.buffer_provider = provider;
    return vesk__add_frame_graph_resource(&resource);
}

void vesk__swapchain_resource_provider(vesk_context_t* context, vesk_resource_node_t* resource) {
    vesk_swapchain_t* swapchain = resource->swapchain;
    // An index beyond the views leaves the node's current view alone instead of reading past the
    // vector.
    if (swapchain && swapchain->image_index < vesk__vec_count(swapchain->views)) {
        resource->image_view = swapchain->views[swapchain->image_index];
    }
}

// Imports the context's swapchain under the swapchain's own name. A second import in the same
// graph therefore collides by name and marks the graph invalid.
vesk_resource_node_t* vesk_ImportSwapchainResource() {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    if (!builder || !builder->graph) return nullptr;
    vesk_frame_graph_t* graph = builder->graph;
    vesk_context_t* context = builder->context;
    vesk_swapchain_t* swapchain = context->swapchain;
    if (!swapchain) { // a headless context has no swapchain to import
        mark_invalid(graph);
        return nullptr;
    }
    vesk_resource_node_t resource = resource_template(graph, swapchain->name, vesk_resource_kind_swapchain,
                                                      vesk_resource_flag_imported | vesk_resource_flag_essential);
    resource.swapchain = swapchain;
    // The first image's description stands for them all, since only the view follows the acquired
    // index. With no images the description stays zeroed.
    if (vesk__vec_count(swapchain->images) > 0) resource.image.info = swapchain->images[0].info;
    // Called once by hand so the node has a view at once; the same function is then stored as the
    // provider.
    vesk__swapchain_resource_provider(context, &resource);
    resource.image_provider = vesk__swapchain_resource_provider;
    // An undefined starting layout lets the old contents be discarded, so a pass must not count on
    // what the image held before.
    resource.layout = vesk_layout_undefined;
    resource.previous_stage = vesk_stage_top_of_pipe;
    vesk_resource_node_t* added = vesk__add_frame_graph_resource(&resource);
    // The graph's swapchain fields are set only after the node exists, so following a failure
    // vesk_ConnectSwapChainOutput finds no resource and marks the graph invalid.
    if (!added) return nullptr;
    graph->swapchain = swapchain;
    graph->swapchain_resource = added;
    graph->flags |= vesk_frame_graph_flag_imports_swapchain;
    // A timeline already chosen through vesk_WaitOnTimeline is respected; otherwise the graph
    // waits on that of the current frame in flight.
    if (!graph->wait_timeline) graph->wait_timeline = &context->frame_timelines[context->frame_in_flight];
    return added;
}

void vesk_FlagResourceAsEssential(vesk_resource_node_t* resource) {
    if (resource) resource->flags |= vesk_resource_flag_essential;
}

void vesk_ReleaseBufferAfterUse(vesk_resource_node_t* resource) {
    if (resource) resource->flags |= vesk_resource_flag_release_after_use;
}

void vesk_SetResourceSampledEarlier(vesk_resource_node_t* resource) {
    // Transient resources and buffers are silently left alone, because the earlier reads described
    // here concern an image that existed before the graph.
    if (!resource || !(resource->flags & vesk_resource_flag_imported) || !vesk__is_image_kind(resource->kind)) return;
    // Records earlier shader reads as the previous use, so the image's first use in the graph can
    // be ordered after them.
    resource->previous_stage = vesk_stage_fragment_shader | vesk_stage_compute_shader;
    resource->previous_access = vesk_access_shader_read;
}

// Call this before vesk_ConnectOutput, which copies the colour into the usage; a later change does
// not reach usages already recorded. vesk_ConnectSwapChainOutput takes the swapchain's own clear
// colour instead.
void vesk_SetResourceClearColor(vesk_resource_node_t* resource, float r, float g, float b, float a) {
    if (!resource) return;
    resource->clear_color[0] = r;
    resource->clear_color[1] = g;
    resource->clear_color[2] = b;
    resource->clear_color[3] = a;
}

void vesk_SetResourceBufferProvider(vesk_resource_node_t* resource, vesk_resource_provider_t provider) {
    // Replaces a provider chosen at declaration, including the one vesk_AddTransientLayerResource
    // installs.
    if (resource) resource->buffer_provider = provider;
}

void vesk_SetResourceImageProvider(vesk_resource_node_t* resource, vesk_resource_provider_t provider) {
    if (resource) resource->image_provider = provider;
}

// ------------------------------------------------------------------------------------------------
// Usages
// ------------------------------------------------------------------------------------------------

#define VESK__GIVEN 0xFFFFFFFFu // a stage or aspect that comes from the caller or the format

// How each image usage kind is recorded.
struct image_usage_rule {
    uint32_t stage;       // VESK__GIVEN: the argument
    uint32_t layout;
    uint32_t aspect;      // VESK__GIVEN: from the format
    uint32_t access;
    // Loading an attachment reads its old contents, so the read access has to be synchronised as
    // well as the write.
    uint32_t access_when_loading; // added when the load operation is "load"
    // Chooses between the pass's outputs and inputs. The caller has no say for images, unlike
    // buffers, where it is an argument.
    bool output;
    uint32_t attachment;
    // ORed into the resource's description, which so gathers the flags of every usage recorded for
    // it.
    uint32_t image_flags;
};

// A compute shader reaches its images through the bindless arrays, where it may read or write any
// view the arrays hold (so the synchronisation checks assume): a compute pass's images are ordered
// for reads and writes alike, as its storage buffers are.
static const image_usage_rule kImageUsageRules[] = {
    // 9 sampled read
    {VESK__GIVEN, vesk_layout_shader_read_only, VESK__GIVEN, vesk_access_shader_read, 0, false, 0, vesk_image_flag_sampled},
    // 10 storage read
    {VESK__GIVEN, vesk_layout_general, VESK__GIVEN, vesk_access_shader_read | vesk_access_shader_write, 0, false, 0,
     vesk_image_flag_sampled | vesk_image_flag_storage},
    // 11 storage write
    {VESK__GIVEN, vesk_layout_general, VESK__GIVEN, vesk_access_shader_read | vesk_access_shader_write, 0, true, 1,
     vesk_image_flag_sampled | vesk_image_flag_storage},
    // 12 storage read-write
    {VESK__GIVEN, vesk_layout_general, VESK__GIVEN, vesk_access_shader_read | vesk_access_shader_write, 0, true, 1,
     vesk_image_flag_sampled | vesk_image_flag_storage},
    // 13 colour attachment write
    {vesk_stage_color_attachment_output, vesk_layout_color_attachment, vesk_aspect_color, vesk_access_color_write,
     vesk_access_color_read, true, 1, vesk_image_flag_color_attachment},
    // 14 resolve target: only compilation makes it
    {0, 0, 0, 0, 0, false, 0, 0},
    // 15 colour attachment read
    {vesk_stage_color_attachment_output, vesk_layout_color_attachment, vesk_aspect_color, vesk_access_color_read, 0, false, 0,
     vesk_image_flag_color_attachment},
    // 16 depth read-only
    {vesk_stage_fragment_tests, vesk_layout_depth_read_only, vesk_aspect_depth, vesk_access_depth_read, 0, false, 0,
     vesk_image_flag_depth_attachment},
    // 17 depth attachment write
    {vesk_stage_fragment_tests, vesk_layout_depth_attachment, vesk_aspect_depth, vesk_access_depth_write, vesk_access_depth_read,
     true, 1, vesk_image_flag_depth_attachment},
    // 18 depth read-write
    {vesk_stage_fragment_tests, vesk_layout_depth_attachment, vesk_aspect_depth, vesk_access_depth_read | vesk_access_depth_write,
     0, true, 1, vesk_image_flag_depth_attachment},
    // 19 input attachment read
    {VESK__GIVEN, vesk_layout_shader_read_only, VESK__GIVEN, vesk_access_input_attachment_read, 0, false, 0,
     vesk_image_flag_input_attachment},
    // 20 transfer read
    {vesk_stage_transfer, vesk_layout_transfer_src, VESK__GIVEN, vesk_access_transfer_read, 0, false, 0,
     vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst},
    // 21 transfer write
    {vesk_stage_transfer, vesk_layout_transfer_dst, VESK__GIVEN, vesk_access_transfer_write, 0, true, 0, vesk_image_flag_transfer_dst},
};

// How each buffer usage kind is recorded (kind 0 records nothing).
struct buffer_usage_rule {
    uint32_t stage;       // VESK__GIVEN: the argument
    uint32_t access;
    uint32_t buffer_usage;
};

// Indexed directly by usage kind, so the rows must keep the order of the enumeration. No row says
// whether it is an output: the transfer row, for instance, serves both directions and the caller
// decides.
static const buffer_usage_rule kBufferUsageRules[] = {
    {0, 0, 0},                                                                   // 0 none
    {vesk_stage_vertex_input, vesk_access_vertex_attribute_read, vesk_buffer_usage_vertex}, // 1 vertex read
    {vesk_stage_index_read, vesk_access_index_read | vesk_access_vertex_attribute_read, vesk_buffer_usage_index}, // 2 index read
    {VESK__GIVEN, vesk_access_uniform_read, vesk_buffer_usage_uniform},          // 3 uniform read
    {VESK__GIVEN, vesk_access_shader_read, vesk_buffer_usage_storage},           // 4 storage read
    {VESK__GIVEN, vesk_access_shader_write, vesk_buffer_usage_storage},          // 5 storage write
    {VESK__GIVEN, vesk_access_shader_read | vesk_access_shader_write, vesk_buffer_usage_storage}, // 6 storage read-write
    {vesk_stage_draw_indirect, vesk_access_indirect_command_read, vesk_buffer_usage_indirect},   // 7 indirect read
    {vesk_stage_transfer, vesk_access_transfer_read | vesk_access_transfer_write,
     vesk_buffer_usage_transfer_src | vesk_buffer_usage_transfer_dst},           // 8 transfer read-write
};

// What an output adds to its pass's key: the hash of the usage's description, plus the resource's id.
struct pass_key_part {
    // Holds the node's address. The id is not hashed but added separately in record_usage.
    uint64_t resource;
    uint32_t stage;
    uint32_t layout;
    uint32_t aspect;
    uint32_t usage_kind;
};
// One 8-byte and four 4-byte fields make 24 bytes with no padding, so the hash reads no unset
// bytes that could make equal descriptions differ.
static_assert(sizeof(pass_key_part) == 24, "the pass key hashes 24 bytes: pointer, stage, layout, aspect, kind");

// Records a usage in the pass's inputs or outputs (steps shared by images and buffers).
static void record_usage(vesk_pass_node_t* pass, const vesk_resource_usage_t& usage, bool output) {
    vesk_frame_graph_builder_t* builder = vesk__frame_graph_builder;
    vesk_resource_node_t* resource = usage.resource;
    // Outputs do not count as consumption, so a resource that is only written keeps a count of
    // zero.
    if (!output) resource->consumer_count++;
    vesk_usage_map_t* map = output ? &pass->outputs : &pass->inputs;
    // The key is the name's hash, so connecting a resource again in the same direction replaces
    // the earlier usage. Inputs and outputs are separate maps, so a resource can appear once in
    // each.
    if (!vesk__usage_map_put(builder->allocator, map, vesk__name_hash(resource->name), usage)) {
        mark_invalid(builder->graph);
        return;
    }
    if (output) {
        pass_key_part part = {(uint64_t)(uintptr_t)resource, usage.stage, usage.layout, usage.aspect, usage.usage_kind};
        // Parts are added together, so the key does not depend on the order in which outputs were
        // connected. Load and store operations are not part of it.
        pass->pass_key += vesk_Hash(&part, sizeof(part), 0) + resource->id;
    }
}

void vesk__add_pass_image_usage(vesk_pass_node_t* pass, vesk_resource_node_t* resource, uint32_t usage_kind, uint32_t stage,
                                uint32_t load_op, uint32_t store_op, const float clear_value[4]) {
    vesk_resource_usage_t usage = {};
    usage.resource = resource;
    usage.usage_kind = usage_kind;
    usage.load_op = load_op;
    usage.store_op = store_op;
    usage.stencil_load_op = vesk_load_op_dont_care;
    usage.stencil_store_op = vesk_store_op_dont_care;
    // Without a clear value the usage keeps zeros from its initialisation.
    if (clear_value) memcpy(usage.clear_value, clear_value, sizeof(usage.clear_value));
    uint32_t format_aspect = vesk__determine_aspect_flag(resource->image.info.format);

    bool output = false;
    // Guards the table index below. Resolve targets are shut out because their row is a
    // placeholder that would record no stage, layout or access.
    bool known = usage_kind >= vesk_usage_sampled_read && usage_kind <= vesk_usage_transfer_write &&
                 usage_kind != vesk_usage_resolve_target;
    if (known) {
        // Rows follow the enumeration starting at sampled read, numbered 9 in the table's
        // comments, so colour write, number 13, is index 4. Inserting a kind without a row shifts
        // all those after it.
        const image_usage_rule& rule = kImageUsageRules[usage_kind - vesk_usage_sampled_read];
        // The stage argument counts only where the rule asks for it. A transfer read can thus be
        // passed no stage and still be recorded at the transfer stage.
        usage.stage = rule.stage == VESK__GIVEN ? stage : rule.stage;
        usage.layout = rule.layout;
        usage.aspect = rule.aspect == VESK__GIVEN ? format_aspect : rule.aspect;
        // A colour write that clears records write access; one that loads records write and read.
        usage.access = rule.access | (load_op == vesk_load_op_load ? rule.access_when_loading : 0);
        usage.attachment = rule.attachment;
        output = rule.output;
        resource->image.info.flags |= rule.image_flags;
    } else {
        usage.aspect = format_aspect; // anything else is recorded as an input with no stage or access
    }
    record_usage(pass, usage, output);
}

void vesk__add_pass_buffer_usage(vesk_pass_node_t* pass, vesk_resource_node_t* resource, uint32_t usage_kind, uint32_t stage,
                                 int output) {
    // Kinds past the last row, the image kinds among them, are dropped here before they can index
    // beyond the table.
    if (usage_kind == vesk_usage_none || usage_kind > vesk_usage_transfer_buffer) return;
    const buffer_usage_rule& rule = kBufferUsageRules[usage_kind];
    vesk_resource_usage_t usage = {};
    usage.resource = resource;
    usage.usage_kind = usage_kind;
    usage.stage = rule.stage == VESK__GIVEN ? stage : rule.stage;
    usage.access = rule.access;
    if (usage_kind == vesk_usage_vertex_read && (resource->flags & vesk_resource_flag_shader_read)) {
        // Drawn from its storage-buffer index as well: whatever wrote it must be done before the shaders read.
        usage.stage |= vesk_stage_vertex_shader | vesk_stage_fragment_shader;
        usage.access |= vesk_access_shader_read;
    }
    resource->buffer_info.usage |= rule.buffer_usage;
    record_usage(pass, usage, output != 0);
}

// ------------------------------------------------------------------------------------------------
// Connections
// ------------------------------------------------------------------------------------------------

// The current pass, or null; a null resource marks the graph invalid.
static vesk_pass_node_t* connection_pass(const vesk_resource_node_t* resource) {
    vesk_pass_node_t* pass = current_pass();
    // The pass is tested first, so a null resource outside a pass changes nothing; inside one it
    // invalidates the graph.
    if (pass && !resource) {
        mark_invalid(building_graph());
        return nullptr;
    }
    return pass;
}

void vesk_ConnectInput(vesk_resource_node_t* resource) {
    vesk_pass_node_t* pass = connection_pass(resource);
    if (!pass) return;
    if (vesk__is_image_kind(resource->kind)) {
        // These defaults hold for an unlisted pass type: the image is then still recorded as an
        // input, with no stage or access.
        uint32_t kind = vesk_usage_none;
        uint32_t stage = vesk_stage_none;
        switch (pass->type_index) {
        // Only the fragment shader is covered, so a pass that samples the image in its vertex
        // shader is not described by this usage.
        case vesk_pass_type_graphics: kind = vesk_usage_sampled_read, stage = vesk_stage_fragment_shader; break;
        case vesk_pass_type_compute: kind = vesk_usage_storage_image_read, stage = vesk_stage_compute_shader; break;
        case vesk_pass_type_transfer: kind = vesk_usage_transfer_read; break;
        default: break;
        }
        vesk__add_pass_image_usage(pass, resource, kind, stage, vesk_load_op_dont_care, vesk_store_op_dont_care, nullptr);
        // Stays on the resource beyond this pass. connect_graphics_image_output reads it to decide
        // whether a depth image is tested without being written.
        resource->flags |= vesk_resource_flag_connected_input;
        return;
    }
    switch (pass->type_index) {
    case vesk_pass_type_graphics: {
        // The order of tests matters for kinds with several bits. A plain storage buffer matches
        // neither test and is recorded as a vertex read.
        uint32_t kind = resource->kind & vesk_resource_kind_index_buffer      ? vesk_usage_index_read
                        : resource->kind & vesk_resource_kind_indirect_buffer ? vesk_usage_indirect_read
                                                                              : vesk_usage_vertex_read;
        vesk__add_pass_buffer_usage(pass, resource, kind, vesk_stage_none, 0);
        break;
    }
    case vesk_pass_type_compute:
        // Recorded among the inputs although the access covers writing too, since the last
        // argument and not the usage kind decides the map.
        vesk__add_pass_buffer_usage(pass, resource, vesk_usage_storage_buffer_read_write, vesk_stage_compute_shader, 0);
        break;
    case vesk_pass_type_transfer: vesk__add_pass_buffer_usage(pass, resource, vesk_usage_transfer_buffer, vesk_stage_none, 0); break;
    default: break;
    }
}

// A graphics pass writing an image: colour attachments clear on their first write and load after;
// a depth image already written loads, and reads only when it was also connected as an input.
static void connect_graphics_image_output(vesk_pass_node_t* pass, vesk_resource_node_t* resource) {
    float clear_depth[4] = {VESK_DEPTH_CLEAR_VALUE, 0.0f, 0.0f, 0.0f};
    // vesk_ConnectOutput sets this flag after calling here, so the first write sees it unset and
    // clears, while the second sees it set and loads.
    bool written = resource->flags & vesk_resource_flag_connected_output;
    if (!vesk__is_depth_format(resource->image.info.format)) {
        vesk__add_pass_image_usage(pass, resource, vesk_usage_color_write, vesk_stage_color_attachment_output,
                                   written ? vesk_load_op_load : vesk_load_op_clear, vesk_store_op_store, resource->clear_color);
    } else if (!written) {
        vesk__add_pass_image_usage(pass, resource, vesk_usage_depth_write, vesk_stage_none, vesk_load_op_clear, vesk_store_op_store,
                                   clear_depth);
    } else {
        // Read-only depth is recorded among the inputs although it comes from an output
        // connection. If the same pass called vesk_ConnectInput first, this usage has the same key
        // and replaces the sampled read recorded there.
        uint32_t kind = resource->flags & vesk_resource_flag_connected_input ? vesk_usage_depth_read_only : vesk_usage_depth_write;
        vesk__add_pass_image_usage(pass, resource, kind, vesk_stage_none, vesk_load_op_load, vesk_store_op_store, clear_depth);
    }
}

void vesk_ConnectOutput(vesk_resource_node_t* resource) {
    vesk_pass_node_t* pass = connection_pass(resource);
    if (!pass) return;
    // Buffers never set this: their image description is zeroed, so the sample count is 0.
    if (resource->image.info.sample_count > 1) pass->flags |= vesk_pass_flag_multisampled_output;
    if (vesk__is_image_kind(resource->kind)) {
        switch (pass->type_index) {
        case vesk_pass_type_graphics: connect_graphics_image_output(pass, resource); break;
        case vesk_pass_type_compute:
            vesk__add_pass_image_usage(pass, resource, vesk_usage_storage_image_write, vesk_stage_compute_shader,
                                       vesk_load_op_dont_care, vesk_store_op_dont_care, nullptr);
            break;
        case vesk_pass_type_transfer: // a copy or blit into the image: a transfer write among the outputs
            vesk__add_pass_image_usage(pass, resource, vesk_usage_transfer_write, vesk_stage_transfer, vesk_load_op_dont_care,
                                       vesk_store_op_store, nullptr);
            break;
        default: break;
        }
        // Set for compute and transfer writes too, so a colour image filled by a compute pass is
        // loaded, not cleared, by the next graphics pass that outputs it.
        resource->flags |= vesk_resource_flag_connected_output;
        return;
    }
    switch (pass->type_index) {
    case vesk_pass_type_graphics:
    // A buffer written by a graphics pass is recorded as a transfer, the same as in a transfer
    // pass, and not as a shader write.
    case vesk_pass_type_transfer: vesk__add_pass_buffer_usage(pass, resource, vesk_usage_transfer_buffer, vesk_stage_none, 1); break;
    case vesk_pass_type_compute:
        vesk__add_pass_buffer_usage(pass, resource, vesk_usage_storage_buffer_write, vesk_stage_compute_shader, 1);
        break;
    default: break;
    }
}

void vesk_ConnectSwapChainOutput() {
    vesk_pass_node_t* pass = current_pass();
    if (!pass) return;
    vesk_frame_graph_t* graph = building_graph();
    vesk_resource_node_t* swapchain = graph->swapchain_resource;
    // The swapchain must have been imported into this graph first; the connection does not import
    // it.
    if (!swapchain) {
        mark_invalid(graph);
        return;
    }
    // Clears on every connection, because the flag that makes other images load after their first
    // write is not consulted here.
    vesk__add_pass_image_usage(pass, swapchain, vesk_usage_color_write, vesk_stage_color_attachment_output, vesk_load_op_clear,
                               vesk_store_op_store, graph->swapchain->clear_color);
}

// ------------------------------------------------------------------------------------------------
// Resource groups and copy commands
// ------------------------------------------------------------------------------------------------

vesk_resource_group_t* vesk_CreateResourceGroup() {
    if (!building_graph()) return nullptr;
    // The group lives in the graph's memory, so its pointer must not be kept once the builder has
    // been cleaned up.
    auto* group = (vesk_resource_group_t*)vesk__graph_allocate(sizeof(vesk_resource_group_t));
    if (!group) return nullptr;
    group->header = vesk__object_word(vesk_struct_type_render_target_group);
    group->resources = nullptr;
    return group;
}

void vesk_AddResourceToGroup(vesk_resource_group_t* group, vesk_resource_node_t* resource) {
    if (!group || !resource || !building_graph()) return;
    // Members are not checked for duplicates, so a resource added twice is connected twice.
    graph_push(group->resources, resource, VESK__GRAPH_VECTOR_CAPACITY);
    resource->flags |= vesk_resource_flag_essential;
}

void vesk_AddSwapchainToGroup(vesk_resource_group_t* group) {
    vesk_frame_graph_t* graph = building_graph();
    if (!group || !graph) return;
    if (!graph->swapchain_resource) {
        mark_invalid(graph);
        return;
    }
    // No essential flag is needed here, as the import already set it.
    graph_push(group->resources, graph->swapchain_resource, VESK__GRAPH_VECTOR_CAPACITY);
}

void vesk_ConnectInputGroup(vesk_resource_group_t* group) {
    if (!group) return;
    // Members are connected in the order they were added, each under the same rules as a single
    // vesk_ConnectInput on the current pass.
    for (uint32_t i = 0; i < vesk__vec_count(group->resources); ++i) vesk_ConnectInput(group->resources[i]);
}

void vesk_ConnectOutputGroup(vesk_resource_group_t* group) {
    if (!group) return;
    for (uint32_t i = 0; i < vesk__vec_count(group->resources); ++i) {
        vesk_resource_node_t* member = group->resources[i];
        // The swapchain takes its own route so that it is cleared with the swapchain's colour
        // rather than the node's.
        if (member && member->kind == vesk_resource_kind_swapchain) {
            vesk_ConnectSwapChainOutput();
        } else {
            vesk_ConnectOutput(member);
        }
    }
}

void vesk_AddCopyCommand(vesk_buffer_uploader_t* uploader, vesk_buffer_t* source, vesk_buffer_t* target, uint64_t size) {
    if (!uploader || !source || !target || !building_graph()) return;
    uploader->flags |= 0x1;
    // Regions pile up but source and target hold one pair, the latest given. Every region queued
    // on an uploader must therefore belong to the same two buffers.
    uploader->source = source;
    uploader->target = target;
    // Each region starts at the buffers' own offsets: a source at 256 and a target at 0 with size
    // 64 give {256, 0, 64}. The list is in the graph's memory, so the uploader must not use it
    // after that is freed.
    graph_push(uploader->regions, vesk_buffer_copy_region_t{source->offset, target->offset, size}, VESK__GRAPH_VECTOR_CAPACITY);
}
