// The effect state hash and the base snapshot: which edits change the hash, and that restoring the
// snapshot after any sequence of edits brings back the snapshot's hash.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using HistoryTest = test_kit::DocumentTest;

// Scans the descriptor's graph list as a ring, so a raw random number will do as the start: with
// 12 graphs and start 10 the order is 10, 11, 0, 1 and so on. Graphs without nodes are passed
// over, so a caller may take node 0 of the result unchecked. A null or empty list, or one whose
// graphs hold no nodes, gives nullptr.
vyr_graph_s* FirstGraphWithNodes(vyr_effect_descriptor_s* descriptor, uint32_t start) {
    vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    for (uint32_t g = 0; list && g < list->graphs.size; g++) {
        vyr_graph_s* graph = &list->graphs.data[(start + g) % list->graphs.size];
        if (vyr__graph_node_count(graph)) return graph;
    }
    return nullptr;
}

// The edge cases: what the hash must see and what it must not.
TEST_F(HistoryTest, HashSeesEditsAndIgnoresWhatIsNoState) {
    // Declared ahead of the rows because their lambdas capture it by reference. The pointers are
    // filled in for each row before its edit is applied, so the lambdas see the current ones.
    vyr_image_data_s* shapes[2] = {};
    const char bytes[2][4] = {"abc", "xyz"};
    for (int i = 0; i < 2; i++) test_kit::AddShape(library, i ? "B" : "A", bytes[i], 3, 8.0f);
    const struct Row {
        const char* edit;
        bool changes;
        // A std::function and not a plain function pointer, since the shape rows capture and a
        // capturing lambda has no conversion to a pointer.
        std::function<void(vyr_effect_descriptor_s* effect)> apply;
    } rows[] = {
        {"hide an emitter", true, [](vyr_effect_descriptor_s* e) { vyr__hide_descriptor(e->children.data[0]); }},
        {"disable an emitter", true, [](vyr_effect_descriptor_s* e) { e->children.data[1]->common.state_flags &= ~VYR_STATE_ENABLED; }},
        {"reorder two emitters", true, [](vyr_effect_descriptor_s* e) { vyr__move_effect_down(e->children.data[0]); }},
        {"a node value below 1e-6", false, [](vyr_effect_descriptor_s* e) { vyr__graph_node(FirstGraphWithNodes(e->children.data[0], 10), 0)->value += 4e-7f; }},
        {"a node value by 1e-3", true, [](vyr_effect_descriptor_s* e) { vyr__graph_node(FirstGraphWithNodes(e->children.data[0], 10), 0)->value += 1e-3f; }},
        {"rename the effect", true, [](vyr_effect_descriptor_s* e) { vyr__rename_library_effect(e->library, e, "Blaze"); }},
        {"a bookmark", false, [](vyr_effect_descriptor_s* e) { e->bookmarks[0].time = 250.0f; e->bookmarks[0].name = vyr_str_t<64>("Peak"); }},
        {"version and uid", false, [](vyr_effect_descriptor_s* e) { e->version += 3; e->children.data[0]->uid += 100; }},
        {"another shape", true, [&](vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* emitter = e->children.data[0];
             // The hash and the pointer are changed together. The next row changes the pointer
             // alone, to an identical record, and expects the state hash to stay.
             vyr__get_shared_emitter_properties(emitter)->image_hash = shapes[1]->image_hash;
             emitter->common.image = shapes[1];
         }},
        {"the shape record moved, same shape", false, [&](vyr_effect_descriptor_s* e) {
             // Static, because the effect still points at this record after the lambda has
             // returned, when it is hashed again and freed.
             static vyr_image_data_s moved;
             moved = *shapes[0];
             e->children.data[0]->common.image = &moved;
         }},
        {"padding of the ribbon record", false, [](vyr_effect_descriptor_s* e) {
             vyr_ribbon_emitter_properties_s* ribbon = vyr__get_ribbon_emitter_properties(e->children.data[e->children.size - 1]);
             // Fills only the gap between a leading four-byte field and bucket_id: were bucket_id
             // at offset 8, bytes 4 to 7 would become 0xAB. A hash taken over the raw record would
             // change here. The row relies on the last child being the ribbon emitter.
             memset((char*)ribbon + sizeof(uint32_t), 0xAB, offsetof(vyr_ribbon_emitter_properties_s, bucket_id) - sizeof(uint32_t));
         }},
        {"a path control point", true, [](vyr_effect_descriptor_s* e) { vyr__get_path(e->children.data[0])->points.data[3].x += 0.5f; }},
        {"a force strength", true, [](vyr_effect_descriptor_s* e) { vyr__get_particle_emitter_properties(e->children.data[0])->forces[0].strength += 1.0f; }},
        {"the colour interpolation", true, [](vyr_effect_descriptor_s* e) {
             vyr_effect_descriptor_s* emitter = e->children.data[0];
             // Flipping the low bit gives a different value whatever the mode was, where assigning
             // a fixed mode could leave it unchanged.
             vyr__get_library_graph_list(e->library, emitter->common.graph_list)->color_interpolation_mode ^= 1u;
         }},
        {"the sub-effect's emitter", true, [](vyr_effect_descriptor_s* e) { e->children.data[0]->children.data[0]->children.data[0]->warmup_time = 9.0f; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.edit);
        // Each row gets a new effect, so no edit carries over into the next row's hash.
        vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Fire", 3);
        for (int i = 0; i < 2; i++) shapes[i] = &library->particle_shapes.data.data[i];
        for (vyr_effect_descriptor_s* child : effect->children) {
            if (vyr__is_emitter_type(child)) {
                // Every emitter child starts on the first shape, so the row that switches to the
                // second one is a real change and the moved record is a copy of the shape in use.
                vyr__get_shared_emitter_properties(child)->image_hash = shapes[0]->image_hash;
                child->common.image = shapes[0];
            }
        }
        const uint64_t before = HashEffectState(effect);
        EXPECT_EQ(HashEffectState(effect), before) << "the hash is stable";
        row.apply(effect);
        EXPECT_EQ(HashEffectState(effect) != before, row.changes);
        // The library lets go of the effect before it is freed, so it holds no dangling pointer
        // when the paths are updated, and the next row can build another "Fire".
        library->effects.find_erase(effect);
        vyr__free_effect(effect);
        vyr__update_library_effect_paths(library);
    }
}

// One random edit of a descriptor of the effect's tree.
void RandomEdit(vyr_effect_descriptor_s* effect, std::mt19937* rng) {
    std::vector<vyr_effect_descriptor_s*> all;
    vyr__walk_descriptors(&effect, 1, [&](vyr_effect_descriptor_s* d) {
        all.push_back(d);
        return false;
    });
    vyr_effect_descriptor_s* d = all[(*rng)() % all.size()];
    // Between 0.5 and 100.4, never zero: a draw of 250 gives 25.5. An addition of it therefore
    // does not turn into an edit of nothing.
    const float amount = (float)((*rng)() % 1000) / 10.0f + 0.5f;
    // Draws 0 to 9 have a case each and 10 falls to the default. A case whose record the chosen
    // descriptor lacks may do nothing, so a single edit need not change the state.
    switch ((*rng)() % 11) {
    case 0:
        if (vyr_graph_s* graph = FirstGraphWithNodes(d, (*rng)())) vyr__graph_node(graph, 0)->value += amount;
        break;
    case 1:
        if (vyr_graph_s* graph = FirstGraphWithNodes(d, (*rng)())) {
            // A lerp graph gets no extra node but still takes the easing and oscillator edits
            // below.
            if (!vyr__is_lerp_graph(graph)) vyr__insert_graph_node(graph, amount, amount);
            graph->easing = (*rng)() % 8;
            graph->oscillator.frequency += amount;
            graph->flags ^= VYR_GRAPH_OSCILLATOR;
        }
        break;
    case 2:
        if (vyr_shared_emitter_properties_s* shared = vyr__get_shared_emitter_properties(d)) {
            shared->spawn_amount += 1 + (*rng)() % 9;
            shared->emission_type = (*rng)() % 7;
            shared->single_decay_time += amount;
        }
        break;
    case 3:
        // The type is checked before the getter is called, so the particle record is asked for
        // only on a particle emitter.
        if (vyr_particle_emitter_properties_s* properties = d->type == vyr_type_emitter ? vyr__get_particle_emitter_properties(d) : nullptr) {
            properties->drag_half_life += amount;
            if ((*rng)() % 2) vyr__add_emitter_force(d, vyr_force_wind);
            else if (properties->force_count) properties->forces[0].radius += amount;
        }
        break;
    case 4:
        if (vyr_emitter_path_s* path = vyr__get_path(d)) {
            // The size check also keeps the modulo from dividing by zero on a path without points.
            if (path->points.size) path->points.data[(*rng)() % path->points.size].y += amount;
            path->flags ^= VYR_PATH_REVERSE_DIRECTION;
            path->path_rotation_range += amount;
        }
        break;
    case 5:
        if (vyr_ribbon_emitter_properties_s* ribbon = d->type == vyr_type_ribbon_emitter ? vyr__get_ribbon_emitter_properties(d) : nullptr) {
            ribbon->ribbon_noise_frequency += amount;
            ribbon->ribbon_segment_count += 32;
        }
        d->ribbon_flags ^= VYR_RIBBON_NOISE;
        break;
    case 6:
        d->effect_flags ^= VYR_EFFECT_DRAW_ORDER_BY_AGE;
        d->warmup_time += amount;
        d->emitter_handle_y -= amount;
        d->sort_passes = (*rng)() % 6;
        break;
    case 7:
        if (d->children.size >= 2) vyr__move_effect_down(d->children.data[0]);
        break;
    case 8: {
        char name[32];
        snprintf(name, sizeof name, "N%u", (unsigned)((*rng)() % 100000));
        // The root is renamed through the library, its descendants through their own call.
        if (d == effect) vyr__rename_library_effect(d->library, d, name);
        else vyr__rename_child(d, name);
        break;
    }
    case 9:
        d->common.state_flags ^= VYR_STATE_ENABLED | VYR_STATE_SINGLE;
        d->common.angle_offset += amount;
        d->common.loop_length += amount;
        break;
    default:
        // The root is never hidden. The draw is skipped for it, which still leaves the sequence
        // repeatable for a given seed.
        if (d != effect && (*rng)() % 2) vyr__hide_descriptor(d);
        d->noise_base_offset_range += amount;
        break;
    }
}

// Snapshot, arbitrary edits, restore: the hash is the snapshot's again, for every effect of a
// library and many seeded edit sequences.
TEST_F(HistoryTest, RestoringTheSnapshotAfterRandomEditsGivesItsHashBack) {
    std::vector<vyr_effect_descriptor_s*> effects;
    for (uint32_t i = 0; i < 3; i++) effects.push_back(test_kit::RichEffect(library, ("Effect" + std::to_string(i)).c_str(), 2 + i));
    ReIndexRootParent(&history, library);
    // One generator runs through all effects and rounds, so replaying a failing round means
    // running the ones before it too.
    std::mt19937 rng(20261215);
    int changed_rounds = 0; // rounds whose edits changed the state before the restore
    for (vyr_effect_descriptor_s* effect : effects) {
        InitialCommit(Door(), effect);
        EmitterData* data = GetEmitterData(&history, effect);
        const uint64_t base = HashEffectState(effect);
        // Copied into a string, since the random renames can rewrite the path text in place.
        const std::string base_path = effect->children.data[0]->path.text;
        for (int round = 0; round < 25; round++) {
            SCOPED_TRACE("effect " + std::string(effect->name.text) + " round " + std::to_string(round));
            const int edits = 1 + (int)(rng() % 12);
            for (int e = 0; e < edits; e++) RandomEdit(effect, &rng);
            // Counted before the restore: without it, edits that did nothing would let the hash
            // comparison below pass without testing the restore.
            if (HashEffectState(effect) != base) ++changed_rounds;
            RestoreToBaseEffect(&data->base_snapshot);
            // Stops the test at the first mismatch, as every later round starts from the restored
            // state.
            ASSERT_EQ(HashEffectState(effect), base);
        }
        // The count runs on across the effects: at the first check at least 21 of 25 rounds must
        // have changed the state, at the last one 75 rounds have been played.
        EXPECT_GT(changed_rounds, 20) << "the edits change the state";
        EXPECT_EQ(base_path, effect->children.data[0]->path.text) << "paths follow the restored names";
        // The lookup checks that the library finds the child under its path hash, which the path
        // text alone would not show.
        EXPECT_NE(vyr__get_library_effect_by_key(library, effect->children.data[0]->path_hash), nullptr);
    }
}

// Restoring keeps every descriptor's own slots (pointers into its records stay good), and an emitter
// added after revision 0 is hidden by it.
TEST_F(HistoryTest, RestoreKeepsSlotsAndHidesEmittersAddedLater) {
    vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Fire", 2);
    ReIndexRootParent(&history, library);
    InitialCommit(Door(), effect);
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    // A copy by value, so the slots can be compared after the restore has written to the emitter.
    const vyr_common_state_properties_s slots = emitter->common;
    // Made after the initial commit, so the base snapshot does not hold it until AddToBaseEffect
    // is called.
    vyr_effect_descriptor_s* late = test_kit::NewPointEmitter(effect, "Late", 3.0f);
    ReIndexRootParent(&history, library);
    EXPECT_TRUE(AddToBaseEffect(&history, late, effect));
    vyr_effect_descriptor_s* stranger = test_kit::NewEffect(library, "Stranger");
    EXPECT_FALSE(AddToBaseEffect(&history, stranger, effect)) << "no node holds its parent";
    RestoreToBaseEffect(&GetEmitterData(&history, effect)->base_snapshot);
    EXPECT_TRUE(vyr__is_descriptor_hidden(late));
    // The counterpart of the check above: an emitter that was there at the commit must stay
    // visible.
    EXPECT_FALSE(vyr__is_descriptor_hidden(emitter));
    EXPECT_EQ(emitter->common.graph_list, slots.graph_list);
    EXPECT_EQ(emitter->common.shared_properties, slots.shared_properties);
    EXPECT_EQ(emitter->common.emitter_properties, slots.emitter_properties);
    EXPECT_EQ(emitter->common.path, slots.path);
    EXPECT_EQ(effect->children.data[effect->children.size - 1], late) << "an unknown child keeps its place after the known ones";
}

// The expected lists are indices into c. Naming only C2 brings it to the front and leaves the
// others in their order, giving 2, 0, 1, 3.
TEST_F(HistoryTest, ReorderChildrenToMatchKeepsEveryChildOnce) {
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "Fire");
    vyr_effect_descriptor_s* c[4];
    for (int i = 0; i < 4; i++) c[i] = test_kit::NewPointEmitter(effect, ("C" + std::to_string(i)).c_str(), 1.0f);
    vyr_effect_descriptor_s* other = test_kit::NewEffect(library, "Other");
    const struct Row {
        const char* what;
        std::vector<vyr_effect_descriptor_s*> order;
        std::vector<int> expected;
    } rows[] = {
        {"reversed", {c[3], c[2], c[1], c[0]}, {3, 2, 1, 0}},
        {"some named: the rest follow in order", {c[2]}, {2, 0, 1, 3}},
        {"a stranger and a repeat are skipped", {other, c[1], c[1], c[0]}, {1, 0, 2, 3}},
        {"empty order", {}, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Only the array is reset, not library_index, which keeps the previous row's numbers.
        // Before the empty order C0 still has index 1 and C1 index 0, so even that row passes only
        // if the call renumbers the children.
        for (int i = 0; i < 4; i++) effect->children.data[i] = c[i]; // back to C0..C3
        ReorderChildrenToMatch(effect, row.order.data(), (uint32_t)row.order.size());
        // A repeat must not add a child nor a stranger take a place, and the size has to hold
        // before the four entries are read.
        ASSERT_EQ(effect->children.size, 4u);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(effect->children.data[i], c[row.expected[i]]) << i;
            EXPECT_EQ(effect->children.data[i]->library_index, (uint32_t)i);
        }
    }
}

} // namespace
