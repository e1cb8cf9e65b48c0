// The context-wide GPU graph lookups buffer: one 48-byte compute node per two-node graph (types
// 55-93) of every emitter and ribbon emitter of every registered library. The full rebuild reserves
// 38 rows per emitter and packs the rows written at the front; one emitter's rows are rewritten in
// place after a graph edit; the emitters of a subtree just placed take reservations of their own at
// the end, leaving every other emitter's rows where they are.

#include <string.h>

#include "vyrelight.h"

namespace {

// A value no buffer of any context has had: a reader that holds a generation never mistakes another
// context's rows for the ones it saw.
uint64_t next_generation() {
    static uint64_t last = 0;
    return __atomic_add_fetch(&last, 1, __ATOMIC_RELAXED);
}

vyr_compute_node_s* lookup_rows(vyr_gpu_graph_lookups_s* lookups) {
    return (vyr_compute_node_s*)lookups->rows;
}

// The four Bezier values of the graph over its time, its oscillator, easing and sampling flags.
void write_compute_node(vyr_compute_node_s* row, const vyr_graph_s* graph) {
    memset((void*)row, 0, sizeof(*row));
    const uint32_t count = vyr__graph_node_count(graph);
    const vyr_attribute_node_s* first = count > 0 ? vyr__graph_node(graph, 0) : nullptr;
    const vyr_attribute_node_s* second = count > 1 ? vyr__graph_node(graph, 1) : nullptr;
    row->start = first ? first->value : 0.0f;
    row->end = second ? second->value : 0.0f;
    if (graph->flags & VYR_GRAPH_BEZIER) {
        row->control_1 = first ? first->right_y : 0.0f;
        row->control_2 = second ? second->left_y : 0.0f;
    } else {
        row->control_1 = row->start + (row->end - row->start) * 0.33333334f;
        row->control_2 = row->start + (row->end - row->start) * 0.6666667f;
    }
    row->frequency = graph->oscillator.frequency;
    row->amplitude = graph->oscillator.amplitude;
    row->offset_x = graph->oscillator.offset_x;
    row->offset_y = graph->oscillator.offset_y;
    row->easing = graph->easing;
    row->flags = graph->flags & (VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR);
}

// One row per qualifying graph of the descriptor's list from `start` on, in list order; never more
// than the descriptor's reservation. Returns the rows written.
uint32_t write_emitter_rows(vyr_gpu_graph_lookups_s* lookups, vyr_effect_descriptor_s* descriptor, uint32_t start) {
    const vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    if (!list) return 0;
    uint32_t written = 0;
    for (uint32_t g = 0; g < list->graphs.size && written < VYR_COMPUTE_NODES_PER_EMITTER; g++) {
        const vyr_graph_s* graph = &list->graphs.data[g];
        if (!vyr__is_gpu_graph_type(graph->type)) continue;
        write_compute_node(&lookup_rows(lookups)[start + written], graph);
        written++;
    }
    return written;
}

// Adds one emitter's reservation to the count, growing the memory (old rows kept) when short; the
// reserved rows start zeroed, so rows that stay unwritten upload nothing stale. False when memory for
// the growth cannot be had.
bool reserve_emitter_rows(vyr_gpu_graph_lookups_s* lookups) {
    const uint32_t needed = lookups->count + VYR_COMPUTE_NODES_PER_EMITTER;
    if (needed > lookups->capacity || !lookups->rows) {
        uint32_t capacity;
        if (lookups->capacity == 0) {
            capacity = needed > 8 ? needed : 8;
        } else {
            const uint32_t grown = lookups->capacity + lookups->capacity / 2;
            capacity = needed > grown ? needed : grown;
        }
        void* rows = vyrAllocateAligned((size_t)capacity * sizeof(vyr_compute_node_s), 16);
        void** owners = (void**)vyrAllocateAligned((size_t)capacity * sizeof(void*), 16);
        if (!rows || !owners) {
            if (rows) vyr__context_free(rows);
            if (owners) vyr__context_free(owners);
            return false;
        }
        if (lookups->rows) {
            memcpy(rows, lookups->rows, (size_t)lookups->count * sizeof(vyr_compute_node_s));
            vyr__context_free(lookups->rows);
        }
        if (lookups->owners) {
            memcpy(owners, lookups->owners, (size_t)lookups->count * sizeof(void*));
            vyr__context_free(lookups->owners);
        }
        lookups->rows = rows;
        lookups->owners = owners;
        lookups->capacity = capacity;
    }
    memset((void*)&lookup_rows(lookups)[lookups->count], 0, VYR_COMPUTE_NODES_PER_EMITTER * sizeof(vyr_compute_node_s));
    memset((void*)&lookups->owners[lookups->count], 0, VYR_COMPUTE_NODES_PER_EMITTER * sizeof(void*));
    lookups->count = needed;
    return true;
}

} // namespace

