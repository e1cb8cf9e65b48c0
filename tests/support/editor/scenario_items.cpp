// Finding the editor's widgets and texts by their labels, and acting on them with the pointer.
#include <string.h>

#include <algorithm>

#include "support/editor/scenario.h"
#include "support/editor/scenario_state.h"

namespace {

constexpr int kMenuWaitFrames = 30; // a submenu opens a frame or two after it is pointed at

// Each interface frame is recorded from its start; at its end the record is published.
void begin_interface_frame(ImGuiContext*, ImGuiContextHook* hook) {
    scenario* s = (scenario*)hook->UserData;
    {
        std::lock_guard<std::mutex> lock(s->lock);
        s->interface_frames++;
    }
    gui_probe_frame* recording = &s->probe[s->published ^ 1];
    gui_probe_clear(recording);
    gui_probe_record_into(recording);
}

void end_interface_frame(ImGuiContext*, ImGuiContextHook* hook) {
    scenario* s = (scenario*)hook->UserData;
    gui_probe_record_into(nullptr);
    s->published ^= 1;
}

// Whether the visible part of a label (the text before "##", without the spaces around it that
// indent a row or stand beside an icon) is `query`.
bool visible_label_is(const char* label, const char* query) {
    const char* end = ImGui::FindRenderedTextEnd(label);
    while (label < end && *label == ' ') ++label;
    while (end > label && end[-1] == ' ') --end;
    const size_t length = (size_t)(end - label);
    return length == strlen(query) && memcmp(label, query, length) == 0;
}

// Whether a label's hidden part (from its first "##": "<icon>##preview_stop", "<icon>###basewidth1",
// an icon's button named by its id) is `query`.
bool hidden_part_is(const char* label, const char* query) {
    const char* hidden = strstr(label, "##");
    return hidden && strcmp(hidden, query) == 0;
}

// Whether a window, or the window it is a child of, has this name (its id: "Title###tab" is also
// "###tab", as Dear ImGui names it).
bool window_matches(const ImGuiWindow* window, const char* name) {
    const ImGuiID id = ImHashStr(name);
    for (; window; window = (window->Flags & ImGuiWindowFlags_ChildWindow) ? window->ParentWindow : nullptr)
        if (window->ID == id) return true;
    return false;
}

scenario_item item_of(const gui_probe_frame* frame, const gui_probe_item& recorded) {
    scenario_item item;
    item.id = recorded.id;
    item.window = recorded.window->Name;
    item.label = gui_probe_label(frame, recorded.id);
    item.rect = recorded.rect;
    item.hit_rect = recorded.hit_rect;
    item.visible = recorded.visible;
    item.disabled = (recorded.item_flags & ImGuiItemFlags_Disabled) != 0;
    return item;
}

// The items of the last interface frame the reference names: the exact labels when there are any,
// else those whose visible part matches. Returns their count and the first.
int lookup(const scenario* s, scenario_ref ref, scenario_item* first) {
    const gui_probe_frame* frame = scenario__published(s);
    int exact = 0, visible = 0;
    const gui_probe_item* first_exact = nullptr;
    const gui_probe_item* first_visible = nullptr;
    for (const gui_probe_item& item : frame->items) {
        if (ref.window && !window_matches(item.window, ref.window)) continue;
        const char* label = gui_probe_label(frame, item.id);
        if (strcmp(label, ref.label) == 0) {
            if (exact++ == 0) first_exact = &item;
        } else if (visible_label_is(label, ref.label) || hidden_part_is(label, ref.label)) {
            if (visible++ == 0) first_visible = &item;
        }
    }
    const gui_probe_item* found = exact ? first_exact : first_visible;
    if (found) *first = item_of(frame, *found);
    return exact ? exact : visible;
}

// The middle of the part that takes the pointer, on whole pixels.
ImVec2 hit_point(const scenario_item& item) { return ImFloor(item.hit_rect.GetCenter()); }

} // namespace

void scenario__install_probe(scenario* s) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    ImGuiContextHook begin;
    begin.Type = ImGuiContextHookType_NewFramePre;
    begin.Callback = begin_interface_frame;
    begin.UserData = s;
    ImGui::AddContextHook(context, &begin);
    ImGuiContextHook end;
    end.Type = ImGuiContextHookType_EndFramePost;
    end.Callback = end_interface_frame;
    end.UserData = s;
    ImGui::AddContextHook(context, &end);
}

void scenario__remove_probe(scenario*) { gui_probe_record_into(nullptr); }

const gui_probe_frame* scenario__published(const scenario* s) { return &s->probe[s->published]; }

bool scenario_find(scenario* s, scenario_ref ref, scenario_item* out) {
    const int matches = lookup(s, ref, out);
    const char* window = ref.window ? ref.window : "(any)";
    if (matches == 0) scenario__fail(s, "no item \"%s\" in window \"%s\"", ref.label, window);
    else if (matches > 1) scenario__fail(s, "%d items \"%s\" in window \"%s\" (the first in \"%s\")", matches, ref.label, window, out->window.c_str());
    else s->error.clear();
    return matches == 1;
}

