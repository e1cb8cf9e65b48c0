// The door's checked mode catches what an edit leaves out: an edit whose write the door cannot see,
// handed in without the derive bit it needs, leaves derived data that a fresh derivation does not
// give, and the check says which edit and which field; handed in with the bit it passes. An edit
// handed in without the GPU bit that takes what it changed leaves the preview's GPU rows unlike a
// fresh upload at the frame's drain. A check that finds nothing changes nothing, and with the mode
// off nothing is checked.
#include <string>
#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "editor/history_fixture.h"
#include "support/editor/checked_mode.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

class CheckedMode : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ribbon = effect->children.data[2];
        SettleLibrary();
        SetupGraphs(&editor->curves.graph_slots);
        Select(emitter);
        // E0's colours on a ramp row of their own, as an edit of them leaves them, taken to the GPU.
        WaitForPreviewStage(&editor->preview);
        vyr_UpdateLibraryColorGraphs(library, emitter->common.graph_list);
        vyr_UpdateEmitterGPUProperties(emitter);
        QueueGpu(EditContextOf(editor.get()), EditGpu_ColorRamps | EditGpu_Properties);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
    vyr_graph_s* Graph(vyr_effect_descriptor_s* d, uint32_t type) { return FindDescriptorGraph(&editor->graph_tables, d, type); }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

// Writes a pane makes itself, handed in with the derive bits and graph they need, or without.
struct LeftOut {
    const char* what;
    const char* says; // words of the message without the bits
};

TEST_F(CheckedMode, AnEditHandedInWithoutItsDeriveBitFailsNamingItAndTheField) {
    const LeftOut cases[] = {
        {"a ribbon's segment count", "the bucket key of R (ribbon emitter)"},
        {"an emitter's colour", "the colour list of E0 (particle emitter)"},
        {"a two-node graph's end", "graph \"overtime_width\" of E0 (particle emitter)"},
        {"the effect's global life", "the maximum life of E0 (particle emitter)"},
    };
    float step = 0.0f;
    for (const LeftOut& c : cases) {
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (named ? ", its bits named" : ", its bits left out"));
            const test_kit::CheckedModeCapture capture;
            const EditContext door = EditContextOf(editor.get());
            step += 1.0f;
            Edit edit;
            edit.step = EditStep_Live;
            edit.show = EditShow_None;
            const std::string which(c.what);
            if (which == "a ribbon's segment count") {
                edit.descriptor = ribbon;
                if (named) edit.derive = EditDerive_RibbonBucket;
                ApplyEdit(door, edit, [&] {
                    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = 512u + 32u * (uint32_t)step;
                    return true;
                });
            } else if (which == "an emitter's colour") {
                vyr_graph_s* red = Graph(emitter, vyr_graph_overtime_red);
                edit.descriptor = emitter;
                edit.gpu = EditGpu_ColorRamps | EditGpu_Properties;
                if (named) edit.derive = EditDerive_ColorList | EditDerive_GpuRows;
                ApplyEdit(door, edit, [&] {
                    vyr__graph_node(red, 0)->value = 0.05f * step;
                    return true;
                });
            } else if (which == "a two-node graph's end") {
                vyr_graph_s* width = Graph(emitter, vyr_graph_overtime_width);
                edit.descriptor = emitter;
                if (named) edit.graph = width;
                ApplyEdit(door, edit, [&] {
                    vyr__graph_node(width, vyr__graph_node_count(width) - 1)->value = 0.1f * step;
                    return true;
                });
            } else {
                vyr_graph_s* life = Graph(effect, vyr_graph_global_life);
                edit.descriptor = effect;
                if (named) edit.graph = life;
                ApplyEdit(door, edit, [&] {
                    vyr__graph_node(life, 0)->value = 1.0f + 0.25f * step;
                    return true;
                });
            }
            if (named) {
                EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
            } else {
                ASSERT_EQ(capture.messages.size(), 1u) << "one message, naming the first field";
                EXPECT_TRUE(capture.Says("after a value edit of")) << capture.messages[0];
                EXPECT_TRUE(capture.Says(c.says)) << capture.messages[0];
            }
            DrainEditQueue(PreviewListenerContextOf(editor.get()));
        }
    }
}

