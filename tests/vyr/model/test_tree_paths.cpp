// The path map and the sibling indexes that the tree edits keep in place (a placement, a move, a
// detach, hiding, showing, renaming, attaching below an effect or a folder) against what a full
// rebuild makes of the same tree, over seeded random runs of edits. Names come now and then (or
// often) from a small pool with clashes in case, ".N" forms and long names, so runs pass through
// maps with variants (which the edits rebuild) and maps without (which they update in place).

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;

// What the tree and its map hold: every descriptor in the tree with its index and parent, the path
// and key of every visible one, and the map's pairs by key.
struct TreeState {
    struct Node {
        const vyr_effect_descriptor_s* descriptor;
        const vyr_effect_descriptor_s* parent;
        uint32_t index;
        bool visible;
        std::string path;
        uint64_t key;
    };
    std::vector<Node> nodes;
    std::vector<std::pair<uint64_t, const vyr_effect_descriptor_s*>> map;
    uint32_t variants = 0;

    bool operator==(const TreeState& other) const {
        if (nodes.size() != other.nodes.size() || map != other.map || variants != other.variants) return false;
        for (size_t i = 0; i < nodes.size(); i++) {
            const Node& a = nodes[i];
            const Node& b = other.nodes[i];
            if (a.descriptor != b.descriptor || a.parent != b.parent || a.index != b.index || a.visible != b.visible) return false;
            if (a.visible && (a.path != b.path || a.key != b.key)) return false;
        }
        return true;
    }
};

void collect(const vyr_effect_descriptor_s* d, bool visible, TreeState* state) {
    visible = visible && !vyr__is_descriptor_hidden(d);
    state->nodes.push_back({d, d->parent, d->library_index, visible, d->path.text, d->path_hash});
    for (const vyr_effect_descriptor_s* child : d->children) collect(child, visible, state);
}

TreeState state_of(vyr_library_s* library) {
    TreeState state;
    for (const vyr_effect_descriptor_s* root : library->effects) collect(root, true, &state);
    const vyr_storage_map_t<vyr_effect_descriptor_s*>& map = library->effect_paths;
    for (uint32_t i = 0; i < map.map.size; i++) {
        const uint32_t index = map.map.data[i].index;
        state.map.push_back({map.map.data[i].key, index < map.data.size ? map.data.data[index] : nullptr});
    }
    state.variants = library->path_variant_count;
    return state;
}

std::string describe(const TreeState& state) {
    std::string text;
    for (const TreeState::Node& node : state.nodes) {
        char line[400];
        snprintf(line, sizeof line, "  %p parent %p index %u %s %s\n", (const void*)node.descriptor, (const void*)node.parent, node.index,
                 node.visible ? "visible" : "hidden", node.visible ? node.path.c_str() : "");
        text += line;
    }
    char line[64];
    snprintf(line, sizeof line, "  map: %zu pairs, %u variants\n", state.map.size(), state.variants);
    return text + line;
}

class TreePaths : public LibraryTest {
protected:
    // A name of its own, or (one time in `clash_odds`) one from the pool: clashes in case and with
    // ".N" forms, three pieces, and 63 characters.
    std::string Name() {
        static const char* const kPool[] = {"Fire", "fire", "Fire.1", "Smoke", "Sparks", "a.b.c", "Trail", "FIRE.2", "Smoke.1", "Glow"};
        if (random() % clash_odds) return "Effect " + std::to_string(++names);
        const uint32_t pick = random() % 12;
        if (pick < 10) return kPool[pick];
        return std::string(62, pick == 10 ? 'x' : 'X') + "y";
    }

    uint32_t Below(uint32_t count) { return count ? random() % count : 0; }

