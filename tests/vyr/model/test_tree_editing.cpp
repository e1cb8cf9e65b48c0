// Editing the library tree: new effects, folders and ribbons with their records, attaching roots
// (after an anchor, or appended when the anchor is no root), emitter pairings checked on attach,
// moving among siblings and roots, renaming with its refusals, hiding and showing.

#include <gtest/gtest.h>

#include <string>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;

// Builds on the library fixture, so each test starts with its own library; the first effect in it
// has uid 1 and index 0.
class TreeEditing : public LibraryTest {
protected:
    vyr_effect_descriptor_s* NewEffect(const char* name) {
        vyr_str_t<64> text(name);
        return vyr__add_new_library_effect(library, &text);
    }

    // A detached particle emitter with its records, attached to `effect`.
    vyr_effect_descriptor_s* NewEmitter(vyr_effect_descriptor_s* effect, const char* name) {
        vyr_effect_descriptor_s* emitter = vyr_CreateEffectDescriptor(vyr_type_emitter);
        // Attaching files the emitter under a path made from its name, such as "Fire/Sparks", so
        // the name is set first.
        vyr__set_effect_name(emitter, name);
        test_kit::TakeDescriptorSlots(library, emitter);
        return vyr__add_emitter_to_effect(effect, emitter, vyr_type_emitter);
    }

    std::string RootNames() {
        std::string names;
        for (uint32_t i = 0; i < library->effects.size; i++) {
            // Checks on each call that every root knows its own position, so a test that compares
            // the order also covers the indexes. EXPECT is used because ASSERT cannot return from
            // a function with a result. The names are joined without a separator.
            EXPECT_EQ(library->effects[i]->library_index, i);
            names += library->effects[i]->name.text;
        }
        return names;
    }
};

