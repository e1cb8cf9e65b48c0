// Finding the widgets of the last frame, and acting on them through queued input.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "driver_state.h"

namespace {

// "$$" starts a path segment that stands for PushID(int).
constexpr char integer_segment_prefix[] = "$$";
constexpr int longest_path_segment = 1024;

// Whether the visible part of a label (the text before "##") is `query`.
bool visible_label_is(const char* label, const char* query) {
    const char* visible_end = ImGui::FindRenderedTextEnd(label);
    size_t length = (size_t)(visible_end - label);
    return length == strlen(query) && memcmp(label, query, length) == 0;
}

// Counts the items of the last frame that the reference names and gives the first of them. Exact
// label matches win over matches of the visible part.
int lookup(const gui_driver* driver, const gui_driver_ref& ref, const gui_driver_item** first) {
    int exact = 0, visible = 0;
    const gui_driver_item* first_exact = nullptr;
    const gui_driver_item* first_visible = nullptr;
    for (const gui_driver_item& item : driver->items) {
        if (ref.window && !gui_driver__window_matches(item.window, ref.window)) continue;
        bool is_exact = ref.label ? strcmp(item.label, ref.label) == 0 : item.id == ref.id;
        if (is_exact) {
            if (exact++ == 0) first_exact = &item;
        } else if (ref.label && visible_label_is(item.label, ref.label)) {
            if (visible++ == 0) first_visible = &item;
        }
    }
    *first = exact ? first_exact : first_visible;
    return exact ? exact : visible;
}

// Describes a reference for an error text.
void describe(const gui_driver_ref& ref, char* text, size_t size) {
    const char* window = ref.window ? ref.window : "(any)";
    if (ref.label)
        snprintf(text, size, "label \"%s\" in window \"%s\"", ref.label, window);
    else
        snprintf(text, size, "id 0x%08X in window \"%s\"", ref.id, window);
}

bool valid_ref(gui_driver* driver, const gui_driver_ref& ref) {
    if (ref.label ? ref.label[0] != '\0' : ref.id != 0) return true;
    gui_driver__fail(driver, "an item is named by a non-empty label or a non-zero id");
    return false;
}

// Finds the one item the reference names; sets last_error otherwise. Returns the match count.
int find_one(gui_driver* driver, const gui_driver_ref& ref, gui_driver_item* out) {
    if (!valid_ref(driver, ref)) return 0;
    const gui_driver_item* item = nullptr;
    int matches = lookup(driver, ref, &item);
    char name[256];
    describe(ref, name, sizeof(name));
    if (matches == 0) {
        gui_driver__fail(driver, "no item with %s in frame %llu", name, (unsigned long long)driver->frame_count);
    } else if (matches > 1) {
        gui_driver__fail(driver, "%d items with %s (first in window \"%s\"); name the window or use an id path", matches,
                         name, item->window_name);
    } else {
        *out = *item;
        driver->error.clear();
    }
    return matches;
}

// Runs queued input, then steps frames until the item is visible, at most wait_frames of them.
bool wait_until_visible(gui_driver* driver, const gui_driver_ref& ref, gui_driver_item* out) {
    if (driver->in_frame) {
        gui_driver__fail(driver, "an action cannot run from inside a frame");
        return false;
    }
    gui_driver_run_queued(driver);
    for (int waited = 0;; ++waited) {
        int matches = find_one(driver, ref, out);
        if (matches > 1) return false;
        if (matches == 1 && out->visible) return true;
        if (waited == driver->desc.wait_frames) {
            if (matches == 1) {
                char name[256];
                describe(ref, name, sizeof(name));
                gui_driver__fail(driver, "the item with %s stayed hidden or clipped for %d frames", name, waited);
            }
            return false;
        }
        gui_driver_step(driver, 1);
    }
}

// The middle of the hit rectangle on whole pixels, where Dear ImGui would round the mouse anyway.
ImVec2 hit_point(const gui_driver_item& item) { return ImFloor(item.hit_rect.GetCenter()); }

// Copies the path segment at *cursor to out, turning "\/" into '/', and leaves *cursor on the '/'
// or NUL that ends it. False when the segment does not fit.
bool read_path_segment(const char** cursor, char* out, size_t size) {
    size_t length = 0;
    const char* c = *cursor;
    for (; *c && *c != '/'; ++c) {
        if (*c == '\\' && c[1] == '/') ++c;
        if (length + 1 >= size) return false;
        out[length++] = *c;
    }
    out[length] = '\0';
    *cursor = c;
    return true;
}

// Hashes one path segment on a seed the way PushID or GetID would.
ImGuiID hash_segment(const char* segment, ImGuiID seed) {
    size_t prefix = sizeof(integer_segment_prefix) - 1;
    if (strncmp(segment, integer_segment_prefix, prefix) == 0 && segment[prefix] != '\0') {
        char* end = nullptr;
        long value = strtol(segment + prefix, &end, 10);
        if (*end == '\0') {
            int integer_id = (int)value;
            return ImHashData(&integer_id, sizeof(integer_id), seed);
        }
    }
    return ImHashStr(segment, 0, seed);
}

}  // namespace

