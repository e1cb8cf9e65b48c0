// Drives one graph through a sequence of edits taken from the input: adding, inserting, moving nodes
// and handles, deleting, clamping, flipping, the two-node cache, and node lines read from text fields
// (split at commas as the library reader splits them). Numbers come from the input, NaN and the
// infinities included. After every edit the graph must hold:
// - at least one node; every number finite;
// - every node inside its preset's rectangle, every handle value inside the handle limits;
// - nodes sorted by frame (a sort moves nothing), indexes equal to positions, ids unique and taken
//   from the counter;
// - on the preset whose handles may overshoot, every curve segment inside the value range;
// and nothing may be left allocated at the end.

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"

// A broken invariant names its line, then stops the run.
#define check(condition)                                                 \
    do {                                                                 \
        if (!(condition)) {                                              \
            fprintf(stderr, "graph_edits: check failed at line %d\n", __LINE__); \
            __builtin_trap();                                            \
        }                                                                \
    } while (0)

namespace {

const uint32_t max_nodes = 64; // keeps each input's run short; edits are linear in the node count

struct input_s {
    const uint8_t* data;
    size_t size;
    size_t at;

    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t word() { return (uint16_t)(byte() | (byte() << 8)); }
    // A number from low - spread to high + spread, or now and then NaN or an infinity.
    float number(float low, float high) {
        const uint16_t w = word();
        if (w == 0xFFFF) return NAN;
        if (w == 0xFFFE) return INFINITY;
        if (w == 0xFFFD) return -INFINITY;
        const float spread = (high - low) * 0.25f + 1.0f;
        return (low - spread) + (high - low + 2.0f * spread) * ((float)w / 65532.0f);
    }
    // A number inside low..high.
    float inside(float low, float high) { return low + (high - low) * ((float)word() / 65535.0f); }
};

void check_graph(vyr_graph_s* graph) {
    const uint32_t count = vyr__graph_node_count(graph);
    check(count >= 1);
    const vyr_vec2_t low = vyr__get_min_graph_values(graph->preset), high = vyr__get_max_graph_values(graph->preset);
    const float handle_low = vyr__get_min_graph_curve_values(graph->preset).y;
    const float handle_high = vyr__get_max_graph_curve_values(graph->preset).y;
    const float slack = 1e-5f * fmaxf(1.0f, fmaxf(fabsf(handle_low), fabsf(handle_high)));
    const bool overshoot = vyr__graph_curves_can_overshoot(graph->preset);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* n = vyr__graph_node(graph, i);
        check(isfinite(n->frame) && isfinite(n->value) && isfinite(n->left_x) && isfinite(n->left_y) &&
              isfinite(n->right_x) && isfinite(n->right_y));
        check(n->frame >= 0.0f && n->frame <= high.x && n->value >= low.y && n->value <= high.y);
        check(n->left_y >= handle_low - slack && n->left_y <= handle_high + slack);
        check(n->right_y >= handle_low - slack && n->right_y <= handle_high + slack);
        check(n->index == i);
        check(n->id < graph->node_id_counter);
        for (uint32_t j = 0; j < i; j++) check(vyr__graph_node(graph, j)->id != n->id);
        if (i > 0) {
            const vyr_attribute_node_s* p = vyr__graph_node(graph, i - 1);
            check(p->frame <= n->frame);
            if (overshoot) check(vyr__curve_stays_in_graph_range(graph, p->value, p->right_y, n->left_y, n->value));
        }
    }
    check(!vyr__sort_graph(graph));
}

