// The forces row through the GUI test driver on a real library with the effect running in the
// preview stage: forces added, muted, deleted, copied and pasted, each one revision of the emitter's
// forces that undo gives back; each type's settings edited and recorded when the edit ends; a force
// moving the stage's particles; the force-field index and the links that name its fields.
#include <string>

#include "app/composition.h"
#include "interface/icons.h"
#include "properties/row_widgets.h"
#include "editor/row_test_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::kRowWindow;

// Forces live in an array on the particle properties, and the tests reach a control through the
// index of its force in that array. An input changes the array, the row records the emitter's
// forces as a revision, and Undo writes the earlier list back, which the state hash confirms. A
// force's settings exist as items only while its entry is open, so OpenForce comes before a drag
// on one of them. Some tests write a field directly to put the row into a state without making a
// revision. The field index test needs no effect and runs on a bare Editor.
class ForceRowTest : public test_kit::RowTest {
protected:
    vyr_particle_emitter_properties_s* Particle() { return vyr__get_particle_emitter_properties(emitter); }
    // A fresh effect whose first emitter has the forces of `types`, all open in the row.
    void WithForces(const char* name, std::initializer_list<uint32_t> types) {
        NewEffect(name, [&] {
            // Cleared first, so force i in the list is entry i of types whatever a new emitter
            // starts with.
            vyr__clear_emitter_forces(emitter);
            for (uint32_t type : types) vyr__add_emitter_force(emitter, type);
        });
        Show("emitter_forces", emitter);
    }
    void AddForce(const char* type) {
        // Opens the menu, which needs the steps below to appear before an entry in it can be
        // clicked.
        Click(kRowWindow, (std::string(kIconAdd) + "##addforce").c_str());
        Step(2);
        // The menu is a window of its own, so the entry is looked up without naming the row
        // window.
        ASSERT_TRUE(gui_driver_click(driver, {nullptr, type})) << gui_driver_last_error(driver);
        Step(2);
    }
    // Opens force i's entry unless it is open (the GUI keeps a node open across effects).
    void OpenForce(uint32_t i, const char* type) {
        // Strength serves as the sign of an open entry, so the type has to show that control.
        // Without this check the click below would close an entry that is already open.
        if (gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(i, type, "Strength")})) return;
        const std::string path = "$$" + std::to_string(i) + "/" + type + "##forcerow";
        ASSERT_TRUE(gui_driver_click(driver, {kRowWindow, nullptr, gui_driver_path_id(kRowWindow, path.c_str())})) << gui_driver_last_error(driver);
        Step(2);
    }
    ImGuiID ForceItem(uint32_t i, const char* label) {
        // Items on the header line sit directly under the force's index: force 2 and label "x"
        // give "$$2/x". The index keeps the same button on two forces apart.
        const std::string path = "$$" + std::to_string(i) + "/" + label;
        return gui_driver_path_id(kRowWindow, path.c_str());
    }
    // A setting inside force i's open entry (the entry's tree node scopes its ids).
    ImGuiID Setting(uint32_t i, const char* type, const char* label) {
        // One level deeper than a header item: force 1, "Attract" and "Radius" give
        // "$$1/Attract##forcerow/Radius".
        const std::string path = "$$" + std::to_string(i) + "/" + type + "##forcerow/" + label;
        return gui_driver_path_id(kRowWindow, path.c_str());
    }
    // The steps after the click let the row handle it and draw the new list. Labels and indices
    // may differ from then on, so the next id has to be built from the new state.
    void ClickForceItem(uint32_t i, const char* label) {
        ASSERT_TRUE(gui_driver_click(driver, {kRowWindow, nullptr, ForceItem(i, label)})) << gui_driver_last_error(driver) << " " << label;
        Step(2);
    }
    std::string LastText() { return Last().description.c_str(); }
    // The mean height of the emitter's live particles in the stage.
    double MeanHeight() {
        // The particle arrays are written by stage work, so that work must be finished before they
        // are read.
        vyr_CompleteStageWork(stage);
        double sum = 0.0;
        uint32_t n = 0;
        for (vyr_particle_emitter_state_s& state : stage->particle_emitter_states) {
            // Passes over states of other emitters and states that have no bank, whose index could
            // not be used below. If the emitter has several states, their particles all go into
            // one mean.
            if (state.descriptor != emitter || state.particle_bank == VYR_NONE) continue;
            const vyr_soa_buffer_s& bank = stage->particle_banks.data[state.particle_bank];
            const vyr_particle_soa_s& a = stage->particle_arrays[state.particle_bank];
            for (uint32_t k = 0; k < bank.size; k++) {
                // The bank is a ring: with capacity 10, start 8 and size 4, the slots read are 8,
                // 9, 0 and 1.
                sum += a.position_y[(bank.start_index + k) % bank.capacity];
                n++;
            }
        }
        // With no live particles the mean is 0 and not a division by zero.
        return n ? sum / n : 0.0;
    }
};

