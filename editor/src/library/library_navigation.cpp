// Key navigation of the library tree and the jump highlight. Held Up and Down arrow keys walk the
// visible rows with a start delay and a repeat rate, and the row reached becomes the edited effect
// or emitter; Left and Right close and open rows; Escape asks every popup to close. A jump from a
// help or insight link opens the tree down to its node and outlines the row in a pulsing orange
// rectangle for about two seconds of update time.
#include "library/library.h"
#include "interface/interface.h"
#include "library/library_context.h"
#include "platform/update_rate.h"

#include <math.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>


namespace vyr_editor {

constexpr double kHighlightMinimumUs = 2000000.0; // the highlight lasts at least this much update time
constexpr float kHighlightPulseRate = 0.00001f;   // radians of the pulse per microsecond
constexpr float kHighlightEndAlpha = 0.1f;        // it ends once the pulse is this faint
constexpr uint32_t kHighlightRgb = 0x64FF;        // red 255, green 100, blue 0 in Dear ImGui's packing


// ---- Selecting by navigation ------------------------------------------------------------------------

static void select_nav_node(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    vyr_effect_descriptor_s* d = pane->nav_tree.data[pane->nav_index];
    if (!DescriptorIsLive(d)) return;
    Selection* selection = context.edit.selection;
    if (d->type == vyr_type_effect) {
        EmitterData* data = GetEmitterData(context.edit.history, d);
        SetCurrentEffect(context.edit, data && data->root ? data->root : d);
        selection->selected_tree_node = d;
        vyr_EnableAllEmitters(d);
    } else if (vyr_IsEmitter(d)) {
        SetCurrentEmitter(context.edit, d, d->parent);
        selection->selected_tree_node = d;
    } else {
        selection->selected_tree_node = d;
    }
    pane->nav_scroll_pending = true;
}

void Navigate(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    if (!pane->nav_tree.size) return;
    if (pane->nav_index < 0) pane->nav_index = 0;
    if (pane->nav_index >= (int32_t)pane->nav_tree.size) pane->nav_index = (int32_t)pane->nav_tree.size - 1;
    select_nav_node(context);
}

void NavigateDown(LibraryContext& context) {
    context.pane->nav_index++;
    Navigate(context);
}

void NavigateUp(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    if (pane->nav_index > 0) pane->nav_index--;
    Navigate(context);
}

// ---- The keys -----------------------------------------------------------------------------------------

// The selected node, cleared when stale.
static vyr_effect_descriptor_s* selected(LibraryContext& context) {
    vyr_effect_descriptor_s** node = &context.edit.selection->selected_tree_node;
    if (*node && !DescriptorIsLive(*node)) *node = nullptr;
    return *node;
}

static bool has_visible_children(const vyr_effect_descriptor_s* d) {
    for (const vyr_effect_descriptor_s* child : d->children)
        if (!vyr_IsDescriptorHidden(child)) return true;
    return false;
}

static void request_close(LibraryContext& context, vyr_effect_descriptor_s* d) {
    RequestTreeRow(context.edit.history, GetEmitterData(context.edit.history, d), false);
}

// Left: the open node closes, else its parent (which then becomes the selection), else a folder itself.
static void close_towards_root(LibraryContext& context, vyr_effect_descriptor_s* s) {
    EmitterData* data = GetEmitterData(context.edit.history, s);
    if (has_visible_children(s) && data && data->open) request_close(context, s);
    else if (s->parent) request_close(context, s->parent);
    else if (s->type == vyr_type_folder) request_close(context, s);
    else if (EffectIsBeingEdited(context.edit.selection)) request_close(context, context.edit.selection->edited_effect);
}

// A held vertical arrow: one move at once, then after the delay one every interval.
static void held_arrow(LibraryContext& context, bool down) {
    LibraryPane* pane = context.pane;
    if (pane->key_repeat_count > pane->key_repeat_interval) {
        const int32_t last = (int32_t)pane->nav_tree.size - 1;
        if (selected(context)) {
            down ? NavigateDown(context) : NavigateUp(context);
        } else if (pane->nav_tree.size) {
            pane->nav_index = down ? 0 : last;
            select_nav_node(context);
        } else {
            pane->nav_index = down ? ImMin(pane->nav_index + 1, -1) : ImMax(pane->nav_index - 1, 0);
        }
        pane->key_repeat_count = 0.0f;
    }
    pane->key_navigating = true;
}

void HandleKeyNavigation(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    if (ImGui::GetIO().WantTextInput) return;
    if (ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, true)) context.ui->close_popups_requested = true;
    if (ImGui::IsKeyDown(GLFW_KEY_DOWN)) return held_arrow(context, true);
    if (ImGui::IsKeyDown(GLFW_KEY_UP)) return held_arrow(context, false);
    const bool right = ImGui::IsKeyPressed(GLFW_KEY_RIGHT, true);
    const bool left = !right && ImGui::IsKeyPressed(GLFW_KEY_LEFT, true);
    if ((right || left) && EffectIsBeingEdited(context.edit.selection)) {
        vyr_effect_descriptor_s* s = selected(context);
        if (s && right) {
            RequestTreeRow(context.edit.history, GetEmitterData(context.edit.history, s), true);
        } else if (s) {
            close_towards_root(context, s);
        }
        return;
    }
    pane->key_repeat_count = pane->key_repeat_interval + 1.0f;
    pane->key_repeat_delay = kKeyRepeatDelay;
    pane->key_navigating = false;
}