TEST_F(TreeEditing, NewEffectsTakeUidsRecordsAndDefaultGraphs) {
    vyr_effect_descriptor_s* fire = NewEffect("Fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->uid, 1u);
    EXPECT_EQ(fire->library_index, 0u);
    EXPECT_STREQ(fire->path.text, "Fire");
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire"), fire);
    // An effect has emitter property records of its own, just as emitters do.
    EXPECT_NE(vyr__get_particle_emitter_properties(fire), nullptr);
    EXPECT_NE(vyr__get_shared_emitter_properties(fire), nullptr);

    // Descriptors hold indexes into the library's graph lists, not pointers, so each list has to
    // be looked up.
    vyr_graph_list_s* global = vyr__get_library_graph_list(library, fire->common.graph_list);
    vyr_graph_list_s* transform = vyr__get_library_graph_list(library, fire->common.transform_graph_list);
    // Both lists are read below, so a missing one must end the test here.
    ASSERT_TRUE(global && transform);
    EXPECT_EQ(global->kind, (uint32_t)vyr_type_effect);
    EXPECT_EQ(transform->kind, (uint32_t)vyr_type_transform);
    EXPECT_EQ(vyr__get_graph_first_value(&global->graphs[vyr_graph_global_life]), 1.0f);
    EXPECT_EQ(transform->graphs[0].type, (uint32_t)vyr_graph_transform_roll);
    EXPECT_EQ(vyr__graph_node_count(&transform->graphs[5]), 1u);

    // These fields are indexes as well; being below the list size means that the effect was given
    // a real record. The camera check must be fatal, because the index is used right after it.
    ASSERT_LT(fire->sprite_sheet_settings, library->sprite_sheet_settings.size);
    ASSERT_LT(fire->sprite_data_settings, library->sprite_data_settings.size);
    ASSERT_LT(fire->preview_camera_settings, library->preview_camera_settings.size);
    EXPECT_EQ(library->preview_camera_settings[fire->preview_camera_settings].preview_camera_view_mode, 1u);

    EXPECT_EQ(NewEffect("Smoke")->uid, 2u);
    vyr_str_t<64> folder_name("Props");
    vyr_effect_descriptor_s* folder = vyr__add_new_library_folder(library, &folder_name);
    EXPECT_EQ(folder->type, (uint32_t)vyr_type_folder);
    // Folders and effects draw uids from the same counter, so the folder follows 1 and 2 with 3.
    // It has no graph list.
    EXPECT_EQ(folder->uid, 3u);
    EXPECT_EQ(folder->common.graph_list, VYR_NONE);
    EXPECT_EQ(RootNames(), "FireSmokeProps");
}

TEST_F(TreeEditing, NewRibbonStartsDisabledWithABuiltVerticalPath) {
    vyr_effect_descriptor_s* fire = NewEffect("Fire");
    // With one emitter already present, the ribbon must land behind it at index 1.
    NewEmitter(fire, "Sparks");
    vyr_str_t<64> name("Trail");
    vyr_effect_descriptor_s* ribbon = vyr__add_new_ribbon_to_effect(fire, &name);
    ASSERT_NE(ribbon, nullptr);

    EXPECT_EQ(fire->children[fire->children.size - 1], ribbon);
    EXPECT_EQ(ribbon->library_index, 1u);
    EXPECT_EQ(ribbon->parent, fire);
    EXPECT_STREQ(ribbon->path.text, "Fire/Trail");
    EXPECT_EQ(ribbon->common.state_flags, 0u) << "neither enabled nor any other state bit";
    EXPECT_EQ(ribbon->ribbon_flags, VYR_RIBBON_STATIC);
    EXPECT_EQ(vyr__get_shared_emitter_properties(ribbon)->emission_type, 0u);
    vyr_ribbon_emitter_properties_s* properties = vyr__get_ribbon_emitter_properties(ribbon);
    EXPECT_EQ(properties->ribbon_segment_count, 128u);
    EXPECT_EQ(properties->bucket_id, 128u);
    EXPECT_EQ(properties->ribbon_lag_time, 150.0f) << "the other ribbon settings keep their defaults";

    // The path is expected to be built already, with no separate call to build it.
    vyr_emitter_path_s* path = vyr_GetEmitterPath(ribbon);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->path_node_count, 32u);
    EXPECT_EQ(path->path_extrusion_type, 1u);
    for (uint32_t i = 0; i < 32; i++) {
        EXPECT_EQ(path->nodes.x[i], 0.0f);
        // The nodes rise in steps of 0.25 at x = 0, from y = 0 up to 7.75 for node 31.
        EXPECT_EQ(path->nodes.y[i], 0.25f * (float)i);
    }
    // The length is 29 steps of 0.25, not the 31 steps between the first and last node, which
    // would give 7.75.
    EXPECT_NEAR(path->length, 7.25f, 1e-3f);

    EXPECT_EQ(vyr__get_library_graph_list(library, ribbon->common.graph_list)->kind, (uint32_t)vyr_type_ribbon_emitter);
    EXPECT_EQ(vyr__graph_node_count(vyr__get_effect_graph_by_index(ribbon, 7)), 1u) << "base life reset with its node";
    EXPECT_EQ(ribbon->common.max_life, 1000.0f);
}

