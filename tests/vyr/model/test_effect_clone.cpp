// Deep copies: an effect with emitters, forces, paths, a ribbon with a morph path, a sub-effect and
// paired emitters, copied into another library record for record (and with no slot index of the
// source's library, whatever the flags); copies within a library with their pairings remapped at
// every depth and kept out of the path map while detached; overwriting a live descriptor in place.

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;

// Both libraries register a shape under this one key, so the image_hash copied with an emitter's
// shared record still finds a shape in the destination.
const uint64_t kShapeKey = 77;

// Handles into the tree that BuildFire makes: fire holds a, b and trail in that order, a holds
// sub, and sub holds c and d. The tests reach the copies by child index, so a change to the build
// order changes what children[0] and children[1] mean in each test.
struct Fire {
    vyr_effect_descriptor_s *fire, *a, *b, *trail, *sub, *c, *d;
};

// Gives each test the base fixture's library as the source and a second, empty one as a foreign
// destination. Tests that stay within one library leave the second untouched.
class EffectClone : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        other = vyr_CreateLibrary();
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        vyr_FreeLibrary(other);
        LibraryTest::TearDown();
    }

    static vyr_effect_descriptor_s* NewEffect(vyr_library_s* into, const char* name) {
        vyr_str_t<64> text(name);
        return vyr__add_new_library_effect(into, &text);
    }

    // The parent must already have its library set, because the emitter's slots are taken from
    // parent->library before it is attached. The graphs are reset last, since they live in the
    // slots taken just before.
    static vyr_effect_descriptor_s* NewEmitter(vyr_effect_descriptor_s* parent, const char* name) {
        vyr_effect_descriptor_s* emitter = vyr_CreateEffectDescriptor(vyr_type_emitter);
        vyr__set_effect_name(emitter, name);
        test_kit::TakeDescriptorSlots(parent->library, emitter);
        vyr__add_emitter_to_effect(parent, emitter, vyr_type_emitter);
        vyr__reset_emitter_graphs(emitter, true);
        return emitter;
    }

    // Pairing is by key, not by pointer: the source's path_hash is read at the moment of the call.
    // The source therefore has to be attached at its final place in the tree first, or the stored
    // key would not lead back to it.
    static void PairWith(vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* source) {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_other_emitter;
        vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash = source->path_hash;
    }

    // The record is zeroed first, so every field except the key and the frame count has a known
    // value.
    static void AddShape(vyr_library_s* into) {
        vyr_image_data_s shape;
        memset((void*)&shape, 0, sizeof(shape));
        shape.image_hash = kShapeKey;
        shape.frame_count = 1.0f;
        into->particle_shapes.SetIndex(kShapeKey, shape);
    }

    // Fire: emitter A (two forces, a path, a shape, a sub-effect Sub holding C and D, D spawning from
    // C), emitter B spawning from A, ribbon Trail with a morph path. Sub shares Fire's global graphs.
    Fire BuildFire(vyr_library_s* into) {
        Fire f;
        f.fire = NewEffect(into, "Fire");
        // An arbitrary non-null value that is only compared and never dereferenced. It shows
        // whether a clone dropped the user data or kept it.
        f.fire->user_data = (void*)0x1234;
        f.a = NewEmitter(f.fire, "A");
        // A strength set by hand makes this force differ from a newly added one, so a copy that
        // merely recreated the force would fail the byte comparison of the particle record.
        vyr__add_emitter_force(f.a, vyr_force_wind)->strength = 3.0f;
        vyr__add_emitter_force(f.a, vyr_force_vortex);
        vyr_emitter_path_s* path = vyr__get_library_path(into, vyr__create_emitter_path_attributes(f.a));
        // The six points run (0, 0, 0.5), (1, 1, 0.5), (2, 4, 0.5) up to (5, 25, 0.5), a curve
        // with uneven spacing. The nodes are built from the points, so the build call has to
        // follow this loop.
        for (int i = 0; i < 6; i++) path->points.push_back({(float)i, (float)(i * i), 0.5f});
        vyr__build_path_nodes(path);
        AddShape(into);
        vyr__get_shared_emitter_properties(f.a)->image_hash = kShapeKey;
        // Links emitters to shapes by key, so it has to run after both the shape is registered and
        // A's image_hash is set.
        vyr__update_library_particle_shape_references(into, 0);

        f.b = NewEmitter(f.fire, "B");
        PairWith(f.b, f.a);
        vyr_str_t<64> trail("Trail");
        f.trail = vyr__add_new_ribbon_to_effect(f.fire, &trail);
        f.trail->common.second_path = vyr__add_emitter_path_attributes(into);
        vyr__build_path_nodes(vyr__get_library_path(into, f.trail->common.second_path));

        // Sub is assembled by hand rather than through NewEffect, because it belongs under an
        // emitter and not among the library's top-level effects.
        f.sub = vyr_CreateEffectDescriptor(vyr_type_effect);
        vyr__set_effect_name(f.sub, "Sub");
        f.sub->library = into;
        // Set before the graph slots are requested: at that point the parent link is all that ties
        // Sub to Fire, whose global graph list it is meant to share.
        f.sub->parent = f.a;
        vyr__add_library_effect_graphs(into, f.sub);
        f.sub->common.transform_graph_list = vyr__add_library_transform_graphs(into);
        f.sub->common.shared_properties = vyr__allocate_library_shared_properties(into);
        vyr__reset_transform_graphs(f.sub, true);
        vyr__add_effect_to_emitter(f.a, f.sub);
        // C and D come after Sub is attached to A, so the path_hash that D stores for C is taken
        // with the whole chain above C in place.
        f.c = NewEmitter(f.sub, "C");
        f.d = NewEmitter(f.sub, "D");
        PairWith(f.d, f.c);
        // This has to precede the graph update below, which works from the node values. It gives C
        // a colour ramp unlike that of A, B and D, and the ramp counts in the first test depend on
        // that.
        vyr__graph_node(vyr__get_effect_graph_by_index(f.c, 31), 0)->value = 0.5f; // C's red differs
        f.fire->common.loop_length = 750.0f;
        vyr__update_all_library_graphs(into);
        // Maximum life is worked out per emitter and stored on the descriptor, where
        // ExpectDeepCopy compares it between source and copy.
        for (vyr_effect_descriptor_s* e : {f.a, f.b, f.c, f.d}) vyr__update_emitter_max_life(e);
        return f;
    }

    // Five effects, each with an emitter with a path and a ribbon, so that the destination's slots
    // are numbered past every slot the source library uses.
    void Prefill(vyr_library_s* into) {
        // Without these fillers a correct copy could land on the same slot number as its source,
        // such as slot 0 in both libraries, and the check for kept indexes would fail for no
        // reason.
        for (int i = 0; i < 5; i++) {
            vyr_effect_descriptor_s* e = NewEffect(into, "Filler");
            vyr__create_emitter_path_attributes(NewEmitter(e, "E"));
            vyr_str_t<64> name("R");
            vyr__add_new_ribbon_to_effect(e, &name);
        }
    }

    vyr_library_s* other = nullptr;
};

