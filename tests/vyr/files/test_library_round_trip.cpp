// A whole library through the writer and the loader and back. A rich library is built through the
// library's own operations: folders nested two deep, effects at the root and in folders, particle
// emitters and ribbon emitters (one morphing with a second path), sub-effects under emitters (one with
// global graphs of its own, one sharing its chain's), every property of the property table set away
// from its default, graphs of curved and straight nodes with easing, Bezier and oscillator settings,
// forces of all five types with their wave graphs, paths, bookmarks and shapes. It is saved as a
// package and as a folder library, each is loaded back and compared with the original piece by piece,
// and the reloaded library saved again must give the same bytes.

#include <math.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/text_tags.h"
#include "support/vyr/file_support.h"
#include "support/vyr/library_text_support.h"

#include "vyrelight.h"

namespace {

using test_kit::Listing;
using test_kit::ReadFile;
using test_kit::temporary_folder;

// ------------------------------------------------------------------------------------------------
// Shape files: PNG signatures followed by bytes of a small generator, keyed by their hash.
// ------------------------------------------------------------------------------------------------

struct ShapeFile {
    std::string name;
    std::string bytes;
    uint64_t key;
    float frames, width, height;
    uint32_t format; // 0: the writer detects it from the bytes
};

std::string FakePng(uint32_t seed, size_t size) {
    std::string bytes(size, '\0');
    memcpy(&bytes[0], "\x89PNG\r\n\x1a\n", 8);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 8; i < size; i++) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes[i] = (char)x;
    }
    return bytes;
}

uint64_t RoundTripKeyOf(const std::string& bytes) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, bytes.data(), bytes.size(), 0);
}

// The shape loader: accepts every shape and keeps a copy of the bytes it was handed, by shape name.
struct ShapeRecorder {
    std::map<std::string, std::string> files;
    std::vector<std::string> order;
    static void Load(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
        ShapeRecorder* recorder = (ShapeRecorder*)user_data;
        recorder->files[name] = std::string((const char*)data, (size_t)size);
        recorder->order.push_back(name);
        vyr_SetImagePointer(image, recorder);
    }
};

// ------------------------------------------------------------------------------------------------
// Which keys a section of the text carries. The getter also answers keys of records a descriptor
// holds that its section does not write: an effect's flag words, shared properties and path, a
// ribbon's particle switches. Those are compared nowhere; the test checks that no line of the text
// carries them, so a key cannot be left out here while the writer writes it.
// ------------------------------------------------------------------------------------------------

const char* const kStateFlags[] = {"random_color", "relative_position", "single", "spawn_on_grid", "grid_spawn_clockwise", "fill_area",
                                   "emitter_handle_auto_center", "image_animate", "image_reverse_animation", "image_play_once",
                                   "image_random_start_frame", "grid_spawn_random", "spawn_location_source", "use_color_hint",
                                   "exclude_from_global_hue", "hidden", "uniform_distribution"};
const char* const kPropertyFlags[] = {"edge_traversal", "base_uniform_size", "lifetime_uniform_size", "wrap_single_sprite",
                                      "use_spawn_ratio", "area_open_ends", "match_amount_to_grid_points", "run_on_gpu",
                                      "alt_velocity_lifetime_sampling", "alt_color_lifetime_sampling", "alt_size_lifetime_sampling",
                                      "relative_angle", "use_path_as_trajectory", "orient_to_camera"};
const char* const kRibbonFlags[] = {"static_ribbon", "ribbon_path_morph", "ribbon_noise", "ribbon_lag", "ribbon_orient_to_surface_normal"};
const char* const kEffectFlags[] = {"draw_order_by_depth", "guaranteed_draw_order", "draw_order_by_age", "include_in_sprite_data_export",
                                    "global_uniform_size", "user_spawn_locations"};
const char* const kSharedKeys[] = {"image_frame_rate", "image_start_frame", "emission_type", "grid_rows", "grid_columns", "grid_depth",
                                   "image_hash", "paired_emitter_hash", "spawn_amount", "spawn_amount_variation", "single_shot_limit",
                                   "single_decay_amount", "single_decay_time", "single_decay_shape", "layer", "base_noise_step_x",
                                   "base_noise_step_y", "base_noise_step_z", "noise_offset_variation"};
const char* const kPathKeys[] = {"maximum_active_paths", "maximum_path_cycles", "path_node_count", "path_rotation_divisions",
                                 "path_extrusion_type", "path_rotation_distribution", "path_rotation_range", "path_rotation_pitch",
                                 "path_rotation_yaw", "path_rotation_lifetime", "path_rotation_stagger", "path_handle_x",
                                 "path_handle_y", "path_handle_z", "path_rotation_jitter", "path_mode_origin", "path_mode_node",
                                 "path_reverse_direction", "path_rotation_range_yaw_only", "path_rotation_steps_restart"};
const char* const kEffectOnly[] = {"sort_passes", "warmup_time", "noise_base_offset_range"};

