// The document's records of the library's descriptors (keys, links, lookups), the property change
// tiers and the graph-type tables.
#include <string>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;
using HistoryTest = test_kit::DocumentTest;

// The user data slot holds the record's integer key, not the address of anything, so the pointer
// is cast to a number and never dereferenced. A null slot reads as 0, which is no record's key.
uint64_t KeyOf(const vyr_effect_descriptor_s* descriptor) { return (uint64_t)(uintptr_t)vyr__get_effect_user_data(descriptor); }

// Keys start at 1, never repeat across libraries, and a key no record has gives null.
TEST_F(HistoryTest, KeysStartAtOneAndAreNeverReusedAcrossLibraries) {
    vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Fire", 2);
    ReIndexRootParent(&history, library);
    EXPECT_EQ(KeyOf(effect), 1u);
    const uint32_t first_count = history.emitter_data.size();
    // The effect tree is all the library holds here, so one record per counted descriptor means
    // the keys in use are exactly 1 to first_count. The checks below use first_count + 1 as the
    // first key not yet given out.
    EXPECT_EQ(first_count, vyr__count_all_effects(effect, 0));
    PrepareUserData(&history, effect, true); // prepared twice: one key, one record
    EXPECT_EQ(KeyOf(effect), 1u);
    EXPECT_EQ(history.emitter_data.size(), first_count);
    EXPECT_EQ(GetEmitterData(&history, (uint64_t)first_count + 1), nullptr);
    // The cast picks the overload that takes a key; a plain 0 would convert equally well to a null
    // descriptor pointer and the call would be ambiguous.
    EXPECT_EQ(GetEmitterData(&history, (uint64_t)0), nullptr);
    EXPECT_EQ(GetEmitterData(&history, (const vyr_effect_descriptor_s*)nullptr), nullptr);

    // A new library: its records start after the last key the old one used.
    ReleaseLibraryUserData(Door());
    vyr_FreeLibrary(library);
    // Both pointers are replaced together, because the old library has just been freed and either
    // one left behind would dangle.
    library = document.library = vyr_CreateLibrary();
    vyr_effect_descriptor_s* smoke = test_kit::NewEffect(library, "Smoke");
    ReIndexRootParent(&history, library);
    // If the first library used keys 1 to n, Smoke gets n + 1. A key kept from the old library,
    // such as 1, therefore finds nothing instead of reaching an unrelated descriptor.
    EXPECT_EQ(KeyOf(smoke), (uint64_t)first_count + 1);
    EXPECT_EQ(GetEmitterData(&history, (uint64_t)1), nullptr) << "an old key names no new record";
}

TEST_F(HistoryTest, RootAndParentLinksOfEveryKindOfDescriptor) {
    vyr_effect_descriptor_s* fire = test_kit::RichEffect(library, "Fire", 1);
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* smoke = test_kit::NewDescriptor(library, folder, vyr_type_effect, "Smoke");
    vyr_effect_descriptor_s* puff = test_kit::NewPointEmitter(smoke, "Puff", 1.0f);
    // Indexing runs once the whole tree stands, so a single pass has to give all the descriptors
    // below their record and links.
    ReIndexRootParent(&history, library);
    vyr_effect_descriptor_s* e0 = fire->children.data[0];
    vyr_effect_descriptor_s* ribbon = fire->children.data[1];
    vyr_effect_descriptor_s* sub = e0->children.data[0];
    vyr_effect_descriptor_s* s0 = sub->children.data[0];
    struct Row {
        const char* what;
        vyr_effect_descriptor_s* descriptor;
        vyr_effect_descriptor_s* root;
        vyr_effect_descriptor_s* parent;
    };
    // The root is the outermost effect, so an emitter inside a sub-effect still has Fire as root
    // while its parent is the sub-effect. Folders do not count as ancestors: Smoke lies in a
    // folder, yet is its own root and has a null parent, just like a top-level effect. A folder is
    // its own root too.
    const Row rows[] = {
        {"root effect", fire, fire, nullptr},
        {"emitter", e0, fire, fire},
        {"ribbon", ribbon, fire, fire},
        {"sub-effect", sub, fire, e0},
        {"emitter of a sub-effect", s0, fire, sub},
        {"folder", folder, folder, nullptr},
        {"effect in a folder", smoke, smoke, nullptr},
        {"emitter of an effect in a folder", puff, smoke, smoke},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EmitterData* data = GetEmitterData(&history, row.descriptor);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->root, row.root);
        EXPECT_EQ(data->parent, row.parent);
        // This compares record addresses, so the root lookup must return the root's own record and
        // not an equal copy.
        EXPECT_EQ(GetRootEmitterData(&history, row.descriptor), GetEmitterData(&history, row.root));
        // Revisions are indexed from 0, so -1 means that no revision has been recorded for this
        // descriptor yet.
        EXPECT_EQ(data->current_revision, -1);
        EXPECT_EQ(data->recent_graph_type, (uint32_t)vyr_graph_none);
        EXPECT_EQ(data->close_request, 1);
        EXPECT_EQ(data->color_factor, 1.0f);
    }
    // A fresh emitter's record holds copies of its three colour graphs.
    EmitterData* data = GetEmitterData(&history, e0);
    // Adding c to the red index reaches the other two colours, which works only while the three
    // enum values stay consecutive and in the order of color_copies.
    for (uint32_t c = 0; c < 3; c++) {
        const vyr_graph_s* graph = vyr__get_effect_graph_by_index(e0, vyr_emitter_graph_overtime_red + c);
        ASSERT_EQ(vyr__graph_node_count(&data->color_copies[c]), vyr__graph_node_count(graph));
        EXPECT_EQ(vyr__graph_value_by_index(&data->color_copies[c], 0), vyr__graph_value_by_index(graph, 0));
    }
}

