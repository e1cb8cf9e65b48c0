// The viewport's widgets on lavapipe with the validation layer on: one frame's widget build (the
// emitter's move gizmo and handle, its emission cone, a path with its extrusion and an attract
// force with its arrows) written into host-visible buffers the size of the preview's widget
// buffers, drawn with the preview's widget pipelines and the resource package's widget shaders
// (line instances, then indexed triangles) into a colour target with depth, read back and compared
// with tests/editor/gizmos/gpu/widgets_gizmo_cone_path_force.ppm (regenerated on purpose with
// VESK_UPDATE_REFERENCE_IMAGES=1). The preview's own widget buffers (per frame in flight, with the
// node sphere) drawn as the tone-map pass draws them, over an image without depth: an edited path
// with its node spheres (a selection and a hovered node), compared with widgets_path_nodes_over_image.ppm.
#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gizmos/widget_geometry.h"
#include "render/pipelines.h"
#include "render/preview_render.h"
#include "render/widget_pass.h"
#include "support/editor/render_set.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/reference_image.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kSize = 128;
constexpr int kReferenceTolerance = 8;     // lavapipe's rounding, per channel
constexpr size_t kReferenceAllowance = 30; // pixels
constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/gizmos/gpu/";

// What the widget pass draws: the buffers and counts of the frame, the pipelines and the uniform.
struct WidgetPass {
    PreviewPipelines* pipelines;
    vesk_buffer_t* lines;
    vesk_buffer_t* vertices;
    vesk_buffer_t* indices;
    widget_geometry_counts_t counts;
    uint32_t uniform_index;
};

void DrawWidgets(vesk_command_list_t* list, void* user) {
    const WidgetPass* pass = (const WidgetPass*)user;
    vesk_cmd_Clip(list, 0.0f, 0.0f, (float)kSize, (float)kSize, 0.0f, 1.0f);
    const uint32_t push = pass->uniform_index;
    if (pass->counts.line_count) {
        vesk_pipeline_t* pipeline = vesk_GetPipeline(pass->pipelines->templates[PreviewPipeline_WidgetLine], list);
        ASSERT_NE(pipeline, nullptr);
        vesk_cmd_BindPipeline(list, pipeline);
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        vesk_cmd_BindVertexBuffer(list, 0, pass->lines);
        vesk_cmd_Draw(list, 6, pass->counts.line_count, 0, 0);
    }
    if (pass->counts.index_count) {
        vesk_pipeline_t* pipeline = vesk_GetPipeline(pass->pipelines->templates[PreviewPipeline_Widget], list);
        ASSERT_NE(pipeline, nullptr);
        vesk_cmd_BindPipeline(list, pipeline);
        vesk_cmd_SendPushConstants(list, &push, sizeof(push));
        vesk_cmd_BindVertexBuffer(list, 0, pass->vertices);
        vesk_cmd_BindIndexBuffer(list, pass->indices);
        vesk_cmd_DrawIndexed(list, pass->counts.index_count, 1, 0, 0, 0);
    }
}

float profile_one(const void*, float) { return 1.0f; }

