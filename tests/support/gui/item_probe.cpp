// The item probe's wrappers. The linker's --wrap=SYMBOL sends every undefined reference to SYMBOL
// to __wrap_SYMBOL and lets __real_SYMBOL reach the original. Dear ImGui's widgets live in
// imgui_widgets.o and imgui_tables.o and call ItemAdd, the window's GetID and the text renderers in
// imgui.o, so those calls cross object files and can be wrapped; calls inside imgui.o itself are
// bound by the assembler and stay unwrapped, which loses nothing a test clicks.
//
// The wrapped symbols are the Itanium-mangled names of Dear ImGui 1.86; the same list sits in
// tests/support/gui/CMakeLists.txt. A misspelt name fails the link (an undefined __real_ symbol).
#include "item_probe.h"

#include <float.h>
#include <string.h>

namespace {

gui_probe_frame* g_recording = nullptr;

uint32_t store_string(gui_probe_frame* frame, const char* begin, const char* end) {
    uint32_t offset = (uint32_t)frame->strings.size();
    frame->strings.insert(frame->strings.end(), begin, end);
    frame->strings.push_back('\0');
    return offset;
}

// Records the label text behind an id; the first non-empty text seen in a frame holds (BeginMenu
// and MenuItem give their selectable an empty label under a PushID of the real one).
void record_label(ImGuiID id, const char* str, const char* str_end) {
    if (!g_recording || !str) return;
    if (!str_end) str_end = str + strlen(str);
    if (str_end == str || g_recording->labels.count(id)) return;
    g_recording->labels.emplace(id, store_string(g_recording, str, str_end));
}

void record_item(ImGuiContext& g, const ImRect& bb, ImGuiID id, const ImRect* nav_bb, bool added) {
    ImGuiWindow* window = g.CurrentWindow;
    if (!g_recording || id == 0 || !window) return;
    uint64_t key = ((uint64_t)window->ID << 32) | id;
    if (!g_recording->seen.insert(key).second) return;
    gui_probe_item item;
    item.id = id;
    item.window = window;
    item.rect = bb;
    item.hit_rect = nav_bb ? *nav_bb : bb;
    item.hit_rect.ClipWithFull(window->ClipRect);
    item.item_flags = g.LastItemData.InFlags;
    item.status_flags = g.LastItemData.StatusFlags;
    item.visible = added && !window->Hidden && item.hit_rect.GetWidth() > 0.0f && item.hit_rect.GetHeight() > 0.0f;
    g_recording->items.push_back(item);
}

// Where a text is drawn: its first line's left edge, and its box's right edge (none: the draw list's
// clip alone), which the draw list's clip may bring nearer.
struct text_place {
    float left;
    float box_right;
    float wrap_width;     // a wrapped text's wrap width, 0 for one line
    float top;            // its first line's top
};

gui_probe_text* record_text(const char* text, const char* text_end, bool hide_after_hash, text_place place) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g_recording || !g || !g->CurrentWindow || !text) return nullptr;
    if (hide_after_hash)
        text_end = ImGui::FindRenderedTextEnd(text, text_end);
    else if (!text_end)
        text_end = text + strlen(text);
    if (text_end == text) return nullptr;
    ImGuiWindow* window = g->CurrentWindow;
    gui_probe_text run;
    run.window = window;
    run.offset = store_string(g_recording, text, text_end);
    run.hidden = window->Hidden;
    run.left = place.left;
    const ImVec2 size = ImGui::CalcTextSize(text, text_end, false, place.wrap_width > 0.0f ? place.wrap_width : -1.0f);
    run.width = size.x;
    run.right_limit = ImMin(place.box_right, window->DrawList->GetClipRectMax().x);
    run.ellipsis = false;
    run.top = ImMax(place.top, window->DrawList->GetClipRectMin().y);
    run.bottom = ImMin(place.top + size.y, window->DrawList->GetClipRectMax().y);
    g_recording->texts.push_back(run);
    return &g_recording->texts.back();
}

}  // namespace

void gui_probe_clear(gui_probe_frame* frame) {
    frame->items.clear();
    frame->seen.clear();
    frame->labels.clear();
    frame->texts.clear();
    frame->strings.clear();
}

void gui_probe_record_into(gui_probe_frame* frame) { g_recording = frame; }

const char* gui_probe_label(const gui_probe_frame* frame, ImGuiID id) {
    auto found = frame->labels.find(id);
    return found == frame->labels.end() ? "" : gui_probe_string(frame, found->second);
}

//-------------------------------------------------------------------------------------------------
// The wrappers and the originals they call, named by their mangled symbols.
//-------------------------------------------------------------------------------------------------

