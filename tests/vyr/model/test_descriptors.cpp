// Effect descriptors and the library tree: creation values, names cut at 63 characters, the path map
// (lookups, case, hidden subtrees, ".N" variants and their bases, paths cut at 255 characters that
// stay distinct, consistency after renames), roots, enabling with a paired source, freeing and
// clearing subtrees with every slot returned, paired emitters of a clone, and the names listing.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;

// Hashes the path with a fresh hasher, apart from the library's own bookkeeping, so a test can
// tell a descriptor's stored path_hash from a stale one left by an earlier path.
uint64_t PathKey(const char* path) {
    vyr_hasher_s hasher;
    return vyr__hash_name(&hasher, path);
}

// Every visible descriptor is registered under its own path and nothing else is.
void ExpectMapMatchesTree(vyr_library_s* library) {
    // Counts the descriptors met on the walk. The count is compared with the map's size at the
    // end, which catches leftovers that the lookups by path cannot show.
    uint32_t visible = 0;
    // The walk keeps its own stack, seeded with the roots in the library's list. The order of
    // visits does not matter, because the checks look at one descriptor at a time and then at the
    // total.
    std::vector<vyr_effect_descriptor_s*> stack(library->effects.begin(), library->effects.end());
    while (!stack.empty()) {
        vyr_effect_descriptor_s* descriptor = stack.back();
        stack.pop_back();
        // Skipping here also keeps the children off the stack, so a shown child under a hidden
        // parent is not counted. This is the same rule the map follows.
        if (vyr__is_descriptor_hidden(descriptor)) continue;
        visible++;
        SCOPED_TRACE(descriptor->path.text);
        EXPECT_LE(strlen(descriptor->path.text), 255u);
        // The stored length includes the terminating zero: "Fire/Sparks" has 11 characters and a
        // length of 12.
        EXPECT_EQ(descriptor->path.length, strlen(descriptor->path.text) + 1);
        EXPECT_EQ(descriptor->path_hash, PathKey(descriptor->path.text));
        EXPECT_EQ(vyr_GetLibraryDescriptor(library, descriptor->path.text), descriptor);
        for (vyr_effect_descriptor_s* child : descriptor->children) stack.push_back(child);
    }
    // The lookups above proved that the visible descriptors are present. Equal counts then prove
    // that no entry remains for an old name, a hidden descriptor or a freed one.
    EXPECT_EQ(library->effect_paths.size(), visible);
    EXPECT_EQ(library->effect_paths.map.size, visible);
}

