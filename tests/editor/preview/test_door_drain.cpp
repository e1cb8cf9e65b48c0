// The edit door's events reaching the preview at the frame's drain: a library command's change and a
// restart that changes nothing in the library are queued, and the drain restarts the running effect
// once, brought to the time the event names; nothing restarts it in place.
#include "app/composition.h"
#include "editor.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;

using DoorDrain = test_kit::EditorEmitterTest;

// A library command's change is recorded as its edit says, marks the library unsaved and queues how
// the preview shows it; a restart that changes nothing in the library only queues. Nothing restarts
// the preview in place: the queue's drain restarts it, once, brought to the time the event names.
TEST_F(DoorDrain, LibraryEditsAndRestartsAreQueuedAndDrainedOnce) {
    enum How { Rename, RenameShown, Setting, RestartOnly };
    const struct {
        const char* name;
        How how;
        bool recorded;
        char unsaved;
        uint32_t events;
        float restart_ms;
    } rows[] = {
        {"a renamed emitter, restarting", Rename, true, 1, 1, 0.0f},
        {"a renamed emitter shown already", RenameShown, true, 1, 0, 0.0f},
        {"a library setting the preview does not show", Setting, false, 1, 0, 0.0f},
        {"a restart only, to 250 ms", RestartOnly, false, 0, 1, 250.0f},
    };
    Preview* preview = &editor->preview;
    UpdatePreviewStage(preview, 1000.0f / 60.0f); // the stage takes the effect on its first tick
    WaitForPreviewStage(&editor->preview);
    ASSERT_GT(vyr_GetEffectCount(preview->preview_stage), 0u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        library->unsaved_changes = 0;
        preview->loop_counter = 7; // a restart sets it back to 0
        preview->immediate_update = false;
        const uint32_t before = Revisions();
        EditContext context = EditContextOf(editor.get());
        bool recorded = false;
        if (row.how == RestartOnly) {
            QueueRestart(context, row.restart_ms);
        } else {
            Edit edit = row.how == Setting ? LibraryEdit(EditShow_None) : LibraryPropertyEdit(emitter, "name", "", nullptr, EditShow_Restart);
            if (row.how == RenameShown) edit.step = EditStep_Shown;
            const EditResult result = ApplyLibraryEdit(context, edit, [&] {
                if (row.how != Setting) vyr_SetDescriptorName(emitter, row.how == Rename ? "Sparks" : "Embers");
                return true;
            });
            EXPECT_TRUE(result.applied);
            recorded = result.recorded;
        }
        EXPECT_EQ(recorded, row.recorded);
        EXPECT_EQ(Revisions(), before + (row.recorded ? 1u : 0u));
        EXPECT_EQ(library->unsaved_changes, row.unsaved);
        ASSERT_EQ(editor->edits.events.size, row.events);
        EXPECT_EQ(preview->loop_counter, 7) << "nothing restarts in place";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_EQ(preview->loop_counter, row.events ? 0 : 7);
        EXPECT_EQ(preview->immediate_update, row.restart_ms > 0.0f);
        preview->loop_counter = 7;
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_EQ(preview->loop_counter, 7) << "drained once";
    }
}

} // namespace
