// Effect templates: creating one (or not, for an unknown path), every override kind applied and
// applied again after the copy is rebuilt, one stored override per key, scales that replace rather
// than compound, and the faults: a deleted source effect, a deleted copy descriptor, graph indexes
// out of range, a source whose path is a ".N" variant, and a freed template's copy left in the
// library's path map.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <string.h>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"

namespace {

using test_kit::LibraryTest;

// Builds a library holding one effect, Fire, with one emitter, Sparks, and drives the template
// calls against it. A test makes a template from a library path, sets overrides on it by path,
// then reads the result from the copy's descriptors and compares it with the library's own. The
// fixture keeps pointers to the originals, so a change that leaks from a copy into its source
// shows up. Scales start from the source's graph value, which is why several tests follow what
// happens when that source is rebuilt from, renamed or deleted. Tests that delete library effects
// must not read through the fixture's pointers afterwards.
const uint32_t kBaseLife = 10;  // emitter list index of the base-life graph
const uint32_t kGlobalLife = 0; // effect list index of the global life graph

// Its body is empty because only its address matters: the update callback case compares the
// pointer stored on the copy with this one.
void TestCallback(vyr_stage_s*, uint32_t) {}

class EffectTemplates : public LibraryTest {
protected:
    // A name already in use is not refused: adding a second "Fire" gives an effect whose path is
    // "Fire.1", which a later test relies on.
    vyr_effect_descriptor_s* NewEffect(const char* name) {
        vyr_str_t<64> text(name);
        return vyr__add_new_library_effect(library, &text);
    }

    // The emitter is attached to its parent and its graphs reset before base_life is written into
    // node 0. The node pointer is used unchecked, so the reset must leave at least one node in
    // that graph.
    vyr_effect_descriptor_s* NewEmitter(vyr_effect_descriptor_s* parent, const char* name, float base_life) {
        vyr_effect_descriptor_s* emitter = vyr_CreateEffectDescriptor(vyr_type_emitter);
        vyr__set_effect_name(emitter, name);
        // The create call is given no library, so this is the step that brings the new emitter and
        // the library together; the graph calls below come after it.
        test_kit::TakeDescriptorSlots(library, emitter);
        vyr__add_emitter_to_effect(parent, emitter, vyr_type_emitter);
        vyr__reset_emitter_graphs(emitter, true);
        vyr__graph_node(vyr__get_effect_graph_by_index(emitter, kBaseLife), 0)->value = base_life;
        return emitter;
    }

    void SetUp() override {
        // The base class must run first, because both helpers called next use its library.
        LibraryTest::SetUp();
        fire = NewEffect("Fire");
        sparks = NewEmitter(fire, "Sparks", 1000.0f);
        vyr__update_all_library_graphs(library);
    }

    // The index counts within the descriptor's own list, and effects and emitters have different
    // lists. kGlobalLife therefore belongs with an effect and kBaseLife with an emitter; swapping
    // them would read some other graph.
    static float FirstValue(vyr_effect_descriptor_s* descriptor, uint32_t index) {
        return vyr__get_graph_first_value(vyr__get_effect_graph_by_index(descriptor, index));
    }

