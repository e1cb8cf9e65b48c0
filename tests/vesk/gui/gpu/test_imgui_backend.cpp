// The GUI backend drawing Dear ImGui for real on lavapipe, with synchronization validation on and
// no validation message allowed:
// - the demo window and a table, drawn into an imported image, read back and compared with the
//   reference beside this file (text pixels present), and the same GUI in a window under Xvfb,
//   screenshotted and compared with the same reference;
// - the font atlas rebuilt after a font size change, the larger text drawn from the new atlas;
// - a draw callback storing a pipeline into the current-pipeline variable, honoured by the next
//   image, and the reset-render-state callback bringing the GUI pipeline back;
// - one draw list of more than 65,536 vertices (16-bit indices with per-command vertex offsets),
//   every cell of it where it belongs;
// - one cached frame graph drawing a GUI that grows past 65,536 vertices and shrinks again, every
//   frame checked cell by cell, its transient buffers sized to each frame's draw data, and a steady
//   GUI making no buffer objects (counted through the backend table).
//
// The reference, tests/vesk/gpu/imgui_demo_reference.ppm, is regenerated on purpose with
//   VESK_UPDATE_REFERENCE_IMAGES=1 ctest --test-dir build/release -R ImGuiBackend.DemoWindowAndTableMatchTheReference
// (review the picture before committing it).

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "graph/frame_graph.h"
#include "support/vesk/test_device.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/reference_image.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/glfw_suite.h"
#include "support/vesk/watchdog.h"
#include "vesk/vesk.h"
#include "vesk/vesk_glfw.h"
#include "vesk/vesk_imgui.h"

namespace {

using test_kit::test_device;
using test_kit::raw_image;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr float kClear[4] = {0.1f, 0.1f, 0.1f, 1.0f};
constexpr int kReferenceTolerance = 6;        // per channel
constexpr size_t kReferenceAllowance = 600;   // pixels (about 0.2%) that may differ by more
constexpr const char* kReferenceFile = VESK_TEST_SOURCE_DIR "/gpu/imgui_demo_reference.ppm";

using gui_frame = std::function<void()>;

// One library frame of the test's GUI at a fixed size and time step.
void run_gui_frame(const gui_frame& build, uint32_t width = kWidth, uint32_t height = kHeight) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2((float)width, (float)height);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    build();
    ImGui::Render();
}

// The GUI the reference shows: the demo window and a window with a table.
void demo_and_table() {
    ImGui::SetWindowPos("Dear ImGui Demo", ImVec2(10, 10));
    ImGui::SetWindowSize("Dear ImGui Demo", ImVec2(380, 440));
    ImGui::ShowDemoWindow();
    ImGui::SetNextWindowPos(ImVec2(400, 10));
    ImGui::SetNextWindowSize(ImVec2(230, 200));
    ImGui::Begin("Table");
    if (ImGui::BeginTable("numbers", 3, ImGuiTableFlags_Borders | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Name");
        ImGui::TableSetupColumn("Count");
        ImGui::TableSetupColumn("Size");
        ImGui::TableHeadersRow();
        for (int row = 0; row < 5; ++row) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("Item %d", row);
            ImGui::TableNextColumn();
            ImGui::Text("%d", row * 7);
            ImGui::TableNextColumn();
            ImGui::Text("%.1f", row * 1.5f);
        }
        ImGui::EndTable();
    }
    ImGui::End();
}

// Pixels whose three channels are all bright: text drawn in the demo's white.
size_t bright_pixels(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    size_t count = 0;
    for (uint32_t y = y0; y < y1; ++y) {
        for (uint32_t x = x0; x < x1; ++x) {
            uint32_t p = pixels[(size_t)y * width + x];
            count += (p & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p >> 16 & 0xFF) > 200 ? 1 : 0;
        }
    }
    return count;
}

// Inside a graph being built: the GUI's passes drawing into the imported "Target" (cleared), which
// a last pass copies into the imported "Readback".
void declare_gui_frame(vesk_imgui_t* imgui, raw_image& target, raw_image& readback) {
    vesk_resource_node_t* color = vesk_ImportImageResource("Target", &target.image, nullptr);
    vesk_SetResourceClearColor(color, kClear[0], kClear[1], kClear[2], kClear[3]);
    vesk_pass_node_t* pass = vesk_imgui_BeginPass(imgui, imgui->main_viewport);
    EXPECT_NE(pass, nullptr);
    if (pass) {
        vesk_ConnectOutput(color);
        vesk_EndPass();
    }
    test_kit::declare_copy_to_readback(color, &readback.image);
}

