// The dock host and the pane windows (see dock_host.h).
//
// Sections
//   [SECTION] Settings section of the pane tree
//   [SECTION] Host geometry and floating windows
//   [SECTION] Tabs, splitters and dropping
//   [SECTION] Pane windows and focus
#include "panes/dock_host.h"
#include "panes/pane_ids.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <imgui_internal.h>

#include "panes/pane_ids.h"

namespace vyr_editor {

namespace {

// The host covers the editor's working area and never comes forward over the windows it holds.
// Unlike a docking host it takes the mouse: its tabs and splitters are its own widgets.
constexpr ImGuiWindowFlags kHostFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs |
                                        ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings;
// A window in an area is placed by its area: no title bar, no moving or resizing of its own.
constexpr ImGuiWindowFlags kPaneWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                              ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus;
constexpr ImGuiWindowFlags kNotScaledFlags = ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup |
                                             ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_NoMove;
constexpr float kTabSpacing = 1.0f;
// Begin counts a window's hidden frames down before it looks at them, so 2 hides this frame only.
constexpr int kHiddenTabFrames = 2;
constexpr ImU32 kDropPreviewColor = IM_COL32(66, 150, 250, 90);
constexpr ImU32 kUncoveredColor = IM_COL32(0, 0, 0, 255); // what the main window showed where nothing drew

float splitter_size(const PaneLayer* panes) { return kPaneSplitterSize * panes->ui_scale; }
float min_size(const PaneLayer* panes) { return kPaneMinSize * panes->ui_scale; }

void relayout(PaneLayer* panes) {
    const PaneWidthNeed need = PropertiesWidthNeed(panes);
    PaneLayout(&panes->tree, panes->host, splitter_size(panes), min_size(panes), {&need, 1});
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Settings section of the pane tree
//-------------------------------------------------------------------------------------------------

PaneLayer* layer_of(ImGuiSettingsHandler* handler) { return (PaneLayer*)handler->UserData; }

void* settings_open(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    if (strcmp(name, kPaneSettingsName) != 0) return nullptr;
    PaneTextBegin(&layer_of(handler)->reader);
    return &layer_of(handler)->reader;
}

void settings_line(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    PaneTextLine((PaneTextReader*)entry, line);
}

// A section that read whole replaces the arrangement; a malformed one leaves it as it was.
void settings_apply(ImGuiContext*, ImGuiSettingsHandler* handler) {
    PaneLayer* panes = layer_of(handler);
    if (!panes->reader.started) return;
    if (PaneTextEnd(&panes->reader, &panes->tree)) {
        panes->dragged_tab = vyr_str_t<kPaneNameCapacity>();
        relayout(panes);
    }
}

void settings_write(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    PaneLayer* panes = layer_of(handler);
    if (panes->tree.root == kPaneNone) return;
    vyr_stream_s text = {};
    if (PaneTreeWriteText(&panes->tree, &text) && text.data) {
        out->appendf("[%s][%s]\n", kPaneSettingsType, kPaneSettingsName);
        out->append(text.data);
        out->append("\n");
    }
    text.Free();
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Host geometry and floating windows
//-------------------------------------------------------------------------------------------------

// Scales every window that floats (not in an area, not placed by its owner) per axis from the old
// main window size to the new one.
void scale_floating_windows(PaneLayer* panes, ImVec2 from, ImVec2 to) {
    ImGuiContext& g = *GImGui;
    const float sx = to.x / from.x, sy = to.y / from.y;
    for (ImGuiWindow* window : g.Windows) {
        if (window->Flags & kNotScaledFlags) continue;
        if (strcmp(window->Name, kDockHostName) == 0 || PaneFindWindow(&panes->tree, window->Name) != kPaneNone) continue;
        ImGui::SetWindowPos(window, ImVec2(window->Pos.x * sx, window->Pos.y * sy), ImGuiCond_Always);
        if (!(window->Flags & ImGuiWindowFlags_AlwaysAutoResize))
            ImGui::SetWindowSize(window, ImVec2(window->SizeFull.x * sx, window->SizeFull.y * sy), ImGuiCond_Always);
    }
}

bool has_size(ImVec2 size) { return size.x >= 1.0f && size.y >= 1.0f; }

// Takes this frame's main window and host sizes. A minimised window (no width or height) changes
// nothing; a resized one scales the floating windows; the areas are laid out in the host again.
void update_host(PaneLayer* panes, ImVec2 pos, ImVec2 size) {
    ImVec2 display = ImGui::GetIO().DisplaySize;
    if (!has_size(display) || !has_size(size)) return;
    ImVec2 last(panes->display_width, panes->display_height);
    if (has_size(last) && (display.x != last.x || display.y != last.y)) scale_floating_windows(panes, last, display);
    panes->display_width = display.x;
    panes->display_height = display.y;
    panes->host = {pos.x, pos.y, size.x, size.y};
    relayout(panes);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Tabs, splitters and dropping
//-------------------------------------------------------------------------------------------------

// The text a tab shows: the name before "##", or the id after "###" when nothing comes before it.
void tab_label(const char* name, char* out, size_t size) {
    const char* hidden = strstr(name, "##");
    int visible = hidden ? (int)(hidden - name) : (int)strlen(name);
    if (visible == 0 && hidden) {
        const char* id = hidden;
        while (*id == '#') ++id;
        snprintf(out, size, "%s##pane_tab", id);
        return;
    }
    snprintf(out, size, "%.*s##pane_tab", visible, name);
}

// Drops a dragged tab once the mouse button is up.
void finish_tab_drag(PaneLayer* panes) {
    if (!panes->dragged_tab.length || ImGui::GetIO().MouseDown[ImGuiMouseButton_Left]) return;
    ImVec2 mouse = ImGui::GetIO().MousePos;
    PaneDropTarget target = PaneFindDropTarget(&panes->tree, mouse.x, mouse.y);
    if (target.area != kPaneNone && PaneDockWindow(&panes->tree, panes->dragged_tab.c_str(), target)) relayout(panes);
    panes->dragged_tab = vyr_str_t<kPaneNameCapacity>();
}

// Shows where the dragged tab would land.
void draw_drop_preview(PaneLayer* panes) {
    if (!panes->dragged_tab.length) return;
    ImVec2 mouse = ImGui::GetIO().MousePos;
    PaneDropTarget target = PaneFindDropTarget(&panes->tree, mouse.x, mouse.y);
    if (target.area == kPaneNone) return;
    PaneRect r = panes->tree.nodes[target.area].rect;
    if (target.side == PaneDrop_Left || target.side == PaneDrop_Right) r.w *= 0.5f;
    if (target.side == PaneDrop_Top || target.side == PaneDrop_Bottom) r.h *= 0.5f;
    if (target.side == PaneDrop_Right) r.x += r.w;
    if (target.side == PaneDrop_Bottom) r.y += r.h;
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), kDropPreviewColor);
}

void add_cleared(PaneLayer* panes, PaneRect r) {
    if (panes->cleared_count < kMaxClearedRects && r.w > 0.0f && r.h > 0.0f) panes->cleared[panes->cleared_count++] = r;
}

void draw_area_tabs(PaneLayer* panes, int32_t area) {
    PaneNode& node = panes->tree.nodes[area];
    PaneRect r = node.rect;
    if (r.w < 1.0f || r.h < 1.0f) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The strip is opaque: it shows the same over the clear colour as over black.
    draw->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + panes->tab_height), ImGui::GetColorU32(ImGuiCol_TitleBg));
    if (ImGui::GetStyleColorVec4(ImGuiCol_TitleBg).w >= 1.0f) add_cleared(panes, {r.x, r.y, r.w, std::min(panes->tab_height, r.h)});
    ImGui::PushClipRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + panes->tab_height), true);
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
    for (int32_t t = 0; t < node.tab_count; ++t) {
        const PaneWindow& window = panes->tree.windows[node.tabs[t]];
        char label[kPaneNameCapacity + 16];
        tab_label(window.name.c_str(), label, sizeof(label));
        bool shown = t == node.selected;
        ImGui::PushID(PaneWindowIdentity(window.name.c_str()));
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(shown ? ImGuiCol_TabActive : ImGuiCol_Tab));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_TabHovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImGui::GetColorU32(ImGuiCol_TabActive));
        // A clicked tab's window takes the focus, as a click inside it would: what follows the
        // focused window (the preview's mode, the keyboard's navigation) follows the tab chosen.
        const bool clicked = ImGui::Button(label);
        ImGui::PopStyleColor(3);
        if (ImGui::IsItemActivated()) node.selected = (int8_t)t;
        if (ImGuiWindow* shown_window = clicked ? ImGui::FindWindowByName(window.name.c_str()) : nullptr) ImGui::FocusWindow(shown_window);
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) panes->dragged_tab = window.name;
        ImGui::PopID();
        ImGui::SameLine(0.0f, kTabSpacing);
    }
    ImGui::NewLine();
    ImGui::PopClipRect();
}