TEST_F(LibraryTest, NewDescriptorsHoldTheirCreationValues) {
    struct Case {
        // The flag words differ by type: effects and emitters start with property flags 0x30,
        // ribbon emitters and folders with 0, and an effect alone starts with effect flags 0x40.
        // The other values checked below are the same for all four.
        uint32_t type;
        uint32_t property_flags;
        uint32_t effect_flags;
    } cases[] = {{vyr_type_effect, 0x30, 0x40}, {vyr_type_emitter, 0x30, 0}, {vyr_type_ribbon_emitter, 0, 0}, {vyr_type_folder, 0, 0}};
    for (const Case& c : cases) {
        vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(c.type);
        ASSERT_NE(descriptor, nullptr);
        SCOPED_TRACE(c.type);
        // The object must start on a 16-byte boundary, the same alignment the GPU row buffer is
        // held to.
        EXPECT_EQ((uintptr_t)descriptor % 16, 0u);
        EXPECT_EQ(descriptor->tag, 0x471F8u);
        EXPECT_EQ(vyr_GetDescriptorType(descriptor), c.type);
        EXPECT_EQ(descriptor->common.property_flags, c.property_flags);
        EXPECT_EQ(descriptor->effect_flags, c.effect_flags);
        EXPECT_EQ(descriptor->common.state_flags, 0x50u);
        EXPECT_EQ(descriptor->sort_passes, 1u);
        EXPECT_EQ(descriptor->library_index, VYR_NONE);
        EXPECT_EQ(descriptor->uid, 0u);
        EXPECT_EQ(descriptor->parent, nullptr);
        EXPECT_EQ(descriptor->library, nullptr);
        const vyr_common_state_properties_s& common = descriptor->common;
        // Slots are indices into the library's arrays, so 0 would name a real record. A descriptor
        // that owns nothing has to hold VYR_NONE in these seven fields.
        for (uint32_t slot : {common.graph_list, common.transform_graph_list, common.path, common.second_path, common.emitter_properties,
                              common.shared_properties, common.reserved_slot}) {
            EXPECT_EQ(slot, VYR_NONE);
        }
        // This slot is the exception: it starts at 0, not at VYR_NONE, so the value alone does not
        // show that a new descriptor owns a GPU row.
        EXPECT_EQ(common.gpu_particle_properties, 0u);
        EXPECT_EQ(descriptor->sprite_sheet_settings, 0u);
        uint32_t bits;
        // Copying out the bits pins the exact float. The pattern is about 6.28319, nine steps
        // above the float nearest to two pi (0x40C90FDB), so recomputing the value from two pi
        // would fail here.
        memcpy(&bits, &common.angle_offset, 4);
        EXPECT_EQ(bits, 0x40C90FE4u);
        EXPECT_EQ(common.control_profile, 0u);
        EXPECT_EQ(descriptor->cached_state_flags, 0u);
        for (const vyr_bookmark_s& bookmark : descriptor->bookmarks) EXPECT_EQ(bookmark.time, 0.0f);
        EXPECT_STREQ(vyr_GetDescriptorName(descriptor), "");
        EXPECT_STREQ(vyr_GetDescriptorPath(descriptor), "");
        // Records of a descriptor without slots are null (the ribbon getter included).
        descriptor->library = library;
        // The getters find their records through the library, so one is attached above. The GPU
        // slot must be set to VYR_NONE by hand because its creation value of 0 is a usable index
        // and would not give null.
        descriptor->common.gpu_particle_properties = VYR_NONE;
        EXPECT_EQ(vyr__get_particle_emitter_properties(descriptor), nullptr);
        EXPECT_EQ(vyr__get_shared_emitter_properties(descriptor), nullptr);
        EXPECT_EQ(vyr__get_ribbon_emitter_properties(descriptor), nullptr);
        EXPECT_EQ(vyr__get_gpu_particle_properties(descriptor), nullptr);
        // The descriptor's own address serves as a handy pointer that is not null. The test checks
        // that the same pointer comes back and does not look at what it points to.
        vyr__set_effect_user_data(descriptor, descriptor);
        EXPECT_EQ(vyr__get_effect_user_data(descriptor), descriptor);
        vyr__free_effect(descriptor);
    }
    // Freeing ignores null and objects of another kind.
    vyr__free_effect(nullptr);
    // The tag shares its low 16 bits with a descriptor's 0x471F8, so comparing just those bits
    // would accept it. The array is two words on the stack, so both calls have to turn back at the
    // tag: reading further fields or releasing the memory would go wrong.
    uint32_t library_tagged[2] = {0x71F8u, 0};
    vyr__free_effect((vyr_effect_descriptor_s*)library_tagged);
    vyr__clear_effect((vyr_effect_descriptor_s*)library_tagged);
}

TEST_F(LibraryTest, NamesAreCutAt63CharactersOnASequenceBoundary) {
    vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(vyr_type_effect);
    struct Case {
        std::string name;
        // What must remain of the name, counted in bytes. With 62 letters before a two-byte one,
        // the first byte would still fit as the 63rd and the second would not, so both go and 62
        // bytes stay.
        std::string kept;
    } cases[] = {
        {"Fire", "Fire"},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(70, 'b'), std::string(63, 'b')},
        {std::string(62, 'c') + "\xC3\xA9" + "d", std::string(62, 'c')}, // the two-byte letter would straddle 63
        {"", ""},
    };
    for (const Case& c : cases) {
        // One descriptor takes the names in turn, so each has to replace the last completely.
        // After the 62 letters of the fourth case, the empty name must leave no text and a length
        // of 1.
        vyr__set_effect_name(descriptor, c.name.c_str());
        EXPECT_EQ(std::string(descriptor->name.text), c.kept);
        EXPECT_EQ(descriptor->name.length, c.kept.size() + 1);
    }
    vyr__free_effect(descriptor);
}

