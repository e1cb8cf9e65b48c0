// Graph presets: the value-range class of a graph. A preset fixes the rectangle its nodes live in
// (frames 0 to the maximum frame, values between the minimum and the maximum value), the limits of its
// Bezier handles and the drag speeds of the editor's widgets. Presets 0-16 are time graphs (up to
// 20000 milliseconds), 17-40 fraction graphs (up to 1); any larger number acts as the last row.

#include "vyrelight.h"

namespace {

struct preset_row_s {
    float min_value;
    float max_frame;
    float max_value;
    float frame_speed; // editor drag speed of a frame
    float value_speed; // editor drag speed of a value
};

const preset_row_s preset_rows[VYR_GRAPH_PRESET_COUNT + 1] = {
    {0.0f, 20000.0f, 20.0f, 0.001f, 0.001f},         // 0: global multipliers
    {1.0f, 20000.0f, 1.0f, 1.0f, 0.1f},              // 1
    {-20.0f, 20000.0f, 20.0f, 1.0f, 0.1f},           // 2: global spins
    {-1080.0f, 20000.0f, 1080.0f, 5.0f, 0.1f},       // 3: emission and transform angles
    {0.0f, 20000.0f, 360.0f, 5.0f, 0.1f},            // 4: arc size and offset
    {0.0f, 20000.0f, 360.0f, 5.0f, 0.1f},            // 5: emission range
    {0.0f, 20000.0f, 4000.0f, 5.0f, 1.0f},           // 6: emitter sizes, base and variation sizes
    {-4000.0f, 20000.0f, 4000.0f, 1.0f, 0.1f},       // 7: transform translations
    {0.0f, 20000.0f, 100000.0f, 5.0f, 5.0f},         // 8: life
    {0.0f, 20000.0f, 1000000.0f, 5.0f, 1.0f},        // 9: amount
    {0.0f, 20000.0f, 10000.0f, 5.0f, 1.0f},          // 10: velocity
    {-10000.0f, 20000.0f, 10000.0f, 5.0f, 1.0f},     // 11: base weight
    {0.0f, 20000.0f, 20000.0f, 5.0f, 1.0f},          // 12: variation weight
    {0.0f, 20000.0f, 10000.0f, 1.0f, 0.1f},          // 13: noise resolution, motion randomness
    {-2000.0f, 20000.0f, 2000.0f, 5.0f, 1.0f},       // 14: base spins
    {0.0f, 20000.0f, 2000.0f, 5.0f, 1.0f},           // 15: variation spins
    {0.0f, 20000.0f, 22.5f, 0.001f, 0.01f},          // 16
    {0.0f, 1.0f, 200.0f, 5.0f, 1.0f},                // 17
    {0.0f, 1.0f, 20.0f, 0.001f, 0.01f},              // 18: velocity turbulence
    {0.0f, 1.0f, 255.0f, 0.001f, 1.0f},              // 19: colour channels
    {-20.0f, 1.0f, 20.0f, 0.001f, 0.01f},            // 20: spins over life
    {-20.0f, 1.0f, 20.0f, 0.001f, 0.01f},            // 21: force wave
    {-20.0f, 1.0f, 20.0f, 0.001f, 0.01f},            // 22: weight over life
    {-4320.0f, 1.0f, 4320.0f, 0.001f, 0.1f},         // 23: direction over life
    {-1080.0f, 1.0f, 1080.0f, 0.001f, 0.01f},        // 24: fixed angle over length
    {0.0f, 1.0f, 1.0f, 0.001f, 0.001f},              // 25: opacities and alphas
    {0.0f, 1.0f, 20.0f, 0.05f, 0.05f},               // 26: sizes and factors
    {0.0f, 1.0f, 20.0f, 0.001f, 0.001f},             // 27: intensities, heat response
    {0.0f, 1.0f, 10.0f, 0.001f, 0.001f},             // 28: gradient maps
    {-4320.0f, 1.0f, 4320.0f, 1.0f, 0.1f},           // 29
    {-1000.0f, 1.0f, 1000.0f, 1.0f, 0.1f},           // 30
    {-1000.0f, 1.0f, 1000.0f, 1.0f, 0.1f},           // 31: UV offset and scale
    {0.0f, 1.0f, 1.0f, 1.0f, 0.1f},                  // 32
    {-100.0f, 1.0f, 100.0f, 0.001f, 0.05f},          // 33: velocity over life
    {-1.0f, 1.0f, 1.0f, 0.001f, 0.001f},             // 34: morph amount and bias
    {0.0f, 1.0f, 1.0f, 0.001f, 0.001f},              // 35: noise envelope (handles may overshoot)
    {0.0f, 1.0f, 20.0f, 0.001f, 0.001f},             // 36: noise amount
    {-1000.0f, 1.0f, 1000.0f, 1.0f, 0.1f},           // 37: noise scroll
    {0.0f, 1.0f, 1.0f, 0.001f, 0.001f},              // 38: lag amount
    {0.0f, 1.0f, 1.0f, 0.001f, 0.001f},              // 39: lag profile
    {-1000.0f, 1.0f, 1000.0f, 0.001f, 0.001f},       // 40: clip offset
    {0.0f, 20000.0f, 20.0f, 1.0f, 0.1f},             // any other preset
};

// The preset whose handles may leave the value range (its curve may not).
const vyr_graph_preset overshooting_preset = 35;
const float overshoot_min_value = -1.5f;
const float overshoot_max_value = 2.5f;

inline const preset_row_s& preset_row(vyr_graph_preset preset) {
    return preset_rows[preset < VYR_GRAPH_PRESET_COUNT ? preset : VYR_GRAPH_PRESET_COUNT];
}

} // namespace

vyr_vec2_t vyr__get_min_graph_values(vyr_graph_preset preset) {
    return {0.0f, preset_row(preset).min_value};
}

vyr_vec2_t vyr__get_max_graph_values(vyr_graph_preset preset) {
    const preset_row_s& row = preset_row(preset);
    return {row.max_frame, row.max_value};
}

vyr_vec2_t vyr__get_min_graph_curve_values(vyr_graph_preset preset) {
    if (preset == overshooting_preset) return {0.0f, overshoot_min_value};
    return vyr__get_min_graph_values(preset);
}

vyr_vec2_t vyr__get_max_graph_curve_values(vyr_graph_preset preset) {
    if (preset == overshooting_preset) return {preset_row(preset).max_frame, overshoot_max_value};
    return vyr__get_max_graph_values(preset);
}

bool vyr__graph_curves_can_overshoot(vyr_graph_preset preset) {
    return vyr__get_min_graph_curve_values(preset).y != vyr__get_min_graph_values(preset).y ||
           vyr__get_max_graph_curve_values(preset).y != vyr__get_max_graph_values(preset).y;
}

void vyr__drag_graph_values(vyr_graph_preset preset, float* frame_speed, float* value_speed) {
    const preset_row_s& row = preset_row(preset);
    if (frame_speed) *frame_speed = row.frame_speed;
    if (value_speed) *value_speed = row.value_speed;
}