// Fields are looked up by the hash of their key, so two keys with the same hash could not be told
// apart. The inner loop starts above i and so compares each pair once.
TEST(ForceFieldIndex, HoldsTheTwentySixFieldsOnceEach) {
    Editor* editor = new Editor();
    AddForceFields(&editor->properties);
    const ForceRows& rows = editor->properties.force_rows;
    ASSERT_EQ(rows.field_count, kForceFieldCount);
    for (uint32_t i = 0; i < rows.field_count; i++) {
        EXPECT_NE(rows.fields[i].force_types, 0u) << rows.fields[i].key.c_str();
        for (uint32_t j = i + 1; j < rows.field_count; j++) EXPECT_NE(rows.fields[i].key_hash, rows.fields[j].key_hash);
    }
    // Adding a key again replaces its entry.
    AddForceField(&editor->properties, "force_radius", "reach", 2);
    EXPECT_EQ(rows.field_count, kForceFieldCount);
    // The text was added in lower case and is searched in upper case, so the filter ignores case.
    EXPECT_EQ(ForceFieldsMatchFilter(&editor->properties, "REACH"), 1);
    // Another field's text still matches, so the replacement touched only its own entry.
    EXPECT_EQ(ForceFieldsMatchFilter(&editor->properties, "lobes"), 1);
    EXPECT_EQ(ForceFieldsMatchFilter(&editor->properties, "zzqqx"), 0);
    delete editor;
}

TEST_F(ForceRowTest, AFieldLinkNamesAForceBelowEightAndAKnownKey) {
    WithForces("Links", {vyr_force_wind, vyr_force_attract});
    // A link has the form prefix:index:key. Index 7 is accepted although the emitter has two
    // forces, because the index is checked against the limit of eight and not against the list.
    // The two large numbers guard the parsing: 4294967297 is 2^32 + 1 and would become 1 if cut to
    // 32 bits, and the longer one does not fit into 64 bits either. A missing index, a missing
    // separator, an unknown key and a foreign prefix are refused as well.
    const struct {
        const char* link;
        bool handled;
    } cases[] = {
        {"emitter_forces:1:force_radius", true},
        {"emitter_forces:7:force_strength", true},
        {"emitter_forces:a:force_radius", false},
        {"emitter_forces::force_radius", false},
        {"emitter_forces:1force_radius", false},
        {"emitter_forces:1:force_nothing", false},
        {"emitter_forces:8:force_radius", false},
        {"emitter_forces:99999999999999999999999:force_radius", false},
        {"emitter_forces:4294967297:force_radius", false},
        {"other_link:1:force_radius", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        // Cleared before each link, so a hash found afterwards was set by this link, and a refused
        // link has to leave it at 0.
        editor->properties.force_rows.highlight_field_hash = 0;
        EXPECT_EQ(HighlightForceFieldLink(PropertyContextOf(editor.get()), c.link), c.handled);
        EXPECT_EQ(editor->properties.force_rows.highlight_field_hash != 0, c.handled);
    }
}

TEST_F(ForceRowTest, AddingEachTypeRecordsItAndUndoGivesTheListBack) {
    WithForces("Add", {});
    const uint64_t hash_before = HashEffectState(effect);
    // The position in this table is also used as the type number, so the names must follow the
    // order of the force types.
    const char* names[] = {"Wind", "Attract", "Vortex", "Shockwave", "Noise"};
    for (uint32_t type = 0; type < 5; type++) {
        SCOPED_TRACE(names[type]);
        const uint32_t revisions = Revisions();
        AddForce(names[type]);
        // A new force goes to the end of the list: after type 2 is added the count is 3 and the
        // new force is at index 2.
        ASSERT_EQ(Particle()->force_count, type + 1);
        EXPECT_EQ(Particle()->forces[type].type, type);
        EXPECT_EQ(Particle()->forces[type].enabled, 1u);
        ASSERT_EQ(Revisions(), revisions + 1);
        EXPECT_NE(LastText().find(std::string(names[type]) + " force added"), std::string::npos) << LastText();
    }
    // One noise force per emitter.
    Click(kRowWindow, (std::string(kIconAdd) + "##addforce").c_str());
    Step(2);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, "Noise"}));
    // Closes the menu without adding anything, so there are exactly five revisions for the loop
    // below to undo.
    gui_driver_press_key(driver, ImGuiKey_Escape);
    Step(2);
    for (int i = 0; i < 5; i++) ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Particle()->force_count, 0u);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