// ------------------------------------------------------------------------------------------------
// Paths
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryTest, PathsAreNamesJoinedAndLookedUpExactly) {
    // The fixture's helpers leave the paths built, so the lookups below work without a rebuild
    // call.
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* sparks = AddChild(fire, vyr_type_emitter, "Sparks");
    EXPECT_STREQ(vyr_GetDescriptorPath(sparks), "Fire/Sparks");
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire/Sparks"), sparks);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "fire/sparks"), nullptr);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire"), fire);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, nullptr), nullptr);
    // A path_hash is itself a key of the map, so a descriptor can be found by hash as well as by
    // text. The key one above it belongs to neither of the two registered paths.
    EXPECT_TRUE(vyr__is_valid_effect_key(library, sparks->path_hash));
    EXPECT_EQ(vyr__get_library_effect_by_key(library, sparks->path_hash), sparks);
    EXPECT_FALSE(vyr__is_valid_effect_key(library, sparks->path_hash + 1));

    // Hidden descriptors drop out with their subtrees and come back when shown.
    sparks->common.state_flags |= VYR_STATE_HIDDEN;
    // Changing the flag is a plain bit operation on the state word; this rebuild brings the map in
    // line with it. The same call follows each change of the flag below.
    vyr__update_library_effect_paths(library);
    EXPECT_FALSE(vyr_IsValidDescriptorPath(library, "Fire/Sparks"));
    EXPECT_TRUE(vyr_IsValidDescriptorPath(library, "Fire"));
    sparks->common.state_flags &= ~VYR_STATE_HIDDEN;
    vyr__update_library_effect_paths(library);
    EXPECT_TRUE(vyr_IsValidDescriptorPath(library, "Fire/Sparks"));
    fire->common.state_flags |= VYR_STATE_HIDDEN;
    vyr__update_library_effect_paths(library);
    EXPECT_FALSE(vyr_IsValidDescriptorPath(library, "Fire"));
    EXPECT_FALSE(vyr_IsValidDescriptorPath(library, "Fire/Sparks"));
    // A hidden root keeps its place in the root list and its index there. It loses just its path,
    // and with the one root hidden the map is empty.
    EXPECT_EQ(fire->library_index, 0u);
    EXPECT_EQ(library->effect_paths.size(), 0u);
}

TEST_F(LibraryTest, TwoLibrariesRebuildTheirPathsOnTwoThreadsAtOnce) {
    vyr_library_s* other = vyr_CreateLibrary();
    ASSERT_NE(other, nullptr);
    // The helpers add to whatever the fixture's library pointer names. Swapping that pointer fills
    // the second library with the same helpers, and swapping back lets teardown free the fixture's
    // own library while this test frees the other. Both end up with 16 paths.
    for (int i = 0; i < 8; i++) AddChild(AddRoot(vyr_type_effect, ("Fire" + std::to_string(i)).c_str()), vyr_type_emitter, "Sparks");
    std::swap(library, other);
    for (int i = 0; i < 8; i++) AddChild(AddRoot(vyr_type_effect, ("Smoke" + std::to_string(i)).c_str()), vyr_type_emitter, "Puffs");
    std::swap(library, other);
    // Nothing shared is written while a library's paths are hashed (TSan checks the overlap).
    auto rebuild = [](vyr_library_s* target) {
        // One rebuild of 16 paths is short enough for the first thread to finish before the second
        // starts. Many rounds make the two overlap.
        for (int round = 0; round < 300; round++) vyr__update_library_effect_paths(target);
    };
    std::thread a(rebuild, library), b(rebuild, other);
    // Both threads must be done before the checks, which read the maps the threads write.
    a.join();
    b.join();
    ExpectMapMatchesTree(library);
    ExpectMapMatchesTree(other);
    // The std::string on the right makes this a comparison of text, not of two pointers.
    EXPECT_EQ(vyr_GetLibraryDescriptor(other, "Smoke3/Puffs")->name.text, std::string("Puffs"));
    vyr_FreeLibrary(other);
}

