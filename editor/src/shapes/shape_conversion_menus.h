// The menus and modals through which the designer converts shapes: the Shapes window's options
// popup (the encoding settings and "Convert All Shapes"), a shape's "Convert Format" submenu, the
// "Convert Shape Format" and "Convert All Shapes" confirmations, and the busy indicators (a spinner
// beside a text, a darkened shape button with a spinner). Main thread, inside an interface frame.
#pragma once

#include <stdint.h>

#include <string>

#include <imgui.h>

#include "shapes/shapes.h"

namespace vyr_editor {

constexpr const char* kConvertShapeModal = "Convert Shape Format";
constexpr const char* kConvertAllShapesModal = "Convert All Shapes";
constexpr const char* kConvertFormatMenu = "Convert Format###convertformat";
constexpr const char* kConvertFormatBusyMenu = "Convert Format (converting...)###convertformat";

std::string ShapeGpuMemoryText(uint64_t bytes);           // "%.1f KB" below 1 MiB, else "%.1f MB"
const char* ShapePlural(uint32_t count);                  // "s" unless the count is 1
// The shortcut column of a format row: its GPU memory and, against the current format's, "  same"
// or the rounded change in percent ("  -75%").
std::string ShapeFormatRowShortcut(uint64_t bytes, uint64_t current_bytes, bool is_current);

void ShapeBusyText(const char* text, float scale);                 // a spinner, then the text greyed on the same line
void DrawShapeBusyOverlay(ImVec2 min, ImVec2 max, float scale);    // darkens a rectangle with a spinner in its middle
void DrawShapeOptionsMenu(ShapeContext& context);                        // the items of the Shapes window's options popup
void DrawShapeFormatMenu(ShapeContext& context, const ParticleShape& shape); // "Convert Format" of a shape's context menu
void DrawConvertShapeModal(ShapeContext& context);                       // "Convert Shape Format", every interface frame
void DrawConvertAllShapesModal(ShapeContext& context);                   // "Convert All Shapes", every interface frame

} // namespace vyr_editor
