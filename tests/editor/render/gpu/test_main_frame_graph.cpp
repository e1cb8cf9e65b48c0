// The main window's frame graph on the mock backend: the key's state bits for each preview mode, the
// passes each mode's graph declares (as tables, every name unique, every graph compiling), and a
// steady state that compiles once: frames with an unchanged key take the cached graph, counted by
// the compilations the backend table sees; bloom switched on builds a second graph, switched off
// again reuses the first.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "render/frame_graph_plan.h"
#include "support/vesk/editor_like_graph.h"

using namespace vyr_editor;

namespace {

vesk_pass_node_t* GuiPass(void*) {
    vesk_pass_node_t* pass = vesk_BeginRenderPass("GUI Pass");
    vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
    return pass;
}

// What the graph is built with on the mock: no layers (stand-in buffers), a GPU particle pool.
struct GraphInputs {
    test_kit::editor_graph_imports imports;
    MainFrameGraphSizes sizes = {};
    MainFrameGraphInputs inputs = {};
    GraphInputs() {
        sizes.preview_width = 640;
        sizes.preview_height = 360;
        inputs.gpu_particle_pool = &imports.particles;
        inputs.sizes = &sizes;
        inputs.begin_gui_pass = GuiPass;
    }
};

enum Mode : uint32_t {
    kNothing,       // every panel closed, no GUI
    kGuiOnly,
    kPreview,       // the Preview tab with bloom
    kPreviewPlain,  // without bloom
    kPreviewFull,   // ribbons, GPU particles with carry 2 and read-back, an emitter, the preset with ribbons
    kSpriteData,
    kSpriteSheet,   // the sprite-sheet tab without bloom
    kBothTabs,      // sprite-data and sprite-sheet tabs both asked for: the sheet wins
    kPreviewAndSheet, // the Preview and Export windows both show, with bloom: a chain each
    kPreviewInGui,  // the Preview tab with bloom, its canvas-sized target tone-mapped by the GUI pass
    kSpriteDataInGui, // the sprite-data tab without bloom, tone-mapped by the GUI pass
};

MainFrameGraphState StateOf(Mode mode) {
    MainFrameGraphState state = {};
    state.gui_draw_data = mode != kNothing;
    state.bloom = mode != kPreviewPlain && mode != kSpriteSheet;
    switch (mode) {
    case kPreview:
    case kPreviewPlain: state.preview_tab = true; break;
    case kPreviewFull:
        state.preview_tab = state.preview_ribbons = state.emitter_edited = state.preset_visible = state.preset_ribbons = true;
        state.gpu_particles = state.gpu_read_back = true;
        state.carry_mode = 2;
        state.bloom_mips = 5;
        break;
    case kSpriteData: state.sprite_data_tab = true; break;
    case kSpriteSheet: state.sprite_sheet_tab = true; break;
    case kBothTabs: state.sprite_data_tab = state.sprite_sheet_tab = true; break;
    case kPreviewAndSheet:
        state.preview_tab = state.sprite_sheet_tab = true;
        state.sheet_bloom_mips = 4;
        break;
    case kPreviewInGui: state.preview_tab = state.tone_map_in_gui = true; break;
    case kSpriteDataInGui:
        state.sprite_data_tab = state.tone_map_in_gui = true;
        state.bloom = false;
        break;
    default: break;
    }
    return state;
}

TEST(MainFrameGraphKey, StateBitsOfEachMode) {
    struct Case {
        Mode mode;
        uint32_t bits, mips;
    };
    const Case cases[] = {
        {kNothing, 0xC0, 7},
        {kGuiOnly, 0x10C0, 7},
        {kPreview, 0x10C1, 7},
        {kPreviewPlain, 0x1041, 7},
        {kPreviewFull, 0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x80 | 0x400 | 0x1000 | 0x2000 | 0x4000 | 0x10000, 5},
        {kSpriteData, 0x10C4, 7},
        {kSpriteSheet, 0x1048, 7 | 7 << 8},
        {kBothTabs, 0x10C8, 7 | 7 << 8},
        {kPreviewAndSheet, 0x10C9, 7 | 4 << 8},
        {kPreviewInGui, 0x810C1, 7},
        {kSpriteDataInGui, 0x81044, 7},
    };
    for (const Case& c : cases) {
        const MainFrameGraphKey key = MainFrameGraphKeyOf(StateOf(c.mode));
        EXPECT_EQ(key.bits, c.bits) << "mode " << c.mode;
        EXPECT_EQ(key.bloom_mips, c.mips) << "mode " << c.mode;
    }
    // Each chain's mip count stays within 2 to 8, in its own byte.
    MainFrameGraphState counts = StateOf(kPreviewAndSheet);
    const uint32_t asked[][3] = {{0, 0, 7 | 7 << 8}, {1, 9, 2 | 8 << 8}, {8, 2, 8 | 2 << 8}, {300, 1, 8 | 2 << 8}};
    for (const auto& row : asked) {
        counts.bloom_mips = row[0], counts.sheet_bloom_mips = row[1];
        EXPECT_EQ(MainFrameGraphKeyOf(counts).bloom_mips, row[2]) << row[0] << " " << row[1];
    }
    counts.sprite_sheet_tab = false;
    EXPECT_EQ(MainFrameGraphKeyOf(counts).bloom_mips, 8u) << "no sheet chain without the sprite-sheet tab";
    // The GPU bits never come without the Preview tab.
    MainFrameGraphState hidden = StateOf(kPreviewFull);
    hidden.preview_tab = false;
    EXPECT_EQ(MainFrameGraphKeyOf(hidden).bits & 0x1E001u, 0u);
    MainFrameGraphState carry_one = StateOf(kPreviewFull);
    carry_one.carry_mode = 1;
    EXPECT_EQ(MainFrameGraphKeyOf(carry_one).bits & 0x18000u, 0x8000u);
    // The GUI pass tone-maps the preview in place only when it draws and the preview's chain runs:
    // not for the sprite-sheet tab's own chain, not without a GUI.
    MainFrameGraphState in_gui = StateOf(kPreviewInGui);
    in_gui.gui_draw_data = false;
    EXPECT_EQ(MainFrameGraphKeyOf(in_gui).bits & MainGraph_ToneMapInGui, 0u);
    in_gui = StateOf(kSpriteSheet);
    in_gui.tone_map_in_gui = true;
    EXPECT_EQ(MainFrameGraphKeyOf(in_gui).bits & MainGraph_ToneMapInGui, 0u);
    in_gui.sprite_data_tab = true;
    EXPECT_EQ(MainFrameGraphKeyOf(in_gui).bits & MainGraph_ToneMapInGui, 0u) << "the sheet hides the sprite-data tab";
}

TEST(MainFrameGraph, PassesOfEachModeAreUniqueAndCompile) {
    const std::vector<std::string> bloom = {"Downsampler Pass", "Upsampler Pass", "Final Render"};
    const std::vector<std::string> sprite_data = {"Transfer Animation Data", "Compute Sprite Data", "Compute Ribbon Geometry", "Sprite Data Pass"};
    struct Case {
        Mode mode;
        std::vector<std::string> passes;
    };
    std::vector<Case> cases = {
        {kNothing, {"Background Pass", "Draw Nothing"}},
        {kGuiOnly, {"Background Pass", "GUI Pass"}},
        {kPreview, {"Background Pass", "Upload VYR Pass", "Preview Pass", "Downsampler Pass", "Upsampler Pass", "Final Render",
                    "Tonemap Pass", "GUI Pass"}},
        {kPreviewPlain, {"Background Pass", "Upload VYR Pass", "Preview Pass", "Tonemap Pass", "GUI Pass"}},
        {kPreviewFull,
         {"Background Pass", "Upload VYR Pass", "Carry GPU Instances", "Transfer GPU Particle Data", "Simulate GPU Particles",
          "Read Back GPU Particles", "Transfer Ribbon Data", "Compute Ribbons", "Preview Pass", "Downsampler Pass", "Upsampler Pass",
          "Final Render", "Tonemap Pass", "Draw Shape Preview", "Upload Preset VYR Pass", "Preset Preview Pass",
          "Preset Transfer Ribbon Data", "Preset Compute Ribbons", "Draw Ribbons Pass", "GUI Pass"}},
        {kSpriteData, {"Background Pass", "Transfer Animation Data", "Compute Sprite Data", "Compute Ribbon Geometry", "Sprite Data Pass",
                       "Downsampler Pass", "Upsampler Pass", "Final Render", "Tonemap Pass", "GUI Pass"}},
        {kSpriteSheet, {"Background Pass", "Sprite Sheet Background Pass", "Upload Anim Billboard Layer", "Transfer Animation Data",
                        "Compute Sprite Data", "Compute Ribbon Geometry", "Sprite Data Pass", "Sprite Sheet Tonemap Pass", "GUI Pass"}},
        {kBothTabs, {"Background Pass", "Sprite Sheet Background Pass", "Upload Anim Billboard Layer", "Transfer Animation Data",
                     "Compute Sprite Data", "Compute Ribbon Geometry", "Sprite Data Pass", "Sprite Sheet Downsampler Pass",
                     "Sprite Sheet Upsampler Pass", "Sprite Sheet Final Render", "Sprite Sheet Tonemap Pass", "GUI Pass"}},
        {kPreviewAndSheet, {"Background Pass", "Upload VYR Pass", "Preview Pass", "Downsampler Pass", "Upsampler Pass", "Final Render",
                            "Tonemap Pass", "Sprite Sheet Background Pass", "Upload Anim Billboard Layer", "Transfer Animation Data",
                            "Compute Sprite Data", "Compute Ribbon Geometry", "Sprite Data Pass", "Sprite Sheet Downsampler Pass",
                            "Sprite Sheet Upsampler Pass", "Sprite Sheet Final Render", "Sprite Sheet Tonemap Pass", "GUI Pass"}},
        {kPreviewInGui, {"Background Pass", "Upload VYR Pass", "Preview Pass", "Downsampler Pass", "Upsampler Pass", "Final Render",
                         "GUI Pass"}},
        {kSpriteDataInGui, {"Background Pass", "Transfer Animation Data", "Compute Sprite Data", "Compute Ribbon Geometry",
                            "Sprite Data Pass", "GUI Pass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        test_kit::frame_graph_context fixture;
        GraphInputs graph_inputs;
        MainFrameGraphPasses passes = {};
        fixture.begin_frame();
        vesk_frame_graph_t* graph = BuildMainFrameGraph(fixture.context(), MainFrameGraphKeyOf(StateOf(c.mode)), graph_inputs.inputs, &passes);
        fixture.end_frame();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        std::vector<std::string> names(passes.names, passes.names + passes.count);
        EXPECT_EQ(names, c.passes);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "pass names repeat";
    }
}

// The background is drawn only for a tone mapping that reads it: with no preview the "Background
// Pass" is declared but culled, where its depth buffer, which nothing read, kept it alive.
TEST(MainFrameGraph, TheBackgroundIsDrawnOnlyForATabThatShowsIt) {
    struct Case {
        Mode mode;
        uint32_t culled;
    };
    // Tone-mapped in the GUI pass, the preview's chain is read by that pass alone: the HDR target,
    // the background and the upsample chain each keep their passes.
    const Case cases[] = {{kNothing, 1}, {kGuiOnly, 1}, {kPreviewPlain, 0}, {kPreview, 1 /* "Final Render" */},
                          {kPreviewInGui, 1 /* "Final Render" */}, {kSpriteDataInGui, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        test_kit::frame_graph_context fixture;
        GraphInputs graph_inputs;
        fixture.begin_frame();
        vesk_frame_graph_t* graph = BuildMainFrameGraph(fixture.context(), MainFrameGraphKeyOf(StateOf(c.mode)), graph_inputs.inputs, nullptr);
        fixture.end_frame();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        EXPECT_EQ(vesk_GetFrameGraphCulledPassesCount(graph), c.culled);
    }
}

// The preview's kept background: its image is imported as "Background Target" and redrawn by
// "Background Pass" in a frame whose background changed; a frame that shows the one it holds leaves
// the pass out and the tone mapping reads the image as it is. Each is a graph of its own in the
// cache (their keys differ), and both compile.
TEST(MainFrameGraph, AKeptBackgroundIsRedrawnOnlyWhenItChanged) {
    test_kit::frame_graph_context fixture;
    GraphInputs graph_inputs;
    vesk_image_t kept = {};
    kept.header = vesk__object_word(vesk_struct_type_image);
    kept.info = {640, 360, 1, 1, 1, vesk_format_r8g8b8a8_unorm, vesk_aspect_color, 1, 0x28, 0, 0, 0, 0};
    kept.layout = vesk_layout_shader_read_only;
    graph_inputs.inputs.kept_background = &kept;
    MainFrameGraphState state = StateOf(kPreview);
    state.kept_background = true;
    const MainFrameGraphKey redraw = MainFrameGraphKeyOf(state);
    state.background_as_kept = true;
    const MainFrameGraphKey as_kept = MainFrameGraphKeyOf(state);
    EXPECT_EQ(redraw.bits & (MainGraph_KeptBackground | MainGraph_BackgroundAsKept), (uint32_t)MainGraph_KeptBackground);
    EXPECT_EQ(as_kept.bits & (MainGraph_KeptBackground | MainGraph_BackgroundAsKept),
              (uint32_t)(MainGraph_KeptBackground | MainGraph_BackgroundAsKept));
    state.kept_background = false;
    EXPECT_EQ(MainFrameGraphKeyOf(state).bits & MainGraph_BackgroundAsKept, 0u) << "only with the kept image";
    for (const MainFrameGraphKey& key : {redraw, as_kept}) {
        const bool drawn = !(key.bits & MainGraph_BackgroundAsKept);
        SCOPED_TRACE(drawn ? "redrawn" : "as kept");
        MainFrameGraphPasses passes = {};
        fixture.begin_frame();
        vesk_frame_graph_t* graph = BuildMainFrameGraph(fixture.context(), key, graph_inputs.inputs, &passes);
        fixture.end_frame();
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(vesk_GetFrameGraphResult(graph), 0u);
        EXPECT_EQ(vesk_GetFrameGraphCulledPassesCount(graph), 1u) << "\"Final Render\" alone";
        const std::set<std::string> names(passes.names, passes.names + passes.count);
        EXPECT_EQ(names.count("Background Pass"), drawn ? 1u : 0u);
        EXPECT_EQ(names.count("Tonemap Pass"), 1u);
    }
}

// Counts the compilations of frame graphs: compilation makes one submission batch backend per batch,
// and nothing else makes them.
std::atomic<uint32_t> batch_backends{0};
void* (*real_new_batch_backend)(yorp_linear_allocator_t*) = nullptr;
void* CountedBatchBackend(yorp_linear_allocator_t* allocator) {
    batch_backends++;
    return real_new_batch_backend(allocator);
}

TEST(MainFrameGraph, ASteadyStateCompilesOnce) {
    test_kit::frame_graph_context fixture;
    GraphInputs graph_inputs;
    vesk_platform_t* platform = fixture.device_owner.platform();
    real_new_batch_backend = platform->new_submission_batch_backend;
    platform->new_submission_batch_backend = CountedBatchBackend;
    batch_backends = 0;

    MainFrameGraphState state = StateOf(kPreview);
    auto frame = [&]() {
        fixture.begin_frame();
        vesk_frame_graph_t* graph = MainFrameGraphFor(fixture.context(), state, graph_inputs.inputs, nullptr);
        fixture.end_frame();
        return graph;
    };
    vesk_frame_graph_t* first = frame();
    ASSERT_NE(first, nullptr);
    const uint32_t one_compile = batch_backends;
    EXPECT_GT(one_compile, 0u);
    for (int i = 0; i < 5; ++i) {
        graph_inputs.sizes.preview_width = 100 + 50 * i; // sizes change within a key
        EXPECT_EQ(frame(), first);
    }
    EXPECT_EQ(batch_backends.load(), one_compile) << "a steady frame compiled";

    state.bloom = false;
    vesk_frame_graph_t* plain = frame();
    EXPECT_NE(plain, first);
    const uint32_t two_compiles = batch_backends;
    EXPECT_GT(two_compiles, one_compile);
    state.bloom = true;
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(batch_backends.load(), two_compiles) << "switching bloom back compiled again";
    platform->new_submission_batch_backend = real_new_batch_backend;
}

} // namespace
