// Colour editing: the colour conversions and the colour picker of the GUI, the gradient editor over
// a descriptor's red, green and blue colour graphs (a bar of stops with a context popup), the preset
// gradients and the colour swatches. Everything here runs on the main thread inside the interface
// frame.
//
// Sections
//   [SECTION] Colour conversions and the colour picker (color_conversions.cpp, color_picker.cpp)
//   [SECTION] Preset gradients and swatches (preset_gradients.cpp)
//   [SECTION] The gradient editor (gradient_editor.cpp)
#pragma once

#include <stdint.h>

#include "imgui.h"
#include "imgui_internal.h"

#include "vyrelight_editing.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Colour conversions and the colour picker
//
// Colours are gamma-encoded sRGB in 0..1; hues are fractions of a turn. The OKLCH pair works in
// OKLab's Cartesian L, a, b (chroma and hue are derived by the caller).
//-------------------------------------------------------------------------------------------------

namespace ImGui {

// sRGB to hue, saturation and lightness; a grey gives hue and saturation 0.
void ColorConvertRGBtoHSL(float r, float g, float b, float& out_h, float& out_s, float& out_l);
// Hue, saturation and lightness to sRGB, each channel clamped to 0..1; a saturation below 0.00001 gives grey.
void ColorConvertHSLtoRGB(float h, float s, float l, float& out_r, float& out_g, float& out_b);
// sRGB to OKLab L, a, b (inputs are not clamped).
void ColorConvertRGBtoOKLCH(float r, float g, float b, float& out_L, float& out_a, float& out_b);
// OKLab L, a, b to sRGB, each channel clamped to 0..1.
void ColorConvertOKLCHtoRGB(float L, float a, float b, float& out_r, float& out_g, float& out_b);

// The colour picker of the gradient editor: Dear ImGui's picker layout (hue wheel and triangle, or
// hue bar and square) whose working triple follows the interpolation mode (hue, saturation and
// lightness in HSL mode), with a combo for the mode and, in OKLCH mode, a chroma slider. The mode is
// written at once and never counts as a colour change. True when the colour changed this frame.
bool vyr_ColorPicker4(const char* label, float col[4], ImGuiColorEditFlags flags, uint32_t* interpolation_mode, const float* ref_col);
// The same on three floats with alpha 1 and no alpha bar.
bool vyr_ColorPicker3(const char* label, float col[3], ImGuiColorEditFlags flags, uint32_t* interpolation_mode);

} // namespace ImGui