// Each slot is looked up in its own library, so equal lists may sit at different indexes. The ramp
// location is left out of the comparison, because it names a row of the library that holds the
// list. A failed ASSERT here returns from this helper only, and the caller carries on with its
// next check.
void ExpectSameGraphList(vyr_library_s* la, uint32_t sa, vyr_library_s* lb, uint32_t sb, const char* what) {
    const vyr_graph_list_s* a = vyr__get_library_graph_list(la, sa);
    const vyr_graph_list_s* b = vyr__get_library_graph_list(lb, sb);
    ASSERT_TRUE(a && b) << what;
    EXPECT_EQ(a->kind, b->kind) << what;
    EXPECT_EQ(a->color_interpolation_mode, b->color_interpolation_mode) << what;
    // Equal sizes are required before the loop, because the source's count also indexes the copy's
    // graphs. The node count below is guarded for the same reason.
    ASSERT_EQ(a->graphs.size, b->graphs.size) << what;
    for (uint32_t g = 0; g < a->graphs.size; g++) {
        const vyr_graph_s* x = &a->graphs[g];
        const vyr_graph_s* y = &b->graphs[g];
        EXPECT_EQ(memcmp(x->cache, y->cache, sizeof(x->cache)), 0) << what << " graph " << g;
        EXPECT_EQ(memcmp(&x->oscillator, &y->oscillator, sizeof(x->oscillator)), 0) << what << " graph " << g;
        EXPECT_EQ(x->preset, y->preset) << what << " graph " << g;
        EXPECT_EQ(x->type, y->type) << what << " graph " << g;
        EXPECT_EQ(x->easing, y->easing) << what << " graph " << g;
        EXPECT_EQ(x->flags, y->flags) << what << " graph " << g;
        EXPECT_EQ(x->node_id_counter, y->node_id_counter) << what << " graph " << g;
        ASSERT_EQ(vyr__graph_node_count(x), vyr__graph_node_count(y)) << what << " graph " << g;
        for (uint32_t n = 0; n < vyr__graph_node_count(x); n++)
            EXPECT_EQ(memcmp(vyr__graph_node(x, n), vyr__graph_node(y, n), sizeof(vyr_attribute_node_s)), 0) << what << " graph " << g << " node " << n;
    }
}