// A device, a headless context and a GUI backend on it.
struct gui_rig {
    test_device gpu{test_kit::lavapipe(vesk_device_flag_synchronization_validation)};
    vesk_context_t* context = nullptr;
    vesk_imgui_t imgui = {};

    gui_rig() {
        if (!gpu.device) return;
        vesk_create_context_info_t info = {};
        info.context_memory_size = 4u << 20;
        context = vesk_CreateHeadlessContext(gpu.device, &info);
        EXPECT_NE(context, nullptr) << gpu.log_text();
        if (!context) return;
        vesk_imgui_Initialise(context, &imgui);
        ImGui::GetIO().IniFilename = nullptr;
    }
    ~gui_rig() {
        vesk_imgui_Destroy(&imgui);
        vesk_DestroyContext(context);
    }
    bool ready() const { return context && imgui.pipeline_template && imgui.main_viewport; }

    // The GUI's current draw data drawn over a clear of width x height and read back; empty when the
    // graph did not run.
    std::vector<uint32_t> draw(uint32_t width = kWidth, uint32_t height = kHeight) {
        raw_image target(gpu.device, width, height, raw_image::attachment);
        raw_image readback(gpu.device, width, height, raw_image::host_readable);
        EXPECT_TRUE(target.ok && readback.ok);
        vesk_BeginCommandGraph(context, "GUI", nullptr);
        declare_gui_frame(&imgui, target, readback);
        vesk_frame_graph_t* graph = vesk_EndFrameGraph();
        uint32_t result = vesk_GetFrameGraphResult(graph);
        int flushed = result == 0 ? vesk_FlushFrameGraphAndWait(graph) : -1;
        if (flushed != vesk_flush_done) {
            ADD_FAILURE() << "the GUI graph did not run: result " << result << ", flush " << flushed << ", after " << vesk_GetFrameGraphResult(graph);
            return {};
        }
        return readback.pixels();
    }
};

// ------------------------------------------------------------------------------------------------
// The demo window and a table
// ------------------------------------------------------------------------------------------------

// The GUI drawn headless after a few frames (windows settle their sizes in the first ones).
std::vector<uint32_t> draw_demo_headless() {
    gui_rig rig;
    EXPECT_TRUE(rig.ready()) << rig.gpu.log_text();
    if (!rig.ready()) return {};
    // Nothing rendered yet: no draw data, no passes.
    EXPECT_FALSE(vesk_imgui_HasGuiToDraw(&rig.imgui));
    vesk_BeginCommandGraph(rig.context, "Nothing", nullptr);
    EXPECT_EQ(vesk_imgui_BeginPass(&rig.imgui, rig.imgui.main_viewport), nullptr);
    EXPECT_EQ(vesk_FlushFrameGraph(vesk_EndFrameGraph()), vesk_flush_done); // nothing to execute

    vesk_imgui_UpdateTextures(&rig.imgui);
    for (int frame = 0; frame < 3; ++frame) run_gui_frame(demo_and_table);
    EXPECT_TRUE(vesk_imgui_HasGuiToDraw(&rig.imgui));
    std::vector<uint32_t> pixels = rig.draw();
    EXPECT_NE(test_kit::count_lines_with(rig.gpu.log_text(), "ImGui pipeline"), 0u);
    return pixels;
}