std::set<std::string> NotInText(uint32_t type) {
    std::set<std::string> keys = {"hidden"}; // a hidden descriptor is not written at all
    auto add = [&keys](const auto& list) {
        for (const char* key : list) keys.insert(key);
    };
    switch (type) {
    case vyr_type_effect:
        // An effect's section holds its effect flags, its own fields and its settings blocks; its
        // global graphs hold no colours, and spawn delays and image frames are emitters'.
        add(kStateFlags), add(kPropertyFlags), add(kRibbonFlags), add(kSharedKeys), add(kPathKeys);
        keys.insert({"color_interpolation_mode", "delay_spawning", "image_end_frame"});
        break;
    case vyr_type_emitter:
        add(kRibbonFlags), add(kEffectFlags), add(kEffectOnly);
        break;
    case vyr_type_ribbon_emitter:
        add(kEffectFlags), add(kEffectOnly);
        add(kPropertyFlags);
        keys.erase("orient_to_camera");
        keys.insert({"use_color_hint", "exclude_from_global_hue", "random_color", "uniform_distribution"});
        // Grids and noise offsets are spawn settings of particle emitters.
        keys.insert({"grid_rows", "grid_columns", "grid_depth", "base_noise_step_x", "base_noise_step_y", "base_noise_step_z",
                     "noise_offset_variation"});
        break;
    default:
        break;
    }
    return keys;
}

// Keys set by hand rather than from the table walk: legacy inputs the loader converts ("noise_algorithm"
// becomes a noise force, "spawn_rate_over_distance" the spacing), "hidden", the setter-only "version",
// and the two 64-bit hashes, which have no setter.
bool SetByHand(const char* name) {
    static const std::set<std::string> keys = {"hidden", "noise_algorithm", "spawn_rate_over_distance", "version", "image_hash",
                                               "paired_emitter_hash"};
    return keys.count(name) != 0;
}

vyr_str_t<256> Key(const char* name) { return vyr_str_t<256>(name); }

bool Get(vyr_effect_descriptor_s* d, const char* name, vyr_descriptor_property_s* answer) {
    memset(answer, 0, sizeof(*answer));
    return vyr_GetDescriptorProperty(d, name, answer) == 1;
}

// Multiples of 1/64 print exactly with six decimals.
float Sixty4th(float value) { return roundf(value * 64.0f) / 64.0f; }