TEST_F(ForceRowTest, AFullListGreysTheAddButton) {
    // Eight winds, type 0, fill the list to its limit, the same limit that bounds the index in a
    // field link.
    WithForces("Full", {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kRowWindow, (std::string(kIconAdd) + "##addforce").c_str()}));
    EXPECT_TRUE(gui_driver_item_disabled(driver, {kRowWindow, (std::string(kIconPaste) + "##pasteforce").c_str()})) << "nothing copied";
}

TEST_F(ForceRowTest, MutingAndDeletingAreRecordedAndUndone) {
    WithForces("Mute", {vyr_force_wind, vyr_force_vortex, vyr_force_attract});
    const uint64_t hash_before = HashEffectState(effect);
    ClickForceItem(0, (std::string(kIconMute) + "##toggleforce").c_str());
    EXPECT_EQ(Particle()->forces[0].enabled, 0u);
    EXPECT_NE(LastText().find("Wind force muted"), std::string::npos) << LastText();
    // The icon is part of the button's label and shows the current state. Once the force is muted
    // the button has to be found by the muted icon.
    ClickForceItem(0, (std::string(kIconMuted) + "##toggleforce").c_str());
    EXPECT_EQ(Particle()->forces[0].enabled, 1u);
    EXPECT_NE(LastText().find("Wind force unmuted"), std::string::npos) << LastText();
    // Deleting the second of three moves the third into its place.
    ClickForceItem(1, (std::string(kIconDelete) + "##deleteforce").c_str());
    ASSERT_EQ(Particle()->force_count, 2u);
    EXPECT_EQ(Particle()->forces[1].type, (uint32_t)vyr_force_attract);
    EXPECT_NE(LastText().find("Vortex force deleted"), std::string::npos) << LastText();
    // One undo each for the delete, the unmute and the mute, in that order.
    for (int i = 0; i < 3; i++) ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Particle()->force_count, 3u);
    // The deleted force comes back at its old index and not at the end, pushing the attract force
    // back to index 2.
    EXPECT_EQ(Particle()->forces[1].type, (uint32_t)vyr_force_vortex);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

// A header dragged onto another moves its force there, the ones between shifting; a drop on the
// force itself changes nothing; one revision each, and undo gives the order back.
TEST_F(ForceRowTest, DraggingAHeaderOntoAnotherMovesTheForceThere) {
    WithForces("Order", {vyr_force_wind, vyr_force_vortex, vyr_force_attract});
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    // Finds both headers first and drags by the distance between their centres, so the drag fits
    // whatever height the entries have at that moment. A failed ASSERT in here leaves the lambda
    // only.
    auto drag_onto = [&](uint32_t from, const char* from_type, uint32_t to, const char* to_type) {
        gui_driver_item source, target;
        ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, nullptr, ForceItem(from, (std::string(from_type) + "##forcerow").c_str())}, &source))
            << gui_driver_last_error(driver);
        ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, nullptr, ForceItem(to, (std::string(to_type) + "##forcerow").c_str())}, &target))
            << gui_driver_last_error(driver);
        // Purely vertical. When source and target are the same header this is 0, so the mouse is
        // pressed and released on the same spot.
        const ImVec2 delta(0.0f, target.hit_rect.GetCenter().y - source.hit_rect.GetCenter().y);
        ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, source.id}, delta, 10)) << gui_driver_last_error(driver);
        Step(2);
    };
    drag_onto(0, "Wind", 2, "Attract");
    ASSERT_EQ(Particle()->force_count, 3u);
    // Wind, vortex, attract has become vortex, attract, wind: the two forces passed over each move
    // up by one, where a plain swap would have given attract, vortex, wind.
    EXPECT_EQ(Particle()->forces[0].type, (uint32_t)vyr_force_vortex);
    EXPECT_EQ(Particle()->forces[1].type, (uint32_t)vyr_force_attract);
    EXPECT_EQ(Particle()->forces[2].type, (uint32_t)vyr_force_wind);
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("Wind force moved"), std::string::npos) << LastText();
    drag_onto(1, "Attract", 1, "Attract");
    EXPECT_EQ(Particle()->forces[1].type, (uint32_t)vyr_force_attract);
    EXPECT_EQ(Revisions(), revisions + 1) << "a drop on itself records nothing";
    // One undo is enough to restore the first order, because the drop on itself added no revision.
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Particle()->forces[0].type, (uint32_t)vyr_force_wind);
    EXPECT_EQ(Particle()->forces[2].type, (uint32_t)vyr_force_attract);
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