TEST_F(LibraryTest, RepeatedPathsGetNumberedVariants) {
    struct Case {
        // The names go to roots added in this order, and paths[i] is what root i must end up with.
        // A repeated name first loses its suffix, and the bare base is used if it is free: a
        // second "Smoke.3" becomes "Smoke". If "Smoke" is taken too, numbering starts from the
        // base and gives "Smoke.1". The dotted cases pin the bases for several dots: "a" for
        // "a.b.3" and "xy" for "x.y.z.w".
        std::vector<const char*> names;
        std::vector<const char*> paths;
    } cases[] = {
        {{"Smoke", "Smoke", "Smoke"}, {"Smoke", "Smoke.1", "Smoke.2"}},
        {{"Smoke.3", "Smoke.3"}, {"Smoke.3", "Smoke"}},
        {{"Smoke", "Smoke.3", "Smoke.3"}, {"Smoke", "Smoke.3", "Smoke.1"}},
        {{"a.b.3", "a.b.3"}, {"a.b.3", "a"}},
        {{"x.y.z.w", "x.y.z.w"}, {"x.y.z.w", "xy"}},
    };
    for (const Case& c : cases) {
        for (const char* name : c.names) AddRoot(vyr_type_effect, name);
        for (size_t i = 0; i < c.names.size(); i++) {
            vyr_effect_descriptor_s* root = library->effects[(uint32_t)i];
            // Numbering touches the path alone, so a root's name and the last part of its path can
            // differ.
            EXPECT_STREQ(root->name.text, c.names[i]) << "the name stays";
            EXPECT_STREQ(root->path.text, c.paths[i]);
        }
        ExpectMapMatchesTree(library);
        // Freeing a root does not take it out of the root list, so the list is cleared next. The
        // rebuild then empties the map; otherwise the next case would start with keys that lead to
        // freed descriptors.
        for (vyr_effect_descriptor_s* root : library->effects) vyr__free_effect(root);
        library->effects.clear();
        vyr__update_library_effect_paths(library);
    }
}

TEST_F(LibraryTest, RenamingThenRebuildingKeepsTheMapConsistent) {
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* fire = AddChild(folder, vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(fire, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(fire, vyr_type_emitter, "B");
    vyr_effect_descriptor_s* smoke = AddRoot(vyr_type_effect, "Smoke");
    AddChild(smoke, vyr_type_ribbon_emitter, "A");
    ExpectMapMatchesTree(library);

    // Setting a name leaves the paths as they were, so two renames can share the one rebuild
    // below.
    vyr__set_effect_name(b, "A"); // siblings with one name: the second gets a variant
    vyr__set_effect_name(folder, "Smoke");
    vyr__update_library_effect_paths(library);
    ExpectMapMatchesTree(library);
    EXPECT_STREQ(a->path.text, "Smoke/Fire/A");
    EXPECT_STREQ(b->path.text, "Smoke/Fire/A.1");
    // The place in the tree decides who gets the bare path, not who had it before. The folder is
    // root 0 and takes "Smoke", so the effect that held it, root 1, moves to "Smoke.1" and its
    // child moves with it.
    EXPECT_STREQ(smoke->path.text, "Smoke.1");
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Smoke.1/A"), smoke->children[0]);

    vyr__set_effect_name(fire, "Flame");
    vyr__update_library_effect_paths(library);
    ExpectMapMatchesTree(library);
    // The parent's rename changed the path of everything below it, and the old path must no longer
    // resolve.
    EXPECT_FALSE(vyr_IsValidDescriptorPath(library, "Smoke/Fire/A"));
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Smoke/Flame/A"), a);
}

TEST_F(LibraryTest, DeepPathsStayWithin255CharactersAndDistinct) {
    // Five levels of 63-character names make paths past 255 characters.
    std::string long_name(63, 'n');
    // The name given here has 64 characters and loses its last one, so all four levels have
    // 63-character names. Their paths come to 63, 127, 191 and 255 characters, which means `deep`
    // just fits and anything below it has to be cut.
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, (long_name + "0").c_str());
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, long_name.c_str());
    vyr_effect_descriptor_s* nested = AddChild(emitter, vyr_type_effect, long_name.c_str());
    vyr_effect_descriptor_s* deep = AddChild(nested, vyr_type_emitter, long_name.c_str());
    // Leaves whose full paths differ only past character 255.
    std::vector<vyr_effect_descriptor_s*> leaves;
    // These names are 59 + 4 = 63 characters long and differ in the last one. A full path would be
    // 255 + 1 + 63 = 319 characters, so plain cutting at 255 would make the three equal.
    for (const char* tail : {"xx.1", "xx.2", "xx.3"}) leaves.push_back(AddChild(deep, vyr_type_effect, (long_name.substr(0, 59) + tail).c_str()));
    // A sibling of `deep` with its name gets a variant cut to fit; below the two, children of one
    // name would have one cut path, and still end up distinct.
    vyr_effect_descriptor_s* twin = AddChild(nested, vyr_type_emitter, long_name.c_str());
    vyr_effect_descriptor_s* deep_x = AddChild(deep, vyr_type_effect, "x");
    vyr_effect_descriptor_s* twin_x = AddChild(twin, vyr_type_effect, "x");
    ExpectMapMatchesTree(library);
    EXPECT_EQ(strlen(deep->path.text), 255u);
    // The number needs two characters, so the 255-character base gives up its last two: 253 + 2 =
    // 255.
    EXPECT_EQ(std::string(twin->path.text), std::string(deep->path.text).substr(0, 253) + ".1");
    EXPECT_NE(std::string(deep_x->path.text), std::string(twin_x->path.text));
    std::vector<std::string> paths;
    for (vyr_effect_descriptor_s* leaf : leaves) {
        EXPECT_LE(strlen(leaf->path.text), 255u);
        // A leaf's name is the last 63 characters of its path, so what is lost to the limit comes
        // from the parts between the top level and the leaf.
        EXPECT_EQ(std::string(leaf->path.text).substr(strlen(leaf->path.text) - 63), std::string(leaf->name.text)) << "the leaf's own name survives the cut";
        paths.push_back(leaf->path.text);
    }
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_NE(paths[1], paths[2]);
    EXPECT_NE(paths[0], paths[2]);
    // The parts above the cut are kept as they are.
    EXPECT_EQ(std::string(deep->path.text).substr(0, 64), std::string(effect->name.text) + "/");
}

