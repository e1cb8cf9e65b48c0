// Drawing helpers that show atlas regions inside the GUI, and the renderer's dark colour style.

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/imgui_backend.h"

//-------------------------------------------------------------------------------------------------
// Images
//-------------------------------------------------------------------------------------------------

vesk_imgui_image_fit_t vesk_imgui_FitImage(uint32_t region_width, uint32_t region_height, float box_width, float box_height) {
    // The whole box at offset zero is the fallback answer. It goes back unchanged for an exact
    // match and for sizes from which no aspect ratio can be formed.
    vesk_imgui_image_fit_t fit = {0.0f, 0.0f, box_width, box_height};
    // The casts drop fractions, so a 64 by 64 region in a box of 64.5 by 64.5 also counts as a
    // match and gets the whole box.
    if (region_width == (uint32_t)box_width && region_height == (uint32_t)box_height) return fit;
    // Both heights are divisors below, so a zero in either has to leave here first.
    if (region_width == 0 || region_height == 0 || box_height <= 0.0f) return fit;
    float ratio = (float)region_width / (float)region_height;
    // A region relatively wider than the box is limited by the width, any other by the height. A
    // 200 by 100 region in a 100 by 100 box has ratio 2 against 1, so it becomes 100 wide and 50
    // high.
    if (ratio > box_width / box_height) {
        fit.width = box_width;
        fit.height = box_width / ratio;
    } else {
        fit.width = ratio * box_height;
        fit.height = box_height;
    }
    // One of the two offsets comes out as zero, since one side fills the box. In the example above
    // x is 0 and y is (100 - 50) / 2 = 25.
    fit.x = (box_width - fit.width) * 0.5f;
    fit.y = (box_height - fit.height) * 0.5f;
    return fit;
}

// The region's UV rectangle is packed as two corners: x and y hold the first, z and w the opposite
// one, which uv_max returns.
static ImVec2 uv_min(const vesk_atlas_region_t* region) {
    vesk_vec4 uv = vesk_RegionUV(region);
    return ImVec2(uv.x, uv.y);
}
static ImVec2 uv_max(const vesk_atlas_region_t* region) {
    vesk_vec4 uv = vesk_RegionUV(region);
    return ImVec2(uv.z, uv.w);
}

// Fits the region into the box with its aspect ratio kept and draws it at the layout cursor. It
// writes straight to the window's draw list, so the cursor does not move and no item is
// registered; a caller that places widgets after it must reserve the space itself. A null region
// draws nothing and leaves the callback out as well.
void vesk_imgui_DrawImage(vesk_atlas_region_t* region, float width, float height, vesk_imgui_draw_callback_t callback, void* user_data) {
    if (!region) return;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    vesk_imgui_image_fit_t fit = vesk_imgui_FitImage(region->width, region->height, width, height);
    ImVec2 corner = ImGui::GetCursorScreenPos() + ImVec2(fit.x, fit.y);
    // The callback is queued, not run here. It has to be added before the image so that it runs
    // ahead of that draw when the list is rendered, which also means user_data must stay valid
    // until then.
    if (callback) draw_list->AddCallback(callback, user_data);
    // The texture id is the region's own address, not a copy, so the region must outlive the
    // rendering of this draw list.
    draw_list->AddImage((ImTextureID)region, corner, corner + ImVec2(fit.width, fit.height), uv_min(region), uv_max(region),
                        IM_COL32_WHITE);
}

// Unlike vesk_imgui_DrawImage, this goes through a normal GUI item: it takes up layout space and
// moves the cursor, but stretches the region to exactly width by height without keeping its aspect
// ratio.
void vesk_imgui_DrawImage2(vesk_atlas_region_t* region, float width, float height) {
    if (!region) return;
    ImGui::Image((ImTextureID)region, ImVec2(width, height), uv_min(region), uv_max(region));
}