// A source without a path demands a copy without one. Otherwise the settings, the points and the
// node heights must all match exactly.
void ExpectSamePath(vyr_library_s* la, uint32_t sa, vyr_library_s* lb, uint32_t sb, const char* what) {
    if (sa == VYR_NONE) {
        EXPECT_EQ(sb, VYR_NONE) << what;
        return;
    }
    const vyr_emitter_path_s* a = vyr__get_library_path(la, sa);
    const vyr_emitter_path_s* b = vyr__get_library_path(lb, sb);
    ASSERT_TRUE(a && b) << what;
    // Only the leading settings bytes can be compared raw. Points and nodes sit in storage that
    // each path reaches through its own pointers, so they are compared by content below.
    EXPECT_EQ(memcmp(a, b, VYR_PATH_SETTINGS_SIZE), 0) << what;
    ASSERT_EQ(a->points.size, b->points.size) << what;
    EXPECT_EQ(memcmp(a->points.data, b->points.data, a->points.size * sizeof(vyr_vec3_t)), 0) << what;
    for (uint32_t i = 0; i < a->path_node_count; i++) EXPECT_EQ(a->nodes.y[i], b->nodes.y[i]) << what;
}

// Both indexes are checked against their arrays first, so a stale or missing slot fails the test
// instead of reading past the end.
template <typename T>
void ExpectSameRecord(const vyr_vector_t<T>& a, uint32_t sa, const vyr_vector_t<T>& b, uint32_t sb, const char* what) {
    ASSERT_LT(sa, a.size) << what;
    ASSERT_LT(sb, b.size) << what;
    EXPECT_EQ(memcmp(&a.data[sa], &b.data[sb], sizeof(T)), 0) << what;
}