TEST_F(LibraryTest, OneRootRegisteredWithAUniqueName) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "Fire");
    AddRoot(vyr_type_effect, "fire.1");
    // A copy of Fire added without a rebuild: its path is taken, so it gets the first name no
    // visible root carries, ignoring case.
    vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(vyr_type_effect);
    // Gives the copy its own slots in the library, as a descriptor made directly has none.
    test_kit::TakeDescriptorSlots(library, copy);
    vyr__set_effect_name(copy, "Fire");
    // The copied path text is the one already registered for the first root, which is what forces
    // a new number. Pushing the copy straight onto the root list avoids the helpers, whose rebuild
    // would settle the clash before the call under test.
    memcpy(&copy->path, &fire->path, sizeof(copy->path));
    library->effects.push_back(copy);
    vyr_effect_descriptor_s* child = vyr_CreateEffectDescriptor(vyr_type_emitter);
    test_kit::TakeDescriptorSlots(library, child);
    vyr__set_effect_name(child, "Sparks");
    copy->children.push_back(child);
    vyr__set_effect_library_paths(copy);
    // "Fire" is taken, and "fire.1" blocks "Fire.1" because case is ignored, so 2 is the first
    // free number. The child is registered under the new path in the same call.
    EXPECT_STREQ(copy->path.text, "Fire.2");
    EXPECT_STREQ(copy->name.text, "Fire");
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire.2/Sparks"), child);
    // A root with a parent, or a hidden one, is left alone.
    vyr_effect_descriptor_s* hidden = vyr_CreateEffectDescriptor(vyr_type_effect);
    // The library is set by hand because this descriptor takes no slots. With it in place, the
    // hidden flag is what makes the call do nothing, and the hash stays 0.
    hidden->library = library;
    hidden->common.state_flags |= VYR_STATE_HIDDEN;
    vyr__set_effect_library_paths(hidden);
    EXPECT_EQ(hidden->path_hash, 0u);
    vyr__free_effect(hidden);
}

