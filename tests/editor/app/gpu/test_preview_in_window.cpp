// Where the preview's tone mapping writes, in the whole editor: at the canvas's own size the GUI pass
// tone-maps the preview straight into the window (no "Tonemap Pass" in the frame's graph), and a
// popup opened over the canvas is drawn over the picture while the rest of the canvas keeps it; at a
// texture scale of 2 the preview is tone-mapped into its own image, which the window shows
// stretched over the canvas. The sample fire's first run, its particles hidden where the picture is
// compared, so the canvas shows the still ground grid.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editor.h"
#include "graph/frame_graph.h"
#include "preview/preview.h"
#include "support/editor/display_suite.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"
#include "support/vesk/reference_image.h"

using namespace test_kit;

namespace {

constexpr const char* kSettings = "first_run=1\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=1280\n"
                                  "window_height=720\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n";
constexpr int kOpenFrames = 600;   // the sample library opens and its fire shows by then
constexpr int kSettleFrames = 20;  // the hidden particles are gone by then
constexpr int kTolerance = 8;      // per channel
constexpr int kParticleDifference = 24; // a canvas pixel this far from the background shows particles

void no_particles(void*, const void** instances, uint32_t* count) {
    *instances = nullptr;
    *count = 0;
}

// Whether the graph the editor's frame draws with has the pass; on the main thread.
bool frame_graph_has(const char* pass) {
    vesk_frame_graph_t* graph = vyr_editor::MainFrameGraph(&vyr_editor::editor);
    for (uint32_t g = 0; graph && g < vesk_GetFrameGraphFinalPassCount(graph); ++g) {
        const vesk_pass_group_t* group = vesk_GetFrameGraphFinalPass(graph, g);
        for (uint32_t p = 0; group && p < vesk__vec_count(group->pass_nodes); ++p) {
            if (const char* name = group->pass_nodes[p]->name; name && std::string(name) == pass) return true;
        }
    }
    return false;
}

ImRect whole_pixels(const ImRect& rect) {
    const ImVec2 corner = ImFloor(rect.Min), size = ImFloor(rect.GetSize());
    return ImRect(corner, ImVec2(corner.x + size.x, corner.y + size.y));
}

// The pixels of a picture cut to `rect` (in the picture's own pixels) that differ from another's by
// more than the tolerance, and how many there are.
struct Changed {
    size_t changed = 0, count = 0;
};
Changed changed_within(const scenario_picture& a, const scenario_picture& b, ImRect rect) {
    Changed c;
    const int x0 = std::max(0, (int)rect.Min.x), y0 = std::max(0, (int)rect.Min.y);
    const int x1 = std::min((int)a.width, (int)rect.Max.x), y1 = std::min((int)a.height, (int)rect.Max.y);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = a.pixels[(size_t)y * a.width + x], q = b.pixels[(size_t)y * b.width + x];
            int most = 0;
            for (int shift = 0; shift < 24; shift += 8) most = std::max(most, std::abs((int)(p >> shift & 0xFF) - (int)(q >> shift & 0xFF)));
            c.changed += most > kTolerance;
            c.count += 1;
        }
    }
    return c;
}

class PreviewInWindow : public DisplaySuite {
protected:
    // A first run with `settings` until the sample fire shows in the preview, then the story.
    static scenario_result play_fire(const std::string& settings, const std::function<void(scenario*)>& story) {
        temporary_folder folder;
        scenario_desc desc;
        desc.folder = folder.path;
        desc.display = display->name;
        return scenario_play(desc, settings, [&](scenario* s) {
            vyr_editor::Editor& editor = vyr_editor::editor;
            ASSERT_TRUE(scenario_until(s, kOpenFrames, [&] { return editor.selection.edited_effect && editor.preview.preview_visible; },
                                       "the fire in the preview"));
            story(s);
        });
    }
};