class WidgetDrawing : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        LoadPackageShaders(shaders);
        if (HasFatalFailure()) return;
        MakeSet(shaders);
        ConfigurePipelines(&pipelines, gpu.device, nullptr); // no GUI template here: its copy is not made
        ASSERT_NE(pipelines.templates[PreviewPipeline_Widget], nullptr) << gpu.log_text();
        ASSERT_NE(pipelines.templates[PreviewPipeline_WidgetLine], nullptr) << gpu.log_text();
        vesk_camera_t& camera = resources.camera;
        camera.position = kCamera;
        camera.up = {0.0f, 1.0f, 0.0f};
        camera.yaw = -1.5707963f;
        camera.pitch = -0.25f;
        camera.fov = 1.0471976f;
        vesk_CameraUpdateFront(&camera);
        vesk_buffer_info_t info;
        lines = vesk_CreateBuffer(gpu.device, kWidgetLineBufferBytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_vertex, vesk_memory_type_cpu_to_gpu));
        vertices = vesk_CreateBuffer(gpu.device, kWidgetVertexBufferBytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_vertex, vesk_memory_type_cpu_to_gpu));
        indices = vesk_CreateBuffer(gpu.device, kWidgetIndexBufferBytes, vesk_CreateBufferInfo(&info, vesk_buffer_type_index, vesk_memory_type_cpu_to_gpu));
        nodes.resize(kWidgetNodeBufferBytes / sizeof(widget_node_instance_t));
        ASSERT_TRUE(lines && vertices && indices) << gpu.log_text();
    }
    void TearDown() override {
        vesk_WaitForIdleDevice(gpu.device);
        for (vesk_buffer_t* buffer : {lines, vertices, indices})
            if (buffer) vesk_FreeBuffer(buffer);
        ReleasePipelines(&pipelines);
        for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
        CloseResourcePackage();
        RenderSetTest::TearDown();
    }

    // The camera's record for this target (a headless context has no screen to take its size from,
    // and the line shader widens lines by pixels of the target); its uniform index.
    uint32_t UniformForTarget() {
        vesk_vyr_UpdateUniformBuffer(context, &resources);
        vyr_uniform_record_s* record = (vyr_uniform_record_s*)vesk_GetUniformBufferData(vesk_GetUniformBuffer(resources.uniform_buffer));
        EXPECT_NE(record, nullptr);
        if (record) record->target_width = record->target_height = (float)kSize;
        return vesk_vyr_PushConstants(&resources).uniform_index;
    }
    // Runs `task` in one render pass over a target cleared to `grey` (with a depth buffer when
    // asked) and reads the target back; empty when the graph did not run.
    std::vector<uint32_t> DrawAndReadBack(const char* name, vesk_pass_task_t task, void* user, bool with_depth, float grey) {
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        if (!readback.ok) return {};
        vesk_BeginCommandGraph(context, name, nullptr);
        vesk_image_resource_info_t colour_info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_transfer_source, kSize, kSize, 1, 1};
        vesk_resource_node_t* target = vesk_AddTransientImageResource("Target", &colour_info);
        vesk_SetResourceClearColor(target, grey, grey, grey, 1.0f);
        vesk_image_resource_info_t depth_info = {VESK_DEVICE_DEPTH_FORMAT, 0, kSize, kSize, 1, 1};
        vesk_resource_node_t* depth = with_depth ? vesk_AddTransientImageResource("Depth", &depth_info) : nullptr;
        vesk_BeginRenderPass(name);
        vesk_ConnectOutput(target);
        if (depth) vesk_ConnectOutput(depth);
        vesk_SetPassTask(task, user);
        vesk_EndPass();
        test_kit::declare_copy_to_readback(target, &readback.image);
        const uint32_t flushed = vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph());
        EXPECT_EQ(flushed, (uint32_t)vesk_flush_done) << gpu.log_text();
        return flushed == (uint32_t)vesk_flush_done ? readback.pixels() : std::vector<uint32_t>();
    }

    static constexpr vesk_vec3 kCamera = {0.0f, 1.5f, 5.0f};
    vesk_shader_handle shaders[RenderShader_Count] = {};
    PreviewPipelines pipelines = {};
    vesk_buffer_t* lines = nullptr;
    vesk_buffer_t* vertices = nullptr;
    vesk_buffer_t* indices = nullptr;
    std::vector<widget_node_instance_t> nodes;
};

