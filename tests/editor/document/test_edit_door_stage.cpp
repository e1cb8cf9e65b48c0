// The edit door while a stage runs the effect on its own update thread, as the editor's preview runs
// it: the main loop hands the stage a tick and the interface frame goes on at once, so a value handed
// to the door arrives while the thread may still read the record it writes. The door waits for the
// stage, through its listeners, before each write (ThreadSanitizer, in its configuration, reports a
// write that does not).
#include <stdio.h>
#include <stdlib.h>

#include "support/editor/document_fixture.h"

namespace {

using namespace vyr_editor;

class EditDoorStage : public test_kit::DocumentEmitterTest {
protected:
    void SetUp() override {
        test_kit::DocumentEmitterTest::SetUp();
        MakeStage();
        vyrCurrentContext->requested_worker_count = 2; // the stage ticks on its own update thread
        vyr_ResumeVyrelight();
        RunOnStage(effect);
    }
    void TearDown() override {
        vyr_SuspendVyrelight();
        test_kit::DocumentEmitterTest::TearDown();
    }
    // The main loop's step at 60 updates a second: the stage's update thread takes a tick, the call
    // returns at once.
    void Tick() { vyr_UpdateStage(calls.stage, 1000.0 / 60.0); }
    vyr_str_t<256> Value(vyr_effect_descriptor_s* d, const char* key) {
        const vyr_str_t<256> name(key);
        return vyr__get_property_as_string(d, &name);
    }
};

// Values handed to the door's value entry (the layer row, the noise and angle rows' values) right
// after the stage was handed a tick, frame after frame: each is written and recorded, and the stage
// runs on.
TEST_F(EditDoorStage, AValueHandedInWhileTheStageTicksWaitsForIt) {
    const struct {
        const char* key;
        const char* values[2];
        vyr_change_tier tier;
    } rows[] = {
        {"spawn_amount", {"30", "12"}, vyr_change_tier_refresh},
        {"delay_spawning", {"0.25", "0"}, vyr_change_tier_restart},
        {"layer", {"2", "1"}, vyr_change_tier_restart},
        {"noise_speed_bias", {"0.5", "0"}, vyr_change_tier_restart_when_single},
    };
    const uint32_t start = Revisions();
    uint32_t recorded = 0;
    for (int frame = 0; frame < 40; frame++) {
        const auto& row = rows[frame % 4];
        const char* value = row.values[(frame / 4) % 2];
        Tick();
        Edit edit; // as the row hands in the value it took
        edit.descriptor = emitter;
        edit.tier = row.tier;
        edit.key = row.key;
        edit.value = value;
        edit.record = EditRecord_Property;
        if (ApplyEdit(Door(), edit).recorded) recorded++;
        EXPECT_EQ(atof(Value(emitter, row.key).c_str()), atof(value)) << row.key;
        Drain(); // the frame's end
    }
    EXPECT_EQ(Revisions(), start + recorded);
    EXPECT_GT(recorded, 4u);
    Tick();
    vyr_CompleteStageWork(calls.stage);
    EXPECT_EQ(vyr_GetEffectCount(calls.stage), 1u);
}

// The door's other writing entries while the stage ticks: a live drag step of a value, a graph's
// nodes written by the door's write callback, a library command's write, and undo and redo through
// the same door.
TEST_F(EditDoorStage, EveryWritingEntryWaitsForTheStage) {
    vyr_graph_s* width = FindDescriptorGraph(&graph_tables, emitter, vyr_graph_overtime_width);
    ASSERT_NE(width, nullptr);
    for (int frame = 0; frame < 24; frame++) {
        SCOPED_TRACE(frame);
        const float v = 0.5f + 0.05f * (float)(frame % 7);
        char text[32];
        snprintf(text, sizeof text, "%g", (double)v);
        Tick();
        const EditContext door = Door();
        const uint32_t waits = calls.stage_waits;
        bool wrote = true;
        switch (frame % 4) {
        case 0: { // a drag step: written and shown, not recorded
            Edit edit;
            edit.step = EditStep_Live;
            edit.descriptor = emitter;
            edit.key = "spawn_amount";
            edit.value = text;
            EXPECT_TRUE(ApplyEdit(door, edit).applied);
            break;
        }
        case 1: { // a node of a graph every particle samples, written by the door's callback
            Edit edit;
            edit.descriptor = emitter;
            edit.graph = width;
            edit.record = EditRecord_Graph;
            ApplyEdit(door, edit, [&] {
                vyr__graph_node(width, 1)->value = v;
                edit.graph_change = {vyr_graph_overtime_width, Changes_NodeChanged, *vyr__graph_node(width, 1), false, {}};
                return true;
            });
            EXPECT_EQ(vyr__graph_node(width, 1)->value, v);
            break;
        }
        case 2: { // a library command: the emitter renamed
            Edit edit = LibraryPropertyEdit(emitter, "name", "", nullptr, EditShow_Restart);
            ApplyLibraryEdit(door, edit, [&] {
                vyr_SetDescriptorName(emitter, frame % 8 == 2 ? "Sparks" : "Embers");
                return true;
            });
            break;
        }
        case 3: // undo, then redo on the next tick
            wrote = Undo(door, effect);
            if (wrote) {
                Drain();
                Tick();
                EXPECT_TRUE(Redo(Door(), effect));
            }
            break;
        }
        if (wrote) {
            EXPECT_GT(calls.stage_waits, waits) << "the door waited for the stage through its listeners";
        }
        Drain();
    }
    Tick();
    vyr_CompleteStageWork(calls.stage);
    EXPECT_EQ(vyr_GetEffectCount(calls.stage), 1u);
}

} // namespace