// The recorded text names the force type only for some settings: strength and delay read the same
// for a wind as for other types, while radius is recorded as an attract radius. The member pointer
// in each entry lets one loop check a different field per case.
TEST_F(ForceRowTest, EachTypesSettingsAreEditedAndRecordedWhenTheEditEnds) {
    const struct {
        uint32_t type;
        const char* name;
        const char* label;
        const char* text;
        float vyr_force_s::*field;
    } cases[] = {
        {vyr_force_wind, "Wind", "Strength", "force strength changed", &vyr_force_s::strength},
        {vyr_force_wind, "Wind", "Delay (millisecs)", "force delay changed", &vyr_force_s::delay},
        {vyr_force_attract, "Attract", "Radius", "force attract radius changed", &vyr_force_s::radius},
        {vyr_force_vortex, "Vortex", "Radial Ratio", "force vortex radial ratio changed", &vyr_force_s::radial_ratio},
        {vyr_force_vortex, "Vortex", "Fluctuation", "force vortex fluctuation changed", &vyr_force_s::fluctuation},
        {vyr_force_shockwave, "Shockwave", "Thickness", "force shockwave thickness changed", &vyr_force_s::shockwave_thickness},
    };
    uint32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        char name[16];
        // Gives S0, S1 and so on, so each case has an effect name of its own; the size argument
        // keeps the text inside the buffer.
        snprintf(name, sizeof name, "S%u", n++);
        WithForces(name, {c.type});
        OpenForce(0, c.name);
        // Read after the entry is open and before the drag. The undo check compares with it
        // exactly.
        const float before = Particle()->forces[0].*c.field;
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, Setting(0, c.name, c.label)}, ImVec2(60.0f, 0.0f), 8)) << gui_driver_last_error(driver);
        Step(2);
        EXPECT_GT(Particle()->forces[0].*c.field, before);
        // The drag runs over several steps and changes the value on the way, but only its end may
        // record.
        ASSERT_EQ(Revisions(), revisions + 1) << "one revision when the drag ends";
        EXPECT_NE(LastText().find(c.text), std::string::npos) << LastText();
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(Particle()->forces[0].*c.field, before);
        EXPECT_EQ(HashEffectState(effect), hash_before);
    }
}

TEST_F(ForceRowTest, AVortexShowsItsFluctuationSettingsOnlyWhileItFluctuates) {
    WithForces("Vortex", {vyr_force_vortex});
    OpenForce(0, "Vortex");
    // A new vortex does not fluctuate, so the settings that shape the fluctuation are not drawn.
    // The profile does not depend on it and is there from the start.
    EXPECT_FALSE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Vortex", "Lobes")}));
    EXPECT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Vortex", "Force Profile##force")})) << "attract, vortex and shockwave";
    // Written directly, so the row has to react to the value itself and not to an edit made
    // through its own slider.
    Particle()->forces[0].fluctuation = 1.0f;
    Step(2);
    EXPECT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Vortex", "Lobes")}));
    EXPECT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Vortex", "Fluctuation Seed")}));
    // A wind force has no profile; an attract strength may pull (negative), a wind strength not.
    WithForces("Wind", {vyr_force_wind});
    OpenForce(0, "Wind");
    EXPECT_FALSE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Wind", "Force Profile##force")}));
    // Far enough to the left to run past zero, so the value ends at exactly 0 only if the control
    // stops there.
    ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, Setting(0, "Wind", "Strength")}, ImVec2(-400.0f, 0.0f), 8));
    Step(2);
    EXPECT_EQ(Particle()->forces[0].strength, 0.0f);
}

TEST_F(ForceRowTest, ChoosingTheSameSpaceStillRecords) {
    WithForces("Space", {vyr_force_wind});
    // Makes World the current choice before the combo is opened, so picking it below leaves the
    // value as it was.
    Particle()->forces[0].space = vyr_force_space_world;
    OpenForce(0, "Wind");
    const uint32_t revisions = Revisions();
    ASSERT_TRUE(gui_driver_click(driver, {kRowWindow, nullptr, Setting(0, "Wind", "Space")})) << gui_driver_last_error(driver);
    Step(2);
    // The combo's list opens in its own window, so the entry is searched for without a window
    // name.
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "World"})) << gui_driver_last_error(driver);
    Step(2);
    // Picking an entry counts as an edit even though nothing differs, so the count rises by one
    // here, unlike a header dropped on itself.
    EXPECT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("force space changed"), std::string::npos) << LastText();
}