bool scenario_wait_item(scenario* s, scenario_ref ref, scenario_item* out, int frames) {
    // An item is acted on once it is shown in one place two frames running (a notice slides in, a
    // popup is placed a frame after it opens).
    ImRect last(-1.0f, -1.0f, -1.0f, -1.0f);
    for (int waited = 0;; ++waited) {
        scenario_item item;
        const int matches = lookup(s, ref, &item);
        if (matches == 1 && item.visible && item.hit_rect.Min.x == last.Min.x && item.hit_rect.Min.y == last.Min.y &&
            item.hit_rect.Max.x == last.Max.x && item.hit_rect.Max.y == last.Max.y) {
            *out = item;
            s->error.clear();
            return true;
        }
        if (matches > 1) return scenario_find(s, ref, out);
        if (waited == frames) {
            if (matches == 0) return scenario_find(s, ref, out);
            scenario__fail(s, "the item \"%s\" stayed hidden, clipped or moving for %d frames", ref.label, frames);
            return false;
        }
        last = matches == 1 && item.visible ? item.hit_rect : ImRect(-1.0f, -1.0f, -1.0f, -1.0f);
        scenario_frames(s, 1);
    }
}

bool scenario_hover(scenario* s, scenario_ref ref, int frames) {
    scenario_item item;
    if (!scenario_wait_item(s, ref, &item)) return false;
    scenario_move(s, hit_point(item));
    if (frames > 1) scenario_frames(s, frames - 1);
    return true;
}

bool scenario_click(scenario* s, scenario_ref ref, scenario_button button) {
    scenario_item item;
    if (!scenario_wait_item(s, ref, &item)) return false;
    scenario_click_at(s, hit_point(item), button);
    return true;
}

bool scenario_open_row(scenario* s, scenario_ref ref) {
    constexpr float kArrowInset = 10.0f; // a tree row's arrow, from the row's left edge
    scenario_item row;
    if (!scenario_wait_item(s, ref, &row)) return false;
    scenario_click_at(s, ImVec2(row.rect.Min.x + kArrowInset, row.rect.GetCenter().y));
    return true;
}

bool scenario_drag(scenario* s, scenario_ref ref, ImVec2 delta, int steps) {
    scenario_item item;
    if (!scenario_wait_item(s, ref, &item)) return false;
    const ImVec2 from = hit_point(item);
    scenario_drag_at(s, from, ImVec2(from.x + delta.x, from.y + delta.y), steps);
    return true;
}

bool scenario_menu(scenario* s, const std::vector<const char*>& path) {
    for (size_t i = 0; i < path.size(); ++i) {
        scenario_item item;
        if (!scenario_wait_item(s, {nullptr, path[i]}, &item, kMenuWaitFrames)) return false;
        // A menu of a menu bar opens on a click, one inside a popup when it is pointed at.
        const ImGuiWindow* window = ImGui::FindWindowByName(item.window.c_str());
        const bool in_menu_bar = window && (window->Flags & ImGuiWindowFlags_MenuBar);
        if (i + 1 == path.size() || in_menu_bar) scenario_click_at(s, hit_point(item));
        else scenario_move(s, hit_point(item));
    }
    return true;
}

bool scenario_text_shown(scenario* s, const char* window, const char* fragment) {
    const gui_probe_frame* frame = scenario__published(s);
    for (const gui_probe_text& text : frame->texts) {
        if (text.hidden || (window && !window_matches(text.window, window))) continue;
        if (strstr(gui_probe_string(frame, text.offset), fragment)) return true;
    }
    return false;
}

std::string scenario_texts(scenario* s, const char* window) {
    const gui_probe_frame* frame = scenario__published(s);
    std::string all;
    for (const gui_probe_text& text : frame->texts) {
        if (text.hidden || (window && !window_matches(text.window, window))) continue;
        all += gui_probe_string(frame, text.offset);
        all += '\n';
    }
    return all;
}

std::vector<scenario_cut_text> scenario_cut_texts(scenario* s, const char* window) {
    const gui_probe_frame* frame = scenario__published(s);
    std::vector<scenario_cut_text> cut;
    for (const gui_probe_text& text : frame->texts) {
        if (text.hidden || (window && !window_matches(text.window, window)) || !gui_probe_text_cut(text)) continue;
        cut.push_back({gui_probe_string(frame, text.offset), text.width, text.right_limit - text.left});
    }
    return cut;
}

std::vector<scenario_item> scenario_items(scenario* s, const char* window) {
    const gui_probe_frame* frame = scenario__published(s);
    std::vector<scenario_item> items;
    for (const gui_probe_item& item : frame->items)
        if (window_matches(item.window, window)) items.push_back(item_of(frame, item));
    return items;
}

std::vector<scenario_text_box> scenario_texts_inside(scenario* s, ImRect rect, const char* except) {
    const gui_probe_frame* frame = scenario__published(s);
    std::vector<scenario_text_box> inside;
    for (const gui_probe_text& text : frame->texts) {
        if (text.hidden || (except && window_matches(text.window, except))) continue;
        const ImRect box(text.left, text.top, std::min(text.left + text.width, text.right_limit), text.bottom);
        if (box.Max.x <= box.Min.x || box.Max.y <= box.Min.y || !box.Overlaps(rect)) continue;
        inside.push_back({gui_probe_string(frame, text.offset), text.window->Name, box});
    }
    return inside;
}

std::string scenario_labels(scenario* s, const char* window) {
    const gui_probe_frame* frame = scenario__published(s);
    std::string all;
    for (const gui_probe_item& item : frame->items) {
        if (window && !window_matches(item.window, window)) continue;
        all += std::string("\"") + gui_probe_label(frame, item.id) + "\" in " + item.window->Name + (item.visible ? "\n" : " (hidden)\n");
    }
    return all;
}

ImRect scenario_window_rect(scenario*, const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->WasActive && !window->Hidden ? window->Rect() : ImRect();
}