void draw_splitter(PaneLayer* panes, int32_t split) {
    PaneRect r = PaneSplitterRect(&panes->tree, split, splitter_size(panes));
    if (r.w < 1.0f || r.h < 1.0f) return;
    bool across = panes->tree.nodes[split].kind == PaneNode_SplitX;
    char label[32];
    snprintf(label, sizeof(label), "##pane_splitter_%d", (int)split);
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
    ImGui::InvisibleButton(label, ImVec2(r.w, r.h));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(across ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
    if (!ImGui::IsItemActive()) return;
    ImVec2 delta = ImGui::GetIO().MouseDelta;
    float moved = across ? delta.x : delta.y;
    if (moved == 0.0f) return;
    const PaneWidthNeed need = PropertiesWidthNeed(panes);
    PaneDragSplitter(&panes->tree, split, moved, splitter_size(panes), min_size(panes), {&need, 1});
    relayout(panes);
}

} // namespace

PaneWidthNeed PropertiesWidthNeed(const PaneLayer* panes) {
    return {kPaneTitles[Pane_Properties], std::min(kPropertiesWidthNeed * panes->ui_scale, floorf(panes->host.w * kPropertiesLargestShare))};
}

void InstallPaneSettings(PaneLayer* panes) {
    ImGuiContext& g = *GImGui;
    if (ImGuiSettingsHandler* existing = ImGui::FindSettingsHandler(kPaneSettingsType)) {
        existing->UserData = panes;
        return;
    }
    ImGuiSettingsHandler handler;
    handler.TypeName = kPaneSettingsType;
    handler.TypeHash = ImHashStr(kPaneSettingsType);
    handler.ReadOpenFn = settings_open;
    handler.ReadLineFn = settings_line;
    handler.ApplyAllFn = settings_apply;
    handler.WriteAllFn = settings_write;
    handler.UserData = panes;
    g.SettingsHandlers.push_back(handler);
}