// Walks a source and its copy side by side: every record equal byte for byte (the slot indexes and
// the words that name rows of the destination aside), and no slot index the source's own.
void ExpectDeepCopy(vyr_effect_descriptor_s* s, vyr_effect_descriptor_s* c, vyr_library_s* to) {
    // The source's library comes from the descriptor itself, so the same walk would serve for a
    // copy within one library as far as lookups go.
    vyr_library_s* from = s->library;
    const char* what = s->name.text;
    ASSERT_EQ(c->library, to) << what;
    EXPECT_STREQ(c->name.text, s->name.text);
    EXPECT_EQ(c->type, s->type) << what;
    // The copy is expected to be enabled even if the source was not: the enabled bit is added and
    // every other state bit must be equal.
    EXPECT_EQ(c->common.state_flags, s->common.state_flags | VYR_STATE_ENABLED) << what;
    EXPECT_EQ(c->common.property_flags, s->common.property_flags) << what;
    EXPECT_EQ(c->common.loop_length, s->common.loop_length) << what;
    EXPECT_EQ(c->common.max_life, s->common.max_life) << what;
    // This holds only for clones made without VYR_CLONE_KEEP_USER_DATA. Fire carries 0x1234, so
    // its copy must have had the pointer cleared.
    EXPECT_EQ(c->user_data, nullptr) << what;

    const vyr_common_state_properties_s& a = s->common;
    const vyr_common_state_properties_s& b = c->common;
    // Slots the source does not use are skipped, since both sides may then rightly hold VYR_NONE.
    // For the rest, an equal number is read as a leftover source index, which is only sound
    // because the destination was filled beforehand.
    auto distinct = [&](uint32_t source_slot, uint32_t copy_slot, const char* slot) {
        if (source_slot == VYR_NONE) return;
        EXPECT_NE(copy_slot, source_slot) << what << " keeps the source's " << slot;
    };
    distinct(a.shared_properties, b.shared_properties, "shared slot");
    distinct(a.transform_graph_list, b.transform_graph_list, "transform list");
    distinct(a.graph_list, b.graph_list, "graph list");
    distinct(a.path, b.path, "path");
    distinct(a.second_path, b.second_path, "second path");

    // Shared record, the pairing key aside (it names the copy's own partner).
    ASSERT_LT(b.shared_properties, to->shared_properties.size) << what;
    // These are copies by value, so clearing the key below changes neither library.
    vyr_shared_emitter_properties_s x = from->shared_properties[a.shared_properties];
    vyr_shared_emitter_properties_s y = to->shared_properties[b.shared_properties];
    x.paired_emitter_hash = y.paired_emitter_hash = 0;
    EXPECT_EQ(memcmp(&x, &y, sizeof(x)), 0) << what;

    ExpectSameGraphList(from, a.transform_graph_list, to, b.transform_graph_list, what);
    ExpectSameGraphList(from, a.graph_list, to, b.graph_list, what);
    ExpectSamePath(from, a.path, to, b.path, what);
    ExpectSamePath(from, a.second_path, to, b.second_path, what);

    if ((s->type == vyr_type_emitter || s->type == vyr_type_effect) && a.emitter_properties != VYR_NONE) {
        distinct(a.emitter_properties, b.emitter_properties, "particle record");
        ASSERT_LT(b.emitter_properties, to->particle_emitter_properties.size) << what;
        vyr_particle_emitter_properties_s p = from->particle_emitter_properties[a.emitter_properties];
        vyr_particle_emitter_properties_s q = to->particle_emitter_properties[b.emitter_properties];
        // Each force owns a wave list, so the lists are compared by content and their slots then
        // zeroed in the local records. The byte comparison after the loop still covers the force
        // count, the remaining fields of each force and any entries beyond the count.
        for (uint32_t i = 0; i < p.force_count; i++) {
            distinct(p.forces[i].wave_list, q.forces[i].wave_list, "force wave list");
            ExpectSameGraphList(from, p.forces[i].wave_list, to, q.forces[i].wave_list, "force wave");
            p.forces[i].wave_list = q.forces[i].wave_list = 0;
        }
        EXPECT_EQ(memcmp(&p, &q, sizeof(p)), 0) << what;
    }
    if (s->type == vyr_type_emitter) {
        distinct(a.gpu_particle_properties, b.gpu_particle_properties, "GPU row");
        vyr_gpu_particle_properties_s p = from->gpu_particle_properties[a.gpu_particle_properties];
        vyr_gpu_particle_properties_s q = to->gpu_particle_properties[b.gpu_particle_properties];
        // The ramp location and the image index refer to rows of the library that holds the
        // record, so they may differ in a correct copy and are cleared on both sides.
        p.color_ramp_location = q.color_ramp_location = 0;
        p.image_index = q.image_index = 0;
        EXPECT_EQ(memcmp(&p, &q, sizeof(p)), 0) << what;
    }
    if (s->type == vyr_type_ribbon_emitter) {
        distinct(a.emitter_properties, b.emitter_properties, "ribbon record");
        ExpectSameRecord(from->ribbon_properties, a.emitter_properties, to->ribbon_properties, b.emitter_properties, what);
    }
    // The sprite-sheet, sprite-data and camera records are compared for top-level effects alone,
    // so Sub skips this block.
    if (s->type == vyr_type_effect && !s->parent) {
        distinct(s->sprite_sheet_settings, c->sprite_sheet_settings, "sprite-sheet record");
        distinct(s->preview_camera_settings, c->preview_camera_settings, "preview camera");
        ExpectSameRecord(from->sprite_sheet_settings, s->sprite_sheet_settings, to->sprite_sheet_settings, c->sprite_sheet_settings, what);
        ExpectSameRecord(from->sprite_data_settings, s->sprite_data_settings, to->sprite_data_settings, c->sprite_data_settings, what);
        ExpectSameRecord(from->preview_camera_settings, s->preview_camera_settings, to->preview_camera_settings, c->preview_camera_settings, what);
    }

    // Children must match in number and order, because the recursion pairs them by index. The
    // assertion also keeps a short copy from being indexed past its end.
    ASSERT_EQ(c->children.size, s->children.size) << what;
    for (uint32_t i = 0; i < s->children.size; i++) {
        EXPECT_EQ(c->children[i]->parent, c) << what;
        ExpectDeepCopy(s->children[i], c->children[i], to);
    }
}

