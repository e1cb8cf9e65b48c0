// Release of the editor's memory: an editor whose containers are all filled gives every block back,
// and the particle library then ends with its success line and no leak report.
#include <stdio.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "editor.h"
#include "support/editor/editor_fixture.h"

namespace {

using vyr_editor::Editor;

// The nodes give the graph memory of its own. It is returned by value, and nothing here frees it,
// so that memory passes to whichever container the caller puts the graph in.
vyr_graph_s GraphWithNodes() {
    vyr_graph_s graph = Editor::DefaultGraph();
    vyr__add_graph_node_values(&graph, 0.0f, 1.0f, 0, 0, 0, 0, 0);
    vyr__add_graph_node_values(&graph, 1.0f, 0.5f, 0, 0, 0, 0, 0);
    return graph;
}

// A non-void function cannot use ASSERT, so a failed SetText is recorded by EXPECT and the stream
// is still returned. As with GraphWithNodes, its memory goes with the value.
vyr_stream_s TextStream(const char* text) {
    vyr_stream_s stream = {};
    EXPECT_TRUE(stream.SetText(text));
    return stream;
}

// Puts something that owns memory into every container the release knows.
void FillEverything(Editor* e) {
    e->InitConfig();
    vyr__initialise_dictionary(&e->data_types);
    e->AddCustomDataTypes();
    e->InitNameTables();
    e->InitEasingCurves();

    // Memory nested inside an element: the slot has its own node list and graphs, so a release
    // that freed just the open_graphs list would leave their blocks in use.
    vyr_editor::OpenGraph slot = {};
    slot.selected_nodes.push_back(1);
    for (vyr_graph_s& graph : slot.graphs) graph = GraphWithNodes();
    e->open_graphs.push_back(slot);

    vyr_vector_t<uint64_t> entry = {};
    entry.push_back(5);
    e->shape_list_entries.push_back(entry);
    for (auto& list : e->shape_lists) list.push_back(1);
    e->shape_conversions.push_back({1, 2, 3});
    e->group_copy_list.push_back(4);

    // Three levels deep: the section owns a list of groups and the group a list of rows, so the
    // release has to walk down before it frees the outer list.
    vyr_editor::PropertyGroup group = {};
    group.rows.push_back({1, 2, 3});
    vyr_editor::PropertySection section = {};
    section.groups.push_back(group);
    e->property_sections.push_back(section);
    e->highlight_list.push_back(1);

    vyr_editor::Notification notification = {};
    notification.message = TextStream("Saved");
    e->notifications.push_back(notification);

    vyr_editor::PresetGradient preset = {};
    for (vyr_graph_s& graph : preset.graphs) graph = GraphWithNodes();
    e->preset_gradients.push_back(preset);

    e->tree_tasks.push_back(1);
    // A null entry is enough here, since it makes the list take storage without a tree node to go
    // with it.
    e->nav_tree.push_back(nullptr);
    e->loaded_tree_list.push_back(nullptr);
    for (auto& list : e->graph_copy_lists) list.push_back(1);
    for (auto& list : e->graph_draw_lists) list.push_back(1);
    e->force_field_map.SetIndex(1, 2);

    vyr_editor::PropertyNameEntry name = {"emitter_life", {}};
    name.descriptor_kinds.push_back(1);
    e->property_name_map.SetIndex(9, name);
    e->tooltips.push_back({1, "tip"});

    e->help_pages.SetIndex(1, 1);
    // This map holds a pointer to a stream made by vyr__create_stream, where help_links holds its
    // streams by value, so the stream itself has to be given back as well as its text.
    vyr_stream_s* link_text = vyr__create_stream();
    link_text->SetText("link");
    e->help_link_texts.SetIndex(2, link_text);
    vyr_editor::HelpLinkEntry link = {};
    link.text = TextStream("page");
    link.items.push_back(TextStream("item"));
    e->help_links.SetIndex(3, link);
    e->property_lookup_map.SetIndex(4, 4);
    e->property_index_map.SetIndex(5, {1, 2, 3, 4});

    vyr_editor::EmitterData data = {};
    data.revisions.push_back(vyr_editor::vyr_effect_change_t{});
    data.base_snapshot = TextStream("snapshot");
    data.path_undo.push_back({1, 2, 3});
    e->emitter_data.SetIndex(6, data);

    e->debug_values.SetIndex(7, {"Updates", 1.0f});
    e->property_change_tiers.SetIndex(8, 2);

    vyr_editor::ParticleShape shape = {};
    shape.file_bytes = TextStream("png");
    e->library_shapes.SetIndex(10, shape);
    vyr_editor::ParticleShape import_shape = {};
    import_shape.file_bytes = TextStream("ktx");
    e->import_shapes.SetIndex(11, import_shape);

    vyr_editor::WindowLayout layout = {};
    layout.settings = TextStream("[Window][Preview]");
    e->layouts.SetIndex(12, layout);

    for (vyr_editor::ShapeImageStore* store : {&e->library_shape_images, &e->preset_shape_images, &e->import_shape_images}) {
        store->staging.push_back(1);
        store->image_ids.push_back(2);
    }

    // The arrays are described by their offsets in vyr_path_nodes_soa_s before the layout is
    // completed for 64 entries. The buffers are completed against the same e->path_nodes, but the
    // memory to release belongs to the buffers.
    for (vyr_soa_buffer_s& buffer : e->path_node_buffers) {
        vyr__init_soa_buffer(&buffer);
        vyr__add_soa_array(&buffer, offsetof(vyr_path_nodes_soa_s, x), sizeof(float));
        vyr__add_soa_array(&buffer, offsetof(vyr_path_nodes_soa_s, y), sizeof(float));
        vyr__complete_soa_layout(&buffer, &e->path_nodes, 64);
    }

    e->path_import_state.points.push_back({1, 2, 3});
    vyr_editor::HelpFile help_file = {};
    help_file.text.push_back('#');
    e->help_files.push_back(help_file);
    e->help_index.SetIndex(13, 0);
    e->help_history.push_back(0);

    e->playback_manager = vyr_CreateAnimationManager(16, 4);
    e->sprite_data_manager = vyr_CreateAnimationManager(16, 4);
    // A second pointer to the manager above, not another manager: the release has to free it once
    // and clear both places.
    e->sprite_data_values.manager = e->sprite_data_manager;

    for (vyr_graph_s& graph : e->gradient_clipboard) graph = GraphWithNodes();
    e->force_graph_clipboard = GraphWithNodes();
    for (vyr_graph_s& graph : e->force_noise_graphs_clipboard) graph = GraphWithNodes();
    e->graph_clipboard = GraphWithNodes();
}

// Compares the pointer and the capacity as well as the size, so a list that was merely cleared
// (size 0, capacity 8) does not count as released.
template <typename T>
bool Empty(const vyr_vector_t<T>& vector) {
    return vector.data == nullptr && vector.size == 0 && vector.capacity == 0;
}

template <typename T>
bool Empty(const vyr_storage_map_t<T>& map) {
    return Empty(map.data) && Empty(map.map);
}

TEST(Release, FilledEditorGivesEveryBlockBackAndTheLibraryEndsCleanly) {
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    // The library's own register of animation managers stays until the library ends.
    vyr_FreeAnimationManager(vyr_CreateAnimationManager(16, 4));
    // Read after the manager above was made and freed, so the register's memory is already in the
    // baseline and is not taken for a block the editor kept.
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    auto editor = std::make_unique<Editor>();
    FillEverything(editor.get());
    // Guards the comparison below: if filling took no memory, the count would return to its
    // baseline whatever the release did.
    ASSERT_GT(vyrGetAllocator()->blocks_in_use, blocks_before + 50);

    // The count is compared while the editor object still exists, so the blocks must come back
    // through this call and not through a destructor.
    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);