TEST_F(TreeEditing, InsertingAfterAnAnchorOrAppendingWithoutOne) {
    vyr_effect_descriptor_s* p = NewEffect("P");
    NewEffect("Q");
    NewEffect("R");
    vyr_effect_descriptor_s* s = vyr_CreateEffectDescriptor(vyr_type_effect);
    vyr__set_effect_name(s, "S");
    EXPECT_EQ(vyr__insert_library_effect(library, s, p), s);
    EXPECT_EQ(RootNames(), "PSQR");
    // The uid follows the order of attaching and not the position: S is second among the roots but
    // fourth to arrive.
    EXPECT_EQ(s->uid, 4u);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "S"), s);

    // An anchor that is not a root (an emitter, a detached descriptor, none) appends.
    vyr_effect_descriptor_s* emitter = NewEmitter(p, "E");
    vyr_effect_descriptor_s* detached = vyr_CreateEffectDescriptor(vyr_type_effect);
    const char* names[] = {"T", "U", "V"};
    // Each anchor fails in its own way: the emitter has a parent, the detached effect is in no
    // library and the last is null. All must lead to appending, never to a refusal.
    vyr_effect_descriptor_s* anchors[] = {emitter, detached, nullptr};
    for (int i = 0; i < 3; i++) {
        vyr_effect_descriptor_s* d = vyr_CreateEffectDescriptor(vyr_type_effect);
        vyr__set_effect_name(d, names[i]);
        vyr__insert_library_effect(library, d, anchors[i]);
    }
    EXPECT_EQ(RootNames(), "PSQRTUV");
    // It served only as an anchor and was never attached, so the test frees it itself.
    vyr__free_effect(detached);

    // A folder attached as a root stays a folder.
    vyr_effect_descriptor_s* folder = vyr_CreateEffectDescriptor(vyr_type_folder);
    vyr__set_effect_name(folder, "W");
    vyr__add_library_effect(library, folder);
    EXPECT_EQ(folder->type, (uint32_t)vyr_type_folder);
    EXPECT_EQ(RootNames(), "PSQRTUVW");
}

TEST_F(TreeEditing, AttachingAnEmitterKeepsOnlyASiblingAsItsSource) {
    vyr_effect_descriptor_s* fire = NewEffect("Fire");
    vyr_effect_descriptor_s* smoke = NewEffect("Smoke");
    vyr_effect_descriptor_s* sibling = NewEmitter(fire, "A");
    // Same name but another parent, so the paths "Fire/A" and "Smoke/A" give different hashes. A
    // check by name alone would confuse the two.
    vyr_effect_descriptor_s* elsewhere = NewEmitter(smoke, "A");

    struct Case {
        const char* name;
        uint64_t key;
        uint64_t expected;
    } cases[] = {
        {"sibling", sibling->path_hash, sibling->path_hash},
        {"another effect's emitter", elsewhere->path_hash, 0},
        {"a key nobody has", 12345, 12345},
    };
    for (const Case& c : cases) {
        vyr_effect_descriptor_s* b = vyr_CreateEffectDescriptor(vyr_type_emitter);
        vyr__set_effect_name(b, c.name);
        // The emitter needs its records before its emission type and pairing can be set, and both
        // must be in place before it is attached, because attaching is what checks them.
        test_kit::TakeDescriptorSlots(library, b);
        vyr__get_shared_emitter_properties(b)->emission_type = vyr_emission_other_emitter;
        vyr__get_shared_emitter_properties(b)->paired_emitter_hash = c.key;
        EXPECT_EQ(vyr__add_emitter_to_effect(fire, b, vyr_type_emitter), b);
        EXPECT_EQ(vyr__get_shared_emitter_properties(b)->paired_emitter_hash, c.expected) << c.name;
        EXPECT_EQ(b->parent, fire);
    }
}

TEST_F(TreeEditing, MovingAmongSiblingsAndRoots) {
    vyr_effect_descriptor_s* fire = NewEffect("Fire");
    vyr_effect_descriptor_s* a = NewEmitter(fire, "A");
    vyr_effect_descriptor_s* b = NewEmitter(fire, "B");
    vyr_effect_descriptor_s* c = NewEmitter(fire, "C");

    // The first child cannot move up and the last cannot move down; null reports that no move was
    // made.
    EXPECT_EQ(vyr__move_effect_up(a), nullptr);
    EXPECT_EQ(vyr__move_effect_down(c), nullptr);
    EXPECT_EQ(vyr__move_effect_up(b), b);
    EXPECT_EQ(fire->children[0], b);
    // The order is now B, A, C, and both swapped emitters must have their index updated.
    EXPECT_EQ(b->library_index, 0u);
    EXPECT_EQ(a->library_index, 1u);
    EXPECT_EQ(vyr__move_effect_down(b), b);
    EXPECT_EQ(fire->children[1], b);
    // Moving changes the order but not the paths, so lookup by path still works.
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire/B"), b);
    EXPECT_EQ(vyr__move_effect_up(fire), nullptr) << "a root has no parent to move within";

    vyr_effect_descriptor_s* smoke = NewEffect("Smoke");
    EXPECT_EQ(vyr__library_move_down(library, smoke), nullptr);
    EXPECT_EQ(vyr__library_move_up(library, fire), nullptr);
    // Roots have their own pair of functions that take the library, since a root has no parent
    // whose children could be reordered.
    EXPECT_EQ(vyr__library_move_up(library, smoke), smoke);
    EXPECT_EQ(RootNames(), "SmokeFire");
    EXPECT_EQ(vyr__library_move_up(library, a), nullptr) << "not a root";
}

