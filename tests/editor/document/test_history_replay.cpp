// Undo and redo by replay: over randomised sequences of edits (every recorder kind) on a library of
// several effects, moving an effect to any revision gives exactly the state hash stored with that
// revision, back to the newest gives the newest, redo follows undo, and an edit after undo drops the
// revisions that could have been redone.
#include <random>
#include <string>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;

using HistoryTest = test_kit::DocumentTest;

class ReplayTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effects[0] = test_kit::RichEffect(library, "Fire", 2);
        effects[1] = test_kit::RichEffect(library, "Smoke", 1);
        effects[2] = test_kit::RichEffect(library, "Spark", 3);
        ReIndexRootParent(&history, library);
        SetGraphTypeToIndexes(&graph_tables);
        FillContextTables();
        // Selected once each, as the editor does before any edit: selection decides which
        // emitters play, and which play is part of an effect's state.
        for (uint32_t e = 0; e < 3; e++) SetCurrentEffect(Door(), effects[e]);
        CreateInitialCommits(Door(), library); // as a load does
        // Revision 0 as undo gives it: with the derived emitter states of a loaded library.
        for (uint32_t e = 0; e < 3; e++) {
            RevertChanges(Door(), effects[e], 0);
            initial_hash[e] = HashEffectState(effects[e]);
        }
    }
    EmitterData* Data(uint32_t e) { return GetEmitterData(&history, effects[e]); }
    // The hash the effect's state must have at its current revision.
    uint64_t ExpectedHash(uint32_t e) {
        const int32_t current = Data(e)->current_revision;
        return current <= 0 ? initial_hash[e] : Data(e)->revisions.data[current].state_hash;
    }
    // The graph of a type of a descriptor.
    vyr_graph_s* Graph(vyr_effect_descriptor_s* d, uint32_t type) {
        return vyr__get_effect_graph_by_index(d, graph_tables.graph_type_indexes[d->type].data[type]);
    }
    // Sets a node's value as the curve editor does, its curve handles following.
    static vyr_attribute_node_s SetValue(vyr_graph_s* graph, uint32_t i, float value) {
        vyr_attribute_node_s* node = vyr__graph_node(graph, i);
        float frame = node->frame;
        vyr__set_node(graph, node, &frame, &value);
        vyr__set_adjacent_node_curves(graph, node);
        return *node;
    }
    // One random edit of effect `e` of a random recorder kind, recorded.
    void Edit(uint32_t e, std::mt19937* random) {
        vyr_effect_descriptor_s* effect = effects[e];
        selection.edited_effect = effect;
        std::uniform_int_distribution<uint32_t> pick(0, 1000000);
        // A visible emitter of the effect (not the ribbon, which is the one before last).
        vyr_effect_descriptor_s* emitter = nullptr;
        while (!emitter || emitter->type != vyr_type_emitter) emitter = effect->children.data[pick(*random) % effect->children.size];
        const float value = (float)(pick(*random) % 1000) / 10.0f;
        char text[64];
        switch (pick(*random) % 15) {
        case 0:
            effect->warmup_time = value;
            Processed(e);
            RecordPropertyChange(Door(), effect, "warmup_time", "Warm-up", "", VYR_NONE);
            break;
        case 1:
            snprintf(text, sizeof text, "%.1f", (double)value);
            vyr__assign_property_from_string(emitter, vyr_str_t<256>("delay_spawning"), text);
            Processed(e);
            RecordPropertyChange(Door(), emitter, "delay_spawning", "", "", VYR_NONE);
            break;
        case 2:
            vyr__assign_property_from_string(emitter, vyr_str_t<256>("relative_position"), pick(*random) % 2 ? "1" : "0");
            Processed(e);
            RecordPropertyChange(Door(), emitter, "relative_position", "", "", VYR_NONE);
            break;
        case 3: // a name holding "=" comes back whole
            snprintf(text, sizeof text, "E=%u=x", pick(*random) % 50);
            vyr__set_effect_name(emitter, text);
            vyr__update_library_effect_paths(library); // the paths follow the name, as a rename in the tree makes them
            Processed(e);
            RecordPropertyChange(Door(), emitter, "name", "", "", VYR_NONE);
            break;
        case 4: {
            // Nodes are added to one graph and the single node of another is moved: a node moved
            // among several gets curve handles that its line does not yet bring back.
            GraphChange change = {vyr_graph_base_velocity, Changes_NodeAdded, {}, false, {}};
            vyr_graph_s* graph = Graph(emitter, vyr_graph_base_velocity);
            if (pick(*random) % 2 && graph->nodes.size < 6) {
                change.node = *vyr__insert_graph_node(graph, (float)(pick(*random) % 1000), value);
            } else {
                change = {vyr_graph_base_weight, Changes_NodeChanged, SetValue(Graph(emitter, vyr_graph_base_weight), 0, value), false, {}};
            }
            Processed(e);
            RecordGraphChange(Door(), emitter, change);
            break;
        }
        case 5: { // life graphs bring the emitter's maximum life with them
            vyr_graph_s* graph = Graph(emitter, vyr_graph_base_life);
            SetValue(graph, 0, 100.0f + value * 10.0f);
            vyr__update_emitter_max_life(emitter);
            Processed(e);
            RecordGraphChange(Door(), emitter, {vyr_graph_base_life, Changes_NodeChanged, *vyr__graph_node(graph, 0), false, {}});
            break;
        }
        case 6: {
            vyr_graph_s* graph = Graph(emitter, vyr_graph_base_amount);
            graph->flags ^= VYR_GRAPH_OSCILLATOR;
            Processed(e);
            RecordGraphPropertyChange(Door(), emitter, graph, "enable_oscillator", "oscillator", "");
            break;
        }
        case 7: // as the gradient rows do: the colour copies follow the edited graphs
            for (uint32_t c = 0; c < 3; c++) SetValue(Graph(emitter, vyr_graph_overtime_red + c), 0, value / 100.0f);
            UpdateDataColors(&history, emitter);
            Processed(e);
            RecordColorChange(Door(), emitter, "colour changed", true);
            break;
        case 13: { // forces added, changed and deleted, with the noise section now and then
            vyr_particle_emitter_properties_s* properties = vyr__get_particle_emitter_properties(emitter);
            const uint32_t roll = pick(*random) % 4;
            if (roll == 0 && properties->force_count) {
                vyr__delete_emitter_force(emitter, pick(*random) % properties->force_count);
            } else if (roll == 1 && properties->force_count) {
                vyr_force_s* force = &properties->forces[pick(*random) % properties->force_count];
                force->strength = value;
                force->origin = {value, 1.0f, -value};
                // The wave is a two-node graph: change processing brings it back to its two nodes.
                vyr_graph_list_s* waves = vyr__get_library_graph_list(library, force->wave_list);
                if (waves && waves->graphs.size) {
                    SetValue(&waves->graphs.data[0], pick(*random) % 2, value / 100.0f);
                    vyr__update_lerp_graph(&waves->graphs.data[0]);
                }
            } else if (vyr_force_s* force = vyr__add_emitter_force(emitter, pick(*random) % (vyr_force_noise + 1))) {
                force->strength = value - 50.0f;
                force->radius = value;
            }
            const bool noise = pick(*random) % 2;
            if (noise) SetValue(Graph(emitter, vyr_graph_variation_noise_resolution), 0, value);
            Processed(e);
            RecordForcesChange(Door(), emitter, "forces changed.", noise, nullptr);
            break;
        }
        case 14: { // the effect's hue and colour factor, as the hue row sets them
            const float hue = (float)(pick(*random) % 360);
            const float factor = 0.5f + (float)(pick(*random) % 100) / 100.0f;
            AdjustEffectColors(Door(), effect, hue, factor);
            Data(e)->hue = hue;
            Data(e)->color_factor = factor;
            Processed(e);
            RecordEffectHueChange(Door(), effect, hue, factor);
            break;
        }
        case 8:
            snprintf(text, sizeof text, "%u", pick(*random) % 40);
            vyr__assign_property_from_string(emitter, vyr_str_t<256>("spawn_amount"), text);
            Processed(e);
            RecordPropertyChange(Door(), emitter, "spawn_amount", "", "", VYR_NONE);
            break;
        case 9: {
            vyr_effect_descriptor_s** children = effect->children.data;
            vyr_effect_descriptor_s* first = children[0];
            children[0] = children[1];
            children[1] = first;
            vyr__reindex_effect(effect);
            Processed(e);
            RecordEmitterMove(Door(), children[0]);
            break;
        }
        case 10: {
            vyr_emitter_path_s* path = vyr__get_path(emitter);
            path->points.data[pick(*random) % path->points.size].x = value;
            vyr__build_path_nodes(path);
            Processed(e);
            RecordPathChange(Door(), emitter, path);
            break;
        }
        case 11: {
            vyr_emitter_path_s* path = vyr__get_path(emitter);
            path->offset = {value, -value, 1.0f};
            vyr__build_path_nodes(path);
            Processed(e);
            RecordPathOffsetChange(Door(), emitter, path);
            break;
        }
        default: { // a graph batch over two graphs
            SetValue(Graph(emitter, vyr_graph_base_yaw_spin), 0, value);
            SetValue(Graph(emitter, vyr_graph_base_weight), 0, value + 1.0f);
            vyr_effect_change_t batch = BeginGraphChanges(&selection, emitter);
            AddGraphChange(&batch, Graph(emitter, vyr_graph_base_yaw_spin));
            AddGraphChange(&batch, Graph(emitter, vyr_graph_base_weight));
            Processed(e);
            EndGraphChanges(Door(), &batch, "spin and weight graphs changed");
            break;
        }
        }
    }
    // What change processing does after every edit the interface reports: the edited effect's
    // emitter states follow its settings.
    void Processed(uint32_t e) { vyr__update_emitter_states_of_effect(effects[e]); }
    vyr_effect_descriptor_s* effects[3] = {};
    uint64_t initial_hash[3] = {};
};