    const Editor& e = *editor;
    EXPECT_TRUE(Empty(e.open_graphs) && Empty(e.shape_list_entries) && Empty(e.property_sections) &&
                Empty(e.notifications) && Empty(e.preset_gradients) && Empty(e.tooltips) && Empty(e.help_files));
    EXPECT_TRUE(Empty(e.config) && Empty(e.data_types.kinds) && Empty(e.billboarding_names) && Empty(e.easing_curves) &&
                Empty(e.emitter_data) && Empty(e.library_shapes) && Empty(e.import_shapes) && Empty(e.layouts) &&
                Empty(e.help_links) && Empty(e.help_link_texts) && Empty(e.property_name_map));
    for (const auto& list : e.graph_draw_lists) EXPECT_TRUE(Empty(list));
    // A graph keeps its nodes in buckets, so both the node count and the list of buckets are
    // checked.
    EXPECT_EQ(e.graph_clipboard.nodes.size, 0u);
    EXPECT_EQ(e.graph_clipboard.nodes.buckets.data, nullptr);
    EXPECT_EQ(e.path_node_buffers[2].data, nullptr);
    EXPECT_EQ(e.sprite_data_values.manager, nullptr);

    // The release may run again (nothing left to free), the object goes back to its construction
    // state, and the library ends with no leak.
    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    // Both fields get a value first, so that the checks after the reset cannot pass on fields that
    // were empty anyway.
    editor->crash_report_attachments.push_back("vesk_log.prev.txt");
    editor->base_folder = "./";
    vyr_editor::ResetEditorObject(editor.get());
    EXPECT_TRUE(editor->crash_report_attachments.empty());
    EXPECT_TRUE(editor->base_folder.empty());
    // The construction state is not all zeros: file_op is 1 and the bucket size 8, so a reset that
    // just zeroed the object would fail here.
    EXPECT_EQ(editor->file_op, 1);
    EXPECT_EQ(editor->graph_clipboard.nodes.bucket_size, 8u);
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    // Text still in stdio's buffer has to reach the captured output before that is read back.
    fflush(stdout);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Successful shutdown of Vyrelight.\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("memory leak"), std::string::npos) << output;
}

// The opposite case to the filled editor: the containers are as the constructor left them, and the
// release must accept them without freeing anything or taking the block count below its baseline.
TEST(Release, NewEditorReleasesNothing) {
    ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    auto editor = std::make_unique<Editor>();
    vyr_editor::vyr_CleanupEditorMemory(editor.get());
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks_before);
    EXPECT_TRUE(Empty(editor->config));
    testing::internal::CaptureStdout();
    vyr_EndVyrelight();
    fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Successful shutdown of Vyrelight."), std::string::npos);
}

} // namespace