TEST_F(ForceRowTest, APastedForceIsACopyThatKeepsItsOwnWaveGraph) {
    WithForces("Paste", {vyr_force_attract});
    // Values a new attract force is unlikely to have, including a negative strength, so the pasted
    // force can be recognised as a copy of this one.
    Particle()->forces[0].radius = 7.5f;
    Particle()->forces[0].strength = -3.0f;
    ClickForceItem(0, (std::string(kIconCopy) + "##copyforce").c_str());
    ASSERT_TRUE(editor->properties.force_rows.clipboard_holds);
    Particle()->forces[0].radius = 1.0f; // the clipboard is a snapshot
    Click(kRowWindow, (std::string(kIconPaste) + "##pasteforce").c_str());
    Step(2);
    ASSERT_EQ(Particle()->force_count, 2u);
    EXPECT_EQ(Particle()->forces[1].type, (uint32_t)vyr_force_attract);
    // 7.5 is the radius at the time of the copy; 1.0 here would mean that paste read the source
    // force again.
    EXPECT_EQ(Particle()->forces[1].radius, 7.5f);
    EXPECT_EQ(Particle()->forces[1].strength, -3.0f);
    // The wave graph is held by index, so a plain copy of the struct would make both forces share
    // one graph, and an edit to either wave would change the other.
    EXPECT_NE(Particle()->forces[1].wave_list, Particle()->forces[0].wave_list);
    EXPECT_NE(LastText().find("Attract force pasted"), std::string::npos) << LastText();
    // A noise force pasted onto an emitter that has one asks first; Cancel changes nothing.
    WithForces("Noise", {vyr_force_noise});
    ClickForceItem(0, (std::string(kIconCopy) + "##copyforce").c_str());
    const uint32_t revisions = Revisions();
    Click(kRowWindow, (std::string(kIconPaste) + "##pasteforce").c_str());
    Step(2);
    // Any one of three signs of the dialog is enough: the popup itself, or its Cancel button
    // inside or outside the row window.
    ASSERT_TRUE(gui_driver_popup_open(driver, "OverwriteNoiseForce") || Shows("Cancel##overwritenoiseforceno") ||
                gui_driver_item_exists(driver, {nullptr, "Cancel##overwritenoiseforceno"}));
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "Cancel##overwritenoiseforceno"})) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_EQ(Particle()->force_count, 1u);
    // Asking the question must not record anything, so the count is the same as before the paste
    // was tried.
    EXPECT_EQ(Revisions(), revisions);
}

TEST_F(ForceRowTest, ADownwardWindMakesTheParticlesFallFurther) {
    WithForces("Fall", {});
    // The run without forces gives the height that both later runs are measured against.
    Run(60);
    const double free_height = MeanHeight();
    AddForce("Wind");
    vyr_force_s* wind = &Particle()->forces[0];
    // The running stage reads the force while it simulates, so its work has to be finished before
    // the fields are written from here.
    WaitForPreviewStage(&editor->preview);
    wind->direction = {0.0f, -1.0f, 0.0f};
    wind->strength = 100.0f;
    wind->space = vyr_force_space_world;
    // Each measurement starts from a restarted effect and lasts the same Run(60), so the heights
    // differ by the force and not by age.
    RestartEffect(PreviewListenerContextOf(editor.get()), 0.0f);
    Run(60);
    const double pushed_height = MeanHeight();
    // The margin of 0.5 is wider than the 0.25 allowed for the muted run below. A wind that still
    // acted while muted would lower the mean by more than that tolerance accepts.
    EXPECT_LT(pushed_height, free_height - 0.5) << "free " << free_height << " pushed " << pushed_height;
    // Muted, the force no longer acts.
    WaitForPreviewStage(&editor->preview);
    // Strength and direction stay as they were, so only the enabled flag can take the effect away.
    wind->enabled = 0;
    RestartEffect(PreviewListenerContextOf(editor.get()), 0.0f);
    Run(60);
    EXPECT_NEAR(MeanHeight(), free_height, 0.25);
}