TEST_F(ReplayTest, EveryRevisionComesBackWithItsStoredHash) {
    std::mt19937 random(20261215u);
    std::uniform_int_distribution<uint32_t> pick(0, 99);
    uint32_t undos = 0, dropped_tails = 0;
    for (uint32_t step = 0; step < 240; step++) {
        const uint32_t e = pick(random) % 3;
        const uint32_t roll = pick(random);
        if (Data(e)->revisions.size && roll < 15) {
            undos += Undo(Door(), effects[e]) ? 1 : 0;
        } else if (Data(e)->revisions.size && roll < 22) {
            Redo(Door(), effects[e]);
        } else {
            const bool had_tail = Data(e)->revisions.size && (uint32_t)Data(e)->current_revision + 1 < Data(e)->revisions.size;
            const uint32_t before = Data(e)->revisions.size ? (uint32_t)Data(e)->current_revision : 0;
            Edit(e, &random);
            if (had_tail && (uint32_t)Data(e)->current_revision == before + 1) {
                dropped_tails += 1; // the new edit is the last revision: the redo tail is gone
                EXPECT_EQ(Data(e)->revisions.size, before + 2);
            }
        }
        ASSERT_EQ(HashEffectState(effects[e]), ExpectedHash(e)) << "step " << step << " effect " << e << ": " << Data(e)->revisions.data[Data(e)->current_revision].description.c_str();
    }
    EXPECT_GT(undos, 10u);
    EXPECT_GT(dropped_tails, 2u);

    for (uint32_t e = 0; e < 3; e++) {
        const uint32_t count = Data(e)->revisions.size;
        ASSERT_GT(count, 10u);
        for (uint32_t i = 0; i < count; i++) {
            ASSERT_TRUE(RevertChanges(Door(), effects[e], i));
            ASSERT_EQ(HashEffectState(effects[e]), i == 0 ? initial_hash[e] : Data(e)->revisions.data[i].state_hash)
                << "effect " << e << " revision " << i << ": " << Data(e)->revisions.data[i].description.c_str();
            EXPECT_EQ(Data(e)->current_revision, (int32_t)i);
        }
        ASSERT_TRUE(RevertChanges(Door(), effects[e], 1));
        ASSERT_TRUE(RevertChanges(Door(), effects[e], count - 1));
        EXPECT_EQ(HashEffectState(effects[e]), Data(e)->revisions.data[count - 1].state_hash);
        EXPECT_FALSE(Redo(Door(), effects[e]));
    }
}