TEST_F(CheckedMode, AGpuEventWithABitDroppedFailsAtTheFramesDrain) {
    const struct {
        const char* what;
        uint32_t gpu;   // what the edit takes to the GPU
        uint32_t needs; // what it changed
        const char* says;
    } cases[] = {
        {"an image handle", EditGpu_Properties, EditGpu_Properties, "the image handle x of particle-property row"},
        {"an emitter's colour", EditGpu_ColorRamps | EditGpu_Properties, EditGpu_ColorRamps, "which the colour list of E0 names, differs on the GPU"},
    };
    float step = 0.0f;
    for (const auto& c : cases) {
        for (const bool dropped : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (dropped ? ", its GPU bit dropped" : ", with its GPU bits"));
            const test_kit::CheckedModeCapture capture;
            const EditContext door = EditContextOf(editor.get());
            step += 1.0f;
            char text[32];
            snprintf(text, sizeof text, "%g", 0.1f * step);
            Edit edit;
            edit.descriptor = emitter;
            edit.step = EditStep_Live;
            edit.gpu = dropped ? c.gpu & ~c.needs : c.gpu;
            if (c.needs == EditGpu_Properties) {
                // Written in place by the pane with its GPU row: the door's table of keys does not see it.
                ApplyEdit(door, edit, [&] {
                    vyr_AssignPropertyText(emitter, "image_handle_x", text);
                    vyr_UpdateEmitterGPUProperties(emitter);
                    return true;
                });
            } else {
                // The colour written, and its list plotted again, by the pane itself: the door sees
                // only the GPU bits it is handed.
                vyr_graph_s* red = Graph(emitter, vyr_graph_overtime_red);
                ApplyEdit(door, edit, [&] {
                    vyr__graph_node(red, 0)->value = 0.1f * step;
                    vyr_UpdateLibraryColorGraphs(library, emitter->common.graph_list);
                    vyr_UpdateEmitterGPUProperties(emitter);
                    return true;
                });
            }
            EXPECT_TRUE(capture.messages.empty()) << "the document is whole: " << capture.messages.front();
            DrainEditQueue(PreviewListenerContextOf(editor.get()));
            if (!dropped) {
                EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
            } else {
                ASSERT_EQ(capture.messages.size(), 1u);
                EXPECT_TRUE(capture.Says("at the frame's drain")) << capture.messages[0];
                EXPECT_TRUE(capture.Says(c.says)) << capture.messages[0];
            }
        }
    }
}

// The bytes of what the check derives afresh, as the edits left them.
std::string DerivedBytes(vyr_library_s* library) {
    std::string bytes((const char*)vyr_GetGPUGraphLookupsBuffer(), vyr_GetGPUGraphLookupsBufferSizeInBytes());
    bytes.append((const char*)vyr_GetParticlePropertiesBuffer(library), vyr_GetParticlePropertiesBufferSizeInBytes(library));
    for (uint32_t i = 0; i < vyr_GetColorRampBitmapCount(library); i++)
        bytes.append((const char*)vyr_GetColorRampBitmap(library, i)->pixels, vyr_GetColorRampBitmap(library, i)->size);
    vyr__walk_library(library, [&](vyr_effect_descriptor_s* d) {
        bytes.append((const char*)&d->common, sizeof d->common);
        bytes.append((const char*)&d->cached_state_flags, sizeof d->cached_state_flags);
        bytes.append((const char*)&d->path_hash, sizeof d->path_hash);
        if (vyr_ribbon_emitter_properties_s* r = vyr__get_ribbon_emitter_properties(d)) bytes.append((const char*)&r->bucket_id, sizeof r->bucket_id);
        return false;
    });
    return bytes;
}

TEST_F(CheckedMode, ACheckThatFindsNothingChangesNothingAndTheModeOffChecksNothing) {
    const EditContext door = EditContextOf(editor.get());
    const std::string before = DerivedBytes(library);
    const uint64_t checks = vyr_editor::EditCheck().checks;
    Edit edit;
    edit.descriptor = emitter;
    EXPECT_TRUE(CheckEditDerivedData(door, edit));
    EXPECT_EQ(vyr_editor::EditCheck().checks, checks + 1);
    EXPECT_TRUE(DerivedBytes(library) == before) << "the fresh derivations ran on copies or were put back";

    // Off, as the editor runs: a left-out bit goes unseen and nothing is counted.
    SetEditCheckMode(false);
    ApplyEdit(door, Edit{}, [&] {
        vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = 320;
        return true;
    });
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    EXPECT_EQ(vyr_editor::EditCheck().checks, checks + 1);
    SetEditCheckMode(true, &test_kit::FailRunningTest, nullptr);
    vyr_UpdateRibbonBucketId(ribbon); // as the edit should have left it
}

} // namespace
