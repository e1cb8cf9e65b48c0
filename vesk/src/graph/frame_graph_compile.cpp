// Compiling a frame graph, in place, into the plan execution follows: culling, pass groups, queues
// and resource versions, dependency levels, waves and wave submissions, the sync pass, the execution
// order with every resource's uses, the swapchain's semaphores, transient lifetimes and their alias
// masks, barriers, and the rendering descriptions of pass groups with attachments.
//
// Everything is allocated from the graph's linear allocator and never freed. A step that finds the
// graph unusable ORs its result bit into the graph's result and compilation stops there; the partial
// compiled form stays in place (a graph with a result is never executed).

#include <string.h>

#include <initializer_list>

#include "context/swapchain.h"
#include "device/device.h"
#include "graph/frame_graph.h"
#include "memory/hash.h"

namespace {

#define VESK__PASS_NODE_CAPACITY 16 // first capacity of a pass group's pass list

// What compilation keeps beyond the graph: the dependencies between pass groups, and the wave
// submission that writes the swapchain.
struct compilation {
    vesk_frame_graph_t* graph;
    vesk_context_t* context;
    vesk_device_t* device;
    yorp_linear_allocator_t* allocator;
    uint32_t pass_count;              // passes declared (the sync pass comes later)
    uint32_t** successors;            // per pass group: renderer vector of the groups that read its outputs
    uint32_t* in_degree;              // per pass group: producers not yet placed
    uint32_t swapchain_submission;    // wave submission holding the swapchain's writer, VESK_NO_GROUP when none
};

bool stop(compilation& c, uint32_t result) {
    c.graph->result |= result;
    return false;
}

// Appends to a vector of the graph's memory; marks the graph invalid when it cannot grow.
template <typename T>
T* push(compilation& c, T*& vector, const T& value) {
    T* pushed = vesk__vec_push(c.allocator, vector, value);
    if (!pushed) c.graph->result |= vesk_frame_graph_result_invalid;
    return pushed;
}

template <typename T>
T* allocate_zeroed(compilation& c, uint32_t count = 1) {
    T* memory = (T*)vesk__linear_allocate(c.allocator, (uint64_t)sizeof(T) * (count ? count : 1));
    if (!memory) {
        c.graph->result |= vesk_frame_graph_result_invalid;
        return nullptr;
    }
    memset((void*)memory, 0, sizeof(T) * (count ? count : 1));
    return memory;
}

uint32_t bit_count(uint32_t mask) { return (uint32_t)__builtin_popcount(mask); }
uint32_t queue_index_of(uint32_t kind) { return kind ? (uint32_t)__builtin_ctz(kind) : vesk_queue_index_graphics; }
bool is_buffer(const vesk_resource_node_t* resource) { return !vesk__is_image_kind(resource->kind) && (resource->kind & vesk_resource_kind_buffer); }
vesk_resource_node_t* root_of(vesk_resource_node_t* resource) { return resource->root ? resource->root : resource; }
bool consumed_or_essential(const vesk_resource_node_t* resource) {
    return resource->consumer_count != 0 || (resource->flags & vesk_resource_flag_essential);
}
// A resource that takes part in execution: read later, essential, or an attachment a surviving
// pass renders into for its own use.
bool needed(const vesk_resource_node_t* resource) {
    return consumed_or_essential(resource) || (resource->flags & vesk_resource_flag_own_attachment);
}
// An attachment the pass renders into for its own use, whether or not a later pass reads it: the
// depth its depth test reads, or the multisampled colour its resolve reads.
bool serves_its_pass(const vesk_resource_usage_t& usage) {
    return usage.usage_kind == vesk_usage_depth_write || usage.usage_kind == vesk_usage_depth_read_write ||
           (usage.usage_kind == vesk_usage_color_write && usage.resource->image.info.sample_count > 1);
}

vesk_pass_node_t* pass_at(const compilation& c, uint32_t index) {
    return (vesk_pass_node_t*)vesk__bucket_array_get(&c.graph->pass_nodes, index);
}
vesk_resource_node_t* resource_at(const compilation& c, uint32_t index) {
    return (vesk_resource_node_t*)vesk__bucket_array_get(&c.graph->resource_nodes, index);
}
vesk_submission_batch_t* batch_of(const compilation& c, uint32_t position) {
    return &c.graph->wave_submissions[vesk__position_submission(position)].batches[vesk__position_queue(position)];
}

// The key a usage map keeps for its value at index (maps are small: a scan is cheaper than a hash).
uint64_t usage_key(const vesk_usage_map_t* map, uint32_t value_index) {
    for (uint32_t i = 0; i < vesk__vec_count(map->entries); ++i) {
        if (map->entries[i].index == value_index) return map->entries[i].key;
    }
    return 0;
}

// The queue record a pass group of this graph runs on for a queue index: the context's record for
// the graph's name and that index (made on first use, on the family serving the index). A graph
// that no record can serve is invalid, so it is never executed.
vesk_context_queue_t* frame_graph_queue(compilation& c, uint32_t queue_index) {
    vesk_context_queue_t* queue = vesk__get_frame_graph_queue(c.context, c.graph->name, queue_index);
    if (!queue) c.graph->result |= vesk_frame_graph_result_invalid;
    return queue;
}

//-------------------------------------------------------------------------------------------------
// Culling
//-------------------------------------------------------------------------------------------------

void cull(vesk_pass_node_t* pass) {
    pass->flags |= vesk_pass_flag_culled;
    for (uint32_t i = 0; i < vesk__usage_count(&pass->inputs); ++i) {
        vesk_resource_node_t* resource = pass->inputs.values[i].resource;
        if (resource && resource->consumer_count > 0) resource->consumer_count--;
    }
}

bool outputs_needed(const vesk_pass_node_t* pass) {
    for (uint32_t i = 0; i < vesk__usage_count(&pass->outputs); ++i) {
        const vesk_resource_node_t* resource = pass->outputs.values[i].resource;
        if (resource && consumed_or_essential(resource)) return true;
    }
    return false;
}

// Removes passes whose results nobody needs: a first sweep in declaration order, then further
// sweeps while they find more, since culling a pass releases what it read. A dead chain of passes
// is culled link by link; it never makes the graph invalid.
void cull_passes(compilation& c) {
    bool culled_any = false;
    for (uint32_t i = 0; i < c.pass_count; ++i) {
        vesk_pass_node_t* pass = pass_at(c, i);
        if (pass->flags & vesk_pass_flag_do_not_cull) continue;
        if (vesk__usage_count(&pass->outputs) == 0 || !pass->task || !outputs_needed(pass)) {
            cull(pass);
            culled_any = true;
        }
    }
    while (culled_any) {
        culled_any = false;
        for (uint32_t i = 0; i < c.pass_count; ++i) {
            vesk_pass_node_t* pass = pass_at(c, i);
            if (pass->flags & (vesk_pass_flag_do_not_cull | vesk_pass_flag_culled)) continue;
            if (!outputs_needed(pass)) {
                cull(pass);
                culled_any = true;
            }
        }
    }
}

// Compute and transfer passes never share a key, so they are never merged.
void separate_compute_and_transfer_keys(compilation& c) {
    for (uint32_t i = 0; i < c.pass_count; ++i) {
        vesk_pass_node_t* pass = pass_at(c, i);
        if (!(pass->flags & vesk_pass_flag_culled) && pass->queue_kind != vesk_queue_kind_graphics) pass->pass_key += 1ull + pass->id;
    }
}

//-------------------------------------------------------------------------------------------------
// Pass groups
//-------------------------------------------------------------------------------------------------

bool usages_are_valid(const vesk_usage_map_t* map) {
    for (uint32_t i = 0; i < vesk__usage_count(map); ++i) {
        const vesk_resource_node_t* resource = map->values[i].resource;
        if (!resource || resource->header != vesk__object_word(vesk_struct_type_resource_node)) return false;
    }
    return true;
}

// Copies usages from one map into another (same keys, replacing), in the source's value order;
// with only_needed, only those of consumed or essential resources, and attachments the pass renders
// into for its own use (those are marked as needed for the rest of the compilation).
bool copy_usages(compilation& c, vesk_usage_map_t* to, const vesk_usage_map_t* from, bool only_needed) {
    for (uint32_t i = 0; i < vesk__usage_count(from); ++i) {
        const vesk_resource_usage_t& usage = from->values[i];
        if (only_needed && !consumed_or_essential(usage.resource)) {
            if (!serves_its_pass(usage)) continue;
            usage.resource->flags |= vesk_resource_flag_own_attachment;
        }
        if (!vesk__usage_map_put(c.allocator, to, usage_key(from, i), usage)) return stop(c, vesk_frame_graph_result_invalid);
    }
    return true;
}

bool has_output_id(const vesk_pass_node_t* pass, uint32_t id) {
    for (uint32_t i = 0; i < vesk__usage_count(&pass->outputs); ++i) {
        if (pass->outputs.values[i].resource->id == id) return true;
    }
    return false;
}

// A pass joins a group of its key only when it writes the same resources at the same stage.
bool join_group(compilation& c, vesk_pass_group_t* group, vesk_pass_node_t* pass) {
    const vesk_pass_node_t* first = group->pass_nodes[0];
    if (pass->stage != group->stage || vesk__usage_count(&pass->outputs) != vesk__usage_count(&first->outputs)) {
        return stop(c, vesk_frame_graph_result_invalid);
    }
    for (uint32_t i = 0; i < vesk__usage_count(&pass->outputs); ++i) {
        if (!has_output_id(first, pass->outputs.values[i].resource->id)) return stop(c, vesk_frame_graph_result_invalid);
    }
    group->flags |= pass->flags;
    if (!push(c, group->pass_nodes, pass)) return false;
    return copy_usages(c, &group->inputs, &pass->inputs, false);
}

bool new_group(compilation& c, vesk_pass_node_t* pass) {
    vesk_pass_group_t* group = allocate_zeroed<vesk_pass_group_t>(c);
    if (!group) return false;
    group->requested_stage = group->stage = pass->stage;
    group->requested_kind = group->kind = pass->queue_kind;
    group->barriers.backend = c.device->platform->new_execution_barriers_backend(c.allocator);
    if (!vesk__vec_reserve_to(c.allocator, group->pass_nodes, VESK__PASS_NODE_CAPACITY) || !push(c, group->pass_nodes, pass)) {
        return stop(c, vesk_frame_graph_result_invalid);
    }
    if (!copy_usages(c, &group->inputs, &pass->inputs, false) || !copy_usages(c, &group->outputs, &pass->outputs, true)) return false;
    group->flags = pass->flags;
    for (uint32_t i = 0; i < vesk__usage_count(&pass->outputs); ++i) {
        if (pass->outputs.values[i].resource->kind == vesk_resource_kind_swapchain) group->flags |= vesk_pass_flag_writes_swapchain;
    }
    if (!vesk__map_insert(c.allocator, &c.graph->pass_groups, pass->pass_key, group)) return stop(c, vesk_frame_graph_result_invalid);
    return true;
}

bool form_pass_groups(compilation& c) {
    for (uint32_t i = 0; i < c.pass_count; ++i) {
        vesk_pass_node_t* pass = pass_at(c, i);
        if (pass->flags & vesk_pass_flag_culled) {
            c.graph->culled_pass_count++;
            continue;
        }
        if (!usages_are_valid(&pass->inputs) || !usages_are_valid(&pass->outputs)) return stop(c, vesk_frame_graph_result_invalid);
        auto* group = (vesk_pass_group_t*)vesk__map_get(&c.graph->pass_groups, pass->pass_key);
        if (group ? !join_group(c, group, pass) : !new_group(c, pass)) return false;
    }
    return true;
}

bool any_pass_has_a_task(const compilation& c) {
    for (uint32_t g = 0; g < vesk__pass_group_count(c.graph); ++g) {
        vesk_pass_group_t* group = vesk__pass_group(c.graph, g);
        for (uint32_t i = 0; i < vesk__vec_count(group->pass_nodes); ++i) {
            if (group->pass_nodes[i]->task) return true;
        }
    }
    return false;
}

//-------------------------------------------------------------------------------------------------
// Queues and resource versions
//-------------------------------------------------------------------------------------------------

// The queue of the group's own kind, or graphics when the context has no queue able to run it.
void choose_queue(compilation& c, vesk_pass_group_t* group) {
    uint32_t kind = group->requested_kind ? group->requested_kind : vesk_queue_kind_graphics;
    uint32_t queue_index = queue_index_of(kind);
    if (!(vesk__context_queue_capabilities(c.context, queue_index) & kind)) {
        kind = vesk_queue_kind_graphics;
        queue_index = vesk_queue_index_graphics;
    }
    group->requested_kind = group->kind = kind;
    group->requested_queue = group->queue = frame_graph_queue(c, queue_index);
    group->requested_family = group->family = c.context->family_index[queue_index];
    group->stage = group->requested_stage;
}

void move_to_graphics(compilation& c, vesk_pass_group_t* group) {
    group->queue = frame_graph_queue(c, vesk_queue_index_graphics);
    group->family = c.context->family_index[vesk_queue_index_graphics];
    group->kind = vesk_queue_kind_graphics;
}

// Inputs read the newest version of their resource, and the group becomes one of its consumers.
bool point_inputs_at_versions(compilation& c, uint32_t group_index, vesk_pass_group_t* group) {
    for (uint32_t i = 0; i < vesk__usage_count(&group->inputs); ++i) {
        vesk_resource_usage_t& usage = group->inputs.values[i];
        usage.resource = vesk__newest_version(c.graph, usage.resource);
        if (!push(c, usage.resource->consumers, group_index)) return false;
    }
    return true;
}

// A later write of a resource makes a new version of it.
vesk_resource_node_t* new_version(compilation& c, vesk_resource_node_t* newest, const vesk_resource_node_t* written) {
    auto* version = (vesk_resource_node_t*)vesk__bucket_array_push(c.allocator, &c.graph->resource_nodes);
    if (!version) return nullptr;
    version->header = vesk__object_word(vesk_struct_type_resource_node);
    version->name = newest->name;
    version->kind = newest->kind;
    version->id = c.graph->id_counter++;
    version->version = newest->version + 1;
    version->root_id = newest->root_id;
    version->graph = c.graph;
    version->root = root_of(newest);
    version->buffer_size = written->buffer_size;
    version->buffer_info = written->buffer_info;
    version->image.info = written->image.info;
    version->producer = VESK_NO_GROUP;
    version->flags = vesk_resource_flag_version | vesk_resource_flag_written;

    auto* versions = (vesk_resource_node_t**)vesk__map_get(&c.graph->resource_versions, version->root_id);
    if (!vesk__vec_push(c.allocator, versions, version)) return nullptr;
    if (!vesk__map_insert(c.allocator, &c.graph->resource_versions, version->root_id, versions)) return nullptr;
    return version;
}

// The reads that stand for a buffer's accesses: its reads, and a read of each kind it writes.
uint32_t reads_of(uint32_t access) {
    return (access & vesk_access_read_mask) | (access & vesk_access_shader_write ? (uint32_t)vesk_access_shader_read : 0u) |
           (access & vesk_access_transfer_write ? (uint32_t)vesk_access_transfer_read : 0u);
}

// The input a group that writes a resource again reads it through: the resource as connected. A
// buffer is read at the stage it is written, with the reads of its accesses.
vesk_resource_usage_t implicit_input(const vesk_pass_group_t* group, const vesk_resource_usage_t& output) {
    vesk_resource_node_t* resource = output.resource;
    vesk_resource_usage_t input = output;
    input.attachment = 0;
    if (!vesk__is_image_kind(resource->kind)) {
        input.layout = 0;
        input.aspect = 0;
        input.access = reads_of(output.access);
    } else if (group->kind != vesk_queue_kind_graphics) {
        input.layout = vesk_layout_general;
        input.aspect = vesk__determine_aspect_flag(resource->image.info.format);
        input.access = vesk_access_shader_read;
        resource->image.info.flags |= vesk_image_flag_sampled | vesk_image_flag_storage;
    } else if (!(resource->image.info.flags & vesk_image_flag_depth_attachment)) {
        input.stage = vesk_stage_color_attachment_output;
        input.layout = vesk_layout_color_attachment;
        input.aspect = vesk_aspect_color;
        input.access = vesk_access_color_read;
        resource->image.info.flags |= vesk_image_flag_color_attachment;
    } else {
        input.stage = vesk_stage_fragment_tests;
        input.layout = vesk_layout_depth_attachment;
        input.aspect = vesk_aspect_depth;
        input.access = vesk_access_depth_read | vesk_access_depth_write;
        input.attachment = 1;
        resource->image.info.flags |= vesk_image_flag_depth_attachment;
    }
    return input;
}

// A version and the swapchain have one writer each.
bool claim_producer(compilation& c, vesk_resource_node_t* resource, uint32_t group_index) {
    if (resource->producer != VESK_NO_GROUP && resource->producer != group_index) return stop(c, vesk_frame_graph_result_invalid);
    resource->producer = group_index;
    return true;
}

// Whether a group other than this one reads the version: a group placed earlier, which reads the
// contents the version holds before this group's write.
bool read_by_another_group(const vesk_resource_node_t* version, uint32_t group_index) {
    for (uint32_t i = 0; i < vesk__vec_count(version->consumers); ++i) {
        if (version->consumers[i] != group_index) return true;
    }
    return false;
}

// Each write of a resource after an earlier write, or after an earlier group's read, makes a new
// version of it, so that the earlier groups keep reading what the resource held before (a first
// write with no earlier reader writes the resource as connected). The swapchain keeps its one node.
bool version_outputs(compilation& c, uint32_t group_index, vesk_pass_group_t* group) {
    for (uint32_t i = 0; i < vesk__usage_count(&group->outputs); ++i) {
        vesk_resource_usage_t& usage = group->outputs.values[i];
        vesk_resource_node_t* written = usage.resource;
        vesk_resource_node_t* newest = vesk__newest_version(c.graph, written);
        vesk_resource_node_t* version = nullptr;
        bool read_before = written->kind != vesk_resource_kind_swapchain && read_by_another_group(newest, group_index);
        if ((newest->flags & vesk_resource_flag_written) || read_before) {
            version = new_version(c, newest, written);
            if (!version) return stop(c, vesk_frame_graph_result_invalid);
        }
        written->flags |= vesk_resource_flag_written;
        if (!version || written->kind == vesk_resource_kind_swapchain) {
            if (!claim_producer(c, written, group_index)) return false;
            continue;
        }
        vesk_resource_usage_t as_connected = usage;
        usage.resource = version;
        uint64_t key = usage_key(&group->outputs, i);
        if (!vesk__usage_map_find(&group->inputs, key)) {
            if (!vesk__usage_map_put(c.allocator, &group->inputs, key, implicit_input(group, as_connected))) {
                return stop(c, vesk_frame_graph_result_invalid);
            }
            written->consumer_count++;
        }
        if (!claim_producer(c, version, group_index)) return false;
    }
    return true;
}

bool assign_queues_and_versions(compilation& c) {
    for (uint32_t g = 0; g < vesk__pass_group_count(c.graph); ++g) {
        vesk_pass_group_t* group = vesk__pass_group(c.graph, g);
        choose_queue(c, group);
        if (!point_inputs_at_versions(c, g, group) || !version_outputs(c, g, group)) return false;
    }
    return true;
}

//-------------------------------------------------------------------------------------------------
// Dependencies, levels and waves
//-------------------------------------------------------------------------------------------------

// The group `later` runs after the group `earlier` (once, however many resources say so).
bool add_dependency(compilation& c, uint32_t earlier, uint32_t later) {
    if (earlier == VESK_NO_GROUP || earlier == later) return true;
    for (uint32_t s = 0; s < vesk__vec_count(c.successors[earlier]); ++s) {
        if (c.successors[earlier][s] == later) return true;
    }
    if (!push(c, c.successors[earlier], later)) return false;
    c.in_degree[later]++;
    return true;
}

// A group that writes a version of a resource runs after every group that wrote or read an older
// version of it: an earlier reader must see what the resource held before, and writes land in the
// order they were declared. (The swapchain has one writer.)
bool order_after_earlier_uses(compilation& c, uint32_t group_index, const vesk_resource_node_t* written) {
    if (written->kind == vesk_resource_kind_swapchain) return true;
    auto* versions = (vesk_resource_node_t**)vesk__map_get(&c.graph->resource_versions, written->root_id);
    for (uint32_t v = 0; v < vesk__vec_count(versions); ++v) {
        const vesk_resource_node_t* older = versions[v];
        if (older->version >= written->version) continue;
        if (!add_dependency(c, older->producer, group_index)) return false;
        for (uint32_t i = 0; i < vesk__vec_count(older->consumers); ++i) {
            if (!add_dependency(c, older->consumers[i], group_index)) return false;
        }
    }
    return true;
}

bool link_dependencies(compilation& c) {
    uint32_t count = vesk__pass_group_count(c.graph);
    c.successors = allocate_zeroed<uint32_t*>(c, count);
    c.in_degree = allocate_zeroed<uint32_t>(c, count);
    if (!c.successors || !c.in_degree) return false;
    for (uint32_t g = 0; g < count; ++g) {
        vesk_pass_group_t* group = vesk__pass_group(c.graph, g);
        for (uint32_t i = 0; i < vesk__usage_count(&group->inputs); ++i) {
            if (!add_dependency(c, group->inputs.values[i].resource->producer, g)) return false;
        }
        for (uint32_t i = 0; i < vesk__usage_count(&group->outputs); ++i) {
            if (!order_after_earlier_uses(c, g, group->outputs.values[i].resource)) return false;
        }
    }
    return true;
}

// Orders the groups into dependency levels (each level ready once the ones before it ran) and merges
// consecutive graphics-only levels into waves. A level with work of one queue kind runs on graphics:
// other queues are used only where work of several kinds can overlap.
bool order_waves(compilation& c) {
    uint32_t count = vesk__pass_group_count(c.graph);
    uint32_t* level = nullptr;
    for (uint32_t g = 0; g < count; ++g) {
        if (c.in_degree[g] == 0 && !push(c, level, g)) return false;
    }
    uint32_t placed = 0;
    for (uint32_t number = 0; vesk__vec_count(level) > 0; ++number) {
        uint32_t mask = 0;
        for (uint32_t i = 0; i < vesk__vec_count(level); ++i) mask |= vesk__pass_group(c.graph, level[i])->requested_kind;
        if (bit_count(mask) == 1) {
            for (uint32_t i = 0; i < vesk__vec_count(level); ++i) {
                vesk_pass_group_t* group = vesk__pass_group(c.graph, level[i]);
                if (group->kind != vesk_queue_kind_graphics) move_to_graphics(c, group);
            }
            mask = vesk_queue_kind_graphics;
        }
        placed += vesk__vec_count(level);

        uint32_t wave_count = vesk__vec_count(c.graph->waves);
        vesk_graph_wave_t* previous = wave_count ? &c.graph->waves[wave_count - 1] : nullptr;
        bool joins_previous = previous && previous->queue_mask == vesk_queue_kind_graphics && mask == vesk_queue_kind_graphics;
        if (joins_previous) {
            for (uint32_t i = 0; i < vesk__vec_count(level); ++i) {
                if (!push(c, previous->groups, level[i])) return false;
            }
        } else if (!push(c, c.graph->waves, vesk_graph_wave_t{number, mask, level})) {
            return false;
        }

        uint32_t* next = nullptr;
        for (uint32_t i = 0; i < vesk__vec_count(level); ++i) {
            uint32_t* successors = c.successors[level[i]];
            for (uint32_t s = 0; s < vesk__vec_count(successors); ++s) {
                if (--c.in_degree[successors[s]] == 0 && !push(c, next, successors[s])) return false;
            }
        }
        level = next;
    }
    if (placed < count) return stop(c, vesk_frame_graph_result_cycle);
    return true;
}

//-------------------------------------------------------------------------------------------------
// Wave submissions and the sync pass
//-------------------------------------------------------------------------------------------------

// Collects batches until flushed into the graph's wave submissions.
struct open_submission {
    vesk_wave_submission_t record;
    bool writes_swapchain;
    bool queue_used[VESK_QUEUE_INDEX_COUNT]; // over the whole graph: a batch of this queue index was opened
};

bool any_batch_in_use(const vesk_wave_submission_t& record) {
    for (const vesk_submission_batch_t& batch : record.batches) {
        if (batch.header) return true;
    }
    return false;
}

bool flush(compilation& c, open_submission& open) {
    if (open.writes_swapchain) c.swapchain_submission = vesk__vec_count(c.graph->wave_submissions);
    if (!push(c, c.graph->wave_submissions, open.record)) return false;
    memset(&open.record, 0, sizeof(open.record));
    open.writes_swapchain = false;
    return true;
}

bool place(compilation& c, open_submission& open, uint32_t queue_index, uint32_t group_index) {
    vesk_pass_group_t* group = vesk__pass_group(c.graph, group_index);
    vesk_submission_batch_t& batch = open.record.batches[queue_index];
    if (!batch.header) {
        batch.header = vesk__object_word(vesk_struct_type_wave_submission);
        batch.backend = c.device->platform->new_submission_batch_backend(c.allocator);
        batch.queue = group->queue;
        batch.family = group->family;
        batch.kind = group->kind;
        batch.first_use_of_queue = open.queue_used[queue_index] ? 0 : 1;
        open.queue_used[queue_index] = true;
    }
    batch.stage_mask |= group->stage;
    open.record.queue_mask |= group->kind;
    if (group->flags & vesk_pass_flag_writes_swapchain) {
        batch.writes_swapchain = 1;
        open.writes_swapchain = true;
    }
    return push(c, batch.groups, group_index) != nullptr;
}

// Packs the waves into wave submissions of one batch per queue: consecutive single-queue waves
// share a submission while they stay on one queue; a wave across queues has a submission of its own.
bool form_wave_submissions(compilation& c, open_submission& open) {
    for (uint32_t w = 0; w < vesk__vec_count(c.graph->waves); ++w) {
        const vesk_graph_wave_t& wave = c.graph->waves[w];
        if (wave.queue_mask == 0) return stop(c, vesk_frame_graph_result_invalid);
        if (bit_count(wave.queue_mask) == 1) {
            uint32_t q = queue_index_of(wave.queue_mask);
            if (any_batch_in_use(open.record) && !open.record.batches[q].header && !flush(c, open)) return false;
            for (uint32_t i = 0; i < vesk__vec_count(wave.groups); ++i) {
                if (!place(c, open, q, wave.groups[i])) return false;
            }
            continue;
        }
        if (any_batch_in_use(open.record) && !flush(c, open)) return false;
        for (uint32_t i = 0; i < vesk__vec_count(wave.groups); ++i) {
            uint32_t group_index = wave.groups[i];
            if (!place(c, open, queue_index_of(vesk__pass_group(c.graph, group_index)->kind), group_index)) return false;
        }
        if (!flush(c, open)) return false;
    }
    return !any_batch_in_use(open.record) || flush(c, open);
}

// A graph whose last wave spans several queues ends on the graphics queue, with a pass that waits
// for all of them.
bool add_sync_pass(compilation& c, open_submission& open) {
    uint32_t wave_count = vesk__vec_count(c.graph->waves);
    if (wave_count == 0 || bit_count(c.graph->waves[wave_count - 1].queue_mask) < 2) return true;
    uint32_t last_level = c.graph->waves[wave_count - 1].level;

    vesk_pass_node_t* node = vesk__add_pass_node(VESK_SYNC_PASS_NAME, vesk_queue_kind_graphics);
    vesk_pass_group_t* group = allocate_zeroed<vesk_pass_group_t>(c);
    if (!node || !group) return stop(c, vesk_frame_graph_result_invalid);
    node->flags = vesk_pass_flag_sync_pass;
    node->type_index = vesk_pass_type_sync;
    move_to_graphics(c, group);
    group->stage = vesk_stage_bottom_of_pipe;
    group->flags = vesk_pass_flag_sync_pass;
    if (!push(c, group->pass_nodes, node)) return false;
    uint64_t key = vesk__name_hash(VESK_SYNC_PASS_NAME);
    if (!vesk__map_insert(c.allocator, &c.graph->pass_groups, key, group)) return stop(c, vesk_frame_graph_result_invalid);
    uint32_t group_index = c.graph->pass_groups.last_index;

    if (!place(c, open, vesk_queue_index_graphics, group_index) || !flush(c, open)) return false;
    uint32_t* groups = nullptr;
    if (!push(c, groups, group_index)) return false;
    return push(c, c.graph->waves, vesk_graph_wave_t{last_level + 1, vesk_queue_kind_graphics, groups}) != nullptr;
}

//-------------------------------------------------------------------------------------------------
// Execution order and semaphores
//-------------------------------------------------------------------------------------------------

bool record_use(compilation& c, uint32_t group_index, const vesk_pass_group_t* group, const vesk_resource_usage_t& usage) {
    vesk_resource_node_t* root = root_of(usage.resource);
    uint32_t execution_index = vesk__vec_count(c.graph->execution_order) - 1;
    if (execution_index < root->first_use) root->first_use = execution_index; // first use starts at VESK_NO_USE
    if (execution_index > root->last_use) root->last_use = execution_index;
    return push(c, root->events, vesk_resource_event_t{group_index, usage, group->family, group->position, 0}) != nullptr;
}

// Numbers the groups in execution order, records every resource's uses, and notes the stages of a
// batch that read what another queue produced.
bool record_execution_order(compilation& c) {
    for (uint32_t s = 0; s < vesk__vec_count(c.graph->wave_submissions); ++s) {
        for (uint32_t q = 0; q < VESK_QUEUE_INDEX_COUNT; ++q) {
            vesk_submission_batch_t& batch = c.graph->wave_submissions[s].batches[q];
            if (!batch.header) continue;
            for (uint32_t j = 0; j < vesk__vec_count(batch.groups); ++j) {
                uint32_t group_index = batch.groups[j];
                vesk_pass_group_t* group = vesk__pass_group(c.graph, group_index);
                group->position = vesk__position(j, s, q);
                if (!push(c, c.graph->execution_order, group_index)) return false;
                for (uint32_t i = 0; i < vesk__usage_count(&group->inputs); ++i) {
                    const vesk_resource_usage_t& input = group->inputs.values[i];
                    if (!record_use(c, group_index, group, input)) return false;
                    uint32_t producer = input.resource->producer;
                    if (producer != VESK_NO_GROUP && queue_index_of(vesk__pass_group(c.graph, producer)->kind) != q) {
                        batch.cross_queue_wait_stages |= input.stage;
                    }
                }
                for (uint32_t i = 0; i < vesk__usage_count(&group->outputs); ++i) {
                    if (!record_use(c, group_index, group, group->outputs.values[i])) return false;
                }
            }
        }
    }
    return true;
}

// Whether a queue family with these capabilities (vesk_queue_kind bits) runs every stage of a mask.
bool family_supports(uint32_t capabilities, uint32_t stages) {
    const uint32_t graphics_stages = 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | vesk_stage_fragment_shader | vesk_stage_fragment_tests |
                                     vesk_stage_color_attachment_output | vesk_stage_all_graphics | vesk_stage_index_input;
    if ((stages & graphics_stages) && !(capabilities & vesk_queue_kind_graphics)) return false;
    if ((stages & vesk_stage_compute_shader) && !(capabilities & vesk_queue_kind_compute)) return false;
    if ((stages & vesk_stage_transfer) && !capabilities) return false;
    if ((stages & vesk_stage_draw_indirect) && !(capabilities & (vesk_queue_kind_graphics | vesk_queue_kind_compute))) return false;
    return true;
}

bool add_semaphore(compilation& c, vesk_batch_semaphore_t*& semaphores, uint32_t*& stages, uint32_t kind, uint32_t stage) {
    return push(c, semaphores, vesk_batch_semaphore_t{kind, 0}) && push(c, stages, stage);
}

// The first batch that uses the swapchain waits for its image; the batch that writes it signals
// that rendering finished, for the present.
bool add_swapchain_semaphores(compilation& c) {
    vesk_frame_graph_t* graph = c.graph;
    if (!(graph->flags & vesk_frame_graph_flag_imports_swapchain) || vesk__vec_count(graph->wave_submissions) == 0) return true;
    vesk_resource_node_t* swapchain = graph->swapchain_resource;
    const vesk_resource_usage_t* usage = nullptr;
    vesk_pass_group_t* first = nullptr;
    if (swapchain && swapchain->first_use != VESK_NO_USE) {
        first = vesk__pass_group(graph, graph->execution_order[swapchain->first_use]);
        uint64_t key = vesk__name_hash(swapchain->name);
        usage = vesk__usage_map_find(&first->inputs, key);
        if (!usage) usage = vesk__usage_map_find(&first->outputs, key);
    }
    if (usage) {
        uint32_t queue_index = vesk__position_queue(first->position);
        uint32_t stage = family_supports(vesk__context_queue_capabilities(c.context, queue_index), usage->stage) ? usage->stage
                                                                                                        : vesk_stage_top_of_pipe;
        swapchain->previous_stage = stage;
        vesk_submission_batch_t* batch = batch_of(c, first->position);
        if (!add_semaphore(c, batch->wait_semaphores, batch->wait_stages, vesk_semaphore_swapchain_acquired, stage)) return false;
    } else {
        // Imported but never used: the acquire is still waited for, and the graph is invalid.
        vesk_wave_submission_t& submission = graph->wave_submissions[0];
        for (uint32_t q = 0; q < VESK_QUEUE_INDEX_COUNT; ++q) {
            vesk_submission_batch_t& batch = submission.batches[q];
            if (!batch.header) continue;
            uint32_t capabilities = vesk__context_queue_capabilities(c.context, q);
            uint32_t stage = capabilities & vesk_queue_kind_transfer  ? vesk_stage_transfer
                             : capabilities & vesk_queue_kind_compute ? vesk_stage_compute_shader
                                                                      : vesk_stage_top_of_pipe;
            if (!add_semaphore(c, batch.wait_semaphores, batch.wait_stages, vesk_semaphore_swapchain_acquired, stage)) return false;
            break;
        }
        graph->result |= vesk_frame_graph_result_invalid;
    }
    if (c.swapchain_submission != VESK_NO_GROUP) {
        vesk_submission_batch_t& batch = graph->wave_submissions[c.swapchain_submission].batches[vesk_queue_index_graphics];
        if (batch.header && batch.writes_swapchain &&
            !add_semaphore(c, batch.signal_semaphores, batch.signal_stages, vesk_semaphore_rendering_finished, vesk_stage_bottom_of_pipe)) {
            return false;
        }
    }
    return true;
}

//-------------------------------------------------------------------------------------------------
// Transient lifetimes
//-------------------------------------------------------------------------------------------------

// Transients start in the group of their first use and end in the group of their last; the others
// count as culled. Resources with providers are listed for execution.
bool place_transient_lifetimes(compilation& c) {
    for (uint32_t r = 0; r < c.graph->resource_nodes.count; ++r) {
        vesk_resource_node_t* resource = resource_at(c, r);
        if (resource->flags & vesk_resource_flag_transient) {
            bool used = resource->first_use != VESK_NO_USE && resource->first_use <= resource->last_use;
            if (needed(resource) && used) {
                vesk_pass_group_t* first = vesk__pass_group(c.graph, c.graph->execution_order[resource->first_use]);
                vesk_pass_group_t* last = vesk__pass_group(c.graph, c.graph->execution_order[resource->last_use]);
                if (!push(c, first->transient_create, resource) || !push(c, last->transient_free, resource)) return false;
            } else {
                c.graph->culled_resource_count++;
            }
        }
        if ((resource->buffer_provider || resource->image_provider) && !push(c, c.graph->provider_resources, resource)) return false;
    }
    return true;
}

// Per batch (wave submission and queue), a transient starts out waiting for the writes of the
// transients of its family that ended earlier in that batch, whose memory it may reuse. Past the
// first wave it may also take the memory of a transient whose last use was in an earlier wave, on
// any queue: those uses are ordered by the semaphores of the wave before, which its batch then waits
// on at the transient's first stage too (wait_at_first_uses), and an image's first barrier (its
// layout change, a write) starts from that stage, so it comes after the wait instead of racing the
// earlier writes. A storage
// image write of an earlier group of the batch counts as well, whatever image it names: a shader
// reaches its storage images through the bindless arrays, where the view of a transient made in an
// earlier frame stays, so the synchronisation checks take the write for one of every image there.
void accumulate_alias_masks(compilation& c) {
    uint32_t image_stages = 0, image_writes = 0, buffer_stages = 0, buffer_writes = 0;
    uint32_t batch_key = VESK_NO_USE;
    for (uint32_t i = 0; i < vesk__vec_count(c.graph->execution_order); ++i) {
        vesk_pass_group_t* group = vesk__pass_group(c.graph, c.graph->execution_order[i]);
        uint32_t key = group->position >> VESK_POSITION_SUBMISSION_SHIFT;
        if (key != batch_key) {
            image_stages = image_writes = buffer_stages = buffer_writes = 0;
            batch_key = key;
        }
        uint32_t storage_stages = 0, storage_writes = 0; // this group's storage image uses, for the groups after it
        for (const vesk_usage_map_t* uses : {&group->inputs, &group->outputs}) {
            for (uint32_t u = 0; u < vesk__usage_count(uses); ++u) {
                const vesk_resource_usage_t& usage = uses->values[u];
                const bool storage =
                    usage.usage_kind >= vesk_usage_storage_image_read && usage.usage_kind <= vesk_usage_storage_image_read_write;
                if (!storage || !(usage.access & vesk_access_write_mask)) continue;
                storage_stages |= usage.stage;
                storage_writes |= usage.access & vesk_access_write_mask;
            }
        }
        for (uint32_t t = 0; t < vesk__vec_count(group->transient_create); ++t) {
            vesk_resource_node_t* resource = group->transient_create[t];
            const bool later_wave = vesk__position_submission(group->position) > 0 && vesk__vec_count(resource->events) > 0;
            const uint32_t first_stage = later_wave ? resource->events[0].usage.stage : 0;
            if (resource->kind & (vesk_resource_kind_image | vesk_resource_kind_depth_image)) {
                resource->alias_stage |= image_stages | first_stage;
                resource->alias_access |= image_writes;
            } else if (resource->kind & vesk_resource_kind_buffer) {
                resource->alias_stage |= buffer_stages;
                resource->alias_access |= buffer_writes;
            }
        }
        image_stages |= storage_stages;
        image_writes |= storage_writes;
        for (uint32_t t = 0; t < vesk__vec_count(group->transient_free); ++t) {
            vesk_resource_node_t* resource = group->transient_free[t];
            uint32_t events = vesk__vec_count(resource->events);
            if (events == 0) continue;
            const vesk_resource_usage_t& last = resource->events[events - 1].usage;
            if (resource->kind & (vesk_resource_kind_image | vesk_resource_kind_depth_image)) {
                image_stages |= last.stage;
                image_writes |= last.access & vesk_access_write_mask;
            } else if (resource->kind & vesk_resource_kind_buffer) {
                buffer_stages |= last.stage;
                buffer_writes |= last.access & vesk_access_write_mask;
            }
        }
    }
}

// A batch past the first wave waits on the wave before at the first stage of each transient it
// makes, besides the stages that read another queue's results (a batch with none of those waits at
// every stage already).
void wait_at_first_uses(compilation& c) {
    for (uint32_t i = 0; i < vesk__vec_count(c.graph->execution_order); ++i) {
        vesk_pass_group_t* group = vesk__pass_group(c.graph, c.graph->execution_order[i]);
        if (vesk__position_submission(group->position) == 0) continue;
        vesk_submission_batch_t* batch = batch_of(c, group->position);
        for (uint32_t t = 0; t < vesk__vec_count(group->transient_create); ++t) {
            vesk_resource_node_t* resource = group->transient_create[t];
            if (batch->cross_queue_wait_stages && vesk__vec_count(resource->events) > 0) {
                batch->cross_queue_wait_stages |= resource->events[0].usage.stage;
            }
        }
    }
}

uint32_t submission_position(uint32_t position) { return vesk__position_submission(position) | vesk__position_queue(position) << 8; }

bool list_transient_allocations(compilation& c) {
    for (uint32_t r = 0; r < c.graph->resource_nodes.count; ++r) resource_at(c, r)->transient_allocation_index = VESK_NO_USE;
    for (uint32_t i = 0; i < vesk__vec_count(c.graph->execution_order); ++i) {
        vesk_pass_group_t* group = vesk__pass_group(c.graph, c.graph->execution_order[i]);
        for (uint32_t t = 0; t < vesk__vec_count(group->transient_create); ++t) {
            vesk_resource_node_t* resource = group->transient_create[t];
            uint32_t first = vesk__pass_group(c.graph, c.graph->execution_order[resource->first_use])->position;
            uint32_t last = vesk__pass_group(c.graph, c.graph->execution_order[resource->last_use])->position;
            vesk_transient_allocation_t allocation = {};
            allocation.resource = resource;
            if (is_buffer(resource)) {
                allocation.host_visible = (resource->buffer_info.memory_properties & vesk_memory_property_host_visible) >> 1;
                allocation.alignment = c.device->buffer_alignment;
            } else {
                allocation.host_visible = 0xFFFFFFFFu;
            }
            allocation.first_use = resource->first_use;
            allocation.last_use = resource->last_use;
            allocation.first_use_position = submission_position(first);
            allocation.last_use_position = submission_position(last);
            allocation.first_use_submission = vesk__position_submission(first);
            allocation.last_use_submission = vesk__position_submission(last);
            resource->transient_allocation_index = vesk__vec_count(c.graph->transient_allocations);
            if (!push(c, c.graph->transient_allocations, allocation)) return false;
        }
    }
    return true;
}

//-------------------------------------------------------------------------------------------------
// Barriers
//-------------------------------------------------------------------------------------------------

// A write followed by a read needs the write made visible.
bool hazard(uint32_t from_access, uint32_t to_access) {
    return (from_access & vesk_access_write_mask) && (to_access & vesk_access_read_mask);
}
// A write after another group's read or write must wait for it, or it overwrites what is still in use.
bool overwrite(uint32_t from_access, uint32_t to_access) {
    return (from_access & (vesk_access_read_mask | vesk_access_write_mask)) && (to_access & vesk_access_write_mask);
}

enum barrier_side : int { release_side = 0, acquire_side = 1 };

// One barrier of a pass group: accesses, layouts (images only), queue families and stages.
struct barrier {
    uint32_t source_access, destination_access;
    uint32_t old_layout, new_layout;
    uint32_t source_family, destination_family;
    uint32_t source_stage, destination_stage;
};

void add_barrier(compilation& c, vesk_resource_node_t* resource, vesk_pass_group_t* group, int side, const barrier& b) {
    vesk_platform_t* platform = c.device->platform;
    if (is_buffer(resource)) {
        platform->add_memory_buffer_barrier(resource, &group->barriers, side, b.source_access, b.destination_access, b.source_family,
                                            b.destination_family, b.source_stage, b.destination_stage);
    } else {
        platform->add_image_barrier(resource, &group->barriers, side, b.source_access, b.destination_access, b.old_layout,
                                    b.new_layout, b.source_family, b.destination_family, b.source_stage, b.destination_stage);
    }
}

// The barrier that makes an event's group ready to use the resource: from the previous event (on
// another queue family), or from the resource's state when the graph starts.
void acquire_barrier(compilation& c, vesk_resource_node_t* resource, const vesk_resource_event_t* previous,
                     const vesk_resource_event_t& event, vesk_pass_group_t* group) {
    const vesk_resource_usage_t& e = event.usage;
    bool image = !is_buffer(resource);
    uint32_t start_access = resource->previous_access | resource->alias_access;
    uint32_t start_stage = resource->previous_stage | resource->alias_stage;
    if (previous) {
        if (previous->family == event.family) return; // the previous group's release covers it
        const vesk_resource_usage_t& p = previous->usage;
        barrier b = image ? barrier{0, e.access, p.layout, e.layout, previous->family, event.family, vesk_stage_top_of_pipe, e.stage}
                          : barrier{p.access, e.access, 0, 0, previous->family, event.family, p.stage, e.stage};
        add_barrier(c, resource, group, acquire_side, b);
        // The batch's wait on the other queue's semaphore comes before the acquire and this use:
        // it waits at this use's stages too.
        batch_of(c, event.position)->cross_queue_wait_stages |= (image ? (uint32_t)vesk_stage_top_of_pipe : p.stage) | e.stage;
        return;
    }
    if (resource->previous_owner_family != VESK_QUEUE_FAMILY_IGNORED) {
        add_barrier(c, resource, group, acquire_side,
                    barrier{resource->previous_access, e.access, resource->layout, e.layout, resource->previous_owner_family,
                            event.family, resource->previous_stage, e.stage});
        return;
    }
    bool needed = image ? resource->layout != e.layout || hazard(start_access, e.access)
                        : resource->alias_stage != 0 || hazard(start_access, e.access);
    if (needed) {
        add_barrier(c, resource, group, acquire_side,
                    barrier{start_access, e.access, resource->layout, e.layout, VESK_QUEUE_FAMILY_IGNORED, VESK_QUEUE_FAMILY_IGNORED,
                            start_stage, e.stage});
    }
}

// What the next group to use a resource must wait for, on one queue family: the last write alone,
// or the uses since the last write.
struct uses_since_write {
    uint32_t stage, access;
    uint32_t queue_mask;              // bit per queue index the uses ran on
    bool write;                       // it holds a write
};

// The barrier that hands the resource on from an event's group: to the next event, or (buffers)
// out of the graph after the last. `since` holds this event's use: its write, or its read together
// with the reads of its family since the last write.
void release_barrier(compilation& c, vesk_resource_node_t* resource, vesk_resource_event_t& event, const vesk_resource_event_t* next,
                     const vesk_resource_event_t* end, vesk_pass_group_t* group, const uses_since_write& since) {
    const vesk_resource_usage_t& e = event.usage;
    bool image = !is_buffer(resource);
    event.transfer_pending = next && next->family != event.family ? 1 : 0;
    if (next) {
        const vesk_resource_usage_t& n = next->usage;
        if (next->family != event.family) {
            add_barrier(c, resource, group, release_side,
                        barrier{e.access, n.access, e.layout, n.layout, event.family, next->family, e.stage, vesk_stage_bottom_of_pipe});
            return;
        }
        bool layout_change = image && e.layout != n.layout;
        if (next->group == event.group) {
            if (layout_change || hazard(e.access, n.access)) {
                add_barrier(c, resource, group, release_side,
                            barrier{e.access, n.access, e.layout, n.layout, event.family, next->family, e.stage, n.stage});
            }
            return;
        }
        // Another group, with its uses taken together (an implicit input comes before its write):
        // when it reads what this use wrote, changes the layout, or writes what this group and the
        // groups before it since the last write used, every one of its uses waits for all of those
        // (a write is the only use since itself). Uses on another queue of the family are ordered
        // by the semaphore its batch waits on, at its stages.
        uint32_t access = 0, stage = 0;
        for (const vesk_resource_event_t* use = next; use < end && use->group == next->group; ++use) {
            access |= use->usage.access;
            stage |= use->usage.stage;
        }
        if (!hazard(e.access, access) && !layout_change && !overwrite(since.access, access)) return;
        add_barrier(c, resource, group, release_side,
                    barrier{since.access, access, e.layout, n.layout, event.family, next->family, since.stage, stage});
        uint32_t next_queue = 1u << vesk__position_queue(next->position);
        if (since.queue_mask & ~next_queue) batch_of(c, next->position)->cross_queue_wait_stages |= stage;
        return;
    }
    if (image) return; // the swapchain's move to the present layout comes with the rendering descriptions
    uint32_t transfer_family = c.context->family_index[vesk_queue_index_transfer];
    if ((resource->flags & vesk_resource_flag_release_after_use) && event.family != transfer_family) {
        add_barrier(c, resource, group, release_side,
                    barrier{e.access, 0, 0, 0, event.family, c.context->family_index[vesk_queue_index_graphics], e.stage,
                            vesk_stage_bottom_of_pipe});
    } else if ((resource->flags & vesk_resource_flag_transient) && (c.graph->flags & vesk_frame_graph_flag_command_graph)) {
        // A memory barrier, not an ownership transfer: both families are left ignored.
        add_barrier(c, resource, group, release_side,
                    barrier{e.access, vesk_access_memory_read | vesk_access_memory_write, 0, 0, VESK_QUEUE_FAMILY_IGNORED,
                            VESK_QUEUE_FAMILY_IGNORED, e.stage, vesk_stage_all_commands});
    }
}

void derive_barriers(compilation& c) {
    for (uint32_t r = 0; r < c.graph->resource_nodes.count; ++r) {
        vesk_resource_node_t* resource = resource_at(c, r);
        if (resource->root || !needed(resource)) continue;
        uint32_t count = vesk__vec_count(resource->events);
        uses_since_write since = {};
        for (uint32_t i = 0; i < count; ++i) {
            vesk_resource_event_t& event = resource->events[i];
            vesk_pass_group_t* group = vesk__pass_group(c.graph, event.group);
            // A write, the first use after one, or a use on another family (handed over by an
            // ownership transfer) starts over.
            bool writes = event.usage.access & vesk_access_write_mask;
            if (writes || since.write || (i > 0 && resource->events[i - 1].family != event.family)) since = {};
            since.stage |= event.usage.stage;
            since.access |= event.usage.access;
            since.queue_mask |= 1u << vesk__position_queue(event.position);
            since.write = writes;
            acquire_barrier(c, resource, i > 0 ? &resource->events[i - 1] : nullptr, event, group);
            release_barrier(c, resource, event, i + 1 < count ? &resource->events[i + 1] : nullptr, resource->events + count, group,
                            since);
            if (!is_buffer(resource) && (event.usage.access & vesk_access_attachment_mask)) group->uses_attachments = 1;
        }
    }
}

//-------------------------------------------------------------------------------------------------
// Rendering descriptions
//-------------------------------------------------------------------------------------------------

uint32_t view_mask(uint32_t layers) {
    if (layers <= 1) return 0;
    return layers >= 32 ? 0xFFFFFFFFu : (1u << layers) - 1u;
}

uint64_t chain_hash(uint64_t seed, const uint32_t* words, uint32_t count) { return vesk_Hash(words, count * sizeof(uint32_t), seed); }

// The swapchain leaves the group that renders or resolves into it in the present layout.
void release_for_present(compilation& c, vesk_pass_group_t* group, const vesk_resource_usage_t& usage) {
    vesk_resource_node_t* swapchain = usage.resource;
    c.device->platform->add_image_barrier(swapchain, &group->barriers, release_side, usage.access, 0, usage.layout, vesk_layout_present_src,
                                          swapchain->previous_owner_family, swapchain->previous_owner_family, usage.stage,
                                          vesk_stage_bottom_of_pipe);
    c.graph->flags |= vesk_frame_graph_flag_presents;
}

bool add_color_attachment(compilation& c, vesk_pass_group_t* group, const vesk_resource_usage_t& usage, uint64_t& hash) {
    vesk_resource_node_t* resource = usage.resource;
    vesk_resource_node_t* root = root_of(resource);
    uint32_t index = vesk__vec_count(group->color_attachments);
    if (index >= VESK_MAX_COLOR_ATTACHMENTS) return stop(c, vesk_frame_graph_result_invalid);
    vesk_color_attachment_t attachment = {};
    attachment.layout = usage.layout;
    attachment.load_op = usage.load_op;
    attachment.store_op = usage.store_op;
    attachment.format = resource->image.info.format;
    attachment.view = &root->image_view;
    attachment.resource = resource;
    group->rendering.color_formats[index] = attachment.format;
    if (index == 0) group->render_area = {0, 0, &root->image.info.width, &root->image.info.height};
    group->rendering.color_attachment_count++;
    if (resource->image.info.layer_count > 1) group->rendering.view_mask = view_mask(resource->image.info.layer_count);
    if (resource->kind == vesk_resource_kind_swapchain) {
        attachment.present = 1;
        release_for_present(c, group, usage);
    }
    uint32_t words[] = {attachment.layout, attachment.resolve_layout, attachment.load_op, attachment.store_op, attachment.format};
    hash = chain_hash(hash, words, 5);
    return push(c, group->color_attachments, attachment) != nullptr;
}

// A resolve target belongs to the colour attachment connected just before it.
bool add_resolve_target(compilation& c, vesk_pass_group_t* group, const vesk_resource_usage_t& usage, uint64_t& hash) {
    uint32_t count = vesk__vec_count(group->color_attachments);
    if (count == 0) return stop(c, vesk_frame_graph_result_invalid);
    vesk_color_attachment_t& attachment = group->color_attachments[count - 1];
    attachment.resolve_layout = usage.layout;
    attachment.resolve_view = &root_of(usage.resource)->image_view;
    if (usage.resource->kind == vesk_resource_kind_swapchain) release_for_present(c, group, usage);
    group->rendering.sample_count = c.device->platform->get_msaa_sample_count(c.context);
    uint32_t words[] = {usage.layout, group->rendering.sample_count, usage.resource->image.info.format};
    hash = chain_hash(hash, words, 3);
    return true;
}

void add_depth_attachment(vesk_pass_group_t* group, const vesk_resource_usage_t& usage, uint64_t& hash) {
    vesk_resource_node_t* resource = usage.resource;
    vesk_resource_node_t* root = root_of(resource);
    group->depth.view = &root->image_view;
    group->depth.layout = usage.layout;
    group->depth.load_op = usage.load_op;
    group->depth.store_op = usage.store_op;
    group->depth.format = resource->image.info.format;
    memcpy(group->depth.clear_value, usage.clear_value, sizeof(group->depth.clear_value));
    if (vesk__vec_count(group->color_attachments) == 0) group->render_area = {0, 0, &root->image.info.width, &root->image.info.height};
    group->rendering.depth_format = group->depth.format;
    if (resource->image.info.layer_count > 1) group->rendering.view_mask = view_mask(resource->image.info.layer_count);
    uint32_t words[] = {usage.layout, 0, usage.load_op, usage.store_op, group->depth.format};
    hash = chain_hash(hash, words, 5);
    resource->flags |= vesk_resource_flag_depth_attachment;
}

bool describe_group_rendering(compilation& c, vesk_pass_group_t* group) {
    group->depth.view = nullptr;
    group->rendering.sample_count = 1;
    uint64_t hash = 0;
    for (uint32_t i = 0; i < vesk__usage_count(&group->outputs); ++i) {
        vesk_resource_usage_t& usage = group->outputs.values[i];
        vesk_resource_node_t* resource = usage.resource;
        if (!vesk__is_image_kind(resource->kind)) continue;
        if (resource->kind != vesk_resource_kind_depth_image && (group->flags & vesk_pass_flag_multisampled_output) &&
            resource->image.info.sample_count == 1) {
            usage.usage_kind = vesk_usage_resolve_target;
        }
        bool added = true;
        switch (usage.usage_kind) {
        case vesk_usage_color_write: added = add_color_attachment(c, group, usage, hash); break;
        case vesk_usage_resolve_target: added = add_resolve_target(c, group, usage, hash); break;
        case vesk_usage_depth_write: add_depth_attachment(group, usage, hash); break;
        default: break;
        }
        if (!added) return false;
    }
    group->rendering_hash = hash;
    group->rendering.rendering_hash = hash;
    return true;
}

bool describe_rendering(compilation& c) {
    for (uint32_t s = 0; s < vesk__vec_count(c.graph->wave_submissions); ++s) {
        for (const vesk_submission_batch_t& batch : c.graph->wave_submissions[s].batches) {
            if (!batch.header) continue;
            for (uint32_t j = 0; j < vesk__vec_count(batch.groups); ++j) {
                vesk_pass_group_t* group = vesk__pass_group(c.graph, batch.groups[j]);
                if (group->uses_attachments && !describe_group_rendering(c, group)) return false;
            }
        }
    }
    return true;
}

//-------------------------------------------------------------------------------------------------
// Finishing
//-------------------------------------------------------------------------------------------------

// Execution compares it with the previous graph's to know whether the queues' submissions line up.
void hash_submission_layout(compilation& c) {
    vesk_hasher_t hasher;
    vesk__hash_initialise(&hasher, VESK_HASH_SEED);
    uint32_t count = vesk__vec_count(c.graph->wave_submissions);
    vesk__hasher_add(&hasher, &count, sizeof(count));
    for (uint32_t s = 0; s < count; ++s) {
        const vesk_wave_submission_t& submission = c.graph->wave_submissions[s];
        vesk__hasher_add(&hasher, &submission.queue_mask, sizeof(submission.queue_mask));
        for (const vesk_submission_batch_t& batch : submission.batches) {
            if (batch.header) vesk__hasher_add(&hasher, &batch.family, sizeof(batch.family));
        }
    }
    c.graph->submission_layout_hash = vesk__hasher_digest(&hasher);
}

void compile(compilation& c) {
    vesk_frame_graph_t* graph = c.graph;
    if ((graph->flags & vesk_frame_graph_flag_imports_swapchain) && !graph->signal_timeline) {
        graph->signal_timeline = &c.context->frame_timelines[c.context->frame_in_flight];
    }
    cull_passes(c);
    separate_compute_and_transfer_keys(c);
    if (!form_pass_groups(c)) return;
    if (!any_pass_has_a_task(c)) {
        graph->result |= vesk_frame_graph_result_nothing_to_execute;
        c.context->flags &= ~vesk_context_flag_building_graph;
        return;
    }
    if (!assign_queues_and_versions(c) || !link_dependencies(c) || !order_waves(c)) return;
    open_submission open = {};
    if (!form_wave_submissions(c, open) || !add_sync_pass(c, open)) return;
    if (!record_execution_order(c) || !add_swapchain_semaphores(c) || !place_transient_lifetimes(c)) return;
    accumulate_alias_masks(c);
    if (!list_transient_allocations(c)) return;
    derive_barriers(c);
    wait_at_first_uses(c);
    if (!describe_rendering(c)) return;
    if (graph->flags & vesk_frame_graph_flag_imports_swapchain) graph->flags |= vesk_frame_graph_flag_presents;
    graph->flags |= vesk_frame_graph_flag_compiled;
    hash_submission_layout(c);
    if (vesk__vec_count(graph->descriptor_sets) == 0) {
        vesk_descriptor_set_t* bindless_set = c.device->bindless_set;
        vesk_SetDescriptorSets(c.device->default_pipeline_layout, &bindless_set, 1);
    }
}

} // namespace

vesk_frame_graph_t* vesk__compile_frame_graph() {
    vesk_frame_graph_builder_t* builder = vesk__get_frame_graph_builder();
    if (!builder || !builder->graph) return nullptr;
    vesk_frame_graph_t* graph = builder->graph;
    if (graph->result & ~(uint32_t)vesk_frame_graph_result_nothing_to_execute) return graph; // a builder error
    vesk_BeginCPUProfile(builder->context, "Compile %s", graph->name ? graph->name : "");
    compilation c = {};
    c.graph = graph;
    c.context = builder->context;
    c.device = builder->context->device;
    c.allocator = builder->allocator;
    c.pass_count = graph->pass_nodes.count;
    c.swapchain_submission = VESK_NO_GROUP;
    compile(c);
    vesk_EndCPUProfile(builder->context);
    return graph;
}