void BeginDockHost(PaneLayer* panes, ImVec2 pos, ImVec2 size, float ui_scale) {
    panes->ui_scale = ui_scale > 0.0f ? ui_scale : 1.0f;
    panes->tab_height = ImGui::GetFrameHeight();
    update_host(panes, pos, size);
    finish_tab_drag(panes);

    ImGui::SetNextWindowPos(pos, ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(ImMax(size.x, 1.0f), ImMax(size.y, 1.0f)), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    bool open = ImGui::Begin(kDockHostName, nullptr, kHostFlags);
    ImGui::PopStyleVar(3);
    // Dear ImGui puts a new window that never comes to the front on focus behind the others: the pane
    // windows made after the host would lie behind it and the host would take their mouse. The host
    // stays the hindmost window, so the panes' contents are hovered and clicked.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    if (!open || panes->tree.root == kPaneNone || panes->host.w < 1.0f) return;

    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i) {
        PaneNodeKind kind = panes->tree.nodes[i].kind;
        if (kind == PaneNode_SplitX || kind == PaneNode_SplitY) draw_splitter(panes, i);
    }
    for (int32_t i = 0; i < (int32_t)kMaxPaneNodes; ++i)
        if (panes->tree.nodes[i].kind == PaneNode_Area) draw_area_tabs(panes, i);
    draw_drop_preview(panes);
}

void EndDockHost() { ImGui::End(); }

//-------------------------------------------------------------------------------------------------
// [SECTION] Pane windows and focus
//-------------------------------------------------------------------------------------------------

bool MainPanesPlaced(const PaneTree* tree) {
    for (PaneId pane : {Pane_Library, Pane_Preview, Pane_Properties})
        if (PaneFindWindow(tree, kPaneTitles[pane]) == kPaneNone) return false;
    return true;
}

PaneRect PaneContentRect(const PaneLayer* panes, int32_t area) {
    PaneRect r = panes->tree.nodes[area].rect;
    float strip = panes->tab_height < r.h ? panes->tab_height : r.h;
    return {r.x, r.y + strip, r.w, r.h - strip};
}

bool PaneAreaBeside(const PaneLayer* panes, const char* over, const char* keep, PaneRect* rect) {
    const int32_t over_window = PaneFindWindow(&panes->tree, over);
    const int32_t keep_window = PaneFindWindow(&panes->tree, keep);
    if (over_window == kPaneNone || keep_window == kPaneNone || panes->host.w < 1.0f || panes->host.h < 1.0f) return false;
    const int32_t area = panes->tree.windows[over_window].area;
    if (area == panes->tree.windows[keep_window].area) return false;
    *rect = PaneContentRect(panes, area);
    return rect->w >= 1.0f && rect->h >= 1.0f;
}