// ------------------------------------------------------------------------------------------------
// Tree queries and flags
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryTest, RootEffectsStopBelowFolders) {
    // The tree nests an effect inside an emitter inside an effect, all within a folder. The root
    // of all of them is the outer effect: the climb passes the inner effect but stops before the
    // folder. A folder gives itself as its root and yet does not count as a root effect.
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* effect = AddChild(folder, vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* nested = AddChild(emitter, vyr_type_effect, "Burst");
    vyr_effect_descriptor_s* nested_emitter = AddChild(nested, vyr_type_emitter, "Bits");
    vyr_effect_descriptor_s* top = AddRoot(vyr_type_effect, "Top");
    struct Case {
        vyr_effect_descriptor_s* descriptor;
        vyr_effect_descriptor_s* root;
        bool is_root;
    } cases[] = {
        {emitter, effect, false}, {effect, effect, true}, {nested_emitter, effect, false},
        {nested, effect, false},  {top, top, true},       {folder, folder, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__get_root_effect(c.descriptor), c.root) << c.descriptor->path.text;
        EXPECT_EQ(vyr__is_root_effect(c.descriptor), c.is_root) << c.descriptor->path.text;
    }
    EXPECT_EQ(nested_emitter->parent, nested);
    // This index is the place of the top-level entry a descriptor lies under. The effect has the
    // folder's 0, not a number of its own.
    EXPECT_EQ(effect->library_index, 0u);
    EXPECT_EQ(top->library_index, 1u);
    EXPECT_TRUE(vyr__effect_name_exists(effect, nullptr, "SPARKS"));
    // The second argument is left out of the search, so an emitter does not clash with itself when
    // its name changes in case alone.
    EXPECT_FALSE(vyr__effect_name_exists(effect, emitter, "sparks"));
    EXPECT_EQ(vyr_GetLibraryRootDescriptorCount(library), 2u);
    EXPECT_EQ(vyr_GetLibraryRootDescriptor(library, 1), top);
    // An index equal to the count gives null, for the roots here and for the children below.
    EXPECT_EQ(vyr_GetLibraryRootDescriptor(library, 2), nullptr);
    EXPECT_EQ(vyr_GetDescriptorChildCount(effect), 1u);
    EXPECT_EQ(vyr_GetDescriptorChild(effect, 0), emitter);
    EXPECT_EQ(vyr_GetDescriptorChild(effect, 1), nullptr);
}

TEST_F(LibraryTest, SoloKeepsThePairedSourceRunning) {
    for (uint32_t emission_type : {7u, 8u}) {
        SCOPED_TRACE(emission_type);
        vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
        vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
        vyr_effect_descriptor_s* b = AddChild(effect, vyr_type_emitter, "B");
        vyr_effect_descriptor_s* c = AddChild(effect, vyr_type_emitter, "C");
        vyr_effect_descriptor_s* nested = AddChild(c, vyr_type_effect, "Nested");
        vyr_effect_descriptor_s* deep = AddChild(nested, vyr_type_emitter, "Deep");
        // Two emission types make an emitter depend on another one, and both must behave alike.
        // The source is named by the hash of its path, so it has to be in the tree, with its path
        // built, before the hash is read.
        vyr__get_shared_emitter_properties(b)->emission_type = emission_type;
        vyr__get_shared_emitter_properties(b)->paired_emitter_hash = a->path_hash;

        // Enabling goes down the whole subtree, through the effect nested in C, and gives the next
        // call a known state to start from.
        vyr__enable_all_emitters(effect);
        for (vyr_effect_descriptor_s* d : {a, b, c, nested, deep}) EXPECT_TRUE(d->common.state_flags & VYR_STATE_ENABLED);
        EXPECT_FALSE(effect->common.state_flags & VYR_STATE_ENABLED) << "the descriptor itself is not changed";
        // B takes its particles from A, so A must stay enabled for B to show anything alone. C is
        // not tied to B and goes off.
        vyr__disable_all_emitters_except(effect, b);
        EXPECT_TRUE(a->common.state_flags & VYR_STATE_ENABLED);
        EXPECT_TRUE(b->common.state_flags & VYR_STATE_ENABLED);
        EXPECT_FALSE(c->common.state_flags & VYR_STATE_ENABLED);
        vyr__disable_all_emitters(effect);
        for (vyr_effect_descriptor_s* d : {a, b, c, nested, deep}) EXPECT_FALSE(d->common.state_flags & VYR_STATE_ENABLED);

        vyr__do_not_render_all_emitters_except(effect, c);
        EXPECT_TRUE(a->common.state_flags & VYR_STATE_DO_NOT_RENDER);
        EXPECT_TRUE(b->common.state_flags & VYR_STATE_DO_NOT_RENDER);
        EXPECT_FALSE(c->common.state_flags & VYR_STATE_DO_NOT_RENDER);
        vyr__render_all_emitters(effect);
        for (vyr_effect_descriptor_s* d : {a, b, c}) EXPECT_FALSE(d->common.state_flags & VYR_STATE_DO_NOT_RENDER);

        // Frees the tree and drops the stale root pointer, so the second round can build another
        // "Fire" in a clean root list.
        vyr__free_effect(effect);
        library->effects.clear();
    }
}

// ------------------------------------------------------------------------------------------------
// Freeing and clearing
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryTest, FreeingAnEffectReturnsEverySlot) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(effect, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(effect, vyr_type_emitter, "B");
    // The slot numbers are copied first because the descriptors that hold them are gone after the
    // call.
    vyr_common_state_properties_s slots[3] = {effect->common, a->common, b->common};

    vyr__free_effect(effect); // the three descriptor objects: the leak check sees any left behind
    // The emitters' particle, shared and GPU slots and every graph list; the effect's particle slot stays taken.
    auto has = [](const vyr_vector_t<uint32_t>& list, uint32_t slot) {
        for (uint32_t entry : list) if (entry == slot) return true;
        return false;
    };
    EXPECT_EQ(library->free_particle_emitter_properties.size, 2u);
    EXPECT_EQ(library->free_shared_properties.size, 3u);
    EXPECT_EQ(library->free_gpu_particle_properties.size, 2u);
    // Three descriptors with two lists apiece, the global or emitter one and the transform one,
    // give 6.
    EXPECT_EQ(library->free_graph_lists.size, 6u);
    // Starts at 1 because entry 0 is the effect, whose particle slot is checked the other way
    // round below.
    for (uint32_t i = 1; i < 3; i++) {
        EXPECT_TRUE(has(library->free_particle_emitter_properties, slots[i].emitter_properties));
        EXPECT_TRUE(has(library->free_gpu_particle_properties, slots[i].gpu_particle_properties));
    }
    EXPECT_FALSE(has(library->free_particle_emitter_properties, slots[0].emitter_properties));
    for (const vyr_common_state_properties_s& common : slots) {
        EXPECT_TRUE(has(library->free_shared_properties, common.shared_properties));
        EXPECT_TRUE(has(library->free_graph_lists, common.graph_list));
        EXPECT_TRUE(has(library->free_graph_lists, common.transform_graph_list));
    }
    // The root list still names the freed effect until the caller removes it.
    EXPECT_EQ(library->effects.size, 1u);
    library->effects.clear();
}