TEST_F(TreeEditing, RenamingRefusesEmptyClashingAndUnusableNames) {
    vyr_effect_descriptor_s* fire = NewEffect("Fire");
    NewEffect("Smoke");
    vyr_effect_descriptor_s* sparks = NewEmitter(fire, "Sparks");
    NewEmitter(fire, "Embers");
    // 63 characters are the most a 64-byte name holds beside its terminator. The case that adds a
    // "b" is cut back to this same name and so clashes with it.
    const std::string long_a = std::string(63, 'a');
    vyr_effect_descriptor_s* long_named = NewEmitter(fire, long_a.c_str());

    // The cases run in order on the same descriptors, so each accepted name is the starting point
    // for the next: fire is "FIRE" from the second case on, and sparks passes through "Smoke" to
    // "Glow". Clashes ignore letter case and are looked for only among siblings, leaving out the
    // descriptor itself.
    struct Case {
        const char* what;
        vyr_effect_descriptor_s* descriptor; // a root is renamed among the roots
        std::string name;
        bool renamed;
    } cases[] = {
        {"another root's name in other letters", fire, "SMOKE", false},
        {"its own name in other letters", fire, "FIRE", true},
        {"empty", fire, "", false},
        {"a control character", fire, "Fi\tre", false},
        {"a slash", fire, "Fi/re", false},
        {"a sibling's name", sparks, "embers", false},
        {"a root's name among emitters", sparks, "Smoke", true},
        {"cut to 63 characters it clashes", sparks, long_a + "b", false},
        {"a fresh name", sparks, "Glow", true},
    };
    for (const Case& c : cases) {
        // Copied, because a rename overwrites the buffer in the descriptor.
        const std::string before = c.descriptor->name.text;
        bool result = c.descriptor->parent ? vyr__rename_child(c.descriptor, c.name.c_str())
                                           : vyr__rename_library_effect(library, c.descriptor, c.name.c_str());
        EXPECT_EQ(result, c.renamed) << c.what;
        EXPECT_EQ(std::string(c.descriptor->name.text), c.renamed ? c.name : before) << c.what;
    }
    // The paths follow the names.
    EXPECT_STREQ(sparks->path.text, "FIRE/Glow");
    // Renaming the root must also re-file its children: the new path finds the emitter and the old
    // one finds nothing.
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "FIRE/Glow"), sparks);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire/Sparks"), nullptr);
    EXPECT_FALSE(vyr__rename_library_effect(library, sparks, "Other")) << "not a root";
    EXPECT_FALSE(vyr__rename_child(fire, "Other")) << "no parent";
    EXPECT_STREQ(long_named->name.text, long_a.c_str());
}

TEST_F(TreeEditing, HidingTakesASubtreeOutOfThePathMap) {
    vyr_effect_descriptor_s* fire = NewEffect("Fire");
    NewEffect("Smoke");
    NewEmitter(fire, "Sparks");
    vyr__hide_descriptor(fire);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire"), nullptr);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire/Sparks"), nullptr);
    EXPECT_NE(vyr_GetLibraryDescriptor(library, "Smoke"), nullptr);
    // Hiding affects lookup only; the effect keeps its place and index among the roots.
    EXPECT_EQ(fire->library_index, 0u);
    EXPECT_EQ(library->effects[0], fire);
    vyr__show_descriptor(fire);
    // Showing brings the children back along with the effect, under the same paths as before.
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire/Sparks"), fire->children[0]);
}

} // namespace