namespace vyr_editor {

// Texts of the interpolation modes, in vyr_color_interpolation_mode order.
extern const char* const kColorInterpolationNames[4];

// The largest OKLab chroma at lightness L and hue direction (cos h, sin h) that stays inside the
// sRGB gamut with every channel within 0.001..0.999 (16 bisection steps over 0..0.4).
float MaxInGamutChroma(float L, float cos_h, float sin_h);

// Where a point of the picker's triangle leaves the working triple, from its barycentric weights
// toward the hue (u), black (v) and white (w) corners: value or lightness, and saturation.
void PickerTriangleToTriple(bool hsl, float u, float v, float w, float* saturation, float* value_or_lightness);

//-------------------------------------------------------------------------------------------------
// [SECTION] Preset gradients and swatches
//-------------------------------------------------------------------------------------------------

constexpr uint32_t kPresetGradientCount = 15;
constexpr vyr_graph_preset kColorGraphPreset = 19; // the value range (0..1 over life) of colour graphs
constexpr uint32_t kColorPaletteSize = 48;
constexpr uint32_t kColorPaletteRow = 8; // swatches shown per row

// The swatches as packed RGBA8 (red in the low byte, alpha 255).
extern const uint32_t vyr_color_palette[kColorPaletteSize];

// One preset gradient: red, green and blue graphs of the over-life colour types with equal stop times.
struct PresetGradient {
    vyr_graph_s graphs[3];
};

// How the presets popup shows the presets: hue shift in degrees, brightness, saturation and contrast
// factors. The defaults leave the presets unchanged.
struct PresetAdjustment {
    float hue = 0.0f;
    float brightness = 1.0f;
    float saturation = 1.0f;
    float contrast = 1.0f;
};

// A preset stop's colour as the popup shows and applies it under the adjustment.
vyr_rgb_s AdjustPresetColor(const PresetAdjustment& adjustment, vyr_rgb_s color);

//-------------------------------------------------------------------------------------------------
// [SECTION] The gradient editor
//-------------------------------------------------------------------------------------------------

// What a gradient edit did; the particle colour row records each but 0 as one undo step.
enum GradientAction : uint32_t {
    GradientAction_None = 0,           // nothing to record (also a drag in progress, a copy, a mode change)
    GradientAction_Adjusted = 1,       // an edit with the colour picker ended
    GradientAction_Picked = 2,         // a palette swatch recoloured the selected stop
    GradientAction_Added = 3,
    GradientAction_Deleted = 4,
    GradientAction_Moved = 5,          // a stop drag ended
    GradientAction_PresetApplied = 6,
    GradientAction_Flipped = 7,
    GradientAction_Reset = 8,
    GradientAction_Pasted = 9,
    GradientAction_Count = 10,
};

// The undo text of an action; null for GradientAction_None and values past the table.
const char* GradientActionText(uint32_t action);

// The gradient editor's state for one gradient of one descriptor. Stops are named by the red node's
// id, found again every frame, so no pointer outlives an undo, a paste or a reset.
struct GradientEditState {
    float selected_time;    // the time of the stop under the mouse, dragged, or whose popup is open
    bool selected;
    bool dragging;
    bool popup_open;        // the context popup was open in the last frame
    bool changed;           // the graphs changed: the ramp is re-plotted at the end of the frame
    bool picker_changed;    // the picker changed the stop's colour since its edit began
    float popup_position;   // the bar position (0.001..1) under the mouse when the popup opened
};

// A descriptor's two gradient states: the particle colour over life, and every other gradient.
struct GradientStates {
    GradientEditState over_life;
    GradientEditState other;
};

struct Colours {
    vyr_storage_map_t<GradientStates> gradient_states = {}; // by the descriptor's user-data key
    vyr_graph_s clipboard[3] = {};                           // the copied gradient (owned)
    bool clipboard_filled = false;
    vyr_vector_t<PresetGradient> preset_gradients = {};      // built once at start-up (owned)
    PresetAdjustment preset_adjustment;
    ImRect last_bar;                                         // where the last gradient bar drawn sits, in screen pixels
    float shape_animation_ms = 0.0f;                         // the shape preview's animation time
    uint32_t shape_random_frame = 0;
};

struct ColourContext;
struct EditContext;
struct PreviewRender;

// Builds the 15 preset gradients into the editor's list; once, at start-up.
void CreatePresetGadients(Colours* colours);
// Gives back the presets, the clipboard and the states.
void ReleaseColours(Colours* colours);
// Copies preset gradient `index`, under the popup's adjustment, into the three graphs.
void ApplyPresetGradient(Colours* colours, uint32_t index, vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue);
// The popup "color_gradient_popup" while it is open: adjustment sliders and one bar per preset;
// a click copies the adjusted preset into the three graphs. True when a preset was applied.
bool DrawPresetGradientPopup(Colours* colours, float ui_scale, vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue);
// The popup "color_swatch_popup" while it is open: the 48 swatches in rows of eight. The chosen
// colour with alpha exactly 1, or (0, 0, 0, 0) when none was chosen this frame.
ImVec4 PresetColorButtonsPopup(float ui_scale);

// A gradient's colour at a time: GetGradientTimes, GradientChannelValue (document/history.h).

// The edits of a gradient's stops, on a descriptor's red, green and blue graphs. A stop is a time at
// which one of the channels has a node (GetGradientTimes), so the bar marks every time the colour is
// set at, and each edit acts at the stop's time in every channel. The bar calls these (so do tests,
// as the bar would).
// The number of stops.
uint32_t GradientStopCount(const vyr_graph_s* red, const vyr_graph_s* green, const vyr_graph_s* blue);
// Recolours stop `stop`.
void SetGradientStopColor(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, uint32_t stop, const float rgb[3]);
// Adds a stop of that colour at `time` (recolours the one there, if any).
void AddGradientStop(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, float time, const float rgb[3]);
// Removes stop `stop` (never the first).
void DeleteGradientStop(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, uint32_t stop);
// Moves stop `stop` (never the first) to `time`, its colour with it; not onto a time a channel has a
// node at. True when it moved.
bool MoveGradientStop(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, uint32_t stop, float time);
// Reverses the order of the stops' colours.
void FlipGradient(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue);
// One white stop.
void ResetGradient(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue);
// The particle colour row's hand-in of a finished gradient action to the edit door (nothing for
// GradientAction_None): one revision with the action's text, which the door marks unsaved and after
// which it starts the colour copies and the effect's hue offset again from the edited gradient; a
// moved stop or a picked colour was shown by the drag's steps, the other actions are shown now.
void RecordGradientAction(const EditContext& edit, vyr_effect_descriptor_s* descriptor, uint32_t action);

// The bar's functions below take the gradient editor's context (colours/colour_context.h), made by
// the particle colour row, or the records they need.
// The gradient bar over a descriptor's red, green and blue graphs, with stop markers, dragging and
// the context popup. It edits copies of the graphs and hands the door one edit a frame, which writes
// them, plots the colour list again and takes the ramps to the preview: a drag's step live, an action
// finished and recorded with its text (RecordGradientAction's revision). The bar's rectangle is
// returned through `bar`. Returns the GradientAction taken.
uint32_t DrawGradient(ColourContext& context, const char* label, vyr_effect_descriptor_s* descriptor, vyr_graph_s* red, vyr_graph_s* green,
                      vyr_graph_s* blue, ImRect* bar);
// After an edit of the descriptor's colour graphs written by the caller (the bar's edits go through
// the door instead): its colour ramp is plotted again by the door's derivations and its row
// uploaded to the open library's colour-ramp image (`render`'s), its GPU properties rewritten and
// uploaded, after the preview stage is waited for; a list that had to leave a shared row queues a
// restart of the preview for the frame's end.
void RefreshGradient(const EditContext& edit, PreviewRender* render, vyr_effect_descriptor_s* descriptor);
// The copy and paste buttons of a gradient; GradientAction_Pasted when the clipboard was pasted into
// the graphs given (the bar's copies, which the bar hands to the door).
uint32_t DrawGradientCopyButtons(ColourContext& context, vyr_effect_descriptor_s* descriptor, vyr_graph_s* red, vyr_graph_s* green,
                                 vyr_graph_s* blue);
// The particle colour row: the gradient editor over the emitter's or ribbon's over-life colour, each
// finished edit recorded as one undo step with its text. Returns the action.
uint32_t DrawParticleColorGradient(ColourContext& context, vyr_effect_descriptor_s* descriptor, const char* label = "color_invis_button");

// The shape frame a preview shows at an animation time: N frames, the emitter flags, the start
// frame, the frame rate (frames per second) and the random frame.
uint32_t ShapePreviewFrame(uint32_t frame_count, uint32_t emitter_flags, float start_frame, float frame_rate, float animation_ms,
                           uint32_t random_frame);

} // namespace vyr_editor