TEST_F(PreviewInWindow, APopupOverTheCanvasIsDrawnOverThePreviewToneMappedInTheWindow) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    scenario_picture before, with_popup;
    bool tone_mapped_alone = true, popup_open = false;
    ImRect canvas, popup;
    const scenario_result result = play_fire(kSettings, [&](scenario* s) {
        scenario_on_main(s, [&] { editor.preview.render.instance_source = no_particles; });
        scenario_frames(s, kSettleFrames);
        scenario_on_main(s, [&] { tone_mapped_alone = frame_graph_has("Tonemap Pass"); });
        canvas = whole_pixels(scenario_preview_canvas(s));
        screenshot shot;
        ASSERT_TRUE(scenario_shoot(s, &shot));
        before = scenario_crop(shot, canvas);

        // The camera popup hangs from the tool bar over the canvas.
        ASSERT_TRUE(scenario_click(s, {nullptr, "##camera_controls"})) << scenario_last_error(s);
        scenario_frames(s, 4);
        scenario_on_main(s, [&] {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            popup_open = g.OpenPopupStack.Size > 0 && g.OpenPopupStack[0].Window;
            if (popup_open) popup = whole_pixels(g.OpenPopupStack[0].Window->Rect());
        });
        ASSERT_TRUE(scenario_shoot(s, &shot));
        with_popup = scenario_crop(shot, canvas);
        scenario_on_main(s, [&] { editor.preview.render.instance_source = nullptr; });
    });
    scenario_expect_clean(result);
    EXPECT_FALSE(tone_mapped_alone) << "the GUI pass tone-maps a canvas-sized preview: no pass of its own";
    ASSERT_TRUE(popup_open);
    ASSERT_GT(before.width, 100u);
    ASSERT_EQ(with_popup.width, before.width);
    // The popup's part of the canvas, in the canvas's pixels.
    ImRect over(ImVec2(popup.Min.x - canvas.Min.x, popup.Min.y - canvas.Min.y), ImVec2(popup.Max.x - canvas.Min.x, popup.Max.y - canvas.Min.y));
    over.ClipWithFull(ImRect(ImVec2(0, 0), ImVec2((float)before.width, (float)before.height)));
    ASSERT_GT(over.GetArea(), 1000.0f) << "the popup lies over the canvas";
    // The popup's translucent background lets the still grid show through where the two are alike:
    // a good part of its pixels change, none of the canvas's beside it.
    const Changed covered = changed_within(with_popup, before, over);
    EXPECT_GT(covered.changed, covered.count / 4) << "the popup is drawn over the picture";
    const ImRect right(ImVec2(over.Max.x + 2.0f, 0.0f), ImVec2((float)before.width, (float)before.height));
    const ImRect below(ImVec2(0.0f, over.Max.y + 2.0f), ImVec2((float)before.width, (float)before.height));
    const ImRect beside = right.GetArea() > below.GetArea() ? right : below;
    ASSERT_GT(beside.GetArea(), 1000.0f);
    EXPECT_EQ(changed_within(with_popup, before, beside).changed, 0u) << "the picture beside the popup stays";
}

TEST_F(PreviewInWindow, AtATextureScaleOfTwoThePreviewIsStretchedFromItsOwnToneMappedImage) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    bool tone_mapped_alone = false;
    uint32_t target_width = 0;
    float canvas_width = 0.0f;
    scenario_picture picture;
    const scenario_result result = play_fire(std::string(kSettings) + "preview_texture_scale=2\n", [&](scenario* s) {
        scenario_frames(s, kSettleFrames);
        scenario_on_main(s, [&] {
            tone_mapped_alone = frame_graph_has("Tonemap Pass");
            target_width = editor.preview.render.frame_graph_sizes.preview_width;
            canvas_width = editor.preview.canvas.preview_size[0];
        });
        screenshot shot;
        ASSERT_TRUE(scenario_shoot(s, &shot));
        picture = scenario_crop(shot, whole_pixels(scenario_preview_canvas(s)));
    });
    scenario_expect_clean(result);
    EXPECT_TRUE(tone_mapped_alone) << "a target smaller than the canvas is tone-mapped into its own image";
    EXPECT_EQ(target_width, (uint32_t)(canvas_width / 2.0f));
    ASSERT_GT(picture.width, 100u);
    // The fire over the background, stretched over the whole canvas.
    const float* background = vyr_editor::kDefaultBackgroundColor;
    const uint32_t background_rgb = (uint32_t)(background[0] * 255.0f + 0.5f) << 16 | (uint32_t)(background[1] * 255.0f + 0.5f) << 8 |
                                    (uint32_t)(background[2] * 255.0f + 0.5f);
    size_t particle_pixels = 0, black_pixels = 0;
    for (uint32_t p : picture.pixels) { // 0xAABBGGRR
        const uint32_t rgb = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
        particle_pixels += test_kit::rgb_difference(rgb, background_rgb) > kParticleDifference;
        black_pixels += rgb == 0;
    }
    EXPECT_GT(particle_pixels, picture.pixels.size() / 100) << "the fire shows";
    EXPECT_LT(black_pixels, picture.pixels.size() / 100) << "the canvas is covered";
}

} // namespace
