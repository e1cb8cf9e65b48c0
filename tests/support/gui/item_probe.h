// The item probe: records every widget Dear ImGui adds during a frame (id, rectangles, window,
// flags), the label text behind each id, and the texts widgets draw, without the Test Engine's
// hooks. The link wraps a few Dear ImGui functions (see item_probe.cpp and the target's link
// options); each wrapper records into the frame being recorded, then calls the real function.
#pragma once

#include <stdint.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"

// One widget as ItemAdd saw it.
struct gui_probe_item {
    ImGuiID id;
    ImGuiWindow* window;
    ImRect rect;          // the widget's full rectangle
    ImRect hit_rect;      // the rectangle that takes the mouse, clipped to the window's clip rectangle
    ImGuiItemFlags item_flags;
    ImGuiItemStatusFlags status_flags;
    bool visible;         // not clipped, window shown, hit rectangle not empty
};

// One text a widget drew.
struct gui_probe_text {
    ImGuiWindow* window;
    uint32_t offset;      // into gui_probe_frame::strings, NUL-terminated
    bool hidden;          // its window was hidden at the time
    float left;           // where its first line starts, in screen pixels
    float width;          // the width it takes in the current font (a wrapped text: its wrap width at most)
    float right_limit;    // where the renderer clips it: its box's right edge or the draw list's clip, the nearer
    bool ellipsis;        // it was drawn shortened with an ellipsis
    float top, bottom;    // the rows it shows on: its lines' extent within the draw list's clip (bottom <= top: none)
};
// Whether a text was drawn cut: it ran past where it is clipped, or ended in an ellipsis.
inline bool gui_probe_text_cut(const gui_probe_text& text) { return text.ellipsis || text.left + text.width > text.right_limit + 0.5f; }

// Everything recorded in one frame.
struct gui_probe_frame {
    std::vector<gui_probe_item> items;
    std::unordered_set<uint64_t> seen;               // (window id, item id) already recorded
    std::unordered_map<ImGuiID, uint32_t> labels;    // id -> offset of its label in strings
    std::vector<gui_probe_text> texts;
    std::vector<char> strings;                       // NUL-terminated labels and texts
};

// Empties a frame record, keeping its storage.
void gui_probe_clear(gui_probe_frame* frame);
// Starts recording into frame (null stops recording); the wrappers then fill it.
void gui_probe_record_into(gui_probe_frame* frame);
// The label text recorded for an id in a frame, "" when none.
const char* gui_probe_label(const gui_probe_frame* frame, ImGuiID id);
// The text at an offset of a frame's strings.
inline const char* gui_probe_string(const gui_probe_frame* frame, uint32_t offset) { return frame->strings.data() + offset; }