// Scans the stored values by pointer instead of looking up a key, so an entry is found even if it
// was registered under some other path.
bool PathMapNames(vyr_library_s* library, const vyr_effect_descriptor_s* descriptor) {
    for (uint32_t i = 0; i < library->effect_paths.data.size; i++) {
        if (library->effect_paths.data[i] == descriptor) return true;
    }
    return false;
}

uint64_t PairedKey(vyr_effect_descriptor_s* emitter) {
    return vyr__get_shared_emitter_properties(emitter)->paired_emitter_hash;
}

TEST_F(EffectClone, IntoAnotherLibraryEveryRecordIsCopiedAndNoSlotIndexKept) {
    Fire f = BuildFire(library);
    // The filling and the shape have to be in place before the first clone: one keeps the slot
    // numbers apart, the other gives the copied image key something to resolve to.
    Prefill(other);
    AddShape(other);

    // The editor's flags, and none: between libraries the graph lists are copied either way.
    for (uint32_t flags : {VYR_CLONE_EDITOR_FLAGS, 0u}) {
        SCOPED_TRACE(flags);
        // The source library's lists do not count here, so growth of this number shows that the
        // copy brought lists of its own even when no flags are passed.
        const uint32_t lists_before = other->graph_lists.size;
        vyr_effect_descriptor_s* copy = vyr__clone_effect_into_library(f.fire, nullptr, other, flags);
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(PathMapNames(other, copy)) << "a detached copy is in no path map";
        // Attaching comes before the pairing checks below, because a key can be looked up only
        // once the copy's emitters are in the path map.
        vyr__add_library_effect(other, copy);
        ExpectDeepCopy(f.fire, copy, other);
        EXPECT_GT(other->graph_lists.size, lists_before);

        vyr_effect_descriptor_s *a = copy->children[0], *b = copy->children[1], *sub = a->children[0];
        vyr_effect_descriptor_s *c = sub->children[0], *d = sub->children[1];
        // Pairings name the copy's own emitters, at every depth.
        EXPECT_EQ(PairedKey(b), a->path_hash);
        // On the second pass the first copy is still attached, so a key that led to the first
        // copy's A would fail here.
        EXPECT_EQ(vyr__get_library_effect_by_key(other, PairedKey(b)), a);
        EXPECT_EQ(PairedKey(d), c->path_hash);
        EXPECT_EQ(vyr__get_library_effect_by_key(other, PairedKey(d)), c);
        // The sub-effect shares the copy's global graphs, as its source shares Fire's.
        EXPECT_EQ(sub->common.graph_list, copy->common.graph_list);
        // Equal ramps share one row of the destination; C's differs.
        const uint32_t ramp_a = vyr__get_library_graph_list(other, a->common.graph_list)->color_ramp_location;
        EXPECT_EQ(vyr__get_library_graph_list(other, b->common.graph_list)->color_ramp_location, ramp_a);
        EXPECT_EQ(ramp_a & VYR_COLOR_RAMP_PRIVATE, 0u);
        EXPECT_NE(vyr__get_library_graph_list(other, c->common.graph_list)->color_ramp_location, ramp_a);
        // Bits 16 to 30 of the location hold the bitmap index: 0x00010004 shifted right by 16 and
        // masked gives 1. The index must name a bitmap that the destination really has.
        EXPECT_LT((ramp_a >> 16) & 0x7FFFu, other->color_ramps.color_ramp_bitmaps.size);
        // The shape link is the destination's shape of the same key.
        EXPECT_EQ(a->common.image, &other->particle_shapes.data[other->particle_shapes.GetIndex(kShapeKey)]);
    }
    // Two ramps in all (C's, and one that A, B, D and the ribbon share): the second copy found
    // both in the sharing map.
    EXPECT_EQ(other->color_ramps.color_ramp_ids.size(), 2u);
    // Rows are counted as well as ids, so a second row written for a ramp already known would
    // show.
    EXPECT_EQ(other->color_ramps.row_count, 2u);
}