TEST_F(ReplayTest, UndoRedoAndANewEditAfterUndo) {
    selection.edited_effect = effects[0];
    vyr_effect_descriptor_s* emitter = effects[0]->children.data[0];
    vyr__set_effect_name(emitter, "a=b=c");
    vyr__update_library_effect_paths(library);
    Processed(0);
    ASSERT_TRUE(RecordPropertyChange(Door(), emitter, "name", "", "", VYR_NONE));
    effects[0]->warmup_time = 5.0f;
    Processed(0);
    ASSERT_TRUE(RecordPropertyChange(Door(), effects[0], "warmup_time", "", "", VYR_NONE));
    EXPECT_FALSE(Undo(Door(), effects[1])); // no history yet

    ASSERT_TRUE(Undo(Door(), effects[0]));
    ASSERT_TRUE(Undo(Door(), effects[0]));
    EXPECT_STREQ(emitter->name.c_str(), "E0");
    EXPECT_FALSE(Undo(Door(), effects[0])); // revision 0
    ASSERT_TRUE(Redo(Door(), effects[0]));
    EXPECT_STREQ(emitter->name.c_str(), "a=b=c"); // split at the first "=" only
    EXPECT_NE(effects[0]->warmup_time, 5.0f);

    const uint32_t sort_passes = effects[0]->sort_passes;
    effects[0]->sort_passes = sort_passes + 3; // a new edit after undo drops the redo tail
    vyr_effect_change_t change = BeginPropertyChanges(&selection, effects[0]);
    AddPropertyChange(effects[0], &change, "sort_passes");
    Processed(0);
    EndPropertyChanges(Door(), effects[0], &change, "sort passes", "%u", sort_passes + 3);
    ASSERT_EQ(Data(0)->revisions.size, 3u);
    EXPECT_EQ(Data(0)->current_revision, 2);
    EXPECT_FALSE(Redo(Door(), effects[0]));
    ASSERT_TRUE(Undo(Door(), effects[0]));
    EXPECT_EQ(effects[0]->sort_passes, sort_passes);
    EXPECT_STREQ(emitter->name.c_str(), "a=b=c");
    EXPECT_EQ(HashEffectState(effects[0]), Data(0)->revisions.data[1].state_hash);
}