bool BeginPaneWindow(PaneLayer* panes, const char* name, bool* open, ImGuiWindowFlags flags) {
    int32_t window = PaneFindWindow(&panes->tree, name);
    if (window == kPaneNone || panes->host.w < 1.0f) return ImGui::Begin(name, open, flags);

    // The tab shows the name the window is begun with now (its title may change, its id does not),
    // cut to fit when it is long.
    PaneWindow& placed = panes->tree.windows[window];
    if (strcmp(placed.name.c_str(), name) != 0) {
        const vyr_str_t<kPaneNameCapacity> fitted = PaneFittedName(name);
        if (fitted.characters()) placed.name = fitted;
    }

    int32_t area = placed.area;
    PaneRect content = PaneContentRect(panes, area);
    bool shown = PaneSelectedWindow(&panes->tree, area) == window;
    ImGuiWindow* existing = ImGui::FindWindowByName(name);
    if (shown || existing) {
        // A window seen before is placed even while hidden, so it shows in place when selected.
        ImGui::SetNextWindowPos(ImVec2(content.x, content.y), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(content.w, content.h), ImGuiCond_Always);
    }
    ImGui::SetNextWindowCollapsed(false, ImGuiCond_Always);
    // A hidden tab's window skips its items: Begin returns false and nothing of it is drawn or
    // takes input. A window never seen before and not shown is hidden by Dear ImGui itself on its
    // first frame (its size is not set).
    if (!shown && existing) existing->HiddenFramesCanSkipItems = kHiddenTabFrames;
    return BeginClearedWindow(panes, name, open, flags | kPaneWindowFlags);
}

ImVec4 PaneHostClearColour() {
    const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    return ImVec4(c.x * c.w, c.y * c.w, c.z * c.w, c.w);
}

bool BeginClearedWindow(PaneLayer* panes, const char* name, bool* open, ImGuiWindowFlags flags) {
    ImGui::SetNextWindowBgAlpha(0.0f);
    const bool shown = ImGui::Begin(name, open, flags);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (shown && !window->Hidden && !window->Collapsed) add_cleared(panes, {window->Pos.x, window->Pos.y, window->Size.x, window->Size.y});
    return shown;
}

uint32_t PaneSubtractRects(PaneRect area, const PaneRect* cover, uint32_t cover_count, PaneRect* out, uint32_t capacity) {
    // Bands between every top and bottom edge; in each band the uncovered runs between the covers.
    float edges[2 * kMaxClearedRects + 2];
    uint32_t edge_count = 0;
    const float top = area.y, bottom = area.y + area.h;
    edges[edge_count++] = top, edges[edge_count++] = bottom;
    for (uint32_t i = 0; i < cover_count && edge_count + 2 <= 2 * kMaxClearedRects + 2; ++i) {
        edges[edge_count++] = std::clamp(cover[i].y, top, bottom);
        edges[edge_count++] = std::clamp(cover[i].y + cover[i].h, top, bottom);
    }
    std::sort(edges, edges + edge_count);
    uint32_t count = 0;
    for (uint32_t e = 0; e + 1 < edge_count; ++e) {
        const float y0 = edges[e], y1 = edges[e + 1];
        if (!(y1 > y0)) continue;
        // The covers spanning the band, by left edge.
        PaneRect spans[kMaxClearedRects];
        uint32_t span_count = 0;
        for (uint32_t i = 0; i < cover_count && span_count < kMaxClearedRects; ++i) {
            if (cover[i].y <= y0 && cover[i].y + cover[i].h >= y1 && cover[i].w > 0.0f) spans[span_count++] = cover[i];
        }
        std::sort(spans, spans + span_count, [](const PaneRect& a, const PaneRect& b) { return a.x < b.x; });
        float x = area.x;
        const float right = area.x + area.w;
        for (uint32_t i = 0; i <= span_count; ++i) {
            const float until = i < span_count ? std::min(spans[i].x, right) : right;
            if (until > x && count < capacity) out[count++] = {x, y0, until - x, y1 - y0};
            if (i < span_count) x = std::max(x, spans[i].x + spans[i].w);
        }
    }
    return count;
}

void PaintUncovered(PaneLayer* panes, ImVec2 pos, ImVec2 size) {
    PaneRect pieces[4 * kMaxClearedRects + 8];
    const uint32_t count = PaneSubtractRects({pos.x, pos.y, size.x, size.y}, panes->cleared, panes->cleared_count, pieces,
                                             (uint32_t)(sizeof pieces / sizeof pieces[0]));
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    for (uint32_t i = 0; i < count; ++i) {
        const PaneRect& r = pieces[i];
        draw->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), kUncoveredColor);
    }
    panes->cleared_count = 0;
}

bool FocusPaneWindow(PaneLayer* panes, const char* name) {
    bool selected = PaneSelectWindow(&panes->tree, name);
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    if (window) ImGui::FocusWindow(window);
    return selected || window;
}

} // namespace vyr_editor
