// The door writes the values the panes hand it and derives from what it wrote: a key's text (alone,
// several, on the path its selector names), a graph's first node, a force, a copy of rows from one
// descriptor onto another. Each edit is built here as its pane builds it. What the door derives follows
// (a ribbon's bucket key, the velocity graph's reading, a path's nodes, a Path emitter's path, a
// morphing ribbon's second path), and over seeded random sequences of these edits with undo, redo
// and History jumps every state the effect comes back to is the state its revision committed.
#include <math.h>
#include <string.h>

#include <random>
#include <string>

#include "app/composition.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

constexpr uint32_t kTrajectoryPreset = 32; // the velocity graph read as the position along the path
constexpr uint32_t kVelocityPreset = 33;

class DoorValues : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        other = effect->children.data[1];
        for (vyr_effect_descriptor_s* child : effect->children)
            if (child->type == vyr_type_ribbon_emitter) ribbon = child;
        const vyr_str_t<64> name("R2");
        other_ribbon = vyr__add_new_ribbon_to_effect(effect, &name);
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = 512;
        vyr__update_ribbon_bucket_id(ribbon);
        vyr__update_all_library_graphs(library); // the new ribbon's graphs as a loaded library has them
        // A switch to the GPU turns the effect's user spawn locations on and no revision holds that (the
        // flag is the effect's, the revision the emitter's): the effect has them on from the start.
        effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        SettleLibrary();
        Select(emitter);
        opened = HashEffectState(effect);
    }
    EditContext Door() { return EditContextOf(editor.get()); }
    // One interface frame: the edit handed in, the queue drained at the frame's end.
    EditResult Hand(const Edit& edit) {
        const EditResult result = ApplyEdit(Door(), edit);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        return result;
    }
    EmitterData* Data() { return GetEmitterData(&editor->history, effect); }
    const vyr_effect_change_t& Current() { return Data()->revisions.data[Data()->current_revision]; }
    // The state the current revision committed (the first revision's: the state the effect was opened in).
    uint64_t Committed() { return Data()->current_revision > 0 ? Current().state_hash : opened; }
    std::string Lines(const vyr_effect_change_t& change) { return change.lines.data ? std::string(change.lines.data, strnlen(change.lines.data, change.lines.size)) : ""; }
    std::string Value(vyr_effect_descriptor_s* d, const char* key) {
        const vyr_str_t<256> name(key);
        return vyr__get_property_as_string(d, &name).c_str();
    }

    // The revisions the effect does not come back to exactly, by their descriptions (the effect is left at the last).
    std::string InexactRevisions() {
        std::string found;
        for (uint32_t r = 1; r < Data()->revisions.size; r++) {
            RevertChanges(Door(), effect, r);
            DrainEditQueue(PreviewListenerContextOf(editor.get()));
            if (HashEffectState(effect) != Committed()) found += std::to_string(r) + " (" + Current().description.c_str() + "); ";
        }
        return found;
    }

    // ---- The edits as the panes build them
    static Edit ValueEdit(vyr_effect_descriptor_s* d, const char* key, const char* value) {
        Edit edit;
        edit.descriptor = d;
        edit.key = key;
        edit.value = value;
        edit.record = EditRecord_Property;
        return edit;
    }
    // Several values of `d` as one revision of their lines.
    static Edit KeysEdit(vyr_effect_descriptor_s* d, const char* const* keys, const char* const* values, uint32_t count, const char* name) {
        Edit edit;
        edit.descriptor = d;
        edit.record = EditRecord_Properties;
        edit.keys = keys;
        edit.values = values;
        edit.key_count = count;
        edit.name = name;
        return edit;
    }
    static Edit ForcesEdit(vyr_effect_descriptor_s* d, EditForceWriteKind kind, uint32_t index) {
        Edit edit;
        edit.tier = vyr_change_tier_restart_when_single;
        edit.descriptor = d;
        edit.record = EditRecord_Forces;
        edit.text = "force changed";
        edit.force_write.kind = kind;
        edit.force_write.index = index;
        return edit;
    }
    // The Run on GPU switch: the switch written, its candidates recorded when the write changed them.
    EditResult SwitchGpu(vyr_effect_descriptor_s* d, bool on) {
        static const char* const kKeys[] = {"run_on_gpu", "edge_traversal", "use_path_as_trajectory", "alt_velocity_lifetime_sampling",
                                            "alt_color_lifetime_sampling", "alt_size_lifetime_sampling", "single_shot_limit", "spawn_distance_max_rate"};
        const char* values[8] = {on ? "1" : "0"};
        Edit edit = KeysEdit(d, kKeys, values, 8, "run on gpu");
        edit.tier = vyr_change_tier_restart;
        edit.record = EditRecord_ChangedProperties;
        return Hand(edit);
    }
    // The pair of path motion switches, as the trajectory checkbox hands them.
    EditResult Trajectory(vyr_effect_descriptor_s* d, bool on) {
        static const char* const kKeys[2] = {"use_path_as_trajectory", "edge_traversal"};
        const char* values[2] = {on ? "1" : "0", "0"};
        Edit edit = KeysEdit(d, kKeys, values, 2, "trajectory path line");
        edit.graph = FindDescriptorGraph(&editor->graph_tables, d, vyr_graph_overtime_velocity);
        return Hand(edit);
    }
    // A graph row let go at `value`: the first node written, recorded as written.
    EditResult FirstNode(vyr_effect_descriptor_s* d, uint32_t type, float value) {
        vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, d, type);
        Edit edit;
        edit.descriptor = d;
        edit.graph = graph;
        edit.graph_write.kind = EditGraphWrite_Node;
        edit.graph_write.graph = graph;
        edit.graph_write.node = *vyr__graph_node(graph, 0);
        edit.graph_write.node.value = value;
        edit.record = EditRecord_Graph;
        edit.graph_change = GraphChange{type, Changes_NodeChanged, *vyr__graph_node(graph, 0), false, vyr_str_t<64>("Row")};
        return Hand(edit);
    }
    // A group dropped from `source` onto `target`: the items the rows queue, in order.
    EditResult Copy(vyr_effect_descriptor_s* source, vyr_effect_descriptor_s* target, const EditCopyItem* items, uint32_t count) {
        Edit edit;
        edit.show = EditShow_None;
        edit.descriptor = target;
        edit.record = EditRecord_Copy;
        edit.copy_write.source = source;
        edit.copy_write.items = items;
        edit.copy_write.count = count;
        edit.copy_write.description = "properties copied###";
        return Hand(edit);
    }

    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* other = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
    vyr_effect_descriptor_s* other_ribbon = nullptr;
    uint64_t opened = 0;
};