void AdvanceKeyRepeat(LibraryPane* pane) {
    if (!pane->key_navigating) return;
    if (pane->key_repeat_delay > 0.0f) pane->key_repeat_delay -= 1.0f;
    else pane->key_repeat_count += 1.0f;
}

// ---- The jump highlight ---------------------------------------------------------------------------------

void OpenLibraryToHere(History* history, vyr_effect_descriptor_s* descriptor) {
    if (!DescriptorIsLive(descriptor)) return;
    for (vyr_effect_descriptor_s* p = descriptor->parent; p; p = p->parent) {
        EmitterData* data = GetEmitterData(history, p);
        if (!data) continue;
        RequestTreeRow(history, data, true);
        data->close_request = 0;
    }
}

void StartLibraryHighlight(LibraryPane* pane, History* history, vyr_effect_descriptor_s* node) {
    if (!DescriptorIsLive(node) || !vyr_GetDescriptorUserData(node)) return;
    pane->highlight_key = (uint64_t)(uintptr_t)vyr_GetDescriptorUserData(node);
    pane->highlight_elapsed = 0.0;
    pane->library_highlight_active = true;
    OpenLibraryToHere(history, node);
}

void DrawLibraryHighlightedRect(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    EmitterData* data = GetEmitterData(context.edit.history, pane->highlight_key);
    if (!data) {
        pane->library_highlight_active = false;
        return;
    }
    const float s = context.ui->ui_scale;
    const float tick_us = context.update_rate->update_interval_us > 0.0f ? context.update_rate->update_interval_us : 1000000.0f / 60.0f;
    pane->highlight_elapsed += tick_us;
    const float a = (sinf((float)pane->highlight_elapsed * kHighlightPulseRate) + 1.0f) * 0.5f;
    const ImRect rect(data->row_rect[0], data->row_rect[1], data->row_rect[2], data->row_rect[3]);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImGui::ScrollToRect(window, rect, ImGuiScrollFlags_AlwaysCenterY);
    const ImU32 color = ((ImU32)(int)(a * 255.0f) << 24) | kHighlightRgb;
    ImGui::GetForegroundDrawList()->AddRect(rect.Min, rect.Max, color, 4.0f * s, 0, 2.0f * s);
    if (pane->highlight_elapsed > kHighlightMinimumUs && a < kHighlightEndAlpha) pane->library_highlight_active = false;
}

} // namespace vyr_editor