// Every key of the property table the descriptor has, away from its default: flags turned over,
// integers 1 to 3 (inside every clamp), floats multiples of 1/64 that differ by key and by
// descriptor. The table order is the getter's, so exclusive pairs end in the later key's favour.
void SetEveryProperty(vyr_effect_descriptor_s* d, uint32_t ordinal) {
    const uint32_t count = vyr__get_property_count();
    for (uint32_t i = 0; i < count; i++) {
        uint32_t kind = 0;
        const char* name = vyr__get_property_name(i, &kind);
        if (SetByHand(name)) continue;
        vyr_descriptor_property_s before;
        const bool had = Get(d, name, &before);
        const vyr_str_t<256> key = Key(name);
        const uint32_t spread = i + ordinal;
        switch (kind) {
        case vyr_data_type_bool:
            // "emission_ring" is layout 1's bit, which "emission_layout" has just set.
            vyr__assign_effector_property_bool(d, &key, strcmp(name, "emission_ring") == 0 || !had || !before.value.boolean);
            break;
        case vyr_data_type_int:
        case vyr_data_type_uint: {
            // "emission_layout" 2 with "emission_ring" set would be a state the layout line cannot hold.
            const uint32_t choices = strcmp(name, "emission_layout") == 0 ? 1 : 3;
            uint32_t value = 1 + spread % choices;
            for (uint32_t tries = 0; had && tries < choices && before.value.u32 == value; tries++) value = 1 + (value % choices);
            if (kind == vyr_data_type_int) vyr__assign_effector_property_int(d, &key, (int32_t)value);
            else vyr__assign_effector_property_u32(d, &key, value);
            break;
        }
        case vyr_data_type_float: {
            float value = 0.125f * (float)(1 + spread % 7) + 0.015625f * (float)(ordinal % 4);
            if (had && before.value.f32 == value) value += 0.03125f;
            vyr__assign_effector_property(d, &key, value);
            break;
        }
        default:
            break;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Graphs: multi-node graphs get a straight node, a curved node with its own handles and two more
// straight ones across their frame range; two-node graphs new values and a curved start; settings
// vary graph by graph. Some graphs keep what their reset gave them.
// ------------------------------------------------------------------------------------------------

void ShapeGraph(vyr_graph_s* graph, uint32_t spread) {
    const float last = vyr__get_max_graph_values(graph->preset).x;
    const float low = vyr__get_min_graph_values(graph->preset).y;
    const float high = vyr__get_max_graph_values(graph->preset).y;
    auto value_at = [&](float fraction) { return Sixty4th(low + (high - low) * fraction); };
    if (spread % 5 != 4) {
        if (vyr__is_lerp_graph(graph) && vyr__graph_node_count(graph) == 2) {
            vyr_attribute_node_s* start = vyr__graph_node(graph, 0);
            vyr_attribute_node_s* end = vyr__graph_node(graph, 1);
            start->value = value_at(0.25f + 0.0625f * (float)(spread % 4));
            end->value = value_at(0.75f);
            start->flags = spread % 2 ? (VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED) : start->flags & ~VYR_NODE_CURVED;
            start->right_x = 0.25f;
            start->right_y = value_at(0.5f);
            end->left_x = 0.75f;
            end->left_y = value_at(0.625f);
        } else if (!vyr__is_lerp_graph(graph)) {
            vyr__truncate_graph_nodes(graph, 0);
            const float a = Sixty4th(last * 0.25f), b = Sixty4th(last * 0.5f), c = Sixty4th(last * 0.75f);
            vyr__add_graph_node_values(graph, 0.0f, value_at(0.5f), 0, 0, 0, 0, 0);
            vyr__add_graph_node_values(graph, b, value_at(0.75f), VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, a, value_at(0.875f), c,
                                       value_at(0.625f));
            vyr__add_graph_node_values(graph, c, value_at(0.25f), 0, 0, 0, 0, 0);
            if (spread % 3 == 0) vyr__add_graph_node_values(graph, last, value_at(0.125f + 0.0625f * (float)(spread % 8)), 0, 0, 0, 0, 0);
        }
    }
    graph->easing = spread % 4 == 0 ? 17 : spread % 4 == 1 ? 6 : 16;
    graph->flags = (spread % 2 ? VYR_GRAPH_BEZIER : 0) | (spread % 3 == 1 ? VYR_GRAPH_OSCILLATOR : 0) | (graph->flags & VYR_GRAPH_MULTI_NODE);
    graph->oscillator_type = spread % 3;
    graph->oscillator.frequency = 0.5f + 0.25f * (float)(spread % 5);
    graph->oscillator.amplitude = 0.125f * (float)(spread % 7);
    graph->oscillator.offset_x = 0.015625f * (float)(spread % 9);
    graph->oscillator.offset_y = -0.0625f * (float)(spread % 3);
    vyr__update_graph_wide_oscillator(graph);
}

void ShapeList(vyr_library_s* library, uint32_t slot, uint32_t ordinal) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
    if (!list) return;
    for (uint32_t g = 0; g < list->graphs.size; g++) ShapeGraph(&list->graphs.data[g], g * 7 + ordinal);
}

// ------------------------------------------------------------------------------------------------
// Comparing
// ------------------------------------------------------------------------------------------------

// Within 1e-6 relative, or within the half unit of the sixth decimal that "%f" keeps (a default
// handle at a third reads back as 0.333333).
::testing::AssertionResult Near(double a, double b) {
    const double scale = fmax(fabs(a), fabs(b));
    if (a == b || fabs(a - b) <= 1e-6 * scale || fabs(a - b) <= 5e-7) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " != " << b;
}

void ExpectSameAnswer(vyr_effect_descriptor_s* a, vyr_effect_descriptor_s* b, const char* name) {
    vyr_descriptor_property_s x, y;
    const bool has_x = Get(a, name, &x), has_y = Get(b, name, &y);
    ASSERT_EQ(has_x, has_y) << name;
    if (!has_x) return;
    ASSERT_EQ(x.kind, y.kind) << name;
    switch (x.kind) {
    case vyr_data_type_text: EXPECT_STREQ(x.value.text, y.value.text) << name; break;
    case vyr_data_type_int: EXPECT_EQ(x.value.i32, y.value.i32) << name; break;
    case vyr_data_type_uint: EXPECT_EQ(x.value.u32, y.value.u32) << name; break;
    case vyr_data_type_float: EXPECT_TRUE(Near(x.value.f32, y.value.f32)) << name; break;
    case vyr_data_type_bool: EXPECT_EQ(x.value.boolean, y.value.boolean) << name; break;
    case vyr_data_type_u64: EXPECT_EQ(x.value.u64, y.value.u64) << name; break;
    default: ADD_FAILURE() << name << " of kind " << x.kind;
    }
}

void ExpectSameGraph(const vyr_graph_s* a, const vyr_graph_s* b) {
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->preset, b->preset);
    EXPECT_EQ(a->easing, b->easing);
    EXPECT_EQ(a->flags, b->flags);
    EXPECT_EQ(a->oscillator_type, b->oscillator_type);
    EXPECT_TRUE(Near(a->oscillator.frequency, b->oscillator.frequency));
    EXPECT_TRUE(Near(a->oscillator.amplitude, b->oscillator.amplitude));
    EXPECT_TRUE(Near(a->oscillator.offset_x, b->oscillator.offset_x));
    EXPECT_TRUE(Near(a->oscillator.offset_y, b->oscillator.offset_y));
    ASSERT_EQ(vyr__graph_node_count(a), vyr__graph_node_count(b));
    for (uint32_t i = 0; i < vyr__graph_node_count(a); i++) {
        SCOPED_TRACE("node " + std::to_string(i));
        const vyr_attribute_node_s* x = vyr__graph_node(a, i);
        const vyr_attribute_node_s* y = vyr__graph_node(b, i);
        EXPECT_TRUE(Near(x->frame, y->frame));
        EXPECT_TRUE(Near(x->value, y->value));
        EXPECT_EQ(x->flags & VYR_NODE_CURVED, y->flags & VYR_NODE_CURVED);
        EXPECT_TRUE(Near(x->left_x, y->left_x));
        EXPECT_TRUE(Near(x->left_y, y->left_y));
        EXPECT_TRUE(Near(x->right_x, y->right_x));
        EXPECT_TRUE(Near(x->right_y, y->right_y));
    }
}

void ExpectSameList(vyr_library_s* la, uint32_t a, vyr_library_s* lb, uint32_t b) {
    const vyr_graph_list_s* x = vyr__get_library_graph_list(la, a);
    const vyr_graph_list_s* y = vyr__get_library_graph_list(lb, b);
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (!x) return;
    EXPECT_EQ(x->kind, y->kind);
    if (x->kind != vyr_type_effect) { // an effect's global graphs have no colours
        EXPECT_EQ(x->color_interpolation_mode, y->color_interpolation_mode);
    }
    ASSERT_EQ(x->graphs.size, y->graphs.size);
    for (uint32_t g = 0; g < x->graphs.size; g++) {
        SCOPED_TRACE("graph " + std::to_string(g) + " (" + vyr__list_graph_name(x, g).text + ")");
        ExpectSameGraph(&x->graphs.data[g], &y->graphs.data[g]);
    }
}

void ExpectSamePath(vyr_library_s* la, uint32_t a, vyr_library_s* lb, uint32_t b) {
    ASSERT_EQ(a == VYR_NONE, b == VYR_NONE);
    if (a == VYR_NONE) return;
    const vyr_emitter_path_s* x = vyr__get_library_path(la, a);
    const vyr_emitter_path_s* y = vyr__get_library_path(lb, b);
    // The settings block up to the built length, which the build derives.
    EXPECT_EQ(memcmp(x, y, offsetof(vyr_emitter_path_s, length)), 0) << "path settings";
    EXPECT_TRUE(Near(x->length, y->length));
    ASSERT_EQ(x->points.size, y->points.size);
    for (uint32_t i = 0; i < x->points.size; i++) {
        EXPECT_TRUE(Near(x->points.data[i].x, y->points.data[i].x)) << "point " << i;
        EXPECT_TRUE(Near(x->points.data[i].y, y->points.data[i].y)) << "point " << i;
        EXPECT_TRUE(Near(x->points.data[i].z, y->points.data[i].z)) << "point " << i;
    }
}

void ExpectSameForces(vyr_effect_descriptor_s* a, vyr_effect_descriptor_s* b) {
    const vyr_particle_emitter_properties_s* x = vyr__get_particle_emitter_properties(a);
    const vyr_particle_emitter_properties_s* y = vyr__get_particle_emitter_properties(b);
    ASSERT_TRUE(x && y);
    ASSERT_EQ(x->force_count, y->force_count);
    for (uint32_t i = 0; i < x->force_count; i++) {
        SCOPED_TRACE("force " + std::to_string(i));
        const vyr_force_s& f = x->forces[i];
        const vyr_force_s& g = y->forces[i];
        EXPECT_EQ(f.type, g.type);
        EXPECT_EQ(f.space, g.space);
        EXPECT_EQ(f.enabled, g.enabled);
        EXPECT_TRUE(Near(f.strength, g.strength));
        EXPECT_TRUE(Near(f.delay, g.delay));
        auto same_vec3 = [](const vyr_vec3_t& p, const vyr_vec3_t& q) { return Near(p.x, q.x) && Near(p.y, q.y) && Near(p.z, q.z); };
        switch (f.type) {
        case vyr_force_wind: EXPECT_TRUE(same_vec3(f.direction, g.direction)); break;
        case vyr_force_attract:
            EXPECT_TRUE(same_vec3(f.origin, g.origin));
            EXPECT_TRUE(Near(f.radius, g.radius));
            break;
        case vyr_force_vortex:
            EXPECT_TRUE(same_vec3(f.origin, g.origin));
            EXPECT_TRUE(same_vec3(f.axis, g.axis));
            EXPECT_TRUE(Near(f.radius, g.radius));
            EXPECT_TRUE(Near(f.radial_ratio, g.radial_ratio));
            EXPECT_TRUE(Near(f.axial_ratio, g.axial_ratio));
            EXPECT_TRUE(Near(f.fluctuation, g.fluctuation));
            EXPECT_TRUE(Near(f.fluctuation_speed, g.fluctuation_speed));
            EXPECT_EQ(f.lobes, g.lobes);
            EXPECT_EQ(f.seed, g.seed);
            break;
        case vyr_force_shockwave:
            EXPECT_TRUE(same_vec3(f.origin, g.origin));
            EXPECT_TRUE(Near(f.radius, g.radius));
            EXPECT_TRUE(Near(f.shockwave_speed, g.shockwave_speed));
            EXPECT_TRUE(Near(f.shockwave_thickness, g.shockwave_thickness));
            break;
        case vyr_force_noise:
            EXPECT_EQ(f.noise_algorithm, g.noise_algorithm);
            EXPECT_TRUE(same_vec3(f.origin, g.origin));
            EXPECT_TRUE(Near(f.radius, g.radius));
            break;
        default: ADD_FAILURE() << "force type " << f.type;
        }
        ExpectSameList(a->library, f.wave_list, b->library, g.wave_list);
    }
}

// The descriptor and its subtree against the reloaded one.
void ExpectSameDescriptor(vyr_effect_descriptor_s* a, vyr_effect_descriptor_s* b) {
    SCOPED_TRACE(std::string(vyr_GetDescriptorPath(a)));
    ASSERT_EQ(a->type, b->type);
    EXPECT_STREQ(vyr_GetDescriptorName(a), vyr_GetDescriptorName(b));
    EXPECT_STREQ(vyr_GetDescriptorPath(a), vyr_GetDescriptorPath(b));
    EXPECT_EQ(a->path_hash, b->path_hash);
    EXPECT_EQ(a->library_index, b->library_index);
    EXPECT_EQ(a->parent ? std::string(a->parent->path.text) : "", b->parent ? std::string(b->parent->path.text) : "");

    if (a->type != vyr_type_folder) {
        const std::set<std::string> skipped = NotInText(a->type);
        const uint32_t count = vyr__get_property_count();
        for (uint32_t i = 0; i < count; i++) {
            const char* name = vyr__get_property_name(i, nullptr);
            if (!skipped.count(name)) ExpectSameAnswer(a, b, name);
        }
        ExpectSameAnswer(a, b, "name");
        ExpectSameList(a->library, a->common.transform_graph_list, b->library, b->common.transform_graph_list);
        ExpectSameList(a->library, a->common.graph_list, b->library, b->common.graph_list);
    }
    if (a->type == vyr_type_effect) {
        EXPECT_EQ(a->version, b->version);
        for (uint32_t i = 0; i < VYR_MAX_BOOKMARKS; i++) {
            EXPECT_EQ(a->bookmarks[i].time, b->bookmarks[i].time) << "bookmark " << i;
            EXPECT_EQ(a->bookmarks[i].flags, b->bookmarks[i].flags) << "bookmark " << i;
            EXPECT_STREQ(a->bookmarks[i].name.text, b->bookmarks[i].name.text) << "bookmark " << i;
        }
        // A sub-effect shares its chain's global graphs in the one exactly when it does in the other.
        vyr_effect_descriptor_s* top_a = vyr__get_root_effect(a);
        vyr_effect_descriptor_s* top_b = vyr__get_root_effect(b);
        EXPECT_EQ(a != top_a && a->common.graph_list == top_a->common.graph_list,
                  b != top_b && b->common.graph_list == top_b->common.graph_list);
    }
    if (a->type == vyr_type_emitter || a->type == vyr_type_ribbon_emitter) {
        ExpectSamePath(a->library, a->common.path, b->library, b->common.path);
        ExpectSamePath(a->library, a->common.second_path, b->library, b->common.second_path);
    }
    if (a->type == vyr_type_emitter) ExpectSameForces(a, b);

    ASSERT_EQ(vyr_GetDescriptorChildCount(a), vyr_GetDescriptorChildCount(b));
    for (uint32_t i = 0; i < vyr_GetDescriptorChildCount(a); i++) ExpectSameDescriptor(vyr_GetDescriptorChild(a, i), vyr_GetDescriptorChild(b, i));
}

// Every descriptor of a library, roots first, each before its children.
void PreOrder(vyr_effect_descriptor_s* d, std::vector<vyr_effect_descriptor_s*>* out) {
    out->push_back(d);
    for (uint32_t i = 0; i < d->children.size; i++) PreOrder(d->children.data[i], out);
}

std::vector<vyr_effect_descriptor_s*> AllDescriptors(vyr_library_s* library) {
    std::vector<vyr_effect_descriptor_s*> all;
    for (uint32_t i = 0; i < vyr_GetLibraryRootDescriptorCount(library); i++) PreOrder(vyr_GetLibraryRootDescriptor(library, i), &all);
    return all;
}

// The keys of the property lines of every section of a descriptor of `type`: those after its start
// tag (for emitters with their path lines, for ribbons with their morph path's) and, for effects,
// those of the sprite and preview-camera blocks.
std::set<std::string> KeysWrittenFor(const std::string& text, uint32_t type) {
    std::set<int> property_tags;
    if (type == vyr_type_effect) property_tags = {vyr_tag_effect_start, vyr_tag_sprite_settings_start, vyr_tag_preview_camera_start};
    else if (type == vyr_type_emitter) property_tags = {vyr_tag_emitter_start};
    else property_tags = {vyr_tag_ribbon_start, vyr_tag_morph_path_start};
    std::set<std::string> keys;
    bool inside = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
            const int tag = atoi(line.c_str());
            inside = property_tags.count(tag) || (inside && (tag == vyr_tag_path_nodes_start || tag == vyr_tag_path_nodes_end)); // path points between path lines
            continue;
        }
        const size_t equals = line.find('=');
        if (inside && equals != std::string::npos && line.find(',') == std::string::npos) keys.insert(line.substr(0, equals));
    }
    return keys;
}