extern "C" {

bool real_item_add(const ImRect& bb, ImGuiID id, const ImRect* nav_bb, ImGuiItemFlags extra_flags)
    __asm__("__real__ZN5ImGui7ItemAddERK6ImRectjPS1_i");
bool wrap_item_add(const ImRect& bb, ImGuiID id, const ImRect* nav_bb, ImGuiItemFlags extra_flags)
    __asm__("__wrap__ZN5ImGui7ItemAddERK6ImRectjPS1_i");

ImGuiID real_window_get_id(ImGuiWindow* window, const char* str, const char* str_end)
    __asm__("__real__ZN11ImGuiWindow5GetIDEPKcS1_");
ImGuiID wrap_window_get_id(ImGuiWindow* window, const char* str, const char* str_end)
    __asm__("__wrap__ZN11ImGuiWindow5GetIDEPKcS1_");

ImGuiID real_window_get_id_no_keep_alive(ImGuiWindow* window, const char* str, const char* str_end)
    __asm__("__real__ZN11ImGuiWindow16GetIDNoKeepAliveEPKcS1_");
ImGuiID wrap_window_get_id_no_keep_alive(ImGuiWindow* window, const char* str, const char* str_end)
    __asm__("__wrap__ZN11ImGuiWindow16GetIDNoKeepAliveEPKcS1_");

void real_push_id(const char* str_id) __asm__("__real__ZN5ImGui6PushIDEPKc");
void wrap_push_id(const char* str_id) __asm__("__wrap__ZN5ImGui6PushIDEPKc");

void real_render_text(ImVec2 pos, const char* text, const char* text_end, bool hide_text_after_hash)
    __asm__("__real__ZN5ImGui10RenderTextE6ImVec2PKcS2_b");
void wrap_render_text(ImVec2 pos, const char* text, const char* text_end, bool hide_text_after_hash)
    __asm__("__wrap__ZN5ImGui10RenderTextE6ImVec2PKcS2_b");

void real_render_text_wrapped(ImVec2 pos, const char* text, const char* text_end, float wrap_width)
    __asm__("__real__ZN5ImGui17RenderTextWrappedE6ImVec2PKcS2_f");
void wrap_render_text_wrapped(ImVec2 pos, const char* text, const char* text_end, float wrap_width)
    __asm__("__wrap__ZN5ImGui17RenderTextWrappedE6ImVec2PKcS2_f");

void real_render_text_clipped(const ImVec2& pos_min, const ImVec2& pos_max, const char* text, const char* text_end,
                              const ImVec2* text_size_if_known, const ImVec2& align, const ImRect* clip_rect)
    __asm__("__real__ZN5ImGui17RenderTextClippedERK6ImVec2S2_PKcS4_PS1_S2_PK6ImRect");
void wrap_render_text_clipped(const ImVec2& pos_min, const ImVec2& pos_max, const char* text, const char* text_end,
                              const ImVec2* text_size_if_known, const ImVec2& align, const ImRect* clip_rect)
    __asm__("__wrap__ZN5ImGui17RenderTextClippedERK6ImVec2S2_PKcS4_PS1_S2_PK6ImRect");

void real_render_text_ellipsis(ImDrawList* draw_list, const ImVec2& pos_min, const ImVec2& pos_max, float clip_max_x,
                               float ellipsis_max_x, const char* text, const char* text_end,
                               const ImVec2* text_size_if_known)
    __asm__("__real__ZN5ImGui18RenderTextEllipsisEP10ImDrawListRK6ImVec2S4_ffPKcS6_PS3_");
void wrap_render_text_ellipsis(ImDrawList* draw_list, const ImVec2& pos_min, const ImVec2& pos_max, float clip_max_x,
                               float ellipsis_max_x, const char* text, const char* text_end,
                               const ImVec2* text_size_if_known)
    __asm__("__wrap__ZN5ImGui18RenderTextEllipsisEP10ImDrawListRK6ImVec2S4_ffPKcS6_PS3_");

bool wrap_item_add(const ImRect& bb, ImGuiID id, const ImRect* nav_bb, ImGuiItemFlags extra_flags) {
    bool added = real_item_add(bb, id, nav_bb, extra_flags);
    record_item(*ImGui::GetCurrentContext(), bb, id, nav_bb, added);
    return added;
}

ImGuiID wrap_window_get_id(ImGuiWindow* window, const char* str, const char* str_end) {
    ImGuiID id = real_window_get_id(window, str, str_end);
    record_label(id, str, str_end);
    return id;
}

ImGuiID wrap_window_get_id_no_keep_alive(ImGuiWindow* window, const char* str, const char* str_end) {
    ImGuiID id = real_window_get_id_no_keep_alive(window, str, str_end);
    record_label(id, str, str_end);
    return id;
}

void wrap_push_id(const char* str_id) {
    real_push_id(str_id);
    ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    record_label(window->IDStack.back(), str_id, nullptr);
}

void wrap_render_text(ImVec2 pos, const char* text, const char* text_end, bool hide_text_after_hash) {
    record_text(text, text_end, hide_text_after_hash, {pos.x, FLT_MAX, 0.0f, pos.y});
    real_render_text(pos, text, text_end, hide_text_after_hash);
}

void wrap_render_text_wrapped(ImVec2 pos, const char* text, const char* text_end, float wrap_width) {
    record_text(text, text_end, false, {pos.x, FLT_MAX, wrap_width, pos.y});
    real_render_text_wrapped(pos, text, text_end, wrap_width);
}

void wrap_render_text_clipped(const ImVec2& pos_min, const ImVec2& pos_max, const char* text, const char* text_end,
                              const ImVec2* text_size_if_known, const ImVec2& align, const ImRect* clip_rect) {
    record_text(text, text_end, true, {pos_min.x, clip_rect ? clip_rect->Max.x : pos_max.x, 0.0f, pos_min.y});
    real_render_text_clipped(pos_min, pos_max, text, text_end, text_size_if_known, align, clip_rect);
}

void wrap_render_text_ellipsis(ImDrawList* draw_list, const ImVec2& pos_min, const ImVec2& pos_max, float clip_max_x,
                               float ellipsis_max_x, const char* text, const char* text_end,
                               const ImVec2* text_size_if_known) {
    if (gui_probe_text* run = record_text(text, text_end, false, {pos_min.x, clip_max_x, 0.0f, pos_min.y})) run->ellipsis = run->width > pos_max.x - pos_min.x;
    real_render_text_ellipsis(draw_list, pos_min, pos_max, clip_max_x, ellipsis_max_x, text, text_end,
                              text_size_if_known);
}

}  // extern "C"