bool gui_driver__window_matches(const ImGuiWindow* window, const char* name) {
    // A child window is part of the window it sits in; popups and menus are windows of their own.
    for (; window; window = (window->Flags & ImGuiWindowFlags_ChildWindow) ? window->ParentWindow : nullptr)
        if (strcmp(window->Name, name) == 0) return true;
    return false;
}

//-------------------------------------------------------------------------------------------------
// Items
//-------------------------------------------------------------------------------------------------

ImGuiID gui_driver_path_id(const char* window, const char* path) {
    if (!window || !path) return 0;
    ImGuiID id = ImHashStr(window, 0, 0);
    char segment[longest_path_segment];
    do {
        if (!read_path_segment(&path, segment, sizeof(segment))) return 0;
        id = hash_segment(segment, id);
    } while (*path++ == '/');
    return id;
}

bool gui_driver_child_window_name(const char* parent, const char* child_path, char* out, size_t size) {
    // The last segment of the path is the child's str_id.
    char str_id[longest_path_segment];
    const char* cursor = child_path;
    do {
        if (!read_path_segment(&cursor, str_id, sizeof(str_id))) return false;
    } while (*cursor++ == '/');
    int written = snprintf(out, size, "%s/%s_%08X", parent, str_id, gui_driver_path_id(parent, child_path));
    return written >= 0 && (size_t)written < size;
}

bool gui_driver_find(gui_driver* driver, gui_driver_ref ref, gui_driver_item* out) {
    return find_one(driver, ref, out) == 1;
}

bool gui_driver_item_exists(gui_driver* driver, gui_driver_ref ref) {
    gui_driver_item item;
    return gui_driver_find(driver, ref, &item);
}

bool gui_driver_item_visible(gui_driver* driver, gui_driver_ref ref) {
    gui_driver_item item;
    return gui_driver_find(driver, ref, &item) && item.visible;
}

bool gui_driver_item_disabled(gui_driver* driver, gui_driver_ref ref) {
    gui_driver_item item;
    return gui_driver_find(driver, ref, &item) && item.disabled;
}

const gui_driver_item* gui_driver_items(const gui_driver* driver, int* count) {
    *count = (int)driver->items.size();
    return driver->items.data();
}

//-------------------------------------------------------------------------------------------------
// Actions on items
//-------------------------------------------------------------------------------------------------

bool gui_driver_click(gui_driver* driver, gui_driver_ref ref, ImGuiMouseButton button) {
    gui_driver_item item;
    if (!wait_until_visible(driver, ref, &item)) return false;
    gui_driver_queue_mouse_move(driver, hit_point(item));
    gui_driver_queue_click(driver, button);
    gui_driver_run_queued(driver);
    return true;
}

bool gui_driver_double_click(gui_driver* driver, gui_driver_ref ref) {
    gui_driver_item item;
    if (!wait_until_visible(driver, ref, &item)) return false;
    gui_driver_queue_mouse_move(driver, hit_point(item));
    gui_driver_queue_double_click(driver);
    gui_driver_run_queued(driver);
    return true;
}

bool gui_driver_hover(gui_driver* driver, gui_driver_ref ref, int frames) {
    gui_driver_item item;
    if (!wait_until_visible(driver, ref, &item)) return false;
    gui_driver_queue_mouse_move(driver, hit_point(item), frames);
    gui_driver_run_queued(driver);
    return true;
}

bool gui_driver_drag(gui_driver* driver, gui_driver_ref ref, ImVec2 delta, int frames, ImGuiMouseButton button) {
    gui_driver_item item;
    if (!wait_until_visible(driver, ref, &item)) return false;
    if (frames < 1) frames = 1;
    ImVec2 start = hit_point(item);
    gui_driver_queue_mouse_move(driver, start);
    gui_driver_queue_mouse_button(driver, button, true);
    for (int i = 1; i <= frames; ++i) {
        float t = (float)i / (float)frames;
        gui_driver_queue_mouse_move(driver, ImVec2(start.x + delta.x * t, start.y + delta.y * t));
    }
    gui_driver_queue_mouse_button(driver, button, false);
    gui_driver_run_queued(driver);
    return true;
}

bool gui_driver_type(gui_driver* driver, gui_driver_ref ref, const char* utf8) {
    if (!gui_driver_click(driver, ref)) return false;
    gui_driver_queue_key_press(driver, GLFW_KEY_A, GLFW_MOD_CONTROL);
    gui_driver_queue_text(driver, utf8);
    gui_driver_run_queued(driver);
    return true;
}