// ------------------------------------------------------------------------------------------------
// The rich library
// ------------------------------------------------------------------------------------------------

class LibraryRoundTripTest : public test_kit::LibraryTextTest {
protected:
    void SetUp() override {
        LibraryTextTest::SetUp();
        memset((void*)&info, 0, sizeof(info));
    }

    vyr_effect_descriptor_s* Find(const char* path) {
        vyr_effect_descriptor_s* d = vyr_GetLibraryDescriptor(library, path);
        EXPECT_NE(d, nullptr) << path;
        return d;
    }

    // A new effect with its own records and reset graphs, attached under a folder or an emitter.
    vyr_effect_descriptor_s* NewEffectUnder(vyr_effect_descriptor_s* parent, const char* name) {
        vyr_effect_descriptor_s* effect = vyr_CreateEffectDescriptor(vyr_type_effect);
        vyr__set_effect_name(effect, name);
        test_kit::TakeDescriptorSlots(library, effect);
        vyr__reset_effect_graphs(effect, true);
        vyr__reset_transform_graphs(effect, true);
        vyr__init_emitter_properties(vyr__get_particle_emitter_properties(effect));
        return vyr__add_effect_to_emitter(parent, effect);
    }

    // A sub-effect that shares the global graphs of the effect at the top of its chain.
    vyr_effect_descriptor_s* NewSharingSubEffect(vyr_effect_descriptor_s* emitter, const char* name) {
        vyr_effect_descriptor_s* effect = vyr_CreateEffectDescriptor(vyr_type_effect);
        vyr__set_effect_name(effect, name);
        effect->library = library;
        vyr__add_effect_to_emitter(emitter, effect);
        vyr__add_library_effect_graphs(library, effect);
        effect->common.transform_graph_list = vyr__add_library_transform_graphs(library);
        vyr__reset_transform_graphs(effect, true);
        vyr__add_library_sprite_sheet_settings(library, effect);
        vyr__add_library_sprite_data_settings(library, effect);
        vyr__add_library_preview_camera_settings_effect(library, effect);
        return effect;
    }