TEST_F(EffectClone, WithinALibraryPairingsFollowTheCopyAndADetachedCopyStaysUnregistered) {
    Fire f = BuildFire(library);
    // Read before cloning, so that a remap applied to the source's records by mistake would be
    // noticed.
    const uint64_t source_b_key = PairedKey(f.b);
    vyr_effect_descriptor_s* copy = vyr__clone_effect_into_library(f.fire, nullptr, library, VYR_CLONE_EDITOR_FLAGS);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent, nullptr);
    vyr_effect_descriptor_s *a = copy->children[0], *b = copy->children[1], *c = a->children[0]->children[0], *d = a->children[0]->children[1];

    EXPECT_EQ(PairedKey(b), a->path_hash);
    EXPECT_NE(PairedKey(b), f.a->path_hash);
    EXPECT_EQ(PairedKey(d), c->path_hash);
    EXPECT_NE(PairedKey(d), f.c->path_hash);
    EXPECT_EQ(PairedKey(f.b), source_b_key) << "the source's pairing is untouched";
    EXPECT_NE(a->common.shared_properties, f.a->common.shared_properties);
    EXPECT_NE(a->common.graph_list, f.a->common.graph_list);
    EXPECT_EQ(a->common.gpu_particle_properties != f.a->common.gpu_particle_properties, true);
    // Within one library the copied list has the private bit set on its ramp, whereas the copies
    // into another library share rows and have it clear.
    EXPECT_EQ(vyr__get_library_graph_list(library, a->common.graph_list)->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, VYR_COLOR_RAMP_PRIVATE);

    // Nothing of the detached copy is in the path map, so freeing it leaves no stale entry.
    EXPECT_FALSE(PathMapNames(library, copy));
    EXPECT_FALSE(PathMapNames(library, b));
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire"), f.fire);

    // Editing the copy leaves the source as it was.
    vyr__graph_node(vyr__get_effect_graph_by_index(a, 10), 0)->value = 5.0f;
    // BuildFire never edits this graph, so 1000 is the value left by the emitter reset. Seeing it
    // after the copy was set to 5 proves that the two do not share nodes.
    EXPECT_EQ(vyr__graph_node(vyr__get_effect_graph_by_index(f.a, 10), 0)->value, 1000.0f);

    // Attached, it takes new uids and a path of its own; its pairing still names its own A.
    const uint32_t uid = library->uid;
    vyr__add_library_effect(library, copy);
    EXPECT_EQ(copy->uid, uid + 1);
    // The name Fire is taken by the source, so the attached copy gets a numbered path. That
    // changes the path of every emitter below it, and B's key must follow for the lookup to return
    // the copy's A.
    EXPECT_STREQ(copy->path.text, "Fire.1");
    EXPECT_EQ(vyr__get_library_effect_by_key(library, PairedKey(b)), a);
    EXPECT_GT(a->uid, f.d->uid);

    // A copy thrown away leaves nothing behind.
    vyr_effect_descriptor_s* scrap = vyr__clone_effect_into_library(f.fire, nullptr, library, VYR_CLONE_EDITOR_FLAGS);
    vyr__free_effect(scrap);
    // With Fire and Fire.1 in use, Fire.2 is the path a third effect of this name would have
    // received. Finding nothing there, while Fire.1/A still resolves, shows that the scrap copy
    // was never registered and that freeing it did not disturb the attached one.
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire.2/A"), nullptr);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire.1/A"), a);
}