    // These two point at the library's originals and do not own them. Once a test frees Fire, both
    // are stale and good for comparing addresses at most.
    vyr_effect_descriptor_s* fire = nullptr;
    vyr_effect_descriptor_s* sparks = nullptr;
};

TEST_F(EffectTemplates, AnUnknownPathMakesNoTemplate) {
    EXPECT_EQ(vyr_CreateEffectTemplate(library, "Ice"), nullptr);
    EXPECT_EQ(vyr_CreateEffectTemplate(library, nullptr), nullptr);
    // A refused creation must also leave nothing registered in the library, for the missing path
    // as well as the null one.
    EXPECT_EQ(library->effect_templates.size, 0u);

    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(library->effect_templates.size, 1u);
    // The source's name works as the root of a path inside the template, so "Fire" gives the copy
    // itself and "Fire/Sparks" the copy's emitter, not the library's.
    EXPECT_EQ(vyr_GetEmitterFromTemplate(t, "Fire"), vyr_GetEffectFromTemplate(t));
    EXPECT_NE(vyr_GetEffectFromTemplate(t), fire);
    EXPECT_NE(vyr_GetEmitterFromTemplate(t, "Fire/Sparks"), sparks);
    EXPECT_EQ(vyr_GetEmitterFromTemplate(t, "Fire/Nothing"), nullptr);
    EXPECT_FALSE(vyr_EffectTemplateIsMarkedForDeletion(t));
    EXPECT_NE(vyr_GetEffectFromTemplate(t)->common.graph_list, fire->common.graph_list) << "own graph lists";
    // Left for the library to free.
}

TEST_F(EffectTemplates, EveryOverrideKindIsAppliedAndAppliedAgainAfterARebuild) {
    // Each case runs set once and check twice, before and after the rebuild. Nothing is set again
    // in between, so the second check can only pass if the override was stored and replayed.
    struct Case {
        const char* name;
        std::function<void(vyr_effect_template_s*)> set;
        std::function<void(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* sparks)> check;
    };
    // Where an override targets one descriptor, its user data check also looks at the other one
    // for spill. The scale cases multiply the library's values: global life 1 times 2 gives 2, and
    // base life 1000 times 0.5 gives 500.
    const Case cases[] = {
        {"effect user data", [](vyr_effect_template_s* t) { vyr_SetTemplateEffectUserData(t, 7); },
         [](vyr_effect_descriptor_s* e, vyr_effect_descriptor_s* s) { EXPECT_EQ(e->user_data, (void*)7); EXPECT_EQ(s->user_data, nullptr); }},
        {"emitter user data", [](vyr_effect_template_s* t) { vyr_SetTemplateUserData(t, "Fire/Sparks", 8); },
         [](vyr_effect_descriptor_s* e, vyr_effect_descriptor_s* s) { EXPECT_EQ(s->user_data, (void*)8); EXPECT_EQ(e->user_data, nullptr); }},
        {"user data all", [](vyr_effect_template_s* t) { vyr_SetTemplateUserDataAll(t, 9); },
         [](vyr_effect_descriptor_s* e, vyr_effect_descriptor_s* s) { EXPECT_EQ(e->user_data, (void*)9); EXPECT_EQ(s->user_data, (void*)9); }},
        {"update callback", [](vyr_effect_template_s* t) { vyr_SetTemplateEffectUpdateCallback(t, TestCallback); },
         [](vyr_effect_descriptor_s* e, vyr_effect_descriptor_s*) { EXPECT_EQ(e->update_callback, TestCallback); }},
        {"warm-up time", [](vyr_effect_template_s* t) { vyr_SetEffectTemplateWarmupTime(t, 250.0f); },
         [](vyr_effect_descriptor_s* e, vyr_effect_descriptor_s*) { EXPECT_EQ(e->warmup_time, 250.0f); }},
        {"disabled emitter", [](vyr_effect_template_s* t) { vyr_DisableTemplateEmitter(t, "Fire/Sparks"); },
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* s) { EXPECT_EQ(s->common.state_flags & VYR_STATE_ENABLED, 0u); }},
        {"spawn amount", [](vyr_effect_template_s* t) { vyr_SetTemplateSingleSpawnAmount(t, "Fire/Sparks", 42); },
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* s) { EXPECT_EQ(vyr__get_shared_emitter_properties(s)->spawn_amount, 42u); }},
        {"global graph scale", [](vyr_effect_template_s* t) { vyr_ScaleTemplateGlobalMultiplier(t, kGlobalLife, 2.0f); },
         [](vyr_effect_descriptor_s* e, vyr_effect_descriptor_s*) { EXPECT_EQ(FirstValue(e, kGlobalLife), 2.0f); }},
        {"emitter graph scale", [](vyr_effect_template_s* t) { vyr_ScaleTemplateEmitterGraph(t, "Fire/Sparks", kBaseLife, 0.5f); },
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* s) { EXPECT_EQ(FirstValue(s, kBaseLife), 500.0f); }},
        {"GPU capacity", [](vyr_effect_template_s* t) { vyr_SetTemplateEmitterGPUCapacity(t, "Fire/Sparks", 1024); },
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* s) { EXPECT_EQ(s->common.gpu_particle_capacity, 1024u); }},
        {"GPU key", [](vyr_effect_template_s* t) { vyr_SetTemplateEmitterGPUKey(t, "Fire/Sparks", 99); },
         [](vyr_effect_descriptor_s*, vyr_effect_descriptor_s* s) { EXPECT_EQ(s->common.gpu_key, 99u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new template for each case keeps the stored count at exactly one and stops one case's
        // override from showing in the next.
        vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire");
        ASSERT_NE(t, nullptr);
        vyr_effect_descriptor_s* copy = vyr_GetEffectFromTemplate(t);
        c.set(t);
        // This holds for the user data case that reaches both descriptors too: it is stored as one
        // override, not one for each descriptor.
        EXPECT_EQ(t->overrides.size(), 1u);
        c.check(copy, vyr_GetEmitterFromTemplate(t, "Fire/Sparks"));

        // The copy is made again from the library, as a refresh does, and the override re-applied.
        vyr__rebuild_template_copy(t);
        EXPECT_EQ(vyr_GetEffectFromTemplate(t), copy) << "the copy keeps its object";
        // The flag tells a rebuild that took place from one that was refused; the deleted source
        // test below expects it clear.
        EXPECT_TRUE(t->flags & VYR_TEMPLATE_REBUILT);
        // The emitter is looked up again because only the root is expected to keep its object. An
        // emitter pointer taken before a rebuild should not be used after it.
        vyr_effect_descriptor_s* rebuilt_sparks = vyr_GetEmitterFromTemplate(t, "Fire/Sparks");
        ASSERT_NE(rebuilt_sparks, nullptr);
        c.check(copy, rebuilt_sparks);
        vyr_FreeEffectTemplate(t);
    }
    // The library's own effect is untouched by all of it.
    EXPECT_EQ(fire->user_data, nullptr);
    // The scales of 2 and 0.5 and the spawn amount of 42 went to copies, so the originals still
    // read 1, 1000 and 1.
    EXPECT_EQ(FirstValue(fire, kGlobalLife), 1.0f);
    EXPECT_EQ(FirstValue(sparks, kBaseLife), 1000.0f);
    EXPECT_EQ(vyr__get_shared_emitter_properties(sparks)->spawn_amount, 1u);
}

TEST_F(EffectTemplates, OneOverridePerKeyAndScalesReplaceEachOther) {
    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire");
    vyr_effect_descriptor_s* copy = vyr_GetEffectFromTemplate(t);
    vyr_effect_descriptor_s* copy_sparks = vyr_GetEmitterFromTemplate(t, "Fire/Sparks");

    // Each call starts from the library's 1000, giving 2000 and then 3000. Starting from the
    // copy's current value would give 6000, and every replay of the overrides would multiply it
    // again.
    vyr_ScaleTemplateEmitterGraph(t, "Fire/Sparks", kBaseLife, 2.0f);
    vyr_ScaleTemplateEmitterGraph(t, "Fire/Sparks", kBaseLife, 3.0f);
    EXPECT_EQ(FirstValue(copy_sparks, kBaseLife), 3000.0f) << "three times the library's, not six";
    EXPECT_EQ(t->overrides.size(), 1u);

    vyr_DisableTemplateEmitter(t, "Fire/Sparks");
    vyr_EnableTemplateEmitter(t, "Fire/Sparks");
    EXPECT_EQ(t->overrides.size(), 2u) << "enabling and disabling share a key";
    // The graph scale sits at index 0, so index 1 is the shared enable entry. The later call
    // rewrote its value to 1 in place instead of adding a second entry.
    EXPECT_EQ(t->overrides.data[1].value.byte, 1u);
    EXPECT_TRUE(copy_sparks->common.state_flags & VYR_STATE_ENABLED);

    vyr_SetTemplateEffectUserData(t, 1);
    vyr_SetTemplateUserData(t, "Fire/Sparks", 2);
    EXPECT_EQ(t->overrides.size(), 4u);
    // The count goes from four to three: the two single user data overrides are dropped and one
    // covering both descriptors is added.
    vyr_SetTemplateUserDataAll(t, 3);
    EXPECT_EQ(t->overrides.size(), 3u) << "both per-descriptor user data overrides went";
    for (const vyr_template_override_s& o : t->overrides.data) EXPECT_NE(o.kind, (uint32_t)vyr_override_user_data);
    // This entry must be applied after the one for all descriptors. Replayed in order, Sparks gets
    // 3 and then 4; the other way round it would end with 3.
    vyr_SetTemplateUserData(t, "Fire/Sparks", 4);
    EXPECT_EQ(copy_sparks->user_data, (void*)4);
    EXPECT_EQ(copy->user_data, (void*)3);
    // Stored order is kept: applying them all again gives the same copy.
    vyr__apply_template_overrides(t);
    EXPECT_EQ(copy_sparks->user_data, (void*)4);

    // Unknown paths: user data stores nothing; the other setters store an override that changes nothing.
    vyr_SetTemplateUserData(t, "Fire/Nothing", 5);
    EXPECT_EQ(t->overrides.size(), 4u);
    vyr_SetTemplateEmitterGPUKey(t, "Fire/Nothing", 6);
    EXPECT_EQ(t->overrides.size(), 5u);
    EXPECT_EQ(copy_sparks->common.gpu_key, 0u);
    // Here the path does resolve, but to the effect, and the key must still not be written to it.
    vyr_SetTemplateEmitterGPUKey(t, "Fire", 6);
    EXPECT_EQ(copy->common.gpu_key, 0u) << "an effect is no emitter";
    // Graph indexes past the list change nothing.
    vyr_ScaleTemplateGlobalMultiplier(t, 5000, 2.0f);
    vyr_ScaleTemplateEmitterGraph(t, "Fire/Sparks", 5000, 2.0f);
    // The kind is changed on a local copy, so the stored list keeps its valid entry. No
    // expectation follows: the call only has to return.
    vyr_template_override_s bad = t->overrides.data[0];
    bad.kind = 12;
    vyr__apply_template_override(t, &bad);
    vyr_FreeEffectTemplate(t);
}

TEST_F(EffectTemplates, ADeletedSourceOrCopyDescriptorIsNeverRead) {
    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire");
    vyr_ScaleTemplateGlobalMultiplier(t, kGlobalLife, 2.0f);
    vyr_effect_descriptor_s* copy = vyr_GetEffectFromTemplate(t);
    EXPECT_TRUE(vyr__template_source_is_live(t));
    // Another descriptor at the source's address (its uid tells them apart) is not the source.
    const uint32_t uid = fire->uid;
    // The address stays the same while the uid changes, so a check by address alone would still
    // call the source live. The uid is put back before the effect is really deleted.
    fire->uid = library->uid + 1;
    EXPECT_FALSE(vyr__template_source_is_live(t));
    fire->uid = uid;

    // The host deletes the library effect the template came from.
    library->effects.find_erase(fire);
    // The effect is taken out of the library's list before it is freed, and the paths are updated
    // afterwards. From here on fire and sparks are stale pointers.
    vyr__free_effect(fire);
    vyr__update_library_effect_paths(library);
    EXPECT_FALSE(vyr__template_source_is_live(t));
    // A new effect may well take the freed descriptor's address; it is still not the source.
    vyr_effect_descriptor_s* ice = NewEffect("Ice");
    NewEmitter(ice, "Sparks", 50.0f);
    EXPECT_FALSE(vyr__template_source_is_live(t));
    // With no source there is no base value to scale, so this request must leave the graph alone.
    // It stays at the earlier 1 times 2, not 4 or 8.
    vyr_ScaleTemplateGlobalMultiplier(t, kGlobalLife, 4.0f);
    vyr_ScaleTemplateEmitterGraph(t, "Fire/Sparks", kBaseLife, 4.0f);
    vyr__apply_template_overrides(t);
    vyr__rebuild_template_copy(t);
    EXPECT_EQ(vyr_GetEffectFromTemplate(t), copy);
    EXPECT_EQ(FirstValue(copy, kGlobalLife), 2.0f) << "the copy keeps what it had";
    // The rebuild had no live source to copy from, so it was refused and the flag stays clear.
    EXPECT_FALSE(t->flags & VYR_TEMPLATE_REBUILT);
    EXPECT_FALSE(vyr_IsFiniteEffect(t)) << "Sparks spawns for ever";
    EXPECT_EQ(vyr_GetBookmarkCount(t), 0u);

    // A descriptor of the copy is freed while the descriptor map still names it.
    vyr_effect_descriptor_s* copy_sparks = vyr_GetEmitterFromTemplate(t, "Fire/Sparks");
    ASSERT_NE(copy_sparks, nullptr);
    // Taking the emitter out of the child list before freeing it keeps later walks of the copy's
    // tree from reaching freed memory. The descriptor map is deliberately left as it was.
    copy->children.find_erase(copy_sparks);
    vyr__free_effect(copy_sparks);
    EXPECT_EQ(vyr_GetEmitterFromTemplate(t, "Fire/Sparks"), nullptr);
    vyr_SetTemplateEmitterGPUKey(t, "Fire/Sparks", 3);
    // One of the two mapped descriptors is gone, so this must skip it and still reach the root.
    vyr_SetTemplateUserDataAll(t, 4);
    EXPECT_EQ(copy->user_data, (void*)4);
    vyr__refill_template_descriptors(t);
    // Refilling from the copy's remaining tree drops the stale entry, leaving just the root.
    EXPECT_EQ(t->descriptors.size(), 1u);
    vyr_FreeEffectTemplate(t);
}

TEST_F(EffectTemplates, AnEmitterGraphScalesFromTheSourcesOwnEmitter) {
    // A second root named Fire is registered as Fire.1; its Sparks has another life.
    vyr_effect_descriptor_s* second = NewEffect("Fire");
    vyr_effect_descriptor_s* second_sparks = NewEmitter(second, "Sparks", 200.0f);
    ASSERT_STREQ(second->path.text, "Fire.1");
    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire.1");
    ASSERT_NE(t, nullptr);
    // The template path uses the plain name, without the ".1". Looking that path up in the library
    // would find the first Fire and give 1000 times 2, or 2000; the source's own Sparks gives 200
    // times 2, or 400.
    vyr_ScaleTemplateEmitterGraph(t, "Fire/Sparks", kBaseLife, 2.0f);
    EXPECT_EQ(FirstValue(vyr_GetEmitterFromTemplate(t, "Fire/Sparks"), kBaseLife), 400.0f) << "from Fire.1/Sparks, not Fire/Sparks";
    EXPECT_EQ(FirstValue(second_sparks, kBaseLife), 200.0f);
    vyr_FreeEffectTemplate(t);
}

TEST_F(EffectTemplates, AFreedTemplateLeavesNoCopyInThePathMap) {
    // A pairing makes the copy register itself, so the simulation finds its emitters' sources.
    vyr_effect_descriptor_s* embers = NewEmitter(fire, "Embers", 1000.0f);
    vyr__get_shared_emitter_properties(embers)->emission_type = vyr_emission_other_emitter;
    vyr__get_shared_emitter_properties(embers)->paired_emitter_hash = sparks->path_hash;
    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire");
    vyr_effect_descriptor_s* copy = vyr_GetEffectFromTemplate(t);
    vyr_effect_descriptor_s* copy_embers = vyr_GetEmitterFromTemplate(t, "Fire/Embers");
    vyr_effect_descriptor_s* copy_sparks = vyr_GetEmitterFromTemplate(t, "Fire/Sparks");
    ASSERT_TRUE(copy_embers && copy_sparks);
    // The pairing is stored as a path hash, so the copy's Embers must be pointed at the copy's
    // Sparks. Keeping the old hash would pair it with the library's emitter.
    EXPECT_EQ(vyr__get_shared_emitter_properties(copy_embers)->paired_emitter_hash, copy_sparks->path_hash);
    EXPECT_EQ(vyr__get_library_effect_by_key(library, copy_sparks->path_hash), copy_sparks);
    // The text is copied out because it lives in a descriptor that goes away with the template.
    const std::string copy_path = copy->path.text;

    vyr_FreeEffectTemplate(t);
    EXPECT_EQ(library->effect_templates.size, 0u);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, copy_path.c_str()), nullptr);
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, (copy_path + "/Sparks").c_str()), nullptr);
    // Removing the copy's entries must not take the original's entry with them.
    EXPECT_EQ(vyr_GetLibraryDescriptor(library, "Fire/Sparks"), sparks);
}

