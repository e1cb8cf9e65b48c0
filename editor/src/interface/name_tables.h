// Display names of the particle library's enumerations and of a few editor choices, as the panels
// show them. A keyed table maps the value to its name; combos walk it in key order, the path
// toolbar in insertion order.
#pragma once

#include <stdint.h>

namespace vyr_editor {

// One row of a keyed name table.
struct NameRow {
    uint64_t key;
    const char* name;
};

constexpr uint32_t kEasingCurvePoints = 64;     // points of every easing preview curve but Constant
constexpr uint32_t kConstantCurvePoints = 2;

// Names of the sprite export layouts, indexed by the layout.
extern const char* const export_options[3];
// Names of the sprite export colour options, indexed by the option.
extern const char* const export_color_options[3];

// The y of an easing preview curve at x in [0, 1]; easing is a vyr_graph_easing_type value.
double EasingCurveValue(uint32_t easing, double x);

} // namespace vyr_editor