TEST(ImGuiBackend, DemoWindowAndTableMatchTheReference) {
    std::vector<uint32_t> pixels = draw_demo_headless();
    ASSERT_EQ(pixels.size(), (size_t)kWidth * kHeight);
    EXPECT_GT(bright_pixels(pixels, kWidth, 10, 10, 390, 450), 2000u) << "no text in the demo window";
    EXPECT_GT(bright_pixels(pixels, kWidth, 400, 10, 630, 210), 200u) << "no text in the table";
    EXPECT_EQ(pixels[(size_t)470 * kWidth + 630], 0xFF1A1A1Au) << "the clear outside the windows";

    std::vector<uint32_t> reference = test_kit::reference_pixels(kReferenceFile, pixels, kWidth, kHeight);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << kReferenceFile << "; run with "
                                               << test_kit::kUpdateReferenceVariable << "=1 to write it";
    EXPECT_LE(test_kit::pixels_off_kept(kReferenceFile, pixels, reference, kWidth, kHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

class ImGuiWindow : public test_kit::glfw_suite<ImGuiWindow> {
public:
    static constexpr const char* kScreen = "800x600x24";
};

// The same GUI presented in a window through vesk_imgui_RenderViewport: the screenshot shows what
// the reference shows.
TEST_F(ImGuiWindow, DemoWindowAndTableOnScreenMatchTheReference) {
    test_kit::watchdog guard(60, "windowed GUI frames");
    test_device gpu(test_kit::lavapipe(vesk_device_flag_synchronization_validation, add_glfw_extensions));
    ASSERT_NE(gpu.device, nullptr);
    vesk_window_data_t window;
    vesk_implglfw_CreateWindow(&window, 0, 0, (int32_t)kWidth, (int32_t)kHeight, false, "GUI");
    vesk_create_context_info_t info = {};
    info.title = "GUI";
    info.context_memory_size = 4u << 20;
    vesk_context_t* context = vesk_CreateContext(gpu.device, &window, &info);
    ASSERT_NE(context, nullptr) << gpu.log_text();
    vesk_SetSwapchainClearColor(context, kClear[0], kClear[1], kClear[2], kClear[3]);
    {
        vesk_imgui_t imgui;
        vesk_imgui_Initialise(context, &imgui);
        ImGui::GetIO().IniFilename = nullptr;
        EXPECT_EQ(ImGui::GetIO().DisplaySize.x, (float)kWidth);
        // A frame before any GUI shows the blank viewport; later ones the GUI.
        vesk_imgui_RenderViewport(imgui.main_viewport);
        for (int frame = 0; frame < 4; ++frame) {
            glfwPollEvents();
            vesk_UpdateDevice(gpu.device);
            vesk_imgui_UpdateTextures(&imgui);
            run_gui_frame(demo_and_table);
            vesk_imgui_RenderViewport(imgui.main_viewport);
        }
        vesk_WaitForIdleDevice(gpu.device);
        test_kit::screenshot shot;
        ASSERT_TRUE(test_kit::take_screenshot(display->name, std::string(testing::TempDir()) + "vesk_imgui.xwd", &shot));
        ASSERT_GE(shot.width, kWidth);
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint32_t rgb = shot.at(x, y); // 0xRRGGBB
                pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
            }
        }
        std::vector<uint32_t> reference = test_kit::read_ppm(kReferenceFile, kWidth, kHeight);
        ASSERT_EQ(reference.size(), pixels.size());
        EXPECT_LE(test_kit::pixels_off_kept(kReferenceFile, pixels, reference, kWidth, kHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
        EXPECT_GT(bright_pixels(pixels, kWidth, 10, 10, 390, 450), 2000u);
        vesk_imgui_Destroy(&imgui);
    }
    vesk_DestroyContext(context);
    glfwDestroyWindow((GLFWwindow*)window.window);
}

// ------------------------------------------------------------------------------------------------
// The font atlas
// ------------------------------------------------------------------------------------------------

// Rows holding bright pixels in the text strip: how tall the drawn text is.
uint32_t text_height(const std::vector<uint32_t>& pixels, uint32_t width) {
    uint32_t first = UINT32_MAX, last = 0;
    for (uint32_t y = 0; y < 60; ++y) {
        if (bright_pixels(pixels, width, 0, y, width, y + 1) == 0) continue;
        first = std::min(first, y);
        last = y;
    }
    return first == UINT32_MAX ? 0 : last - first + 1;
}

void draw_sample_text() { ImGui::GetForegroundDrawList()->AddText(ImVec2(4, 4), IM_COL32_WHITE, "Hg|Hg"); }

TEST(ImGuiBackend, FontAtlasIsRebuiltAfterAFontSizeChange) {
    gui_rig rig;
    ASSERT_TRUE(rig.ready()) << rig.gpu.log_text();
    vesk_imgui_UpdateTextures(&rig.imgui);
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    ASSERT_NE(rig.imgui.font_texture, nullptr);
    vesk_image_handle first_image = rig.imgui.font_texture->image;
    ASSERT_TRUE(vesk_IsValidHandle(first_image));
    EXPECT_EQ(fonts->TexID, (ImTextureID)&rig.imgui.font_texture->region);
    vesk_imgui_UpdateTextures(&rig.imgui); // nothing changed: the same image
    EXPECT_EQ(rig.imgui.font_texture->image.value, first_image.value);
    run_gui_frame(draw_sample_text, 160, 64);
    uint32_t small = text_height(rig.draw(160, 64), 160);

    fonts->Clear();
    ImFontConfig config;
    config.SizePixels = 26.0f;
    fonts->AddFontDefault(&config);
    vesk_imgui_UpdateTextures(&rig.imgui);
    EXPECT_NE(rig.imgui.font_texture->image.value, first_image.value);
    EXPECT_EQ(rig.imgui.font_texture->region.width, (uint32_t)fonts->TexWidth);
    EXPECT_EQ(rig.imgui.font_texture->region.height, (uint32_t)fonts->TexHeight);
    EXPECT_EQ(fonts->TexID, (ImTextureID)&rig.imgui.font_texture->region);
    run_gui_frame(draw_sample_text, 160, 64);
    uint32_t large = text_height(rig.draw(160, 64), 160);
    EXPECT_GT(small, 8u);
    EXPECT_GT(large, small * 3 / 2) << "text from the new atlas: " << small << " rows before, " << large << " after";
}

// ------------------------------------------------------------------------------------------------
// Callbacks
// ------------------------------------------------------------------------------------------------

const char* const kMagentaFragment = R"(#version 450
layout(location = 0) in vec4 colour;
layout(location = 1) in vec3 uv;
layout(location = 0) out vec4 target;
void main() { target = vec4(1.0, 0.0, 1.0, 1.0) + 0.0 * vec4(colour.rgb, uv.x); }
)";

struct slot_writer {
    vesk_pipeline_template_t* pipeline_template;
    int calls;
};

// Stores the magenta pipeline into the backend's current-pipeline variable.
void store_magenta_pipeline(const ImDrawList*, const ImDrawCmd* command) {
    auto* data = (vesk_imgui_callback_data_t*)command->UserCallbackData;
    auto* writer = (slot_writer*)data->user_data;
    writer->calls++;
    *data->pipeline = vesk_GetPipeline(writer->pipeline_template, data->list);
}

TEST(ImGuiBackend, ACallbackSetsThePipelineAndTheResetCallbackRestoresTheGuiPipeline) {
    gui_rig rig;
    ASSERT_TRUE(rig.ready()) << rig.gpu.log_text();
    vesk_device_t* device = rig.gpu.device;
    // The application's image: 4 x 4 of opaque green, drawn through its own region.
    std::vector<uint32_t> green(16, 0xFF00FF00u);
    vesk_image_info_t info = vesk_CreateImageInfo(4, 4);
    info.flags = 0x20109;
    vesk_image_handle image = vesk_CreateImage(device, &info);
    ASSERT_TRUE(vesk_CopyBitmapToImage(device, green.data(), green.size() * 4, vesk_GetImage(image), 4, 4));
    vesk_AcquireSampledImageIndex(device, vesk_GetImage(image), vesk_bindless_binding_texture_arrays);
    vesk_atlas_region_t region;
    vesk_NewAtlasRegion(&region);
    region.width = region.height = 4;
    vesk_BindAtlasRegionToImage(&region, rig.imgui.sampler_index, vesk_GetImage(image), vesk_bindless_binding_texture_arrays);

    vesk_shader_handle magenta = vesk_CreateShader(device, kMagentaFragment, vesk_shader_type_fragment, "magenta_frag", nullptr, 1);
    slot_writer writer = {vesk_CopyPipelineTemplate("magenta", rig.imgui.pipeline_template), 0};
    vesk_SetPipelineFragShader(writer.pipeline_template, magenta);

    vesk_imgui_UpdateTextures(&rig.imgui);
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame < 2; ++frame) {
        run_gui_frame([&] {
            ImDrawList* list = ImGui::GetForegroundDrawList();
            list->AddImage((ImTextureID)&region, ImVec2(0, 32), ImVec2(32, 64)); // before any callback: the GUI pipeline
            list->AddCallback(store_magenta_pipeline, &writer);
            list->AddImage((ImTextureID)&region, ImVec2(0, 0), ImVec2(32, 32));  // the callback's pipeline
            list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
            list->AddImage((ImTextureID)&region, ImVec2(64, 0), ImVec2(96, 32)); // the GUI pipeline again
        }, 128, 64);
        pixels = rig.draw(128, 64);
        ASSERT_EQ(pixels.size(), 128u * 64u);
    }
    EXPECT_EQ(writer.calls, 2);
    // Colours only: the GUI's blend state writes alpha as the library's backends do.
    auto rgb = [&](uint32_t x, uint32_t y) { return pixels[y * 128 + x] & 0xFFFFFFu; };
    EXPECT_EQ(rgb(16, 16), 0xFF00FFu) << std::hex << rgb(16, 16);
    EXPECT_EQ(rgb(80, 16), 0x00FF00u) << std::hex << rgb(80, 16);
    EXPECT_EQ(rgb(16, 48), 0x00FF00u) << std::hex << rgb(16, 48);
    EXPECT_EQ(rgb(112, 16), 0x1A1A1Au); // nothing drawn there

    // A region without valid bindless indexes is skipped: nothing drawn, nothing reported.
    vesk_atlas_region_t unbound;
    vesk_NewAtlasRegion(&unbound);
    unbound.image_bindless_index = unbound.sampler_bindless_index = VESK_NO_BINDLESS_INDEX;
    run_gui_frame([&] { ImGui::GetForegroundDrawList()->AddImage((ImTextureID)&unbound, ImVec2(0, 0), ImVec2(64, 64)); }, 128, 64);
    pixels = rig.draw(128, 64);
    ASSERT_EQ(pixels.size(), 128u * 64u);
    EXPECT_EQ(rgb(16, 16), 0x1A1A1Au);

    vesk_FreePipelineTemplate(writer.pipeline_template);
    vesk_FreeShader(magenta);
    vesk_FreeImageNow(image);
}

// ------------------------------------------------------------------------------------------------
// More than 65,536 vertices in one draw list
// ------------------------------------------------------------------------------------------------

constexpr uint32_t kCellsX = 160, kCellsY = 128, kCell = 2; // 20,480 rectangles: 81,920 vertices

uint32_t cell_colour(uint32_t x, uint32_t y) { return x | (y * 2) << 8 | ((x * 7 + y * 13) & 0xFF) << 16 | 0xFF000000u; }

TEST(ImGuiBackend, ADrawListPast65536VerticesDrawsEveryCell) {
    gui_rig rig;
    ASSERT_TRUE(rig.ready()) << rig.gpu.log_text();
    vesk_imgui_UpdateTextures(&rig.imgui);
    const uint32_t width = kCellsX * kCell, height = kCellsY * kCell;
    run_gui_frame([&] {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        for (uint32_t y = 0; y < kCellsY; ++y) {
            for (uint32_t x = 0; x < kCellsX; ++x) {
                ImVec2 corner((float)(x * kCell), (float)(y * kCell));
                list->AddRectFilled(corner, ImVec2(corner.x + kCell, corner.y + kCell), cell_colour(x, y));
            }
        }
    }, width, height);
    ImDrawData* draw_data = ImGui::GetDrawData();
    ASSERT_NE(draw_data, nullptr);
    EXPECT_GT(draw_data->TotalVtxCount, 65536);
    bool offset_used = false;
    for (int n = 0; n < draw_data->CmdListsCount; ++n) {
        for (const ImDrawCmd& command : draw_data->CmdLists[n]->CmdBuffer) offset_used |= command.VtxOffset > 0;
    }
    EXPECT_TRUE(offset_used) << "the library did not split the list with vertex offsets";

    std::vector<uint32_t> pixels = rig.draw(width, height);
    ASSERT_EQ(pixels.size(), (size_t)width * height);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kCellsY; ++y) {
        for (uint32_t x = 0; x < kCellsX; ++x) {
            uint32_t p = pixels[(size_t)(y * kCell + 1) * width + x * kCell + 1];
            if (test_kit::rgb_difference(p, cell_colour(x, y)) > 1 && wrong++ < 5) {
                ADD_FAILURE() << "cell " << x << ", " << y << ": " << std::hex << p << " for " << cell_colour(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// ------------------------------------------------------------------------------------------------
// One cached graph as the GUI grows and shrinks
// ------------------------------------------------------------------------------------------------

// Counts of the backend operations that make buffer objects and their memory.
struct buffer_creations {
    uint32_t allocators = 0;
    uint32_t pools = 0;
    uint32_t arenas = 0;
    uint32_t memories = 0;
    uint32_t total() const { return allocators + pools + arenas + memories; }
};

buffer_creations buffer_counts;
vesk_platform_t counted_table;

void* counting_allocator(vesk_device_t* device, vesk_context_t* context, uint64_t size, const vesk_buffer_info_t* info,
                         uint32_t bits) {
    buffer_counts.allocators++;
    return counted_table.create_buffer_allocator_backend(device, context, size, info, bits);
}
vesk_backend_result counting_pool(vesk_device_t* device, vesk_context_t* context, uint64_t size, vesk_buffer_allocator_t* allocator,
                                  vesk_device_memory_pool_t* pool) {
    buffer_counts.pools++;
    return counted_table.add_buffer_memory_pool(device, context, size, allocator, pool);
}
vesk_arena_backing_t* counting_arena(vesk_device_t* device, vesk_context_t* context, uint32_t category, uint64_t size) {
    buffer_counts.arenas++;
    return counted_table.create_arena_backing(device, context, category, size);
}
bool counting_memory(vesk_device_t* device, uint64_t size, const vesk_buffer_info_t* request, uint32_t bits, vesk_memory_backend_t* memory) {
    buffer_counts.memories++;
    return counted_table.create_device_memory(device, size, request, bits, memory);
}

void count_buffer_creations(vesk_device_t* device) {
    counted_table = *device->platform;
    buffer_counts = {};
    device->platform->create_buffer_allocator_backend = counting_allocator;
    device->platform->add_buffer_memory_pool = counting_pool;
    device->platform->create_arena_backing = counting_arena;
    device->platform->create_device_memory = counting_memory;
}

// A GUI frame of cells_x x cells_y filled cells of cell pixels, coloured after the frame's seed so
// that a frame drawn from an earlier frame's data shows.
struct cell_grid {
    uint32_t cells_x, cells_y, cell, seed;
    uint32_t colour(uint32_t x, uint32_t y) const { return cell_colour(x, y) ^ ((seed * 0x2F1F0Fu) & 0xFFFFFFu); }
    void build() const {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        for (uint32_t y = 0; y < cells_y; ++y) {
            for (uint32_t x = 0; x < cells_x; ++x) {
                ImVec2 corner((float)(x * cell), (float)(y * cell));
                list->AddRectFilled(corner, ImVec2(corner.x + (float)cell, corner.y + (float)cell), colour(x, y));
            }
        }
    }
    // Cells drawn in another colour than their own (the first few reported).
    uint32_t wrong_cells(const std::vector<uint32_t>& pixels, uint32_t width) const {
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < cells_y; ++y) {
            for (uint32_t x = 0; x < cells_x; ++x) {
                uint32_t p = pixels[(size_t)(y * cell + cell / 2) * width + x * cell + cell / 2];
                if (test_kit::rgb_difference(p, colour(x, y)) > 1 && wrong++ < 3) {
                    ADD_FAILURE() << "seed " << seed << ", cell " << x << ", " << y << ": " << std::hex << p << " for " << colour(x, y);
                }
            }
        }
        return wrong;
    }
};

// The graph's transient buffer of that name holds exactly the bytes asked, rounded to its alignment.
void expect_transient_fits(vesk_frame_graph_t* graph, const char* name, uint64_t bytes, uint32_t frame) {
    for (uint32_t t = 0; t < vesk__vec_count(graph->transient_allocations); ++t) {
        const vesk_transient_allocation_t& allocation = graph->transient_allocations[t];
        if (strcmp(allocation.resource->name, name) != 0) continue;
        EXPECT_TRUE(allocation.placed) << name << ", frame " << frame;
        EXPECT_GE(allocation.buffer.size, bytes) << name << ", frame " << frame;
        EXPECT_LT(allocation.buffer.size, bytes + allocation.alignment) << name << ", frame " << frame;
        return;
    }
    ADD_FAILURE() << "no transient " << name << " in the graph";
}

TEST(ImGuiBackend, ACachedGraphDrawsAGuiThatGrowsAndShrinksAndASteadyGuiMakesNoBuffers) {
    constexpr uint32_t kGridWidth = kCellsX * kCell, kGridHeight = kCellsY * kCell;
    gui_rig rig;
    ASSERT_TRUE(rig.ready()) << rig.gpu.log_text();
    vesk_imgui_UpdateTextures(&rig.imgui);
    count_buffer_creations(rig.gpu.device);
    {
        raw_image target(rig.gpu.device, kGridWidth, kGridHeight, raw_image::attachment);
        raw_image readback(rig.gpu.device, kGridWidth, kGridHeight, raw_image::host_readable);
        ASSERT_TRUE(target.ok && readback.ok);
        vesk_frame_graph_cache_key_t key;
        vesk_InitialiseCacheKey(&key, rig.context, nullptr, 0);
        // Small, then past 65,536 vertices in both frame-in-flight slots, then small again and
        // steady: the last frames must make no buffer at all.
        const cell_grid small = {10, 8, 16, 0}, large = {kCellsX, kCellsY, kCell, 0};
        const cell_grid frames[] = {small, small, large, large, small, small, small, small, small, small};
        constexpr uint32_t kSteadyFrom = 6;
        vesk_frame_graph_t* first_graph = nullptr;
        buffer_creations before_steady = {};
        for (uint32_t frame = 0; frame < sizeof(frames) / sizeof(frames[0]); ++frame) {
            cell_grid grid = frames[frame];
            grid.seed = frame;
            if (frame == kSteadyFrom) before_steady = buffer_counts;
            vesk_UpdateDevice(rig.gpu.device);
            vesk_imgui_UpdateTextures(&rig.imgui);
            run_gui_frame([&] { grid.build(); }, kGridWidth, kGridHeight);
            ASSERT_EQ(vesk_BeginFrame(rig.context), 1);
            vesk_frame_graph_t* graph = vesk_GetCachedFrameGraph(rig.context, &key);
            if (!graph) {
                ASSERT_EQ(frame, 0u) << "the graph was built again";
                vesk_BeginFrameGraph(rig.context, "GUI", &key);
                EXPECT_EQ(vesk_imgui_AddVertexResources(nullptr, "No vertices"), nullptr);
                EXPECT_EQ(vesk_imgui_AddIndexResources(nullptr, "No indices"), nullptr);
                declare_gui_frame(&rig.imgui, target, readback);
                graph = first_graph = vesk_EndFrameGraph();
            }
            ASSERT_EQ(graph, first_graph);
            vesk_EndFrame(rig.context, graph);
            ASSERT_TRUE(vesk_RenderGraphWasExecuted(graph)) << rig.gpu.log_text();
            ASSERT_EQ(vesk_WaitForIdleDevice(rig.gpu.device), 0);

            const ImDrawData* draw_data = ImGui::GetDrawData();
            ASSERT_NE(draw_data, nullptr);
            expect_transient_fits(graph, VESK_IMGUI_VERTEX_BUFFER, (uint64_t)draw_data->TotalVtxCount * VESK_IMGUI_VERTEX_SIZE, frame);
            expect_transient_fits(graph, VESK_IMGUI_INDEX_BUFFER, (uint64_t)draw_data->TotalIdxCount * VESK_IMGUI_INDEX_SIZE, frame);
            std::vector<uint32_t> pixels = readback.pixels();
            ASSERT_EQ(pixels.size(), (size_t)kGridWidth * kGridHeight);
            EXPECT_EQ(grid.wrong_cells(pixels, kGridWidth), 0u) << "frame " << frame << ", " << draw_data->TotalVtxCount << " vertices";
            if (grid.cells_x == small.cells_x) {
                EXPECT_EQ(pixels[(size_t)(kGridHeight - 1) * kGridWidth + kGridWidth - 1], 0xFF1A1A1Au) << "the clear, frame " << frame;
            }
            memset((char*)readback.mapped + readback.layout.offset, 0, readback.layout.size);
        }
        EXPECT_GT(before_steady.arenas, 0u) << "the GUI's buffers were not placed in a transient arena";
        EXPECT_EQ(buffer_counts.total(), before_steady.total())
            << "a steady GUI made " << buffer_counts.allocators - before_steady.allocators << " allocators, "
            << buffer_counts.pools - before_steady.pools << " pools, " << buffer_counts.arenas - before_steady.arenas << " arenas, "
            << buffer_counts.memories - before_steady.memories << " memories";
    }
}

} // namespace