TEST_F(ReplayTest, ForcesWithTheNoiseSectionComeBack) {
    selection.edited_effect = effects[1];
    vyr_effect_descriptor_s* emitter = effects[1]->children.data[0];
    vyr__clear_emitter_forces(emitter);
    vyr__assign_property_from_string(emitter, vyr_str_t<256>("noise_speed_bias"), "2.5");
    Processed(1);
    ASSERT_TRUE(RecordForcesChange(Door(), emitter, "forces cleared.", true, nullptr));
    const uint64_t cleared = HashEffectState(effects[1]);
    SetValue(Graph(emitter, vyr_graph_variation_noise_resolution), 0, 123.0f); // a graph of the noise section
    Processed(1);
    ASSERT_TRUE(RecordForcesChange(Door(), emitter, "noise changed.", true, nullptr));
    const uint64_t noise = HashEffectState(effects[1]);
    ASSERT_TRUE(Undo(Door(), effects[1]));
    EXPECT_EQ(HashEffectState(effects[1]), cleared);
    ASSERT_TRUE(Redo(Door(), effects[1]));
    EXPECT_EQ(HashEffectState(effects[1]), noise);
    EXPECT_EQ(vyr__graph_node(Graph(emitter, vyr_graph_variation_noise_resolution), 0)->value, 123.0f);
}

} // namespace