    // A detached effect (or folder) with a few emitters, one of which may hold a sub-effect.
    vyr_effect_descriptor_s* NewTree(bool folder) {
        vyr_effect_descriptor_s* top = vyr_CreateEffectDescriptor(folder ? vyr_type_folder : vyr_type_effect);
        vyr__set_effect_name(top, Name().c_str());
        test_kit::TakeDescriptorSlots(library, top);
        const uint32_t children = Below(4);
        for (uint32_t i = 0; i < children; i++) {
            vyr_effect_descriptor_s* child = vyr_CreateEffectDescriptor(folder ? vyr_type_effect : vyr_type_emitter);
            vyr__set_effect_name(child, Name().c_str());
            test_kit::TakeDescriptorSlots(library, child);
            child->parent = top;
            top->children.push_back(child);
            if (!folder && Below(3) == 0) {
                vyr_effect_descriptor_s* sub = vyr_CreateEffectDescriptor(vyr_type_effect);
                vyr__set_effect_name(sub, Name().c_str());
                test_kit::TakeDescriptorSlots(library, sub);
                sub->parent = child;
                child->children.push_back(sub);
            }
        }
        return top;
    }

    // Every descriptor in the tree, depth first.
    std::vector<vyr_effect_descriptor_s*> All() {
        std::vector<vyr_effect_descriptor_s*> all;
        vyr__walk_descriptors(library->effects.data, library->effects.size, [&](vyr_effect_descriptor_s* d) {
            all.push_back(d);
            return false;
        });
        return all;
    }

    vyr_effect_descriptor_s* Any() {
        std::vector<vyr_effect_descriptor_s*> all = All();
        return all.empty() ? nullptr : all[Below((uint32_t)all.size())];
    }

    // One random edit; its name, for the failure message.
    std::string Step() {
        vyr_effect_descriptor_s* d = Any();
        const uint32_t roots = library->effects.size;
        switch (Below(d ? 11 : 1)) {
        case 0: {
            const uint32_t at = Below(roots + 2);
            vyr__place_library_effect(library, NewTree(Below(4) == 0), at);
            return "place at " + std::to_string(at);
        }
        case 1:
            vyr__add_library_effect(library, NewTree(false));
            return "append";
        case 2: {
            vyr_effect_descriptor_s* anchor = roots ? library->effects.data[Below(roots)] : nullptr;
            vyr__insert_library_effect(library, NewTree(Below(4) == 0), anchor);
            return "insert after an anchor";
        }
        case 3: {
            const uint32_t at = Below((d->parent ? d->parent->children.size : roots) + 1);
            vyr__move_descriptor_to(library, d, at);
            return std::string("move ") + d->name.text + " to " + std::to_string(at);
        }
        case 4:
            if (d->parent) Below(2) ? vyr__move_effect_up(d) : vyr__move_effect_down(d);
            else Below(2) ? vyr__library_move_up(library, d) : vyr__library_move_down(library, d);
            return std::string("move one place ") + d->name.text;
        case 5:
            vyr__hide_descriptor(d);
            return std::string("hide ") + d->name.text;
        case 6:
            vyr__show_descriptor(d);
            return std::string("show ") + d->name.text;
        case 7: {
            const std::string name = Name();
            if (d->parent) vyr__rename_child(d, name.c_str());
            else vyr__rename_library_effect(library, d, name.c_str());
            return std::string("rename ") + d->name.text + " to " + name;
        }
        case 8: {
            vyr__detach_descriptor(library, d);
            // Back as a root elsewhere, or gone.
            if (Below(2) && d->type != vyr_type_emitter && d->type != vyr_type_ribbon_emitter) {
                vyr__place_library_effect(library, d, Below(library->effects.size + 1));
                return std::string("detach and place again ") + d->name.text;
            }
            vyr__free_effect(d);
            return "detach and free";
        }
        case 9: {
            if (d->type == vyr_type_effect) {
                vyr_effect_descriptor_s* emitter = vyr_CreateEffectDescriptor(vyr_type_emitter);
                vyr__set_effect_name(emitter, Name().c_str());
                test_kit::TakeDescriptorSlots(library, emitter);
                vyr__add_emitter_to_effect(d, emitter, vyr_type_emitter);
                return std::string("add an emitter to ") + d->name.text;
            }
            vyr_effect_descriptor_s* effect = NewTree(false);
            vyr__add_effect_to_emitter(d, effect);
            return std::string("add an effect below ") + d->name.text;
        }
        default: {
            vyr_effect_descriptor_s* root = library->effects.data[Below(roots)];
            if (root->type != vyr_type_effect) return "clone nothing";
            vyr_effect_descriptor_s* copy = vyr__clone_effect_into_library(root, nullptr, library, VYR_CLONE_EDITOR_FLAGS);
            if (random() % clash_odds) vyr__set_effect_name(copy, Name().c_str()); // as the editor names a copy, mostly
            vyr__place_library_effect(library, copy, Below(roots + 1));
            return std::string("clone ") + root->name.text;
        }
        }
    }