// A ribbon's segment count, written by value or copied with the ribbon options, moves its bucket key
// with it: the door derives it by the key's table.
TEST_F(DoorValues, ARibbonsBucketKeyFollowsItsSegmentCountWrittenOrCopied) {
    ASSERT_TRUE(Hand(ValueEdit(other_ribbon, "ribbon_segment_count", "256")).recorded);
    EXPECT_EQ(vyr__get_ribbon_emitter_properties(other_ribbon)->bucket_id, 256u);
    static const EditCopyItem kItems[] = {{EditCopy_Key, "ribbon_segment_count"}, {EditCopy_Key, "ribbon_shader_type"}};
    ASSERT_TRUE(Copy(ribbon, other_ribbon, kItems, 2).recorded);
    EXPECT_EQ(vyr__get_ribbon_emitter_properties(other_ribbon)->ribbon_segment_count, 512u);
    EXPECT_EQ(vyr__get_ribbon_emitter_properties(other_ribbon)->bucket_id, 512u) << "the copy's key derives the bucket too";
}

// Switching an emitter whose path is its trajectory to the GPU clears the trajectory: the velocity
// graph reads as velocity again in the same entry, as undo and redo read it from the recorded line.
TEST_F(DoorValues, RunOnGpuClearsTheTrajectoryAndTheVelocityGraphFollows) {
    vyr_graph_s* velocity = FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_overtime_velocity);
    ASSERT_TRUE(Trajectory(emitter, true).recorded);
    EXPECT_EQ(velocity->preset, kTrajectoryPreset);
    ASSERT_TRUE(SwitchGpu(emitter, true).recorded);
    EXPECT_FALSE(emitter->common.property_flags & VYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
    EXPECT_EQ(velocity->preset, kVelocityPreset) << "the cleared switch's derivation follows";
    const std::string lines = Lines(Current());
    EXPECT_EQ(lines.rfind("run_on_gpu=1", 0), 0u) << lines;
    EXPECT_NE(lines.find("use_path_as_trajectory=0"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("alt_color_lifetime_sampling"), std::string::npos) << "an unchanged candidate is not recorded: " << lines;
    const uint64_t committed = HashEffectState(effect);
    ASSERT_TRUE(Undo(Door(), effect));
    EXPECT_EQ(velocity->preset, kTrajectoryPreset);
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(velocity->preset, kVelocityPreset);
    EXPECT_EQ(HashEffectState(effect), committed);
}

// A Path emission type gives an emitter without a path one, named by its revision: undo lets it go
// and redo gives the same slot back.
TEST_F(DoorValues, APathEmitterGetsItsPathWithTheTypeAndRedoGivesItBack) {
    other->common.path = VYR_NONE;
    char path_type[16];
    snprintf(path_type, sizeof path_type, "%u", (uint32_t)vyr_emission_path);
    ASSERT_TRUE(Hand(ValueEdit(other, "emission_type", path_type)).recorded);
    const uint32_t made = other->common.path;
    ASSERT_NE(made, VYR_NONE);
    EXPECT_EQ(Current().made_path, made);
    EXPECT_EQ(vyr__get_path(other)->path_extrusion_type, (uint32_t)vyr_path_extrusion_linear);
    ASSERT_TRUE(Undo(Door(), effect));
    EXPECT_EQ(other->common.path, VYR_NONE);
    ASSERT_TRUE(Redo(Door(), effect));
    EXPECT_EQ(other->common.path, made);
}

// A path key is written on the path its selector names and builds that path again: its nodes follow
// the new offset in the same entry; the second path of a morphing ribbon comes with its switch.
TEST_F(DoorValues, APathKeyBuildsItsPathAndTheMorphSwitchMakesTheSecondPath) {
    vyr_emitter_path_s* path = vyr__get_path(emitter);
    Edit offset = ValueEdit(emitter, "path_handle_x", "2.500000");
    offset.path_selector = vyr_change_path_emitter;
    ASSERT_TRUE(Hand(offset).recorded);
    EXPECT_FLOAT_EQ(path->offset.x, 2.5f);
    EXPECT_FLOAT_EQ(path->nodes.x[0], path->points.data[0].x + 2.5f) << "the nodes built from the new offset";

    ribbon->common.second_path = VYR_NONE;
    const uint64_t entries = editor->edits.counts.door_entries;
    ASSERT_TRUE(Hand(ValueEdit(ribbon, "ribbon_path_morph", "1")).recorded);
    EXPECT_EQ(editor->edits.counts.door_entries, entries + 1) << "one entry";
    ASSERT_NE(ribbon->common.second_path, VYR_NONE);
    EXPECT_NE(vyr_GetLibraryPath(library, ribbon->common.second_path), nullptr);
}

// A graph row's first node is written clamped, and its revision names the node as written.
TEST_F(DoorValues, AGraphRowsRevisionNamesTheNodeAsTheDoorWroteIt) {
    ASSERT_TRUE(FirstNode(emitter, vyr_graph_base_weight, 1.0e9f).recorded);
    const vyr_attribute_node_s* node = vyr__graph_node(FindDescriptorGraph(&editor->graph_tables, emitter, vyr_graph_base_weight), 0);
    EXPECT_LT(node->value, 1.0e9f) << "brought into the graph's range";
    char shown[96];
    snprintf(shown, sizeof shown, "changed to %f, %f.", (double)node->frame, (double)node->value);
    EXPECT_NE(std::string(Current().description.c_str()).find(shown), std::string::npos) << Current().description.c_str();
}

// A force paste over a new force takes the force's own wave list and the copied wave's nodes; a
// move, a mute and a delete are each one revision of the forces.
TEST_F(DoorValues, ForcesAreWrittenByValueAndEachIsOneRevision) {
    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(emitter);
    ASSERT_EQ(particle->force_count, 1u);
    vyr_graph_s wave = {};
    vyr_InitGraph(&wave, VYR_GRAPH_BUCKET_SIZE);
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, particle->forces[0].wave_list);
    vyr_CopyGraph(&list->graphs.data[0], &wave, true);
    vyr__graph_node(&wave, 0)->value = 0.25f;
    Edit paste = ForcesEdit(emitter, EditForceWrite_Paste, VYR_NONE);
    paste.force_write.force = particle->forces[0];
    paste.force_write.force.strength = 3.0f;
    paste.force_write.wave = &wave;
    ASSERT_TRUE(Hand(paste).recorded);
    ASSERT_EQ(particle->force_count, 2u);
    EXPECT_EQ(particle->forces[1].strength, 3.0f);
    EXPECT_NE(particle->forces[1].wave_list, particle->forces[0].wave_list) << "its own wave list";
    EXPECT_EQ(vyr__graph_node(&vyr__get_library_graph_list(library, particle->forces[1].wave_list)->graphs.data[0], 0)->value, 0.25f);
    vyr_FreeGraph(&wave);

    Edit move = ForcesEdit(emitter, EditForceWrite_Move, 1);
    move.force_write.to = 0;
    ASSERT_TRUE(Hand(move).recorded);
    EXPECT_EQ(particle->forces[0].strength, 3.0f);
    Edit mute = ForcesEdit(emitter, EditForceWrite_Set, 0);
    mute.force_write.force = particle->forces[0];
    mute.force_write.force.enabled = 0;
    ASSERT_TRUE(Hand(mute).recorded);
    EXPECT_EQ(particle->forces[0].enabled, 0u);
    ASSERT_TRUE(Hand(ForcesEdit(emitter, EditForceWrite_Delete, 0)).recorded);
    EXPECT_EQ(particle->force_count, 1u);
    EXPECT_FALSE(Hand(ForcesEdit(emitter, EditForceWrite_Delete, 5)).applied) << "no force to delete: no edit";
}