    vyr_effect_descriptor_s* NewEmitter(vyr_effect_descriptor_s* effect, const char* name) {
        vyr_effect_descriptor_s* emitter = vyr_CreateEffectDescriptor(vyr_type_emitter);
        vyr__set_effect_name(emitter, name);
        test_kit::TakeDescriptorSlots(library, emitter);
        vyr__init_emitter_properties(vyr__get_particle_emitter_properties(emitter));
        vyr__reset_emitter_graphs(emitter, true);
        vyr__reset_transform_graphs(emitter, true);
        return vyr__add_emitter_to_effect(effect, emitter, vyr_type_emitter);
    }

    vyr_effect_descriptor_s* NewRibbon(vyr_effect_descriptor_s* effect, const char* name) {
        vyr_str_t<64> text(name);
        return vyr__add_new_ribbon_to_effect(effect, &text);
    }

    // SetEveryProperty, checking that it leaves no key the descriptor has at its default but those
    // another key or a rule decides.
    void ExpectEveryPropertyChanges(vyr_effect_descriptor_s* d, uint32_t ordinal) {
        static const std::set<std::string> decided = {
            "hidden", "noise_algorithm", "image_hash", "paired_emitter_hash", // set by hand, or kept at 0
            "draw_order_by_depth", "path_mode_origin",                        // cleared by the key after them
            "camera_isometric",                                               // always stored clear
            "loop", "seamless", "export_with_transparency",                   // a false value leaves a set bit
            "animation_flags", "sprite_data_flags",                           // answered as their 0x4 bit alone
        };
        std::map<std::string, vyr_descriptor_property_s> before;
        for (uint32_t i = 0; i < vyr__get_property_count(); i++) {
            const char* name = vyr__get_property_name(i, nullptr);
            vyr_descriptor_property_s answer;
            if (Get(d, name, &answer)) before[name] = answer;
        }
        SetEveryProperty(d, ordinal);
        for (const auto& entry : before) {
            vyr_descriptor_property_s after;
            ASSERT_TRUE(Get(d, entry.first.c_str(), &after));
            if (!decided.count(entry.first)) {
                EXPECT_NE(after.value.u64, entry.second.value.u64) << entry.first << " of " << d->path.text;
            }
        }
    }