    std::mt19937 random;
    uint32_t clash_odds = 2;
    uint32_t names = 0;
};

// After every edit the map, the paths and the indexes are what a full reindex and rebuild make of
// the tree, whether the edit updated the map in place or rebuilt it.
TEST_F(TreePaths, EditsLeaveTheMapAndIndexesAsAFullRebuildMakesThem) {
    uint32_t without_variants = 0;
    for (uint32_t seed = 1; seed <= 12; seed++) {
        random.seed(seed);
        clash_odds = seed % 2 ? 2 : 60; // runs of clashing names, and runs where a clash is rare
        for (uint32_t step = 0; step < 250; step++) {
            const std::string what = Step();
            const TreeState edited = state_of(library);
            vyr__reindex_library(library);
            vyr__update_library_effect_paths(library);
            const TreeState rebuilt = state_of(library);
            without_variants += edited.variants == 0;
            ASSERT_TRUE(edited == rebuilt) << "seed " << seed << ", step " << step << ": " << what << "\nafter the edit:\n"
                                           << describe(edited) << "after a rebuild:\n"
                                           << describe(rebuilt);
        }
        while (library->effects.size) {
            vyr_effect_descriptor_s* root = library->effects.data[library->effects.size - 1];
            vyr__detach_descriptor(library, root);
            vyr__free_effect(root);
        }
        ASSERT_EQ(library->effect_paths.size(), 0u);
    }
    // The runs pass through maps updated in place, not only through rebuilds.
    EXPECT_GT(without_variants, 1000u);
}

// A placement puts the root where it is asked, renumbering the roots from there: as the copy that
// was appended and moved up one place at a time stood.
TEST_F(TreePaths, APlacementStandsWhereTheStepwiseMoveLeftIt) {
    for (uint32_t i = 0; i < 6; i++) {
        vyr_str_t<64> name;
        name.Setf("Effect %u", i);
        vyr__add_new_library_effect(library, &name);
    }
    for (uint32_t at : {0u, 3u, 6u, 99u}) {
        SCOPED_TRACE(at);
        std::vector<vyr_effect_descriptor_s*> expected(library->effects.begin(), library->effects.end());
        vyr_effect_descriptor_s* copy = vyr__clone_effect_into_library(library->effects.data[2], nullptr, library, VYR_CLONE_EDITOR_FLAGS);
        vyr__set_effect_name(copy, ("Copy " + std::to_string(at)).c_str());
        expected.insert(expected.begin() + std::min<size_t>(at, expected.size()), copy);
        EXPECT_EQ(vyr__place_library_effect(library, copy, at), copy);
        ASSERT_EQ(library->effects.size, expected.size());
        for (uint32_t i = 0; i < library->effects.size; i++) {
            EXPECT_EQ(library->effects.data[i], expected[i]) << i;
            EXPECT_EQ(library->effects.data[i]->library_index, i);
        }
        EXPECT_EQ(copy->uid, library->uid);
        EXPECT_EQ(vyr_GetLibraryDescriptor(library, copy->name.text), copy);
    }
}

} // namespace