TEST_F(ForceRowTest, AWaveGraphEditIsRecordedWithTheForceItBelongsTo) {
    WithForces("Wave", {vyr_force_wind, vyr_force_attract});
    vyr_force_s* attract = &Particle()->forces[1];
    ASSERT_NE(attract->wave_list, VYR_NONE);
    // The wave is graph 0 of the force's own list, and the emitter also has a graph 0. Both are
    // read here, so that a change recorded under the wrong list would show up in the emitter's
    // graph.
    vyr_graph_s* wave = &vyr__get_library_graph_list(library, attract->wave_list)->graphs.data[0];
    vyr_graph_s* base = vyr__get_effect_graph_by_index(emitter, 0);
    const float base_before = *vyr__link_graph_first_value(base);
    const float before = *vyr__link_graph_first_value(wave);
    const uint64_t hash_before = HashEffectState(effect);
    *vyr__link_graph_first_value(wave) = before * 0.5f + 0.25f;
    // The value was written straight into the graph after the hash was taken, so this call alone
    // makes the revision. A first value of 1 has become 0.75; only 0.5 would have stayed the same.
    ASSERT_TRUE(RecordGraphChange(EditContextOf(editor.get()), emitter, GraphChange{vyr_graph_force_wave, Changes_NodeChanged, *vyr__graph_node(wave, 0), false, {}}));
    // Recorded as a change of the forces and not of an emitter graph, because the wave travels
    // with its force when the list is restored.
    EXPECT_EQ(Last().kind, (uint32_t)vyr_change_forces);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    // Looked up again through the force, since undo writes the force list back and the earlier
    // pointer and list index may no longer apply.
    wave = &vyr__get_library_graph_list(library, Particle()->forces[1].wave_list)->graphs.data[0];
    EXPECT_EQ(*vyr__link_graph_first_value(wave), before);
    EXPECT_EQ(*vyr__link_graph_first_value(vyr__get_effect_graph_by_index(emitter, 0)), base_before) << "not the emitter's first graph";
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

TEST_F(ForceRowTest, AWarningStandsInForTheListWhileTheLineIsATrajectory) {
    // The warning needs both the line type and the trajectory flag. A wind force is added too, so
    // the list would have something to show if the warning did not replace it.
    NewEffect("Trajectory", [&] {
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_line;
        emitter->common.property_flags |= VYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
        vyr__add_emitter_force(emitter, vyr_force_wind);
    });
    Show("emitter_forces", emitter);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Forces will currently have no effect"));
    EXPECT_FALSE(Shows((std::string(kIconAdd) + "##addforce").c_str()));
}

// ---- The noise force --------------------------------------------------------------------------------------

TEST_F(ForceRowTest, TheNoiseAlgorithmChoosesWhichControlsShow) {
    // Each algorithm is checked for one control it must show and one it must hide. White and
    // simplex form a mirrored pair: what one shows, the other hides.
    const struct {
        uint32_t algorithm;
        const char* shown;
        const char* hidden;
    } cases[] = {
        {vyr_noise_white, "Motion Randomness Overtime##overtime", "Noise Offset Variation"},
        {vyr_noise_simplex, "Noise Offset Variation", "Motion Randomness Overtime##overtime"},
        {vyr_noise_curl, "Velocity Turbulance##overtime", "Motion Randomness Variation##variation"},
        {vyr_noise_value, "Noise Resolution Overtime##overtime", "Motion Randomness Resolution##variation"},
        {vyr_noise_none, "Noise Affects", "Noise Offset Variation"},
    };
    WithForces("Algorithms", {vyr_force_noise});
    OpenForce(0, "Noise");
    EXPECT_EQ(Particle()->forces[0].noise_algorithm, (uint32_t)vyr_noise_value) << "a new noise force is Value noise";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        // Written directly so the loop tests only which controls are drawn; the combo itself is
        // tested further down.
        Particle()->forces[0].noise_algorithm = c.algorithm;
        Step(2);
        EXPECT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Noise", c.shown)}));
        EXPECT_FALSE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Noise", c.hidden)}));
    }
    // Choosing another algorithm in the combo is one revision of the forces.
    NewEffect("Combo", [&] {
        vyr__clear_emitter_forces(emitter);
        vyr__add_emitter_force(emitter, vyr_force_noise)->noise_algorithm = vyr_noise_simplex;
    });
    Show("emitter_forces", emitter);
    OpenForce(0, "Noise");
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Noise Offset Step")) << "three floats under one label";
    const uint32_t revisions = Revisions();
    ASSERT_TRUE(gui_driver_click(driver, {kRowWindow, nullptr, Setting(0, "Noise", "Noise Algorithm")})) << gui_driver_last_error(driver);
    Step(2);
    ASSERT_TRUE(gui_driver_click(driver, {nullptr, "White Noise"})) << gui_driver_last_error(driver);
    Step(2);
    EXPECT_EQ(Particle()->forces[0].noise_algorithm, (uint32_t)vyr_noise_white);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("force noise algorithm changed"), std::string::npos) << LastText();
    // The controls follow the choice within the same two steps, without the entry being opened
    // again.
    EXPECT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Noise", "Motion Randomness Variation##variation")}));
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(Particle()->forces[0].noise_algorithm, (uint32_t)vyr_noise_simplex);
}