// Image button built from the library's internal pieces. The given width and height are those of
// the image area, and the padding is added around it. It returns true only in the call in which
// the press registers.
bool vesk_imgui_DrawButton(vesk_atlas_region_t* region, const char* id, float width, float height, int padding) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || !region) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Negative padding selects the style's frame padding, while zero really means none.
    ImVec2 pad = padding < 0 ? style.FramePadding : ImVec2((float)padding, (float)padding);
    // The item's id is hashed from the caller's id together with a fixed suffix, so two buttons in
    // the same id scope need different ids or they would share their hover and press state.
    ImGui::PushID(id);
    ImGuiID item = window->GetID("#image");
    ImGui::PopID();

    // Padding counts on both sides: a 32 by 32 image with padding 4 gives a box of 40 by 40.
    ImRect box(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, height) + pad * 2.0f);
    // The layout space is claimed before the clipping test, so a button scrolled out of view still
    // keeps its place and the content height stays stable.
    ImGui::ItemSize(box);
    if (!ImGui::ItemAdd(box, item)) return false;
    bool hovered = false, held = false;
    bool pressed = ImGui::ButtonBehavior(box, item, &hovered, &held);
    // A button held while the pointer has moved off it falls back to the plain colour, because the
    // active colour needs both flags.
    ImU32 colour = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    ImGui::RenderNavHighlight(box, item);
    // The corner radius never exceeds the smaller padding, so a tightly padded image does not
    // stick out of a rounded corner. With a frame rounding of 4, padding 2 gives radius 2 and
    // padding 0 gives square corners.
    ImGui::RenderFrame(box.Min, box.Max, colour, true, ImClamp(ImMin(pad.x, pad.y), 0.0f, style.FrameRounding));

    float ratio = region->height ? (float)region->width / (float)region->height : 1.0f;
    ImVec2 image = ratio > 1.0f ? ImVec2(width, height / ratio) : ImVec2(ratio * width, height);
    ImVec2 corner = box.Min + pad + (ImVec2(width, height) - image) * 0.5f;
    window->DrawList->AddImage((ImTextureID)region, corner, corner + image, uv_min(region), uv_max(region), IM_COL32_WHITE);
    return pressed;
}

//-------------------------------------------------------------------------------------------------
// Style
//-------------------------------------------------------------------------------------------------

static void set_sizes(ImGuiStyle& style) {
    // These are absolute values, so a scale applied to the style earlier is lost for each field
    // set here and has to be applied again afterwards. Fields not listed, such as
    // WindowBorderSize, keep what they had.
    style.WindowPadding = ImVec2(10, 10);
    style.WindowRounding = 0;
    style.WindowMinSize = ImVec2(32, 32);
    style.ChildRounding = 0;
    style.ChildBorderSize = 1;
    style.PopupRounding = 0;
    style.FramePadding = ImVec2(6, 4);
    style.FrameRounding = 4;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(10, 6);
    style.ItemInnerSpacing = ImVec2(5, 5);
    style.CellPadding = ImVec2(4, 2);
    style.TouchExtraPadding = ImVec2(0, 0);
    style.IndentSpacing = 20;
    style.ColumnsMinSpacing = 6;
    style.ScrollbarSize = 14;
    style.ScrollbarRounding = 1;
    style.GrabMinSize = 10;
    style.GrabRounding = 1;
    style.TabRounding = 4;
    style.TabMinWidthForCloseButton = 0; // this library's one setting for both tab states
    style.DisplayWindowPadding = ImVec2(19, 19);
    style.DisplaySafeAreaPadding = ImVec2(3, 3);
    style.MouseCursorScale = 1;
}