TEST_F(WidgetDrawing, GizmoConePathAndForceMatchTheirReference) {
    // A helix path of 24 nodes around the effect, rising from the ground.
    vyr_emitter_path_s path;
    memset((void*)&path, 0, sizeof(path));
    vyr__initialise_path(&path);
    path.points.resize(24);
    for (uint32_t i = 0; i < 24; i++) path.points.data[i] = {1.2f * cosf(0.4f * (float)i), 0.08f * (float)i, 1.2f * sinf(0.4f * (float)i)};
    vyr__build_path_nodes(&path);
    auto preview_nodes = std::make_unique<PathPreviewNodes>();

    path_draw_input_t path_input = {};
    path_input.path = &path;
    path_input.draw_outlines = path_input.extrusion_shown = true;
    path_input.selection_start = path_input.selection_end = path_input.hovered_node = path_input.context_node = -1;
    path_input.falloff_count = 4;
    path_input.gizmo_hovered = path_input.gizmo_active = vesk_widget_part_none;
    path_input.scale = {1, 1, 1};
    path_input.path_rotation = path_input.morph_path_rotation = path_input.emitter_rotation = {1, 0, 0, 0};
    path_input.arc_size = 0.6f;

    widget_emission_input_t emission = {};
    emission.emission_type = vyr_emission_point;
    emission.rotation = emission.path_rotation = {1, 0, 0, 0};
    emission.local_offset = {-0.8f, 0.2f, 0.0f};
    emission.scale = 1;
    emission.range = 0.9f;
    emission.pitch = 0.3f;

    vyr_force_s attract = vyr__initial_force();
    attract.type = vyr_force_attract;
    attract.strength = -1.0f;
    attract.radius = 0.6f;
    attract.origin = {1.0f, 1.2f, 0.0f};
    widget_force_input_t force = {};
    force.force = &attract;
    force.effect_rotation = force.emitter_rotation = {1, 0, 0, 0};
    force.scale = 1;
    force.profile = profile_one;

    widget_frame_input_t input = {};
    input.preview_drawn = input.effect_edited = input.emitter_edited = input.show_emitter_gizmo = input.draw_outlines = true;
    input.camera_position = kCamera;
    input.emitter_handle = {-0.8f, 0.2f, 0.0f};
    input.gizmo_hovered = vesk_widget_part_y;
    input.gizmo_active = vesk_widget_part_none;
    input.emission_type = vyr_emission_point;
    input.emitter_frame = {{1, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1};
    input.force = &force;
    input.emission = &emission;
    input.path = &path_input;
    input.path_nodes = preview_nodes.get();

    widget_line_context_t line_writer = MakeWidgetLineContext(vesk_BufferData(lines), (uint32_t)vesk_BufferSize(lines));
    widget_draw_context_t draw_writer = MakeWidgetDrawContext(vesk_BufferData(vertices), (uint32_t)vesk_BufferSize(vertices), vesk_BufferData(indices),
                                                              (uint32_t)vesk_BufferSize(indices));
    widget_mesh_context_t node_writer = MakeWidgetMeshContext(nodes.data(), kWidgetNodeBufferBytes);
    WidgetPass pass = {&pipelines, lines, vertices, indices, BuildWidgetGeometry(input, line_writer, draw_writer, node_writer), 0};
    vyr__free_path_memory(&path);
    EXPECT_GT(pass.counts.line_count, 1000u);
    EXPECT_GT(pass.counts.index_count, 1000u);
    EXPECT_EQ(line_writer.capacity, 32768u);

    pass.uniform_index = UniformForTarget();
    const std::vector<uint32_t> pixels = DrawAndReadBack("Widget Pass", DrawWidgets, &pass, true, 0.0f);
    ASSERT_EQ(pixels.size(), (size_t)kSize * kSize);

    size_t lit = 0;
    for (uint32_t pixel : pixels) lit += (pixel & 0x00FFFFFFu) != 0 ? 1 : 0;
    EXPECT_GT(lit, 500u) << "the widgets are drawn";
    const std::string file = std::string(kReferenceFolder) + "widgets_gizmo_cone_path_force.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(file, pixels, kSize, kSize);
    ASSERT_FALSE(reference.empty()) << file;
    EXPECT_LE(test_kit::pixels_off_kept(file, pixels, reference, kSize, kSize, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

// The tone-map pass's task as far as the widgets go: the image is cleared grey and the widgets
// are drawn over it without depth.
void DrawPreviewWidgets(vesk_command_list_t* list, void* user) {
    vesk_cmd_Clip(list, 0.0f, 0.0f, (float)kSize, (float)kSize, 0.0f, 1.0f);
    DrawWidgetBuffers(list, *(const WidgetBuffers*)user);
}

TEST_F(WidgetDrawing, ThePreviewsWidgetBuffersDrawPathNodesOverTheImage) {
    WidgetBuffers widgets;
    ASSERT_TRUE(CreateWidgetBuffers(&widgets, gpu.device)) << gpu.log_text();
    widgets.pipelines = &pipelines;
    ASSERT_NE(pipelines.templates[PreviewPipeline_WidgetMesh], nullptr) << gpu.log_text();

    // A rising ring of 16 nodes, edited, three nodes selected and one hovered.
    vyr_emitter_path_s path;
    memset((void*)&path, 0, sizeof(path));
    vyr__initialise_path(&path);
    path.points.resize(16);
    for (uint32_t i = 0; i < 16; i++) path.points.data[i] = {1.1f * cosf(0.42f * (float)i), 0.6f + 0.05f * (float)i, 1.1f * sinf(0.42f * (float)i)};
    vyr__build_path_nodes(&path);
    path_draw_input_t path_input = {};
    path_input.path = &path;
    path_input.draw_outlines = path_input.editing = true;
    path_input.selection_start = 4, path_input.selection_end = 6;
    path_input.hovered_node = 9, path_input.context_node = -1;
    path_input.falloff_count = 4;
    path_input.gizmo_hovered = path_input.gizmo_active = vesk_widget_part_none;
    path_input.scale = {1, 1, 1};
    path_input.path_rotation = path_input.morph_path_rotation = path_input.emitter_rotation = {1, 0, 0, 0};
    widget_frame_input_t input = {};
    input.preview_drawn = input.effect_edited = true;
    input.camera_position = kCamera;
    input.path = &path_input;
    input.path_nodes = widgets.path_nodes;

    // Frame 1 of the two, as the renderer's second frame in flight would write it.
    widgets.frame = 1;
    widget_line_context_t lines;
    widget_draw_context_t triangles;
    widget_mesh_context_t nodes;
    ASSERT_TRUE(WidgetWritersFor(&widgets, 1, &lines, &triangles, &nodes));
    EXPECT_EQ(nodes.capacity, 4096u);
    widgets.counts[1] = BuildWidgetGeometry(input, lines, triangles, nodes);
    vyr__free_path_memory(&path);
    EXPECT_GE(widgets.counts[1].node_count, 16u) << "every node has its sphere";
    // Path nodes are a pixel or two across at this distance: one large node shows the mesh lit.
    PushWidgetNodeInstance(nodes, {0.0f, 0.9f, 0.0f}, 0.35f, kPathColourSelectedNode);
    widgets.counts[1].node_count = nodes.count;
    EXPECT_GT(widgets.counts[1].line_count, 100u);
    EXPECT_EQ(widgets.counts[0].node_count, 0u) << "the other frame's buffers are left alone";

    widgets.uniform_index = UniformForTarget();
    const std::vector<uint32_t> pixels = DrawAndReadBack("Widgets Over The Image", DrawPreviewWidgets, &widgets, false, 0.2f);
    vesk_WaitForIdleDevice(gpu.device);
    ReleaseWidgetBuffers(&widgets);
    ASSERT_EQ(pixels.size(), (size_t)kSize * kSize);

    // The large node's orange (0xff32b4ff: red 0xff, green 0xb4, blue 0x32), lit from above the
    // camera: brighter at its top than at its foot.
    size_t node_pixels = 0;
    uint32_t top_red = 0, foot_red = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x) {
            const uint32_t pixel = pixels[y * kSize + x];
            const uint32_t r = pixel & 0xFF, g = pixel >> 8 & 0xFF, b = pixel >> 16 & 0xFF;
            if (!(r > 90 && r > g + 20 && g > b + 20)) continue;
            node_pixels++;
            if (top_red == 0) top_red = r;
            foot_red = r;
        }
    }
    EXPECT_GT(node_pixels, 120u) << "the node sphere is drawn";
    EXPECT_GT(top_red, foot_red + 40) << "and lit from above";
    const std::string file = std::string(kReferenceFolder) + "widgets_path_nodes_over_image.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(file, pixels, kSize, kSize);
    ASSERT_FALSE(reference.empty()) << file;
    EXPECT_LE(test_kit::pixels_off_kept(file, pixels, reference, kSize, kSize, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

} // namespace