TEST_F(LibraryTest, FreeingANestedEffectLeavesItsChainsSharedListTaken) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* nested = AddChild(emitter, vyr_type_effect, "Burst");
    // The loader gives a nested effect the global list of the top of its chain.
    vyr__free_library_graph_list(library, nested->common.graph_list);
    vyr__add_library_effect_graphs(library, nested);
    ASSERT_EQ(nested->common.graph_list, effect->common.graph_list);
    vyr_effect_descriptor_s* nested_emitter = AddChild(nested, vyr_type_emitter, "Bits");
    uint32_t shared_list = effect->common.graph_list;
    // Taken after the setup, which already put a list on the free list, so the difference below
    // comes from the call under test alone.
    uint32_t free_lists = library->free_graph_lists.size;

    // Detaches the nested effect from its emitter first. Otherwise the emitter would keep a
    // pointer to freed memory, and freeing the whole effect later would reach it again.
    emitter->children.clear();
    vyr__free_effect(nested);
    EXPECT_EQ(library->free_graph_lists.size, free_lists + 3) << "the nested effect's transform list and its emitter's two";
    for (uint32_t slot : library->free_graph_lists) EXPECT_NE(slot, shared_list);
    // The top effect still uses this list, so its 17 graphs must be intact and not just the slot
    // number kept off the free list.
    EXPECT_EQ(vyr__get_library_graph_list(library, shared_list)->graphs.size, 17u);
    (void)nested_emitter;

    // Freeing the whole chain releases the shared list once.
    AddChild(emitter, vyr_type_effect, "Again");
    vyr_effect_descriptor_s* again = emitter->children[0];
    vyr__free_library_graph_list(library, again->common.graph_list);
    // Puts the new nested effect on the shared list by hand, so two descriptors in the chain name
    // one slot when the whole chain is freed.
    again->common.graph_list = shared_list;
    vyr__free_effect(effect);
    library->effects.clear();
    // Counts the entries instead of searching for one: a slot listed twice would later be handed
    // to two owners.
    uint32_t times = 0;
    for (uint32_t slot : library->free_graph_lists) times += slot == shared_list;
    EXPECT_EQ(times, 1u);
}