TEST_F(EffectClone, AnEmitterCopyAndTheCloneMark) {
    Fire f = BuildFire(library);
    // Only B is copied, so its partner A lies outside the copied subtree and there is no new
    // emitter to remap the key to.
    vyr_effect_descriptor_s* copy = vyr__clone_emitter(f.b, library, VYR_CLONE_EDITOR_FLAGS | VYR_CLONE_KEEP_USER_DATA);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PairedKey(copy), f.a->path_hash) << "an emitter copy keeps its pairing";
    vyr__add_emitter_to_effect(f.fire, copy, vyr_type_emitter);
    EXPECT_EQ(PairedKey(copy), f.a->path_hash) << "its source is a sibling where it lands";

    vyr_effect_descriptor_s* marked = vyr__clone_effect_into_library(f.fire, nullptr, library, VYR_CLONE_MARK_EFFECTS | VYR_CLONE_OWN_GRAPH_LISTS | VYR_CLONE_KEEP_USER_DATA);
    EXPECT_TRUE(marked->effect_flags & VYR_EFFECT_CLONE_MARK);
    // This child is Sub, two levels down, so the mark has to reach nested effects and not just the
    // root.
    EXPECT_TRUE(marked->children[0]->children[0]->effect_flags & VYR_EFFECT_CLONE_MARK);
    EXPECT_EQ(marked->user_data, (void*)0x1234);
    EXPECT_EQ(marked->preview_camera_settings, f.fire->preview_camera_settings) << "without flag 8 within a library";
    vyr__free_effect(marked);
}

TEST_F(EffectClone, OverwritingALiveEffectKeepsItsObjectAndPlace) {
    Fire f = BuildFire(library);
    vyr_effect_descriptor_s* smoke = NewEffect(library, "Smoke");
    vyr_effect_descriptor_s* old = NewEmitter(smoke, "Old");
    // Noted now, because overwriting frees the old emitter and the descriptor can no longer be
    // read afterwards.
    const uint32_t old_shared = old->common.shared_properties;
    const uint32_t uid = smoke->uid;

    // The overwrite takes the address of a pointer and may store a new descriptor there. A
    // separate variable lets the test compare the result with the original object.
    vyr_effect_descriptor_s* target = smoke;
    vyr__overwrite_effect(f.fire, &target);
    EXPECT_EQ(target, smoke);
    // Fire was added first and holds index 0, so Smoke must still be at index 1.
    EXPECT_EQ(library->effects[1], smoke);
    EXPECT_EQ(smoke->library_index, 1u);
    EXPECT_EQ(smoke->uid, uid);
    EXPECT_EQ(smoke->parent, nullptr);
    EXPECT_STREQ(smoke->name.text, "Fire");
    EXPECT_STREQ(smoke->path.text, "Fire.1");
    // Smoke had the single child Old. Three children mean that Old was replaced by copies of A, B
    // and Trail rather than kept beside them.
    ASSERT_EQ(smoke->children.size, 3u);
    vyr_effect_descriptor_s *a = smoke->children[0], *b = smoke->children[1];
    EXPECT_EQ(vyr__get_library_effect_by_key(library, PairedKey(b)), a);
    EXPECT_NE(a->common.shared_properties, f.a->common.shared_properties);
    EXPECT_EQ(smoke->user_data, (void*)0x1234) << "overwriting keeps the source's user data";
    // The old emitter's record went back to the library (and was taken again by the copy).
    std::vector<uint32_t> owners;
    // Held in a std::function captured by reference so that the lambda can call itself for the
    // children.
    std::function<void(vyr_effect_descriptor_s*)> collect = [&](vyr_effect_descriptor_s* d) {
        owners.push_back(d->common.shared_properties);
        for (vyr_effect_descriptor_s* child : d->children) collect(child);
    };
    collect(smoke);
    for (uint32_t slot : library->free_shared_properties) owners.push_back(slot);
    // The old slot must turn up either in the new tree or on the free list. If it were in neither,
    // the overwrite would have leaked it.
    EXPECT_NE(std::find(owners.begin(), owners.end(), old_shared), owners.end());

    // No live target: a new descriptor is made.
    vyr_effect_descriptor_s* fresh = nullptr;
    vyr__overwrite_effect(f.fire, &fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->children.size, 3u);
    vyr__free_effect(fresh);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire.2"), nullptr);
}

} // namespace