void vyr__update_library_compute_nodes(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    vyr_gpu_graph_lookups_s* lookups = &context->graph_lookups;
    lookups->count = 0;
    lookups->generation = next_generation();
    uint32_t cursor = 0;

    vyr_vector_t<vyr_effect_descriptor_s*> roots;
    vyr_vector_t<vyr_effect_descriptor_s*> stack;
    memset((void*)&roots, 0, sizeof(roots));
    memset((void*)&stack, 0, sizeof(stack));
    bool out_of_memory = false;
    for (uint32_t l = 0; l < context->libraries.data.size && !out_of_memory; l++) {
        vyr_library_s* library = context->libraries.data.data[l];
        if (!vyr_LibraryIsInitialised(library)) continue;
        roots.clear();
        vyr__push_library_roots(library, &roots);
        for (uint32_t r = 0; r < roots.size && !out_of_memory; r++) {
            vyr_effect_descriptor_s* root = roots.data[r];
            if (!root || (root->common.property_flags & VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING)) continue;
            stack.clear();
            stack.push_back(root);
            while (stack.size) {
                vyr_effect_descriptor_s* descriptor = stack.data[--stack.size];
                if (!descriptor) continue;
                if (descriptor->type == vyr_type_emitter || descriptor->type == vyr_type_ribbon_emitter) {
                    if (!reserve_emitter_rows(lookups)) {
                        out_of_memory = true;
                        break;
                    }
                    descriptor->compute_node_start = cursor;
                    const uint32_t written = write_emitter_rows(lookups, descriptor, cursor);
                    for (uint32_t i = 0; i < written; i++) lookups->owners[cursor + i] = descriptor;
                    cursor += written;
                }
                for (uint32_t i = 0; i < descriptor->children.size; i++) stack.push_back(descriptor->children.data[i]);
            }
        }
    }
    roots.free();
    stack.free();
}

void vyr__update_library_emitter_compute_nodes(vyr_effect_descriptor_s* descriptor) {
    if (!descriptor || (descriptor->type != vyr_type_emitter && descriptor->type != vyr_type_ribbon_emitter)) return;
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    vyr_gpu_graph_lookups_s* lookups = &context->graph_lookups;
    // Its reservation must lie wholly inside the counted rows, and the last full rebuild must have
    // written its rows from that start: an emitter added, cloned or skipped since holds a start that
    // names another emitter's rows, which a rewrite would overwrite.
    const uint32_t start = descriptor->compute_node_start;
    const bool owned = lookups->owners && start < lookups->count && lookups->owners[start] == descriptor &&
                       (start == 0 || lookups->owners[start - 1] != descriptor);
    if (!lookups->rows || !owned || (uint64_t)start + VYR_COMPUTE_NODES_PER_EMITTER >= lookups->count) {
        vyr__update_library_compute_nodes();
        return;
    }
    write_emitter_rows(lookups, descriptor, descriptor->compute_node_start);
    lookups->generation = next_generation();
}

void vyr__add_tree_compute_nodes(vyr_effect_descriptor_s* descriptor) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context || !descriptor || !vyr_LibraryIsInitialised(descriptor->library)) return;
    // Only what a full rebuild lays out: trees of registered libraries whose root is not skipped.
    bool registered = false;
    for (uint32_t l = 0; l < context->libraries.data.size; l++) registered = registered || context->libraries.data.data[l] == descriptor->library;
    const vyr_effect_descriptor_s* root = descriptor;
    while (root->parent) root = root->parent;
    if (!registered || (root->common.property_flags & VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING)) return;
    vyr_gpu_graph_lookups_s* lookups = &context->graph_lookups;
    if (!lookups->rows) {
        vyr__update_library_compute_nodes();
        return;
    }
    lookups->generation = next_generation();
    vyr_vector_t<vyr_effect_descriptor_s*> stack;
    memset((void*)&stack, 0, sizeof(stack));
    stack.push_back(descriptor);
    while (stack.size) {
        vyr_effect_descriptor_s* d = stack.data[--stack.size];
        if (!d) continue;
        if (d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter) {
            const uint32_t start = lookups->count;
            if (!reserve_emitter_rows(lookups)) break;
            d->compute_node_start = start;
            const uint32_t written = write_emitter_rows(lookups, d, start);
            for (uint32_t i = 0; i < written; i++) lookups->owners[start + i] = d;
        }
        for (uint32_t i = 0; i < d->children.size; i++) stack.push_back(d->children.data[i]);
    }
    stack.free();
}

const void* vyr_GetGPUGraphLookupsBuffer(void) {
    return vyrCurrentContext ? vyrCurrentContext->graph_lookups.rows : nullptr;
}

uint64_t vyr_GetGPUGraphLookupsGeneration(void) {
    return vyrCurrentContext ? vyrCurrentContext->graph_lookups.generation : 0;
}

uint32_t vyr_GetGPUGraphLookupsBufferSizeInBytes(void) {
    if (!vyrCurrentContext) return 0;
    const vyr_gpu_graph_lookups_s* lookups = &vyrCurrentContext->graph_lookups;
    return lookups->count * lookups->row_size;
}

void vyr__free_graph_lookups(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    if (context->graph_lookups.rows) vyr__context_free(context->graph_lookups.rows);
    if (context->graph_lookups.owners) vyr__context_free(context->graph_lookups.owners);
    context->graph_lookups.rows = nullptr;
    context->graph_lookups.owners = nullptr;
    context->graph_lookups.count = 0;
    context->graph_lookups.capacity = 0;
    context->graph_lookups.generation = next_generation();
}