TEST_F(EffectTemplates, ATemplateOfASubEffectIsFreedAfterItsSourceTree) {
    vyr_effect_descriptor_s* sub = vyr_CreateEffectDescriptor(vyr_type_effect);
    vyr__set_effect_name(sub, "Sub");
    test_kit::TakeDescriptorSlots(library, sub);
    // The template's source is now a child of Sparks rather than a library root, so freeing Fire
    // takes the source and its parent emitter together.
    vyr__add_effect_to_emitter(sparks, sub);
    vyr_effect_template_s* t = vyr_CreateEffectTemplate(library, "Fire/Sparks/Sub");
    ASSERT_NE(t, nullptr);

    // The host deletes the whole tree the sub-effect stood in; the emitter's memory then holds other data.
    library->effects.find_erase(fire);
    // Only the address is kept, for the comparison below; nothing is read through it after the
    // tree is freed.
    vyr_effect_descriptor_s* old_sparks = sparks;
    vyr__free_effect(fire);
    vyr__update_library_effect_paths(library);
    // The blocks are held until the end so that each allocation gets a different address, which
    // gives the loop up to 64 chances to land on the old emitter. Reuse is not asserted, since the
    // allocator may place them elsewhere.
    std::vector<void*> blocks;
    bool reused = false;
    for (int i = 0; i < 64 && !reused; i++) {
        void* block = vyrAllocate(sizeof(vyr_effect_descriptor_s));
        // The fill pattern makes a read through the old emitter pointer return nonsense instead of
        // leftover values that still look right.
        memset(block, 0xA5, sizeof(vyr_effect_descriptor_s));
        blocks.push_back(block);
        reused = block == (void*)old_sparks;
    }
    // Freeing must not follow the source's former parent, whose memory may now hold the pattern.
    // The blocks are released only afterwards, so the pattern is still in place here.
    vyr_FreeEffectTemplate(t);
    EXPECT_EQ(library->effect_templates.size, 0u);
    for (void* block : blocks) vyr_Free(vyrGetAllocator(), block);
}

} // namespace