// Colours; this library names the selected and dimmed tab colours TabActive, TabUnfocused and
// TabUnfocusedActive, and the navigation cursor NavHighlight. Colours it lacks (docking, tab
// overlines, the checkbox background, text links, tree lines, the text cursor) are left out.
static void set_colours(ImVec4* colours) {
    const ImVec4 accent(0.86f, 0.31f, 0.02f, 1.0f);
    // Gives the accent colour at a chosen opacity, so changing accent recolours every entry set
    // through it. CheckMark has its own slightly brighter orange and must be changed by hand.
    auto a = [&](float alpha) { return ImVec4(accent.x, accent.y, accent.z, alpha); };
    colours[ImGuiCol_Text] = ImVec4(1, 1, 1, 1);
    colours[ImGuiCol_TextDisabled] = ImVec4(1, 1, 1, 0.26f);
    colours[ImGuiCol_WindowBg] = ImVec4(0.15f, 0.15f, 0.15f, 0.95f);
    colours[ImGuiCol_ChildBg] = ImVec4(0.18f, 0.18f, 0.18f, 1);
    colours[ImGuiCol_PopupBg] = ImVec4(0.14f, 0.14f, 0.14f, 1);
    colours[ImGuiCol_Border] = ImVec4(1, 1, 1, 0.07f);
    colours[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0.32f);
    colours[ImGuiCol_FrameBg] = ImVec4(0.11f, 0.11f, 0.11f, 1);
    colours[ImGuiCol_FrameBgHovered] = ImVec4(0.25f, 0.25f, 0.25f, 1);
    colours[ImGuiCol_FrameBgActive] = ImVec4(0.25f, 0.25f, 0.25f, 1);
    colours[ImGuiCol_TitleBg] = colours[ImGuiCol_TitleBgActive] = colours[ImGuiCol_TitleBgCollapsed] = ImVec4(0.1f, 0.1f, 0.1f, 1);
    colours[ImGuiCol_MenuBarBg] = ImVec4(0.15f, 0.15f, 0.15f, 0.95f);
    colours[ImGuiCol_ScrollbarBg] = ImVec4(0.02f, 0.02f, 0.02f, 0.34f);
    colours[ImGuiCol_ScrollbarGrab] = ImVec4(0.22f, 0.22f, 0.22f, 1);
    colours[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.31f, 0.31f, 0.31f, 1);
    colours[ImGuiCol_ScrollbarGrabActive] = a(1);
    colours[ImGuiCol_CheckMark] = ImVec4(0.91f, 0.35f, 0.05f, 1);
    colours[ImGuiCol_SliderGrab] = a(0.53f);
    colours[ImGuiCol_SliderGrabActive] = a(1);
    colours[ImGuiCol_Button] = ImVec4(0.5f, 0.5f, 0.5f, 0.25f);
    colours[ImGuiCol_ButtonHovered] = a(0.53f);
    colours[ImGuiCol_ButtonActive] = a(1);
    colours[ImGuiCol_Header] = ImVec4(0, 0, 0, 0.36f);
    colours[ImGuiCol_HeaderHovered] = colours[ImGuiCol_HeaderActive] = a(0.53f);
    colours[ImGuiCol_Separator] = ImVec4(1, 1, 1, 0.15f);
    colours[ImGuiCol_SeparatorHovered] = a(0.53f);
    colours[ImGuiCol_SeparatorActive] = a(1);
    colours[ImGuiCol_ResizeGrip] = colours[ImGuiCol_ResizeGripHovered] = a(0.53f);
    colours[ImGuiCol_ResizeGripActive] = a(1);
    colours[ImGuiCol_TabHovered] = a(0.8f);
    // With alpha 0 the tab gets no visible fill, so the grey has no effect until the alpha is
    // raised.
    colours[ImGuiCol_Tab] = ImVec4(0.17f, 0.17f, 0.17f, 0);
    colours[ImGuiCol_TabActive] = a(1);
    colours[ImGuiCol_TabUnfocused] = a(0);
    colours[ImGuiCol_TabUnfocusedActive] = a(0.68f);
    colours[ImGuiCol_PlotLines] = ImVec4(0.61f, 0.61f, 0.61f, 1);
    colours[ImGuiCol_PlotLinesHovered] = ImVec4(1, 0.43f, 0.35f, 1);
    colours[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.7f, 0, 1);
    colours[ImGuiCol_PlotHistogramHovered] = ImVec4(1, 0.6f, 0, 1);
    colours[ImGuiCol_TableHeaderBg] = ImVec4(0.08f, 0.08f, 0.08f, 0.59f);
    colours[ImGuiCol_TableBorderStrong] = ImVec4(0, 0, 0, 0.2f);
    colours[ImGuiCol_TableBorderLight] = ImVec4(0, 0, 0, 0.1f);
    colours[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    colours[ImGuiCol_TableRowBgAlt] = ImVec4(0, 0, 0, 0.11f);
    colours[ImGuiCol_TextSelectedBg] = ImVec4(0.26f, 0.59f, 0.98f, 0.35f);
    colours[ImGuiCol_DragDropTarget] = a(1);
    colours[ImGuiCol_NavHighlight] = ImVec4(0.26f, 0.59f, 0.98f, 1);
    colours[ImGuiCol_NavWindowingHighlight] = ImVec4(1, 1, 1, 0.7f);
    colours[ImGuiCol_NavWindowingDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.2f);
    colours[ImGuiCol_ModalWindowDimBg] = ImVec4(0.8f, 0.8f, 0.8f, 0.35f);
}

// Overwrites sizes and colours in the style of the given GUI's context. It does nothing without a
// GUI or before its context exists.
void vesk_imgui_DarkStyle(vesk_imgui_t* imgui) {
    if (!imgui || !imgui->gui_context) return;
    // GetStyle returns the style of the current context, so the switch has to come first. The
    // context stays current after the return.
    ImGui::SetCurrentContext(imgui->gui_context);
    ImGuiStyle& style = ImGui::GetStyle();
    set_sizes(style);
    set_colours(style.Colors);
}