TEST_F(HistoryTest, ChangeTiersOfPropertyKeys) {
    InitPropertyChangeTiers(&graph_tables);
    EXPECT_EQ(graph_tables.change_tiers.size(), 67u);
    // Keys are matched whole and by case. "Spawn_amount", "spawn_amount " with a trailing space
    // and "spawn_amount_variation" all miss the restart tier of "spawn_amount" and get
    // restart_when_single, as the empty key does.
    const struct {
        const char* key;
        vyr_change_tier tier;
    } rows[] = {
        {"image_frame_rate", vyr_change_tier_refresh_and_redraw},  {"spawn_amount", vyr_change_tier_restart},
        {"exclude_from_global_hue", vyr_change_tier_refresh},      {"fill_area", vyr_change_tier_restart_when_single},
        {"image_hash", vyr_change_tier_restart_when_single},       {"spawn_amount_variation", vyr_change_tier_restart_when_single},
        {"Spawn_amount", vyr_change_tier_restart_when_single},     {"spawn_amount ", vyr_change_tier_restart_when_single},
        {"", vyr_change_tier_restart_when_single},                 {"warmup_time", vyr_change_tier_restart},
        {"ribbon_noise_octaves", vyr_change_tier_refresh},         {"wrap_single_sprite", vyr_change_tier_restart_when_single},
    };
    for (const auto& row : rows) EXPECT_EQ(GetPropertyChangeTier(&graph_tables, row.key), row.tier) << row.key;
    // This walks the stored tiers instead of the lookup, so it covers all 67 entries and not just
    // the keys sampled above.
    for (const vyr_change_tier tier : graph_tables.change_tiers.data) EXPECT_NE(tier, 2u);
}

// Every defined entry of the three index tables names, in a real graph list of its kind, the graph of
// that type; the entries the kind lacks are none.
TEST_F(HistoryTest, GraphTypeIndexTablesMatchTheLibrarysListLayouts) {
    SetGraphTypeToIndexes(&graph_tables);
    // The position in this array is the list kind that selects the table, and the value is the
    // descriptor type the library expects. The order must follow the GraphListKind enum; a kind
    // added there without an entry here would still compile, with a type of 0.
    const uint32_t kinds[GraphListKind_Count] = {vyr_type_effect, vyr_type_emitter, vyr_type_ribbon_emitter};
    for (uint32_t kind = 0; kind < GraphListKind_Count; kind++) {
        const vyr_vector_t<uint32_t>& table = graph_tables.graph_type_indexes[kind];
        // A wrong size ends the test here, before the loops below index the table by graph type.
        ASSERT_EQ(table.size, 102u);
        for (uint32_t type = 0; type < vyr_graph_transform_roll; type++) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " type " + std::to_string(type));
            EXPECT_EQ(table.data[type], vyr__graph_list_index_of_type(kinds[kind], type));
        }
        // Transform graphs are numbered from 0 starting at roll, the same way for each kind, so
        // the expected index is just the distance from roll.
        for (uint32_t type = vyr_graph_transform_roll; type <= vyr_graph_transform_translate_z; type++) {
            EXPECT_EQ(table.data[type], type - vyr_graph_transform_roll);
        }
    }
    const vyr_vector_t<uint32_t>* t = graph_tables.graph_type_indexes;
    // Fixed numbers back up the comparison with the library's own function. Type 52 sits at 21 for
    // ribbons but at 39 for emitters, so an index taken from one kind's table must not be used on
    // another kind's list.
    EXPECT_EQ(t[GraphListKind_Ribbon].data[52], 21u); // list order, not type order
    EXPECT_EQ(t[GraphListKind_Ribbon].data[55], 17u);
    EXPECT_EQ(t[GraphListKind_Emitter].data[52], 39u);
    EXPECT_EQ(t[GraphListKind_Emitter].data[53], 35u);
    EXPECT_EQ(t[GraphListKind_Emitter].data[100], 0u);

    SetSharedGraphs(&graph_tables);
    ASSERT_EQ(graph_tables.shared_graphs.size, 102u);
    const struct {
        uint32_t type;
        bool shared;
    } rows[] = {{60, true}, {61, false}, {24, false}, {42, false}, {54, false}, {100, false},
                {20, true}, {48, true},  {94, true},  {99, true},  {52, true},  {26, false}};
    for (const auto& row : rows) EXPECT_EQ(GraphsAreShared(&graph_tables, row.type), row.shared) << row.type;
}