    void AddShape(const char* name, uint32_t seed, size_t size, float frames, float width, float height, uint32_t format) {
        ShapeFile file = {name, FakePng(seed, size), 0, frames, width, height, format};
        file.key = RoundTripKeyOf(file.bytes);
        vyr_image_data_s shape;
        memset((void*)&shape, 0, sizeof(shape));
        shape.name = vyr_str_t<256>(name);
        shape.image_hash = file.key;
        shape.frame_count = frames;
        shape.width = width;
        shape.height = height;
        shape.format = format;
        library->particle_shapes.SetIndex(file.key, shape);
        shapes.push_back(file);
    }

    void ShapePath(uint32_t index, uint32_t ordinal, uint32_t points) {
        vyr_emitter_path_s* path = vyr__get_library_path(library, index);
        path->points.clear();
        for (uint32_t p = 0; p < points; p++) {
            const float t = (float)p + 0.015625f * (float)ordinal;
            path->points.push_back({t, Sixty4th(sinf(t)), -Sixty4th(0.25f * t)});
        }
        vyr__build_path_nodes(path);
    }

    void Build() {
        library->library_version = 4;
        AddShape("spark.png", 1, 300, 4, 32, 32, vyr_image_format_rgba_png);
        AddShape("smoke", 2, 1000, 16, 64, 48, vyr_image_format_unknown); // the writer detects its format
        AddShape("ring.png", 3, 77, 1, 128, 128, vyr_image_format_rgba_bc7);

        // The tree: two roots, a folder with a folder inside, an empty folder.
        vyr_str_t<64> name("Fire");
        vyr_effect_descriptor_s* fire = vyr__add_new_library_effect(library, &name);
        vyr_effect_descriptor_s* outer = vyr__add_new_library_folder(library, &(name = vyr_str_t<64>("Outer")));
        vyr_effect_descriptor_s* inner = vyr_CreateEffectDescriptor(vyr_type_folder);
        vyr__set_effect_name(inner, "Inner");
        inner->library = library;
        vyr__add_effect_to_emitter(outer, inner);
        vyr_effect_descriptor_s* deep = NewEffectUnder(inner, "Deep");
        vyr_effect_descriptor_s* near = NewEffectUnder(outer, "Near");
        vyr__add_new_library_folder(library, &(name = vyr_str_t<64>("Empty")));
        vyr__add_new_library_effect(library, &(name = vyr_str_t<64>("Smoke")));

        vyr_effect_descriptor_s* sparks = NewEmitter(fire, "Sparks");
        vyr_effect_descriptor_s* embers = NewEmitter(fire, "Embers");
        vyr_effect_descriptor_s* trail = NewRibbon(fire, "Trail");
        NewRibbon(fire, "Plain");
        vyr_effect_descriptor_s* burst = NewEffectUnder(sparks, "Burst"); // its own global graphs
        NewEmitter(burst, "Bits");
        NewRibbon(burst, "Streak");
        vyr_effect_descriptor_s* echo = NewSharingSubEffect(embers, "Echo");
        NewEmitter(echo, "Echo bits");
        NewEmitter(deep, "Deep sparks");
        NewRibbon(near, "Near trail");
        NewEmitter(Find("Smoke"), "Puffs");

        // The morph path of the trail: a copy of its path, moved.
        const uint32_t morph = vyr__add_emitter_path_attributes(library);
        vyr__copy_path(vyr__get_path(trail), nullptr, vyr__get_library_path(library, morph));
        trail->common.second_path = morph;

        // Every property of every descriptor, then the graphs and paths.
        std::vector<vyr_effect_descriptor_s*> all = AllDescriptors(library);
        for (uint32_t o = 0; o < all.size(); o++) {
            vyr_effect_descriptor_s* d = all[o];
            if (d->type == vyr_type_folder) continue;
            ExpectEveryPropertyChanges(d, o);
            const bool shares = d->type == vyr_type_effect && d->parent && d->common.graph_list == vyr__get_root_effect(d)->common.graph_list;
            if (!shares) ShapeList(library, d->common.graph_list, o);
            ShapeList(library, d->common.transform_graph_list, o + 3);
            if (d->common.path != VYR_NONE) ShapePath(d->common.path, o, 3 + o % 5);
            if (d->type == vyr_type_effect) {
                vyr_str_t<256> version = Key("version");
                vyr__assign_effector_property_u32(d, &version, 10 + o);
            }
            if (d->type == vyr_type_ribbon_emitter) {
                // The morph switch goes with a morph path: alone it asks the loader for a copy of the path.
                d->ribbon_flags = d->common.second_path != VYR_NONE ? d->ribbon_flags | VYR_RIBBON_PATH_MORPH : d->ribbon_flags & ~VYR_RIBBON_PATH_MORPH;
            }
            if (d->type == vyr_type_emitter || d->type == vyr_type_ribbon_emitter) {
                vyr__get_shared_emitter_properties(d)->image_hash = shapes[o % shapes.size()].key;
            }
        }
        // The morph path's own settings: the path keys while it stands in the path slot.
        std::swap(trail->common.path, trail->common.second_path);
        for (const char* key : kPathKeys) {
            vyr_descriptor_property_s answer;
            ASSERT_TRUE(Get(trail, key, &answer)) << key;
            vyr_str_t<256> k = Key(key);
            if (answer.kind == vyr_data_type_float) vyr__assign_effector_property(trail, &k, answer.value.f32 + 0.5f);
            else if (answer.kind == vyr_data_type_bool) vyr__assign_effector_property_bool(trail, &k, !answer.value.boolean);
        }
        std::swap(trail->common.path, trail->common.second_path);
        ShapePath(morph, 40, 6);

        ASSERT_NE(burst->common.graph_list, fire->common.graph_list);
        ASSERT_EQ(echo->common.graph_list, fire->common.graph_list);

        // Embers spawns from its sibling.
        vyr_shared_emitter_properties_s* embers_shared = vyr__get_shared_emitter_properties(embers);
        embers_shared->emission_type = vyr_emission_other_emitter;
        embers_shared->paired_emitter_hash = sparks->path_hash;

        // Forces of all five types on Sparks (and one on Bits), every written field set.
        vyr__clear_emitter_forces(sparks);
        for (uint32_t type = 0; type < 5; type++) {
            vyr_force_s* force = vyr__add_emitter_force(sparks, type);
            ASSERT_NE(force, nullptr);
            const float k = (float)(type + 1);
            force->space = type % 3;
            force->enabled = type == 3 ? 0 : 1;
            force->strength = 1.5f * k;
            force->delay = 62.5f * k;
            force->direction = {0.25f * k, -0.5f, 0.75f};
            force->origin = {k, 2.0f * k, -k};
            force->radius = 3.0f + k;
            force->axis = {0.0f, 1.0f, 0.125f * k};
            if (type == vyr_force_vortex) {
                force->radial_ratio = 0.375f;
                force->axial_ratio = 0.625f;
                force->fluctuation = 0.25f;
                force->fluctuation_speed = 1.75f;
                force->lobes = 5;
                force->seed = 3000000000u;
            } else if (type == vyr_force_shockwave) {
                force->shockwave_speed = 12.5f;
                force->shockwave_thickness = 0.5f;
            } else if (type == vyr_force_noise) {
                force->noise_algorithm = 3;
            }
            ShapeList(library, force->wave_list, type * 5 + 1);
        }
        vyr_force_s* bits_force = vyr__add_emitter_force(Find("Fire/Sparks/Burst/Bits"), vyr_force_attract);
        ASSERT_NE(bits_force, nullptr);
        bits_force->strength = -4.0f;
        ShapeList(library, bits_force->wave_list, 2);

        // Bookmarks with names and play flags.
        for (vyr_effect_descriptor_s* effect : {fire, deep, burst}) {
            vyr__add_effect_bookmark(effect, 250.0f, "Start here");
            vyr__add_effect_bookmark(effect, 1500.5f, "Peak");
            vyr__add_effect_bookmark(effect, 3000.0f, "Fade out, then stop");
            vyr__set_effect_bookmark_flag(effect, 0, VYR_BOOKMARK_PLAY_START, true);
            vyr__set_effect_bookmark_flag(effect, 2, VYR_BOOKMARK_PLAY_END, true);
        }
        vyr__set_bookmark_name(&fire->bookmarks[1], "Peak, hottest"); // a comma the text turns into a blank

        // Sparks alone runs on the GPU; the other emitters keep the switches a GPU emitter gives up.
        for (vyr_effect_descriptor_s* d : AllDescriptors(library)) {
            if (d->type == vyr_type_emitter && d != sparks) d->common.property_flags &= ~VYR_PROPERTY_RUN_ON_GPU;
        }

        // The state every library is left in by a load: graph caches and multi-node bits prepared,
        // colour ramps built, emitters linked to their shapes (their end frames follow the shapes),
        // control profiles derived (GPU emitters tidied).
        vyr__update_all_library_graphs(library);
        vyr__update_library_control_profiles(library);
        vyr__update_library_particle_shape_references(library, shapes[0].key);
        vyr__update_library_effect_paths(library);

        shape_bytes.clear();
        for (const ShapeFile& file : shapes) shape_bytes.push_back({file.key, file.bytes.data(), file.bytes.size()});
        info.shapes = shape_bytes.data();
        info.shape_count = (uint32_t)shape_bytes.size();
    }

