// Where the GUI backend puts things, without a GPU: the image fit of vesk_imgui_DrawImage (the pure
// rule as a table, then the vertices it really adds to a window's draw list, with its callback
// queued first and the cursor left where it was), and clip rectangles turned into scissors confined
// to the screen; the image button's box and centred image; the dark style on the backend's context.

#include <gtest/gtest.h>

#include <imgui.h>

#include "vesk/vesk.h"
#include "vesk/vesk_imgui.h"

namespace {

struct fit_case {
    uint32_t region_width, region_height;
    float box_width, box_height;
    vesk_imgui_image_fit_t expected;
};

TEST(ImGuiLayout, DrawImageFitsTheRegionCentredInTheBox) {
    const fit_case cases[] = {
        {64, 32, 100, 100, {0, 25, 100, 50}},      // wider than the box: full width, centred vertically
        {32, 64, 100, 100, {25, 0, 50, 100}},      // taller: full height, centred horizontally
        {100, 100, 100, 100, {0, 0, 100, 100}},    // the box's own size: exactly the box
        {100, 100, 100.7f, 100.2f, {0, 0, 100.7f, 100.2f}}, // sizes compared truncated: still the box
        {50, 50, 100, 60, {20, 0, 60, 60}},        // square in a wide box
        {200, 100, 40, 40, {0, 10, 40, 20}},       // larger than the box: scaled down
    };
    for (const fit_case& c : cases) {
        vesk_imgui_image_fit_t fit = vesk_imgui_FitImage(c.region_width, c.region_height, c.box_width, c.box_height);
        SCOPED_TRACE(testing::Message() << c.region_width << "x" << c.region_height << " into " << c.box_width << "x" << c.box_height);
        EXPECT_FLOAT_EQ(fit.x, c.expected.x);
        EXPECT_FLOAT_EQ(fit.y, c.expected.y);
        EXPECT_FLOAT_EQ(fit.width, c.expected.width);
        EXPECT_FLOAT_EQ(fit.height, c.expected.height);
    }
}

struct clip_case {
    float clip[4];
    float display_x, display_y, scale;
    bool visible;
    vesk_rect_t expected;
};

TEST(ImGuiLayout, ClipRectanglesBecomeScissorsConfinedToTheScreen) {
    const clip_case cases[] = {
        {{-20, 0, 100, 50}, 0, 0, 1, true, {0, 0, 100, 50}},        // off the left edge: starts at 0, width 100
        {{10, -5, 30, 20}, 0, 0, 1, true, {10, 0, 20, 20}},         // off the top edge
        {{600, 400, 700, 500}, 0, 0, 1, true, {600, 400, 40, 80}},  // past the right and bottom: lowered to the screen
        {{10.5f, 20.75f, 50.25f, 60.5f}, 0, 0, 1, true, {10, 20, 40, 40}}, // fractions truncated
        {{110, 60, 150, 80}, 100, 50, 2, true, {20, 20, 80, 40}},   // display offset, then framebuffer scale
        {{-50, 0, -10, 50}, 0, 0, 1, false, {}},                    // wholly off screen
        {{700, 0, 800, 50}, 0, 0, 1, false, {}},                    // starts past the right edge
        {{30, 30, 30, 60}, 0, 0, 1, false, {}},                     // empty
    };
    for (const clip_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip[0] << ", " << c.clip[1] << " .. " << c.clip[2] << ", " << c.clip[3]);
        vesk_rect_t scissor = {-1, -1, 0, 0};
        bool visible = vesk_imgui_ClipToScissor(c.clip, c.display_x, c.display_y, c.scale, c.scale, 640, 480, &scissor);
        ASSERT_EQ(visible, c.visible);
        if (!visible) continue;
        EXPECT_EQ(scissor.x, c.expected.x);
        EXPECT_EQ(scissor.y, c.expected.y);
        EXPECT_EQ(scissor.width, c.expected.width);
        EXPECT_EQ(scissor.height, c.expected.height);
    }
}