TEST_F(HistoryTest, LibraryKeysAndEffectLookups) {
    vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Fire", 1);
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    // The key is a local copy because the validity check writes through its pointer; passing the
    // descriptor's own path_hash would risk zeroing it.
    uint64_t key = emitter->path_hash;
    EXPECT_TRUE(IsValidLibraryKey(&document, &key));
    EXPECT_EQ(GetEffectByKey(&document, key), emitter);
    uint64_t zero = 0;
    EXPECT_FALSE(IsValidLibraryKey(&document, &zero));
    uint64_t unknown = key ^ 0x5555;
    EXPECT_FALSE(IsValidLibraryKey(&document, &unknown));
    EXPECT_EQ(unknown, 0u) << "a key the library does not hold is zeroed";
    // The unknown key is computed again, since the check above has set the variable to 0.
    EXPECT_EQ(GetEffectByKey(&document, key ^ 0x5555), nullptr);
}

// Old ribbons that emitted from their path become point ribbons, or area ribbons when their emitter
// size graphs hold a value; other emission types stay.
TEST_F(HistoryTest, RibbonPathEmissionMigratesToPointOrArea) {
    const struct {
        uint32_t type;
        float width;
        uint32_t expected;
    } rows[] = {{vyr_emission_path, 0.0f, vyr_emission_point}, {vyr_emission_path, 2.0f, vyr_emission_area}, {vyr_emission_line, 2.0f, vyr_emission_line}};
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "Trails");
    for (const auto& row : rows) {
        const vyr_str_t<64> name("R");
        vyr_effect_descriptor_s* ribbon = vyr__add_new_ribbon_to_effect(effect, &name);
        // All three size graphs are set to 0 first, so the width alone decides the outcome: a path
        // ribbon of width 0 becomes a point ribbon and one of width 2 an area ribbon, while the
        // line ribbon keeps its type despite its width of 2.
        for (uint32_t index : {vyr_ribbon_graph_emitter_width, vyr_ribbon_graph_emitter_height, vyr_ribbon_graph_emitter_depth}) {
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(ribbon, index), 0.0f);
        }
        vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(ribbon, vyr_ribbon_graph_emitter_width), row.width);
        vyr__get_shared_emitter_properties(ribbon)->emission_type = row.type;
        MigrateRibbonEmissionTypes(library);
        EXPECT_EQ(vyr__get_shared_emitter_properties(ribbon)->emission_type, row.expected) << row.type << " " << row.width;
        // The ribbon is unlinked before it is freed, otherwise the effect would keep a dangling
        // child for the next row's migration to walk into. Removing it also leaves each row with
        // only its own ribbon.
        effect->children.find_erase(ribbon);
        vyr__free_effect(ribbon);
    }
}

TEST_F(HistoryTest, PairedEmittersOfATree) {
    vyr_effect_descriptor_s* effect = test_kit::RichEffect(library, "Fire", 3);
    vyr_effect_descriptor_s* e0 = effect->children.data[0];
    vyr_effect_descriptor_s* e1 = effect->children.data[1];
    vyr_effect_descriptor_s* e2 = effect->children.data[2];
    vyr_shared_emitter_properties_s* s1 = vyr__get_shared_emitter_properties(e1);
    s1->emission_type = vyr_emission_other_emitter;
    s1->paired_emitter_hash = e0->path_hash;
    vyr_shared_emitter_properties_s* s2 = vyr__get_shared_emitter_properties(e2);
    s2->emission_type = vyr_emission_other_emitter;
    s2->paired_emitter_hash = 12345; // not in the library: no pair
    vyr_vector_t<vyr_paired_emitter_s> pairs = {};
    StorePairedEmitters(effect, &pairs);
    // Only e1 gives a pair, as its hash resolves to e0. The assert stops the test before data[0]
    // is read from an empty vector.
    ASSERT_EQ(pairs.size, 1u);
    EXPECT_EQ(pairs.data[0].emitter, e1);
    EXPECT_EQ(pairs.data[0].partner, e0);
    // The vector's storage is released by hand; the emitters it points to still belong to the
    // library.
    pairs.free();
}

} // namespace