    // Loads `path`, compares it with the library built, and saves it again next to the first save.
    void RoundTrip(bool folder) {
        Build();
        temporary_folder temp;
        const std::string first = temp.at(folder ? "first" : "first.vyr");
        const std::string second = temp.at(folder ? "second" : "second.vyr");
        vyr_save_error_t error;
        if (folder) {
            ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, first.c_str(), &info, &error)) << error.text;
        } else {
            ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, first.c_str(), &info));
        }

        ShapeRecorder recorder;
        vyr_library_s* loaded = vyr_LoadEffectLibrary(first.c_str(), ShapeRecorder::Load, nullptr, &recorder);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(vyr_GetLibraryErrorStatus(loaded), 0u) << "a library the writer made loads without a flag";
        EXPECT_EQ(loaded->library_version, library->library_version);
        EXPECT_EQ(loaded->file_version, (uint32_t)VYR_LIBRARY_TEXT_FILE_VERSION);

        // The tree, every property, graph, force, path and bookmark.
        ASSERT_EQ(vyr_GetLibraryRootDescriptorCount(loaded), vyr_GetLibraryRootDescriptorCount(library));
        for (uint32_t i = 0; i < vyr_GetLibraryRootDescriptorCount(library); i++) {
            ExpectSameDescriptor(vyr_GetLibraryRootDescriptor(library, i), vyr_GetLibraryRootDescriptor(loaded, i));
        }
        // Uids are handed out in the order the text names the descriptors.
        const std::vector<vyr_effect_descriptor_s*> descriptors = AllDescriptors(loaded);
        for (uint32_t i = 0; i < descriptors.size(); i++) EXPECT_EQ(descriptors[i]->uid, i) << descriptors[i]->path.text;
        EXPECT_EQ(loaded->uid, (uint32_t)descriptors.size());
        EXPECT_EQ(descriptors.size(), AllDescriptors(library).size());

        // Shapes: the records, and the bytes handed to the host once each.
        ASSERT_EQ(loaded->particle_shapes.size(), (uint32_t)shapes.size());
        ASSERT_EQ(recorder.order.size(), shapes.size());
        for (uint32_t s = 0; s < shapes.size(); s++) {
            const vyr_image_data_s& shape = loaded->particle_shapes.data.data[s];
            EXPECT_STREQ(shape.name.text, shapes[s].name.c_str());
            EXPECT_EQ(shape.image_hash, shapes[s].key);
            EXPECT_EQ(shape.frame_count, shapes[s].frames);
            EXPECT_EQ(shape.width, shapes[s].width);
            EXPECT_EQ(shape.height, shapes[s].height);
            EXPECT_EQ(shape.format, shapes[s].format ? shapes[s].format : (uint32_t)vyr_image_format_rgba_png);
            EXPECT_EQ(recorder.order[s], shapes[s].name);
            EXPECT_TRUE(recorder.files[shapes[s].name] == shapes[s].bytes) << shapes[s].name;
        }

        // Keys the comparison skipped are in no line of their descriptors' sections.
        const std::string text = ReadFile(folder ? first + "/effects.txt" : first);
        // And every key of the table is written for some type, but those another line carries.
        if (folder) {
            std::set<std::string> anywhere;
            for (uint32_t type : {vyr_type_effect, vyr_type_emitter, vyr_type_ribbon_emitter}) {
                const std::set<std::string> written = KeysWrittenFor(text, type);
                for (const std::string& key : NotInText(type)) EXPECT_EQ(written.count(key), 0u) << key << " is written for type " << type;
                anywhere.insert(written.begin(), written.end());
            }
            const std::set<std::string> carried_otherwise = {"hidden", "spawn_rate_over_distance", "emission_ring", "loop", "seamless",
                                                             "export_with_transparency"};
            for (uint32_t i = 0; i < vyr__get_property_count(); i++) {
                const char* name = vyr__get_property_name(i, nullptr);
                if (!carried_otherwise.count(name)) {
                    EXPECT_EQ(anywhere.count(name), 1u) << name << " is written nowhere";
                }
            }
        }

        // Saved again, the reloaded library gives the same bytes: the whole package, or the text and
        // every shape file of the folder.
        if (folder) {
            ASSERT_TRUE(vyr_SaveEffectLibraryFolder(loaded, second.c_str(), &info, &error)) << error.text;
            EXPECT_EQ(ReadFile(second + "/effects.txt"), text);
            EXPECT_EQ(Listing(second + "/shapes"), Listing(first + "/shapes"));
            for (const std::string& file : Listing(first + "/shapes")) {
                EXPECT_TRUE(ReadFile(second + "/shapes/" + file) == ReadFile(first + "/shapes/" + file)) << file;
            }
        } else {
            ASSERT_TRUE(vyr_SaveEffectLibraryPackage(loaded, second.c_str(), &info));
            EXPECT_TRUE(ReadFile(second) == ReadFile(first)) << "the package saved again differs";
        }
        vyr_FreeLibrary(loaded);
    }

    std::vector<ShapeFile> shapes;
    std::vector<vyr_shape_bytes_s> shape_bytes;
    vyr_library_save_info_s info;
};

TEST_F(LibraryRoundTripTest, PackageKeepsTheWholeLibrary) {
    RoundTrip(false);
}

TEST_F(LibraryRoundTripTest, FolderLibraryKeepsTheWholeLibrary) {
    RoundTrip(true);
}

} // namespace
