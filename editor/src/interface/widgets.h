// The editor's own widgets, declared in Dear ImGui's namespace so that they read like its calls: an
// angle drag that keeps radians and shows degrees, framed group panels, a collapsing header with an
// icon in place of its arrow, a horizontal alignment call, the cursor-visibility hint for drags and
// a few drawing helpers. Main thread, inside the interface frame.
#pragma once

#include <stdint.h>

#include <imgui.h>

namespace vyr_editor {

constexpr float kDragWidth = 150.0f; // a numeric drag (a Properties row's, a popup's), before the interface scale

} // namespace vyr_editor

namespace ImGui {

// Which indicator an angle drag draws at the right end of its frame.
enum DragAngleIndicator : int {
    DragAngleIndicator_None = 0,
    DragAngleIndicator_Dial = 1,    // a circle with a hand pointing at the angle (0 up, clockwise)
    DragAngleIndicator_Spread = 2,  // an arc as wide as the angle, turned by the indicator offset
    DragAngleIndicator_Spinner = 3, // a hand that turns by the spin rate times the angle each frame
};

// A drag of an angle kept in radians and shown, dragged and typed in degrees; the degrees are
// clamped to [min, max] only when min < max. `phase` (the spinner's, in and out) may be null unless
// the indicator is the spinner. True when the value was edited this frame.
bool DragAngle(const char* label, float* radians, float spin_rate = 0.0f, float speed = 1.0f, float min_degrees = 0.0f,
               float max_degrees = 0.0f, const char* format = nullptr, int indicator = DragAngleIndicator_None, float indicator_offset = 0.0f,
               float* phase = nullptr);
// While the last item is being dragged, remembers it as the item whose drag keeps the mouse cursor visible.
void KeepCursorVisibleForItem();
// The item id KeepCursorVisibleForItem remembered last (0 before any).
uint32_t CursorVisibleItemId();
// Opens a framed panel whose caption sits in its top border; a negative width takes the available width.
void BeginGroupPanel(ImVec2 size, const char* format, ...) IM_FMTARGS(2);
// Closes the panel BeginGroupPanel opened and draws its border.
void EndGroupPanel();
// Opens a framed panel without a caption.
void BeginGroupPanel2(ImVec2 size);
// Closes the panel BeginGroupPanel2 opened.
void EndGroupPanel2();
// A collapsing header that shows `icon` where the arrow would be; true while open.
bool CollapsingHeaderNoArrow(const char* label, ImGuiTreeNodeFlags flags, const char* icon);
// The tree-node behaviour behind that header: framed nodes show the icon in place of the arrow.
bool vyrTreeNodeBehavior(ImGuiID id, ImGuiTreeNodeFlags flags, const char* icon, const char* label, const char* label_end = nullptr);
// Moves the cursor right so that an item `width` wide sits at `alignment` of the available width (0.5 centres).
void AlignForWidth(float width, float alignment = 0.5f);
// Draws the two pairs of arrows that mark a value on a vertical colour bar.
void vyr_RenderArrowsForVerticalBar(ImDrawList* draw_list, ImVec2 pos, ImVec2 half_size, float bar_width, float alpha);
// Draws text turned a quarter turn, reading from bottom to top, starting at `pos`.
void AddTextVertical(ImDrawList* draw_list, const char* text, const char* text_end, ImVec2 pos, ImU32 color);
// Moves the recorded click position of a mouse button to one tenth of the way back from the mouse.
void ReduceMouseDragDelta(ImGuiMouseButton button);
// A button that reports being held: true on every frame it is held down.
bool DragButton(const char* label, ImVec2 size = ImVec2(0.0f, 0.0f));
// The colour with red, green and blue raised to `power`.
ImVec4 GammaCorrect(ImVec4 color, float power);
// Sets the title-bar colours of a style (the current one when null).
void DarkStyle(ImGuiStyle* style = nullptr);

} // namespace ImGui