TEST_F(LibraryTest, ClearingKeepsTheDescriptorObject) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    AddChild(effect, vyr_type_emitter, "A");
    AddChild(effect, vyr_type_ribbon_emitter, "B");
    vyr__clear_effect(effect);
    EXPECT_EQ(effect->tag, 0x471F8u);
    EXPECT_EQ(effect->children.size, 0u);
    // The array's memory is given back along with the children, not just its size set to 0.
    EXPECT_EQ(effect->children.data, nullptr);
    EXPECT_STREQ(effect->path.text, "");
    // The effect's own slots are released too: 6 lists are two for the effect and two for each of
    // its two children.
    EXPECT_EQ(library->free_graph_lists.size, 6u);
    EXPECT_EQ(library->free_ribbon_properties.size, 1u);
    EXPECT_EQ(library->free_paths.size, 1u);
    library->effects.clear();
    vyr__free_effect(effect); // its stale slots are already free: nothing is released twice
    EXPECT_EQ(library->free_graph_lists.size, 6u);
    EXPECT_EQ(library->free_shared_properties.size, 3u);
}

// ------------------------------------------------------------------------------------------------
// Paired emitters of a clone, and the names listing
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryTest, ACloneSpawnsFromItsOwnEmitters) {
    vyr_effect_descriptor_s* source = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* a = AddChild(source, vyr_type_emitter, "A");
    vyr_effect_descriptor_s* b = AddChild(source, vyr_type_emitter, "B");
    // B spawns from A and names it by the hash of "Fire/A". The copy made below carries the same
    // hash, so before the remap the clone's B still points at the source's A.
    vyr__get_shared_emitter_properties(b)->emission_type = vyr_emission_other_emitter;
    vyr__get_shared_emitter_properties(b)->paired_emitter_hash = a->path_hash;

    // A copy as the deep copy leaves it: the source's name and path, its own slots, not attached.
    vyr_effect_descriptor_s* clone = vyr_CreateEffectDescriptor(vyr_type_effect);
    test_kit::TakeDescriptorSlots(library, clone);
    vyr__set_effect_name(clone, "Fire");
    memcpy(&clone->path, &source->path, sizeof(clone->path));
    for (vyr_effect_descriptor_s* child : {a, b}) {
        vyr_effect_descriptor_s* copy = vyr_CreateEffectDescriptor(vyr_type_emitter);
        test_kit::TakeDescriptorSlots(library, copy);
        vyr__set_effect_name(copy, child->name.text);
        *vyr__get_shared_emitter_properties(copy) = *vyr__get_shared_emitter_properties(child);
        clone->children.push_back(copy);
    }
    // The call registers the clone as "Fire.1", as "Fire" is taken, sets the parents that were
    // left out above, and then turns the hash of "Fire/A" in the copy of B into that of
    // "Fire.1/A".
    vyr__remap_paired_emitters(source, clone);
    EXPECT_STREQ(clone->path.text, "Fire.1");
    EXPECT_EQ(clone->children[1]->parent, clone);
    EXPECT_EQ(vyr__get_shared_emitter_properties(clone->children[1])->paired_emitter_hash, clone->children[0]->path_hash);
    EXPECT_EQ(vyr__get_library_effect_by_key(library, clone->children[0]->path_hash), clone->children[0]);
    // The source's own pairing must not move while the clone's is rewritten.
    EXPECT_EQ(vyr__get_shared_emitter_properties(b)->paired_emitter_hash, a->path_hash);
    // The clone joins the root list after the checks, so that the library owns it and frees it at
    // teardown. Its paths were registered without this.
    library->effects.push_back(clone);
}

TEST_F(LibraryTest, ListEffectNamesPrintsOneLinePerRoot) {
    // Capture starts before the call on the empty library, so the comparison below also shows that
    // this call printed nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(vyr_ListEffectNames(library), 0);
    AddRoot(vyr_type_effect, "A");
    AddRoot(vyr_type_folder, "B");
    int result = vyr_ListEffectNames(library);
    // Pushes text still held in the stdio buffer into the captured stream before it is read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0) A\n1) B\n");
    // The result is 5, the length of one line such as "1) B" with its line break. It is neither
    // the number of roots, 2, nor the 10 characters printed in all.
    EXPECT_EQ(result, 5);
}

} // namespace