// Two labels can lead to one graph: the resolution line is named Motion Randomness Resolution
// under white noise and Noise Resolution under value noise, and both edit the same variation
// graph. Overtime and variation graphs are told apart by the suffix of the label.
TEST_F(ForceRowTest, EachNoiseGraphLineEditsItsGraphAndUndoGivesItBack) {
    const struct {
        uint32_t algorithm;
        const char* label;
        uint32_t graph_type;
    } cases[] = {
        {vyr_noise_white, "Motion Randomness Variation##variation", vyr_graph_variation_motion_randomness},
        {vyr_noise_white, "Motion Randomness Overtime##overtime", vyr_graph_overtime_motion_randomness},
        {vyr_noise_white, "Motion Randomness Resolution##variation", vyr_graph_variation_noise_resolution},
        {vyr_noise_value, "Noise Resolution##variation", vyr_graph_variation_noise_resolution},
        {vyr_noise_value, "Velocity Turbulance##overtime", vyr_graph_overtime_velocity_turbulance},
        {vyr_noise_value, "Noise Resolution Overtime##overtime", vyr_graph_overtime_noise_resolution},
    };
    uint32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        char name[16];
        snprintf(name, sizeof name, "N%u", n++);
        NewEffect(name, [&] {
            vyr__clear_emitter_forces(emitter);
            vyr__add_emitter_force(emitter, vyr_force_noise)->noise_algorithm = c.algorithm;
        });
        Show("emitter_forces", emitter);
        OpenForce(0, "Noise");
        // The graph belongs to the emitter and not to the force, so it is looked up by the emitter
        // and its graph type.
        float* first = vyr__link_graph_first_value(FindDescriptorGraph(&editor->graph_tables, emitter, c.graph_type));
        ASSERT_NE(first, nullptr);
        const float before = *first;
        const uint64_t hash_before = HashEffectState(effect);
        const uint32_t revisions = Revisions();
        // Away from the end of the range the library's graph allows.
        const float dx = before > 0.0f ? -60.0f : 60.0f;
        // A value above 0 is dragged left and a value of 0 is dragged right, so the check below
        // asks for a difference and not for an increase.
        ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, Setting(0, "Noise", c.label)}, ImVec2(dx, 0.0f), 8)) << gui_driver_last_error(driver);
        Step(2);
        // The edit's frame may leave the graph's nodes elsewhere in its list: the first value is found again.
        first = vyr__link_graph_first_value(FindDescriptorGraph(&editor->graph_tables, emitter, c.graph_type));
        EXPECT_NE(*first, before);
        ASSERT_EQ(Revisions(), revisions + 1) << "the queued graph change, once";
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        EXPECT_EQ(*vyr__link_graph_first_value(FindDescriptorGraph(&editor->graph_tables, emitter, c.graph_type)), before);
        EXPECT_EQ(HashEffectState(effect), hash_before);
    }
}

// The end names reach a little inside the range: 0.999 already reads as Speed only, while 0.5 is
// Speed.
TEST_F(ForceRowTest, NoiseAffectsSnapsToBothAndNamesWhatTheNoiseChanges) {
    const struct {
        float bias;
        const char* text;
    } names[] = {{-1.0f, "Direction only"}, {-0.5f, "Direction"}, {0.0f, "Both"}, {0.5f, "Speed"}, {0.999f, "Speed only"}};
    for (const auto& c : names) EXPECT_STREQ(NoiseAffectsText(c.bias), c.text) << c.bias;
    NewEffect("Affects", [&] {
        vyr__clear_emitter_forces(emitter);
        vyr__add_emitter_force(emitter, vyr_force_noise);
        // Starts slightly off zero, so an exact 0 after the drag is a stored result and not the
        // untouched value.
        Particle()->noise_speed_bias = -0.05f;
    });
    Show("emitter_forces", emitter);
    OpenForce(0, "Noise");
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    // A small drag that ends near the middle stores exactly 0.
    gui_driver_item item;
    ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, nullptr, Setting(0, "Noise", "Noise Affects")}, &item));
    // The centre of the slider stands for a bias of 0, so the pixel positions below are measured
    // from it.
    const float middle = (item.hit_rect.Min.x + item.hit_rect.Max.x) * 0.5f;
    gui_driver_queue_mouse_move(driver, ImVec2(middle - 20.0f, (item.hit_rect.Min.y + item.hit_rect.Max.y) * 0.5f));
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    // The release is 0.2 pixels past the centre and not on it. Without snapping, the bias would
    // end close to 0 but not equal to it.
    gui_driver_queue_mouse_move(driver, ImVec2(middle + 0.2f, (item.hit_rect.Min.y + item.hit_rect.Max.y) * 0.5f), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    // The moves and button changes above are only queued; they are played in order here.
    gui_driver_run_queued(driver);
    Step(2);
    EXPECT_EQ(Particle()->noise_speed_bias, 0.0f);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Both"));
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastLines().find("noise_speed_bias"), std::string::npos) << LastLines();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