// A node line from the next bytes: its length, then its text, split at commas.
void add_text_node(vyr_graph_s* graph, input_s* in) {
    char text[96];
    const uint32_t length = in->byte() % sizeof(text);
    uint32_t used = 0;
    while (used < length && in->more()) text[used++] = (char)in->byte();
    vyr_vector_t<vyr_str_t<256>> pieces;
    memset((void*)&pieces, 0, sizeof(pieces));
    vyr__split_string_vec(text, used, &pieces, ',');
    const char* fields[16];
    uint32_t field_count = 0;
    while (field_count < pieces.size && field_count < 16) {
        fields[field_count] = pieces[field_count].c_str();
        field_count++;
    }
    vyr_attribute_node_s node;
    memset((void*)&node, 0xA5, sizeof(node));
    vyr__assign_node_data(&node, fields, field_count);
    check(isfinite(node.frame) && isfinite(node.value) && isfinite(node.left_x) && isfinite(node.left_y) &&
          isfinite(node.right_x) && isfinite(node.right_y));
    check(node.flags == 0 || node.flags == (VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED));
    pieces.free();
    // As read from a file: added unclamped, then held to the preset.
    vyr__add_graph_node(graph, &node);
    vyr__clamp_graph_nodes(graph);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        if (!vyr_InitialiseVyrelightMemory(64 << 20, nullptr)) abort();
        ready = true;
    }
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    input_s in = {data, size, 0};

    vyr_graph_s graph;
    vyr__init_graph(&graph, 1 + in.byte() % 8);
    graph.preset = in.byte() % (VYR_GRAPH_PRESET_COUNT + 2);
    graph.type = in.byte() % (vyr_graph_none + 1);
    graph.flags = in.byte() & (VYR_GRAPH_BEZIER | VYR_GRAPH_OSCILLATOR | VYR_GRAPH_MULTI_NODE);
    const vyr_vec2_t low = vyr__get_min_graph_values(graph.preset), high = vyr__get_max_graph_values(graph.preset);
    const float handle_low = vyr__get_min_graph_curve_values(graph.preset).y;
    const float handle_high = vyr__get_max_graph_curve_values(graph.preset).y;
    const bool fraction = high.x == 1.0f;

    const float first_value = in.inside(low.y, high.y);
    vyr__add_graph_node_values(&graph, 0.0f, first_value, 0, 0.0f, first_value, 0.0f, first_value);
    check_graph(&graph);
    while (in.more()) {
        const uint8_t op = in.byte() % 10;
        const uint32_t count = vyr__graph_node_count(&graph);
        vyr_attribute_node_s* node = vyr__graph_node(&graph, in.byte() % count);
        switch (op) {
        case 0:
            if (count < max_nodes) {
                const float frame = in.number(0.0f, high.x);
                const float value = in.number(low.y, high.y);
                const uint32_t flags = in.byte() & (VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED);
                // Handles as the editor passes them: finite, values inside the limits.
                const float left_x = in.inside(-high.x, 2.0f * high.x), left_y = in.inside(handle_low, handle_high);
                const float right_x = in.inside(-high.x, 2.0f * high.x), right_y = in.inside(handle_low, handle_high);
                check(vyr__add_graph_node_values(&graph, frame, value, flags, left_x, left_y, right_x, right_y) != nullptr);
            }
            break;
        case 1:
            if (count < max_nodes) {
                const float frame = in.number(0.0f, high.x);
                vyr_attribute_node_s* inserted = vyr__insert_graph_node(&graph, frame, in.number(low.y, high.y));
                check(inserted != nullptr && inserted->id == graph.node_id_counter - 1);
            }
            break;
        case 2: {
            float frame = in.number(0.0f, high.x), value = in.number(low.y, high.y);
            vyr__set_node(&graph, node, &frame, &value);
            check(isfinite(frame) && isfinite(value));
            break;
        }
        case 3: {
            const bool left = in.byte() & 1;
            float frame = in.number(0.0f, high.x), value = in.number(handle_low, handle_high);
            vyr__set_node_curve(&graph, node, left, &frame, &value);
            check(value == (left ? node->left_y : node->right_y) && frame == (left ? node->left_x : node->right_x));
            break;
        }
        case 4:
            check(vyr__delete_graph_node(&graph, node) == (count > 1));
            break;
        case 5:
            vyr__clamp_graph_nodes(&graph);
            break;
        case 6:
            if (count < max_nodes) add_text_node(&graph, &in);
            break;
        case 7:
            // Two-node graphs live on fraction presets; their cache puts the end node at frame 1.
            if (vyr__is_lerp_graph(&graph) && fraction) {
                vyr__update_lerp_graph(&graph);
                check(vyr__graph_node_count(&graph) == 2 && vyr__graph_node(&graph, 1)->frame == 1.0f);
            } else {
                vyr__set_adjacent_node_curves(&graph, node);
            }
            break;
        case 8:
            vyr__flip_graph(&graph);
            break;
        default: {
            vyr_attribute_node_s probe = *node;
            check(vyr__find_graph_node(&graph, &probe) != nullptr);
            check(vyr__graph_value_by_index(&graph, count - 1) == vyr__graph_node(&graph, count - 1)->value);
            break;
        }
        }
        check_graph(&graph);
    }
    vyr__free_graph(&graph);
    check(vyrGetAllocator()->blocks_in_use == blocks_before);
    return 0;
}