// Seeded random sequences of the panes' value edits, undo, redo and History jumps: after every step
// the effect's state is the state its current revision committed, and undoing everything gives the
// first state back. VYR_EDIT_SEEDS=n runs n seeds.
TEST_F(DoorValues, ValueEditsComeBackAsCommittedOverSeededSequences) {
    const char* seeds_text = getenv("VYR_EDIT_SEEDS");
    const uint32_t seeds = seeds_text ? (uint32_t)atoi(seeds_text) : 6u;
    const uint64_t first = HashEffectState(effect);
    for (uint32_t seed = 0; seed < seeds; seed++) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto below = [&](uint32_t n) { return (uint32_t)(random() % n); };
        auto number = [&](float low, float high) { return low + (high - low) * (float)(random() % 1001) / 1000.0f; };
        std::string made; // the kinds of step made so far (e: the emitter, o: the other one), for a failure's message
        for (uint32_t step = 0; step < 48; step++) {
            vyr_effect_descriptor_s* d = below(3) ? emitter : other;
            vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(d);
            char text[3][32];
            const uint32_t kind = below(17);
            made += std::to_string(kind) + (d == emitter ? "e " : "o ");
            switch (kind) {
            case 0:
                snprintf(text[0], 32, "%u", below(200));
                Hand(ValueEdit(d, "spawn_amount", text[0]));
                break;
            case 1: {
                static const char* const kKeys[3] = {"emission_distribution", "emission_divisions", "emission_jitter"};
                snprintf(text[0], 32, "%u", below(4));
                snprintf(text[1], 32, "%u", 1 + below(40));
                snprintf(text[2], 32, "%f", (double)number(0.0f, 1.0f));
                const char* values[3] = {text[0], text[1], text[2]};
                Hand(KeysEdit(d, kKeys, values, 3, "steps"));
                break;
            }
            case 2:
                if (particle->force_count) {
                    Edit set = ForcesEdit(d, EditForceWrite_Set, below(particle->force_count));
                    set.force_write.force = particle->forces[set.force_write.index];
                    set.force_write.force.strength = number(0.0f, 10.0f);
                    Hand(set);
                }
                break;
            case 3:
                if (particle->force_count < VYR_MAX_FORCES) {
                    Edit add = ForcesEdit(d, EditForceWrite_Add, VYR_NONE);
                    add.force_write.force.type = vyr_force_wind + below(4);
                    Hand(add);
                }
                break;
            case 4:
                if (particle->force_count) Hand(ForcesEdit(d, EditForceWrite_Delete, below(particle->force_count)));
                break;
            case 5:
                if (particle->force_count >= 2) {
                    Edit move = ForcesEdit(d, EditForceWrite_Move, below(particle->force_count));
                    move.force_write.to = below(particle->force_count);
                    Hand(move);
                }
                break;
            case 6: FirstNode(d, vyr_graph_base_life, number(10.0f, 3000.0f)); break;
            case 7: {
                snprintf(text[0], 32, "%f", (double)number(-2.0f, 2.0f));
                Edit edit = ValueEdit(d, below(2) ? "path_handle_x" : "path_rotation_range", text[0]);
                edit.path_selector = vyr_change_path_emitter;
                if (d->common.path != VYR_NONE) Hand(edit);
                break;
            }
            case 8: SwitchGpu(d, !(d->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)); break;
            case 9: {
                static const uint32_t kTypes[4] = {vyr_emission_point, vyr_emission_area, vyr_emission_line, vyr_emission_path};
                snprintf(text[0], 32, "%u", kTypes[below(4)]);
                Hand(ValueEdit(d, "emission_type", text[0]));
                break;
            }
            case 10: // greyed while the emitter runs on the GPU
                if (!(d->common.property_flags & VYR_PROPERTY_RUN_ON_GPU)) Trajectory(d, below(2) != 0);
                break;
            case 11: {
                static const EditCopyItem kItems[] = {{EditCopy_Key, "drag_half_life"}, {EditCopy_Key, "spawn_impulse"},
                                                      {EditCopy_Graph, nullptr, vyr_graph_base_weight}, {EditCopy_Path}};
                snprintf(text[0], 32, "%f", (double)number(0.0f, 5.0f));
                Hand(ValueEdit(emitter, "drag_half_life", text[0])); // a source that differs from the target
                Copy(emitter, other, kItems, below(2) ? 4 : 3);
                break;
            }
            case 12: {
                static const EditCopyItem kColors[] = {{EditCopy_Graph, nullptr, vyr_graph_overtime_red}, {EditCopy_Graph, nullptr, vyr_graph_overtime_green},
                                                       {EditCopy_Graph, nullptr, vyr_graph_overtime_blue}, {EditCopy_Colors}};
                Copy(other, emitter, kColors, 4);
                break;
            }
            case 13: {
                static const char* const kKeys[3] = {"ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y", "ribbon_fixed_angle_normal_z"};
                for (uint32_t k = 0; k < 3; k++) snprintf(text[k], 32, "%f", (double)number(-1.0f, 1.0f));
                const char* values[3] = {text[0], text[1], text[2]};
                Hand(KeysEdit(ribbon, kKeys, values, 3, "fixed angle normal"));
                break;
            }
            case 14: Undo(Door(), effect); break;
            case 15: Redo(Door(), effect); break;
            default: // a History jump
                RevertChanges(Door(), effect, below(Data()->revisions.size));
                DrainEditQueue(PreviewListenerContextOf(editor.get()));
                break;
            }
            if (HashEffectState(effect) != Committed()) {
                ADD_FAILURE() << "revision " << Data()->current_revision << " of " << Data()->revisions.size << " after " << made << "\n"
                              << "revisions whose replay differs: " << InexactRevisions();
                return;
            }
        }
    }
    RevertChanges(Door(), effect, 0);
    EXPECT_EQ(HashEffectState(effect), first) << "the first state back";
}

} // namespace