TEST_F(ForceRowTest, ANoiseForceWithoutRadiusAffectsEveryParticle) {
    WithForces("Radius", {vyr_force_noise});
    OpenForce(0, "Noise");
    // A radius of 0 means no limit, so an origin or a falloff profile has nothing to act on and
    // the row replaces them with one line of text. Any later radius above 0 has to bring both
    // back.
    Particle()->forces[0].radius = 0.0f;
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Affects every particle"));
    EXPECT_FALSE(gui_driver_text_shown(driver, kRowWindow, "Origin"));
    EXPECT_FALSE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Noise", "Force Profile##force")}));
    Particle()->forces[0].radius = 2.0f;
    Step(2);
    EXPECT_FALSE(gui_driver_text_shown(driver, kRowWindow, "Affects every particle"));
    EXPECT_TRUE(gui_driver_text_shown(driver, kRowWindow, "Origin"));
    EXPECT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(0, "Noise", "Force Profile##force")}));
}

TEST_F(ForceRowTest, NoiseOffsetStepIsOneBatchOfItsThreeKeys) {
    WithForces("Step", {vyr_force_noise});
    OpenForce(0, "Noise");
    // The y step is read because the drag below takes component 1 of the three.
    const float before = vyr__get_shared_emitter_properties(emitter)->base_noise_step_y;
    const uint64_t hash_before = HashEffectState(effect);
    const uint32_t revisions = Revisions();
    // Written out in full because the component lies one level below a setting: force 0, its
    // entry, the shared label, then index 1.
    const std::string label = std::string("$$0/Noise##forcerow/Noise Offset Step/$$1/");
    ASSERT_TRUE(gui_driver_drag(driver, {kRowWindow, nullptr, gui_driver_path_id(kRowWindow, label.c_str())}, ImVec2(60.0f, 0.0f), 8))
        << gui_driver_last_error(driver);
    Step(2);
    EXPECT_GT(vyr__get_shared_emitter_properties(emitter)->base_noise_step_y, before);
    ASSERT_EQ(Revisions(), revisions + 1);
    EXPECT_NE(LastText().find("noise offset step"), std::string::npos) << LastText();
    // Only y moved, but x and z are recorded along with it, so undo restores the three steps as
    // one value.
    for (const char* key : {"base_noise_step_x", "base_noise_step_y", "base_noise_step_z"})
        EXPECT_NE(LastLines().find(key), std::string::npos) << key << " in " << LastLines();
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash_before);
}

// ---- The force-field flash ------------------------------------------------------------------------------------

TEST_F(ForceRowTest, AFieldLinkFlashesTheHeaderThenOpensTheForceAndStoresTheFieldsRectangle) {
    WithForces("Flash", {vyr_force_wind, vyr_force_attract});
    // Closed: the header flashes for a second before the force opens.
    ASSERT_FALSE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(1, "Attract", "Radius")}));
    ASSERT_TRUE(HighlightForceFieldLink(PropertyContextOf(editor.get()), "emitter_forces:1:force_radius"));
    ForceRows& rows = editor->properties.force_rows;
    // Ten steps fall within the second that the header flashes, and the sixty that follow go past
    // its end, so the two groups of checks see the state before and after the entry opens.
    Step(10);
    EXPECT_GT(rows.highlight_timer_us, 0.0) << "the header's flash advances its timer";
    EXPECT_FALSE(rows.highlight_opened);
    Step(60);
    EXPECT_TRUE(rows.highlight_opened);
    ASSERT_TRUE(gui_driver_item_exists(driver, {kRowWindow, nullptr, Setting(1, "Attract", "Radius")}));
    // The field's rectangle is known only once its control has been drawn, which needs the entry
    // to be open.
    EXPECT_TRUE(rows.highlight_stored);
    gui_driver_item radius;
    ASSERT_TRUE(gui_driver_find(driver, {kRowWindow, nullptr, Setting(1, "Attract", "Radius")}, &radius));
    EXPECT_EQ(rows.highlight_rect.Min.y, radius.rect.Min.y) << "the Radius control's own rectangle";
    EXPECT_NE(rows.highlight_field_hash, 0u);
    // A field the open force cannot show ends the highlight.
    ASSERT_TRUE(HighlightForceFieldLink(PropertyContextOf(editor.get()), "emitter_forces:1:force_axis"));
    // Set by hand to pass over the header flash, so three steps are enough to reach the point
    // where the field is not found.
    rows.highlight_opened = true;
    Step(3);
    // A hash of 0 means no highlight is active. Without this the row would go on looking for a
    // control that is never drawn.
    EXPECT_EQ(rows.highlight_field_hash, 0u);
}

} // namespace
