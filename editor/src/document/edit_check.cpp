// The door's checked mode: after a door entry, the derived data of what the entry reached is derived
// afresh from the records and compared with what the entry left. Each fresh derivation runs on a copy
// (a graph, a ramp row) or in place with the derived words kept and put back, so a check that finds
// nothing changes nothing; the context's compute nodes and the library's paths are rebuilt whole and
// compared with what stood before (equal when nothing differs).
#include "document/edit_check.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <vector>

namespace vyr_editor {

static EditCheckMode g_check;

void SetEditCheckMode(bool on, EditCheckFailure failure, void* user) {
    g_check.on = on;
    g_check.failure = failure;
    g_check.user = user;
}

const EditCheckMode& EditCheck() { return g_check; }

bool EditCheckIsOn() { return g_check.on; }

void CountEditCheck() { g_check.checks++; }

void ReportEditCheckFailure(const char* message) {
    g_check.failures++;
    if (g_check.failure) g_check.failure(g_check.user, message);
    else fprintf(stderr, "%s\n", message);
}

namespace {

const char* kind_name(const vyr_effect_descriptor_s* d) {
    switch (d->type) {
    case vyr_type_effect: return "effect";
    case vyr_type_emitter: return "particle emitter";
    case vyr_type_ribbon_emitter: return "ribbon emitter";
    case vyr_type_folder: return "folder";
    default: return "descriptor";
    }
}

const char* record_name(uint32_t record) {
    static const char* const kNames[] = {"nothing", "a property", "a graph", "a graph setting", "the colours", "the effect's hue",
                                         "the forces", "properties", "graphs", "a filled revision", "a path offset", "a path",
                                         "a property, then graphs"};
    return record < sizeof kNames / sizeof kNames[0] ? kNames[record] : "an unknown record";
}

// One check: the edit's words, whether a difference was reported (only the first is), and the
// scratch records the fresh derivations use.
struct CheckRun {
    const EditContext* context = nullptr;
    char what[320] = {};
    bool differs = false;
    vyr_graph_s scratch = {};
    alignas(16) uint8_t ramp_row[VYR_COLOR_RAMP_SIZE * VYR_COLOR_RAMP_BYTES_PER_PIXEL] = {};
};

// Reports the first difference of a check.
void differ(CheckRun* run, const char* format, ...) {
    if (run->differs) return;
    run->differs = true;
    char field[640];
    va_list args;
    va_start(args, format);
    vsnprintf(field, sizeof field, format, args);
    va_end(args);
    char message[1024];
    snprintf(message, sizeof message, "edit door checked mode: after %s, %s", run->what, field);
    ReportEditCheckFailure(message);
}

// "<name> (<kind>)" of a descriptor, for the messages.
struct Label {
    char text[112];
    explicit Label(const vyr_effect_descriptor_s* d) { snprintf(text, sizeof text, "%s (%s)", d ? d->name.text : "none", d ? kind_name(d) : ""); }
};

bool same_bits(const void* a, const void* b, size_t size) { return memcmp(a, b, size) == 0; }

// ---- Graphs: the two-node form and the oscillator cache of a two-node graph ----------------------

void check_graph(CheckRun* run, const vyr_effect_descriptor_s* d, const vyr_graph_s* graph) {
    if (!graph || !vyr_IsLerpGraph(graph) || !vyr_GraphNodeCount(graph)) return;
    vyr_graph_s* fresh = &run->scratch;
    vyr_CopyGraph(graph, fresh, true);
    vyr_UpdateLerpGraph(fresh);
    vyr_UpdateGraphOscillator(fresh);
    const vyr_str_t<64> type_name = vyr_GraphTypeName(graph->type);
    const char* name = type_name.c_str();
    const Label label(d);
    const uint32_t count = vyr_GraphNodeCount(graph);
    if (count != vyr_GraphNodeCount(fresh)) {
        differ(run, "the two-node form of graph \"%s\" of %s: it holds %u nodes, derived afresh %u", name, label.text, count, vyr_GraphNodeCount(fresh));
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        const vyr_attribute_node_s* a = vyr_GraphNode(graph, i);
        const vyr_attribute_node_s* b = vyr_GraphNode((const vyr_graph_s*)fresh, i);
        if (same_bits(&a->frame, &b->frame, 6 * sizeof(float)) && a->flags == b->flags) continue;
        differ(run, "the two-node form of graph \"%s\" of %s: node %u is (%.9g, %.9g) handles (%.9g, %.9g) (%.9g, %.9g) flags %u, derived afresh (%.9g, %.9g) "
               "handles (%.9g, %.9g) (%.9g, %.9g) flags %u", name, label.text, i, a->frame, a->value, a->left_x, a->left_y, a->right_x, a->right_y, a->flags,
               b->frame, b->value, b->left_x, b->left_y, b->right_x, b->right_y, b->flags);
        return;
    }
    static const char* const kLanes[] = {"oscillator frequency", "oscillator amplitude", "oscillator offset x", "oscillator offset y",
                                         "start value", "end value", "first control value", "second control value"};
    for (uint32_t lane = 0; lane < 8; lane++) {
        if (same_bits(&graph->cache[lane], &fresh->cache[lane], sizeof(__m128))) continue;
        float held[4], derived[4];
        memcpy(held, &graph->cache[lane], sizeof held);
        memcpy(derived, &fresh->cache[lane], sizeof derived);
        differ(run, "the cache of graph \"%s\" of %s: its %s is %.9g, derived afresh %.9g", name, label.text, kLanes[lane], held[0], derived[0]);
        return;
    }
    if (graph->flags != fresh->flags || graph->easing != fresh->easing)
        differ(run, "the two-node form of graph \"%s\" of %s: flags %u easing %u, derived afresh flags %u easing %u", name, label.text, graph->flags,
               graph->easing, fresh->flags, fresh->easing);
}

void check_graph_list(CheckRun* run, vyr_effect_descriptor_s* d, uint32_t slot) {
    vyr_graph_list_s* list = slot == VYR_NONE ? nullptr : vyr_GetLibraryGraphList(d->library, slot);
    for (uint32_t g = 0; list && g < list->graphs.size && !run->differs; g++) check_graph(run, d, &list->graphs.data[g]);
}

void check_graphs(CheckRun* run, vyr_effect_descriptor_s* d) {
    check_graph_list(run, d, d->common.graph_list);
    check_graph_list(run, d, d->common.transform_graph_list);
    const vyr_particle_emitter_properties_s* p = d->type == vyr_type_emitter ? vyr_GetParticleEmitterProperties(d) : nullptr;
    for (uint32_t f = 0; p && f < p->force_count && f < VYR_MAX_FORCES; f++) check_graph_list(run, d, p->forces[f].wave_list);
}

// ---- An emitter's own derived words --------------------------------------------------------------

// The two state words of an emitter (and what deriving them may set on its records), derived afresh.
void check_states(CheckRun* run, vyr_effect_descriptor_s* d) {
    if (d->type != vyr_type_emitter && d->type != vyr_type_ribbon_emitter) return;
    vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(d);
    vyr_particle_emitter_properties_s* particle = d->type == vyr_type_emitter ? vyr_GetParticleEmitterProperties(d) : nullptr;
    const vyr_common_state_properties_s common = d->common;
    const uint32_t cached = d->cached_state_flags;
    const uint32_t single_shot_limit = shared ? shared->single_shot_limit : 0;
    const float max_rate = particle ? particle->spawn_distance_max_rate : 0.0f;
    const uint32_t parent_flags = d->parent ? d->parent->effect_flags : 0;
    if (d->type == vyr_type_emitter) vyr_UpdateEmitterControlProfile(d);
    vyr_UpdateEmitterStateFlags(d);
    const Label label(d);
    if (d->common.control_profile != common.control_profile)
        differ(run, "the control profile of %s is 0x%x, derived afresh 0x%x", label.text, common.control_profile, d->common.control_profile);
    else if (d->cached_state_flags != cached)
        differ(run, "the state flags of %s are 0x%x, derived afresh 0x%x", label.text, cached, d->cached_state_flags);
    else if (d->common.property_flags != common.property_flags || d->common.state_flags != common.state_flags)
        differ(run, "the flags of %s (properties 0x%x, states 0x%x) are 0x%x and 0x%x when its states are derived afresh", label.text,
               common.property_flags, common.state_flags, d->common.property_flags, d->common.state_flags);
    else if (shared && shared->single_shot_limit != single_shot_limit)
        differ(run, "the single-shot limit of %s is %u, %u when its states are derived afresh", label.text, single_shot_limit, shared->single_shot_limit);
    else if (particle && !same_bits(&particle->spawn_distance_max_rate, &max_rate, sizeof max_rate))
        differ(run, "the spawn distance rate of %s is %.9g, %.9g when its states are derived afresh", label.text, max_rate, particle->spawn_distance_max_rate);
    else if (d->parent && d->parent->effect_flags != parent_flags)
        differ(run, "the effect flags above %s are 0x%x, 0x%x when its states are derived afresh", label.text, parent_flags, d->parent->effect_flags);
    d->common = common;
    d->cached_state_flags = cached;
    if (shared) shared->single_shot_limit = single_shot_limit;
    if (particle) particle->spawn_distance_max_rate = max_rate;
    if (d->parent) d->parent->effect_flags = parent_flags;
}

// The spawn-source marks of an effect's emitters.
void check_source_flags(CheckRun* run, vyr_effect_descriptor_s* effect) {
    if (effect->type != vyr_type_effect) return;
    std::vector<uint32_t> flags;
    for (vyr_effect_descriptor_s* child : effect->children) flags.push_back(child->common.state_flags);
    vyr_UpdateSourceEmitterFlags(effect);
    for (uint32_t i = 0; i < effect->children.size; i++) {
        vyr_effect_descriptor_s* child = effect->children.data[i];
        const bool held = flags[i] & VYR_STATE_SPAWN_LOCATION_SOURCE, fresh = child->common.state_flags & VYR_STATE_SPAWN_LOCATION_SOURCE;
        if (held != fresh) differ(run, "the spawn-source mark of %s is %s, derived afresh %s", Label(child).text, held ? "set" : "clear", fresh ? "set" : "clear");
        child->common.state_flags = flags[i];
    }
}

void check_max_life(CheckRun* run, vyr_effect_descriptor_s* d) {
    if (d->type != vyr_type_emitter && d->type != vyr_type_ribbon_emitter) return;
    const float held = d->common.max_life;
    const float fresh = vyr_UpdateEmitterMaxLife(d);
    d->common.max_life = held;
    if (!same_bits(&held, &fresh, sizeof held)) differ(run, "the maximum life of %s is %.9g, derived afresh %.9g", Label(d).text, held, fresh);
}

void check_bucket(CheckRun* run, vyr_effect_descriptor_s* d) {
    vyr_ribbon_emitter_properties_s* ribbon = d->type == vyr_type_ribbon_emitter ? vyr_GetRibbonEmitterProperties(d) : nullptr;
    if (!ribbon) return;
    const uint64_t held = ribbon->bucket_id;
    vyr_UpdateRibbonBucketId(d);
    const uint64_t fresh = ribbon->bucket_id;
    ribbon->bucket_id = held;
    if (held != fresh)
        differ(run, "the bucket key of %s is %llu, derived afresh %llu (its segment count is %u)", Label(d).text, (unsigned long long)held,
               (unsigned long long)fresh, ribbon->ribbon_segment_count);
}

void check_shape_link(CheckRun* run, vyr_effect_descriptor_s* d) {
    if (!vyr_IsEmitter(d) || !vyr_GetSharedProperties(d)) return;
    vyr_image_data_s* held = d->common.image;
    RelinkEmitterImage(d, run->context->document->default_shape_key);
    vyr_image_data_s* fresh = d->common.image;
    d->common.image = held;
    if (held != fresh)
        differ(run, "the shape link of %s names \"%s\", derived afresh \"%s\"", Label(d).text, held ? held->name.text : "nothing",
               fresh ? fresh->name.text : "nothing");
}

// The ramp and image words of a particle emitter's GPU row.
void check_gpu_row(CheckRun* run, vyr_effect_descriptor_s* d) {
    vyr_gpu_particle_properties_s* row = d->type == vyr_type_emitter ? vyr_GetGPUParticleProperties(d) : nullptr;
    if (!row) return;
    const vyr_gpu_particle_properties_s held = *row;
    vyr_UpdateEmitterGPUProperties(d);
    const vyr_gpu_particle_properties_s fresh = *row;
    *row = held;
    if (held.color_ramp_location != fresh.color_ramp_location)
        differ(run, "the ramp word of the GPU row of %s is %u, derived afresh %u", Label(d).text, held.color_ramp_location, fresh.color_ramp_location);
    else if (held.image_index != fresh.image_index)
        differ(run, "the image index of the GPU row of %s is %u, derived afresh %u", Label(d).text, held.image_index, fresh.image_index);
}

// The ramp row an emitter's colour list names, against the list plotted afresh.
void check_ramp_row(CheckRun* run, vyr_effect_descriptor_s* d) {
    if (!vyr_IsEmitter(d)) return;
    const vyr_graph_list_s* list = vyr_GetLibraryGraphList(d->library, d->common.graph_list);
    if (!list || !list->graphs.size) return;
    const uint32_t location = list->color_ramp_location;
    const uint32_t index = (location >> 16) & 0x7FFFu, row = location & 0xFFFFu;
    vyr_bitmap_s* bitmap = index < vyr_GetColorRampBitmapCount(d->library) ? vyr_GetColorRampBitmap(d->library, index) : nullptr;
    if (!bitmap || !bitmap->pixels || row >= bitmap->height) {
        differ(run, "the colour list of %s names ramp row %u of bitmap %u, which the library's ramps do not hold", Label(d).text, row, index);
        return;
    }
    vyr_bitmap_s fresh = {};
    fresh.width = VYR_COLOR_RAMP_SIZE;
    fresh.height = 1;
    fresh.bytes_per_pixel = VYR_COLOR_RAMP_BYTES_PER_PIXEL;
    fresh.stride = sizeof run->ramp_row;
    fresh.size = sizeof run->ramp_row;
    fresh.pixels = run->ramp_row;
    vyr_PlotColorRamp(list, &fresh, 0);
    const uint8_t* held = (const uint8_t*)bitmap->pixels + (size_t)row * bitmap->stride;
    for (uint32_t x = 0; x < VYR_COLOR_RAMP_SIZE; x++) {
        const size_t at = (size_t)x * VYR_COLOR_RAMP_BYTES_PER_PIXEL;
        if (same_bits(held + at, run->ramp_row + at, VYR_COLOR_RAMP_BYTES_PER_PIXEL)) continue;
        differ(run, "the ramp row %u of bitmap %u that the colour list of %s names differs from the list plotted afresh at pixel %u", row, index,
               Label(d).text, x);
        return;
    }
}

// Every derived word of a descriptor and of its subtree (hidden descriptors, kept for undo, are left
// out: what shows them again derives them).
void check_tree(CheckRun* run, vyr_effect_descriptor_s* d) {
    if (!d || run->differs || vyr_IsDescriptorHidden(d)) return;
    if (d->type != vyr_type_folder) {
        check_graphs(run, d);
        if (!run->differs) check_states(run, d);
        if (!run->differs) check_source_flags(run, d);
        if (!run->differs) check_max_life(run, d);
        if (!run->differs) check_bucket(run, d);
        if (!run->differs) check_shape_link(run, d);
        if (!run->differs) check_gpu_row(run, d);
        if (!run->differs) check_ramp_row(run, d);
    }
    for (vyr_effect_descriptor_s* child : d->children) check_tree(run, child);
}

// ---- What the library and the context derive whole ----------------------------------------------

// The emitters of a tree that read compute nodes (hidden ones, which nothing draws, left out).
void gather_emitters(vyr_effect_descriptor_s* d, std::vector<vyr_effect_descriptor_s*>* emitters) {
    if (!d || vyr_IsDescriptorHidden(d)) return;
    if (vyr_IsEmitter(d)) emitters->push_back(d);
    for (vyr_effect_descriptor_s* child : d->children) gather_emitters(child, emitters);
}

// Each emitter's compute nodes (its two-node graphs' rows in the context's GPU graph lookups, from
// its start): rewritten afresh and compared with the rows it held. The rewrite is in place, or, for an
// emitter the library does not know to hold its rows (the last placed, one added since), the full
// rebuild, which may lay every emitter out afresh: each emitter's rows are taken before any rewrite
// and compared with its rows wherever they stand after its own.
void check_compute_nodes(CheckRun* run, vyr_library_s* library) {
    struct Held {
        vyr_effect_descriptor_s* emitter;
        std::vector<const vyr_graph_s*> graphs;
        std::vector<uint8_t> rows;
    };
    std::vector<vyr_effect_descriptor_s*> emitters;
    for (vyr_effect_descriptor_s* root : library->effects)
        if (!(root->common.property_flags & VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING)) gather_emitters(root, &emitters);
    constexpr uint32_t kRow = sizeof(vyr_compute_node_s);
    std::vector<Held> held;
    for (vyr_effect_descriptor_s* e : emitters) {
        const uint8_t* rows = (const uint8_t*)vyr_GetGPUGraphLookupsBuffer();
        const uint32_t count = vyr_GetGPUGraphLookupsBufferSizeInBytes() / kRow;
        const uint32_t start = e->compute_node_start;
        Held h{e, {}, {}};
        const vyr_graph_list_s* list = vyr_GetLibraryGraphList(e->library, e->common.graph_list);
        for (uint32_t g = 0; list && g < list->graphs.size && h.graphs.size() < VYR_COMPUTE_NODES_PER_EMITTER; g++)
            if (vyr_IsGPUGraphType(list->graphs.data[g].type)) h.graphs.push_back(&list->graphs.data[g]);
        const uint32_t written = (uint32_t)h.graphs.size();
        if (!written) continue; // no rows to hold, nothing the GPU reads of it
        if (!rows || start + written > count) {
            differ(run, "the compute nodes of %s: its %u rows from row %u lie past the %u rows of the graph lookups", Label(e).text, written, start, count);
            return;
        }
        h.rows.assign(rows + (size_t)start * kRow, rows + (size_t)(start + written) * kRow);
        held.push_back(std::move(h));
    }
    for (const Held& h : held) {
        vyr_effect_descriptor_s* e = h.emitter;
        vyr_UpdateEmitterComputeNodes(e);
        const uint8_t* fresh = (const uint8_t*)vyr_GetGPUGraphLookupsBuffer();
        const uint32_t start = e->compute_node_start;
        for (uint32_t k = 0; k < (uint32_t)h.graphs.size(); k++) {
            const uint8_t* a = h.rows.data() + (size_t)k * kRow;
            const uint8_t* b = fresh + (size_t)(start + k) * kRow;
            if (same_bits(a, b, kRow)) continue;
            vyr_compute_node_s was, now;
            memcpy(&was, a, kRow);
            memcpy(&now, b, kRow);
            const vyr_str_t<64> name = vyr_GraphTypeName(h.graphs[k]->type);
            differ(run, "the compute node of graph \"%s\" of %s (row %u) is start %.9g controls %.9g %.9g end %.9g oscillator %.9g %.9g %.9g %.9g "
                   "easing %u flags %u, derived afresh start %.9g controls %.9g %.9g end %.9g oscillator %.9g %.9g %.9g %.9g easing %u flags %u",
                   name.c_str(), Label(e).text, start + k, was.start, was.control_1, was.control_2, was.end, was.frequency, was.amplitude, was.offset_x,
                   was.offset_y, was.easing, was.flags, now.start, now.control_1, now.control_2, now.end, now.frequency, now.amplitude, now.offset_x,
                   now.offset_y, now.easing, now.flags);
            memcpy((void*)(fresh + (size_t)start * kRow), h.rows.data(), h.rows.size()); // as the edit left them
            return;
        }
    }
}

// Every descriptor's path in the library's tree, built whole.
void check_paths(CheckRun* run, vyr_library_s* library) {
    std::vector<std::pair<vyr_effect_descriptor_s*, uint64_t>> held;
    vyr_WalkLibrary(library, [&](vyr_effect_descriptor_s* d) {
        held.push_back({d, d->path_hash});
        return false;
    });
    vyr_UpdateLibraryEffectPaths(library);
    for (const auto& entry : held) {
        if (entry.first->path_hash == entry.second) continue;
        differ(run, "the path of %s (key %llx) is \"%s\" derived afresh (key %llx)", Label(entry.first).text, (unsigned long long)entry.second,
               entry.first->path.text, (unsigned long long)entry.first->path_hash);
        return;
    }
}

// ---- What a check covers -------------------------------------------------------------------------

void add_root(std::vector<vyr_effect_descriptor_s*>* roots, vyr_effect_descriptor_s* d) {
    if (!d || !DescriptorIsLive(d)) return;
    vyr_effect_descriptor_s* root = vyr_GetRootEffect(d);
    if (!root) root = d;
    for (vyr_effect_descriptor_s* known : *roots)
        if (known == root) return;
    roots->push_back(root);
}

void add_library_roots(std::vector<vyr_effect_descriptor_s*>* roots, const vyr_vector_t<vyr_effect_descriptor_s*>& list) {
    for (vyr_effect_descriptor_s* d : list) {
        if (!d || vyr_IsDescriptorHidden(d)) continue;
        if (d->type == vyr_type_folder) add_library_roots(roots, d->children);
        else add_root(roots, d);
    }
}

} // namespace

void DescribeEdit(const Edit& edit, char* text, uint32_t capacity) {
    const Label label(edit.descriptor);
    switch (edit.kind) {
    case EditKind_Revision:
        snprintf(text, capacity, "a move of %s to revision %u (undo, redo or a History jump)", label.text, edit.revision);
        return;
    case EditKind_Library:
        snprintf(text, capacity, "a library command on %s (recording %s%s%s, derive bits 0x%x, GPU bits 0x%x)",
                 edit.descriptor ? label.text : "the library", record_name(edit.record), edit.key ? " of key " : "", edit.key ? edit.key : "",
                 edit.derive, edit.gpu);
        return;
    default: {
        const vyr_graph_s* graph = edit.graph ? edit.graph : edit.graph_write.graph;
        snprintf(text, capacity, "a value edit of %s (%s%s%s%s%s, recording %s, derive bits 0x%x, GPU bits 0x%x)", label.text,
                 edit.step == EditStep_Live ? "a live step" : "finished", edit.key ? ", key " : "", edit.key ? edit.key : "", graph ? ", graph " : "",
                 graph ? vyr_GraphTypeName(graph->type).c_str() : "", record_name(edit.record), edit.derive, edit.gpu);
        return;
    }
    }
}

static bool check_edit(const EditContext& context, const Edit& edit, const char* what);

// The library commands entered since the last check: a command may hand the door several entries
// (a structure committed, then the copies' shapes linked, then what they need derived), so it is
// checked whole, before the next value edit or revision move, or at the frame's drain.
static bool g_library_pending = false;
static char g_library_what[320] = {};

bool CheckPendingLibraryCommands(const EditContext& context) {
    if (!g_check.on || !g_library_pending) return true;
    g_library_pending = false;
    Edit whole = LibraryEdit(EditShow_None); // every root of the library
    char what[320];
    snprintf(what, sizeof what, "%s", g_library_what);
    return check_edit(context, whole, what);
}

bool CheckEditDerivedData(const EditContext& context, const Edit& edit) {
    if (!g_check.on) return true;
    if (edit.kind == EditKind_Library) {
        if (!g_library_pending) DescribeEdit(edit, g_library_what, sizeof g_library_what);
        g_library_pending = true;
        return true;
    }
    const bool commands = CheckPendingLibraryCommands(context);
    char what[320];
    DescribeEdit(edit, what, sizeof what);
    return check_edit(context, edit, what) && commands;
}

// One check of what `edit` reached, named `what` in its message.
static bool check_edit(const EditContext& context, const Edit& edit, const char* what) {
    g_check.checks++;
    vyr_library_s* library = context.document->library;
    CheckRun* run = new CheckRun;
    run->context = &context;
    snprintf(run->what, sizeof run->what, "%s", what);
    vyr_InitGraph(&run->scratch, VYR_GRAPH_BUCKET_SIZE);
    // What the edit reached: its descriptors' root effects and the selected effect (the preview runs
    // it); the library commands, checked together, reach every root.
    std::vector<vyr_effect_descriptor_s*> roots;
    if (edit.kind == EditKind_Library && library) add_library_roots(&roots, library->effects);
    add_root(&roots, edit.descriptor);
    add_root(&roots, edit.batch_root);
    for (uint32_t i = 0; edit.descriptors && i < edit.descriptor_count; i++) add_root(&roots, edit.descriptors[i]);
    add_root(&roots, context.selection->edited_effect);
    for (vyr_effect_descriptor_s* root : roots)
        if (root->library == library) check_tree(run, root);
    if (library && !run->differs) check_compute_nodes(run, library);
    if (library && !run->differs) check_paths(run, library);
    const bool same = !run->differs;
    vyr_FreeGraph(&run->scratch);
    delete run;
    return same;
}

} // namespace vyr_editor
