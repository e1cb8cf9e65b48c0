// Release of the editor's memory: an editor whose containers are all filled gives every block back,
// and the particle library then ends with its success line and no leak report.
#include <stdio.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor.h"
#include "shapes/shape_store.h"
#include "support/editor/editor_fixture.h"

namespace {

using vyr_editor::Editor;

// Builds a stream by value, so the text it takes from the library's allocator passes to whichever
// container the caller stores it in. A failed SetText is reported but does not stop the test.
vyr_stream_s TextStream(const char* text) {
    vyr_stream_s stream = {};
    EXPECT_TRUE(stream.SetText(text));
    return stream;
}

// Puts something that owns memory into every container the release knows.
void FillEverything(Editor* e) {
    // Nothing built in this function is freed here, so every block it takes is left for
    // vyr_CleanupEditorMemory to give back.
    InitConfig(&e->settings, e->app.base_folder);
    vyr__initialise_dictionary(&e->settings.data_types);
    AddCustomDataTypes(&e->settings);
    InitNameTables(&e->names);
    InitEasingCurves(&e->names);

    vyr_editor::Notification notification = {};
    notification.message = TextStream("Saved");
    e->notifications.notifications.push_back(notification);

    e->properties.property_index_map.SetIndex(5, {1, 2, 3, 4, 0});

    // Ownership nests here: the map entry holds a revision list, each revision holds its own text
    // and path points, and beside them sit the snapshot's children, the notes and a graph. Freeing
    // only the outer map would leave the inner blocks counted as in use.
    vyr_editor::EmitterData data = {};
    vyr_editor::vyr_effect_change_t change;
    change.lines = TextStream("spawn_amount=3");
    change.path_points.push_back({1, 2, 3});
    data.revisions.push_back(change);
    data.base_snapshot.children.push_back(vyr_editor::vyr_base_effect_state_t{});
    data.author_notes = TextStream("notes");
    vyr__init_graph(&data.color_copies[0], VYR_GRAPH_BUCKET_SIZE);
    vyr__add_graph_node_values(&data.color_copies[0], 0.0f, 1.0f, 0, 0, 0, 0, 0);
    e->history.emitter_data.SetIndex(6, data);
    // The entry is null but the list's own storage is real, so the release has to cope with a null
    // element and still free the list.
    e->history.bin.push_back(nullptr);

    e->ui.debug_values.SetIndex(7, {"Updates", 1.0f});

    vyr_editor::ParticleShape shape = {};
    shape.file_bytes = TextStream("png");
    e->shapes.library_shapes.SetIndex(10, shape);
    vyr_editor::ParticleShape import_shape = {};
    import_shape.file_bytes = TextStream("ktx");
    e->shapes.import_shapes.SetIndex(11, import_shape);

    vyr_editor::WindowLayout layout = {};
    layout.settings = TextStream("[Window][Preview]");
    e->window_layouts.layouts.SetIndex(12, layout);

    for (vyr_editor::ShapeImageStore* store : {&e->shapes.library_shape_images, &e->shapes.preset_shape_images, &e->shapes.import_shape_images})
        vyr_editor::AddDefaultShapeImage(store);
    // These lists hold the key of the library shape stored above, not the shape itself.
    e->shapes.shapes_to_delete.push_back(10);
    e->shapes.shapes_to_reload.push_back(10);

    vyr_editor::HelpFile help_file = {};
    help_file.text.SetText("# Page");
    e->help.pages.SetIndex(13, help_file);
    vyr_editor::HelpSection help_section = {};
    help_section.pages.push_back(13);
    e->help.sections.push_back(help_section);
    e->help.history.push_back(0);
    e->help.history.push_back(13);

    e->preview.render.playback_manager = vyr_CreateAnimationManager(16, 4);
}

// True only for storage that was freed and reset. A vector that was merely cleared, with size 0
// but its capacity kept, does not count as empty.
template <typename T>
bool Empty(const vyr_vector_t<T>& vector) {
    return vector.data == nullptr && vector.size == 0 && vector.capacity == 0;
}

// A storage map is made of two vectors, the values and the key lookup, and both must be gone.
template <typename T>
bool Empty(const vyr_storage_map_t<T>& map) {
    return Empty(map.data) && Empty(map.map);
}

TEST(Release, FilledEditorGivesEveryBlockBackAndTheLibraryEndsCleanly) {
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    // The library's own register of animation managers stays until the library ends.
    vyr_FreeAnimationManager(vyr_CreateAnimationManager(16, 4));
    // Counted after the create and free above, so that register is already in the baseline.
    // Counted earlier, it would look like a block the editor failed to return.
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    auto editor = std::make_unique<Editor>();
    FillEverything(editor.get());
    // Guards against an empty pass: with a baseline of 3, at least 54 blocks must be in use,
    // otherwise the equality below would prove little.
    ASSERT_GT(vyrGetAllocator()->blocks_in_use, blocks_before + 50);

    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);

    // The block count cannot show stale pointers, so the containers are checked too; the second
    // release further down relies on them being reset.
    const Editor& e = *editor;
    EXPECT_TRUE(Empty(e.notifications.notifications) && Empty(e.help.pages) && Empty(e.help.sections) && Empty(e.help.history));
    EXPECT_TRUE(Empty(e.settings.config) && Empty(e.settings.data_types.kinds) && Empty(e.names.billboarding_names) && Empty(e.names.easing_curves) &&
                Empty(e.history.emitter_data) && Empty(e.shapes.library_shapes) && Empty(e.shapes.import_shapes) &&
                Empty(e.shapes.library_shape_images.images) && Empty(e.shapes.preset_shape_images.images) && Empty(e.shapes.import_shape_images.images) &&
                Empty(e.shapes.shapes_to_delete) && Empty(e.shapes.shapes_to_reload) && Empty(e.window_layouts.layouts) &&
                Empty(e.properties.property_index_map) && Empty(e.ui.debug_values));
    EXPECT_EQ(e.preview.render.playback_manager, nullptr);

    // The release may run again (nothing left to free), the object goes back to its construction
    // state, and the library ends with no leak.
    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    editor->crash.crash_report_attachments.push_back("vesk_log.prev.txt");
    editor->app.base_folder = "./";
    vyr_editor::ResetEditorObject(editor.get());
    EXPECT_TRUE(editor->crash.crash_report_attachments.empty());
    EXPECT_TRUE(editor->app.base_folder.empty());
    // The expected value is not zero, so a reset that only zeroed the object would fail here.
    EXPECT_EQ(editor->jobs.file_op, 1);
    testing::internal::CaptureStdout();
    // The editor object is destroyed after this call, when the test returns, so by now it must
    // hold nothing that needs the library's allocator.
    vyr_EndVyrelight();
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Successful shutdown of Vyrelight.\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("memory leak"), std::string::npos) << output;
}

// The baseline is taken before the editor is constructed, so anything construction allocates must
// come back as well. No animation manager is made, so none has to be created and freed beforehand.
TEST(Release, NewEditorReleasesNothing) {
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    auto editor = std::make_unique<Editor>();
    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);
    EXPECT_TRUE(Empty(editor->settings.config));
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Successful shutdown of Vyrelight."), std::string::npos);
}

} // namespace