namespace {

using namespace vyr_editor;

using RevertTest = ReplayTest;

// What undo selects: what was selected while it is still shown, else what the revision changed with
// its graph opened (the listeners are told to open it), else the effect (they are told to close it).
TEST_F(RevertTest, TheSelectionFollowsWhatIsShown) {
    vyr_effect_descriptor_s* effect = effects[0];
    vyr_effect_descriptor_s* e0 = effect->children.data[0];
    vyr_effect_descriptor_s* e1 = effect->children.data[1];
    selection.edited_effect = effect;
    vyr__hide_descriptor(e0);
    Processed(0);
    ASSERT_TRUE(RecordPropertyChange(Door(), e0, "hidden", "deleted", "emitter", VYR_NONE));
    vyr_attribute_node_s node = SetValue(Graph(e1, vyr_graph_base_velocity), 0, 42.0f);
    Processed(0);
    ASSERT_TRUE(RecordGraphChange(Door(), e1, {vyr_graph_base_velocity, Changes_NodeChanged, node, false, {}}));

    ASSERT_TRUE(RevertChanges(Door(), effect, 0)); // E0 shown again: select it
    SetCurrentEmitter(Door(), e0, effect);
    ASSERT_EQ(selection.selected_tree_node, e0);

    ASSERT_TRUE(RevertChanges(Door(), effect, 2)); // E0 hidden: what revision 2 changed, graph open
    EXPECT_EQ(selection.selected_tree_node, e1);
    EXPECT_EQ(selection.edited_emitter, e1);
    EXPECT_EQ(calls.revision_graph, RevisionGraph_Open);
    EXPECT_EQ(calls.revision_graph_type, (uint32_t)vyr_graph_base_velocity);
    EXPECT_EQ(calls.revision_descriptor, e1);

    ASSERT_TRUE(RevertChanges(Door(), effect, 1)); // E1 is still shown: it stays
    EXPECT_EQ(selection.edited_emitter, e1);
    EXPECT_EQ(calls.revision_graph, RevisionGraph_Keep);

    ASSERT_TRUE(RevertChanges(Door(), effect, 0));
    SetCurrentEmitter(Door(), e0, effect);
    ASSERT_TRUE(RevertChanges(Door(), effect, 1)); // E0 hidden and revision 1 names it: the effect
    EXPECT_EQ(selection.selected_tree_node, effect);
    EXPECT_EQ(selection.edited_effect, effect);
    EXPECT_EQ(selection.edited_emitter, nullptr);
    EXPECT_EQ(calls.revision_graph, RevisionGraph_Close);
    EXPECT_EQ(Data(0)->current_revision, 1);
    EXPECT_EQ(HashEffectState(effect), Data(0)->revisions.data[1].state_hash);
}

// Undoing past every hue change leaves no hue remembered and the colours as the revision had them,
// also the colour edit before the hue change that kept the old colour copies.
TEST_F(RevertTest, UndoingPastTheHueForgetsItAndKeepsTheColours) {
    vyr_effect_descriptor_s* effect = effects[1];
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    selection.edited_effect = effect;
    SetValue(Graph(emitter, vyr_graph_overtime_red), 0, 0.25f);
    Processed(1);
    ASSERT_TRUE(RecordColorChange(Door(), emitter, "red changed", false));
    AdjustEffectColors(Door(), effect, 120.0f, 1.0f);
    Data(1)->hue = 120.0f;
    Processed(1);
    ASSERT_TRUE(RecordEffectHueChange(Door(), effect, 120.0f, 1.0f));

    ASSERT_TRUE(RevertChanges(Door(), effect, 1));
    EXPECT_EQ(Data(1)->hue, 0.0f);
    EXPECT_EQ(Data(1)->color_factor, 1.0f);
    EXPECT_EQ(vyr__graph_node(Graph(emitter, vyr_graph_overtime_red), 0)->value, 0.25f);
    EXPECT_EQ(HashEffectState(effect), Data(1)->revisions.data[1].state_hash);
    ASSERT_TRUE(RevertChanges(Door(), effect, 2));
    EXPECT_EQ(Data(1)->hue, 120.0f);
    EXPECT_EQ(HashEffectState(effect), Data(1)->revisions.data[2].state_hash);
    ASSERT_TRUE(RevertChanges(Door(), effect, 0));
    EXPECT_EQ(HashEffectState(effect), initial_hash[1]);
}

} // namespace
