// The colours of the curve editor's plot (8-bit RGBA), and their conversion for the plot layer.
#pragma once

#include <stdint.h>

#include <imgui.h>

namespace vyr_editor {

struct GraphColor {
    uint8_t r, g, b, a;
};

constexpr GraphColor kNodeColor = {255, 150, 50, 255};
constexpr GraphColor kHandleColor = {255, 150, 50, 175};
constexpr GraphColor kSelectedColor = {75, 175, 75, 255};      // a selected node or handle
constexpr GraphColor kHandleLineColor = {255, 255, 255, 64};
constexpr GraphColor kConnectingLineColor = {255, 255, 255, 30}; // also the curve without its oscillator
constexpr GraphColor kLoopLineColor = {255, 0, 0, 200};
constexpr GraphColor kValueLimitColor = {255, 60, 60, 110};
constexpr GraphColor kCurveColors[3] = {{255, 150, 150, 200}, {150, 255, 150, 200}, {150, 150, 255, 200}}; // X, Y, Z
constexpr uint8_t kHiddenCurveAlpha = 32; // curves of the slot's graphs that are not shown
inline const ImVec4 kHighlightButtonColor = ImVec4(0.86f, 0.31f, 0.02f, 0.53f); // the shown X, Y or Z and snapping on

// A colour as the plot layer takes it, each byte divided by 255.
inline ImVec4 ToColor(GraphColor c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
// The curve colour of graph k of a slot, shown or not.
inline ImVec4 CurveColor(uint32_t k, bool shown) {
    GraphColor c = kCurveColors[k % 3];
    if (!shown) c.a = kHiddenCurveAlpha;
    return ToColor(c);
}

} // namespace vyr_editor