// A Dear ImGui context of its own for a test: a 400 x 300 display at 60 frames per second, no
// settings file, the font atlas built; destroyed with the test.
struct library_context {
    ImGuiContext* context = ImGui::CreateContext();
    library_context() {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(400, 300);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~library_context() { ImGui::DestroyContext(context); }
};

void marker_callback(const ImDrawList*, const ImDrawCmd*) {}

// vesk_imgui_DrawImage in a real library frame: the image's four corners, its UVs, the callback's
// command queued before it, and the cursor unmoved.
TEST(ImGuiLayout, DrawImageAddsTheFittedQuadAtTheCursor) {
    library_context gui;

    vesk_atlas_region_t region;
    vesk_NewAtlasRegion(&region);
    region.width = 64;
    region.height = 32;
    region.uv[0] = 0.25f;
    region.uv[1] = 0.5f;
    region.uv[2] = 0.75f;
    region.uv[3] = 1.0f;
    int marker = 7;

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("Images", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(20, 30));
    vesk_imgui_DrawImage(&region, 100, 100, marker_callback, &marker);
    ImVec2 cursor = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawVert* last = list->VtxBuffer.Data + list->VtxBuffer.Size - 4; // the quad's corners
    EXPECT_EQ(cursor.x, 20.0f);
    EXPECT_EQ(cursor.y, 30.0f);
    EXPECT_FLOAT_EQ(last[0].pos.x, 20.0f);
    EXPECT_FLOAT_EQ(last[0].pos.y, 55.0f);  // 25 below the cursor
    EXPECT_FLOAT_EQ(last[2].pos.x, 120.0f);
    EXPECT_FLOAT_EQ(last[2].pos.y, 105.0f); // 100 x 50
    EXPECT_FLOAT_EQ(last[0].uv.x, 0.25f);
    EXPECT_FLOAT_EQ(last[2].uv.y, 1.0f);
    EXPECT_EQ(last[0].col, IM_COL32_WHITE);
    bool callback_before_image = false;
    for (int i = 0; i + 1 < list->CmdBuffer.Size; ++i) {
        const ImDrawCmd& command = list->CmdBuffer[i];
        if (command.UserCallback == marker_callback && command.UserCallbackData == &marker) {
            callback_before_image = list->CmdBuffer[i + 1].TextureId == (ImTextureID)&region;
        }
    }
    EXPECT_TRUE(callback_before_image);

    region.width = region.height = 100;
    ImGui::SetCursorScreenPos(ImVec2(20, 30));
    vesk_imgui_DrawImage(&region, 100, 100, nullptr, nullptr);
    last = list->VtxBuffer.Data + list->VtxBuffer.Size - 4;
    EXPECT_FLOAT_EQ(last[0].pos.y, 30.0f);
    EXPECT_FLOAT_EQ(last[2].pos.x, 120.0f);
    EXPECT_FLOAT_EQ(last[2].pos.y, 130.0f);
    ImGui::End();
    ImGui::Render();
}

// An image button: the box is the size plus twice the padding, it takes that item size, and the
// image is fitted (a 2:1 region: full width, half height) centred inside the padding.
TEST(ImGuiLayout, DrawButtonBoxAndImage) {
    library_context gui;
    vesk_atlas_region_t region;
    vesk_NewAtlasRegion(&region);
    region.width = 64;
    region.height = 32;

    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("Buttons", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(10, 20));
    EXPECT_FALSE(vesk_imgui_DrawButton(&region, "shape", 40, 40, 3));
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 46.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 46.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, 10.0f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawVert* last = list->VtxBuffer.Data + list->VtxBuffer.Size - 4;
    EXPECT_FLOAT_EQ(last[0].pos.x, 13.0f);      // inside the padding
    EXPECT_FLOAT_EQ(last[0].pos.y, 33.0f);      // 20 + 3 + (40 - 20) / 2
    EXPECT_FLOAT_EQ(last[2].pos.x, 53.0f);
    EXPECT_FLOAT_EQ(last[2].pos.y, 53.0f);
    ImGui::End();
    ImGui::Render();
}

TEST(ImGuiLayout, DarkStyleSetsTheBackendContextsStyle) {
    vesk_imgui_t imgui = {};
    imgui.gui_context = ImGui::CreateContext();
    vesk_imgui_DarkStyle(&imgui);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 10.0f);
    EXPECT_EQ(style.FramePadding.y, 4.0f);
    EXPECT_EQ(style.TabRounding, 4.0f);
    EXPECT_EQ(style.TabMinWidthForCloseButton, 0.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TabActive].x, 0.86f);   // the accent, opaque
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TabActive].w, 1.0f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TabUnfocusedActive].w, 0.68f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_NavHighlight].z, 0.98f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].w, 0.95f);
    ImGui::DestroyContext(imgui.gui_context);
}

} // namespace
