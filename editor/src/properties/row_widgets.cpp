// What the Properties panel's rows share: labels for the search results, widths, rectangles, the
// tooltips the rows show, angles dragged in degrees, the path a path row edits, and the pure rules
// some rows apply.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "properties/row_widgets.h"
#include "interface/widget_edits.h"

namespace vyr_editor {

//-------------------------------------------------------------------------------------------------
// [SECTION] Labels, widths and rectangles
//-------------------------------------------------------------------------------------------------

RowLabel MakeRowLabel(const vyr_property_t* row, const char* label) {
    // ImGui hides what follows "##" but still hashes it into the widget's ID, so a row drawn both
    // in its usual place and as a search result gets two IDs under one visible label. "Noise
    // Algorithm" becomes "Noise Algorithm##search", and a label ending in "##base" ends in
    // "##basesearch". A null row counts as not being a search result.
    RowLabel out;
    const bool search = row && row->drawn_as_search_result;
    const size_t n = strlen(label);
    // The length test must come first, or a label under six characters would be read from before
    // its start.
    const bool base = n >= 6 && strcmp(label + n - 6, "##base") == 0;
    snprintf(out.text, sizeof out.text, "%s%s", label, !search ? "" : base ? "search" : "##search");
    return out;
}

// A scale of zero or less falls back to 1, so widths never collapse to nothing.
static float row_scale(const Properties* properties) { return properties->ui_scale > 0.0f ? properties->ui_scale : 1.0f; }

// Narrowed so that the labels to the right of the widgets fit the panel, but never below `narrowest`
// (pixels), a width that still shows the widget's value whole.
static void set_row_width(const Properties* properties, float width, float narrowest) {
    // width is unscaled and gets scaled here, while narrowest and the cut are already pixels. At
    // scale 1, width 200 and narrowest 80, a cut of 50 gives 150 and a cut of 150 gives 80.
    const float full = width * row_scale(properties);
    // The inner min stops the floor from widening a widget past its full width. The floor also
    // matters because ImGui reads a negative width as an offset from the right edge. The width
    // applies to the next item only, so it has to be set right before the widget.
    ImGui::SetNextItemWidth(std::max(std::min(full, narrowest), full - properties->row_width_cut));
}

void SetRowItemWidth(const Properties* properties, float width) { set_row_width(properties, width, kNarrowestRowWidget * row_scale(properties)); }

// The floor leaves room for each value and the gaps between them: three values need three value
// widths plus two spacings. Zero counts as one, which keeps the number of gaps from going
// negative.
void SetRowValuesWidth(const Properties* properties, float width, uint32_t values) {
    const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    const float count = (float)(values ? values : 1u);
    set_row_width(properties, width, count * kNarrowestRowValue * row_scale(properties) + (count - 1.0f) * spacing);
}

// The floor is the preview text, the frame padding on both sides, the square arrow button (one
// frame height) and a spare pixel. Only the part of the preview before "##" is measured, as that
// is all ImGui shows.
void SetRowComboWidth(const Properties* properties, float width, const char* preview) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text = preview ? ImGui::CalcTextSize(preview, nullptr, true).x : 0.0f;
    set_row_width(properties, width, text + 2.0f * style.FramePadding.x + ImGui::GetFrameHeight() + 1.0f);
}

// Refers to the item submitted last, so take it before drawing another. A combo's rectangle, for
// instance, is read right after BeginCombo, before its entries are submitted.
ImRect LastItemRect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }

// Joins two corners and is not a true union, so first must be the top left item and last the
// bottom right one. (10,20)-(50,40) and (60,20)-(100,40) give (10,20)-(100,40).
ImRect SpanRects(const ImRect& first, const ImRect& last) { return ImRect(first.Min, last.Max); }

// Returns null for a value the table lacks, so callers need a fallback before using the result as
// text.
const char* NameOf(const vyr_storage_map_t<const char*>& names, uint64_t value) {
    const uint32_t index = names.GetIndex(value);
    return index == VYR_NONE ? nullptr : names.data.data[index];
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Tooltips
//-------------------------------------------------------------------------------------------------

// The texts the rows need whose wording is settled here; the editor's full tooltip table takes over
// the rest by member number.
struct RowToolTipRow {
    EditorToolTip tip;
    const char* text;
};
static const RowToolTipRow kRowToolTips[] = {
    {ToolTip_EmissionPoint, "Spawn particles from a singe point."},
    {ToolTip_EmissionUser, "Let the game place the particles with its own spawn code, for example on a mesh, along a bone or a trail. The editor "
          "previews it as a Point."},
    {ToolTip_EmissionDisc, "Spawn particles on a flat disc. Use disc size in the emitter attributes to size the disc."},
    {ToolTip_EmissionArea, "Spawn particles in an area. Use area width and height in the emitter attributes to size the area."},
    {ToolTip_EmissionLine, "Spawn particles along a line. Use line length in the emitter attributes to change the line length."},
    {ToolTip_EmissionEllipse, "Spawn particles within an ellipse. Use ellipse width and height in the emitter attributes to size the ellipse."},
    {ToolTip_EmissionCylinder, "Spawn particles within a cylinder. Use cylinder width and height in the emitter attributes to size the ellipse."},
    {ToolTip_EmissionIcosphere, "Spawn particles on an icosphere. Use width and height in the emitter attributes to size the ellipse."},
    {ToolTip_EmissionPath, "Spawn particles along a path. Use the emitter size attributes size the path."},
    {ToolTip_EmissionOtherEmitter, "Select an emitter within this effect to define where to spawn particles. All the particles in that emitter you choose will "
          "be the spawn points that this emitter spawns particles at."},
    {ToolTip_EmissionSpawnOnRibbon, "Select a ribbon emitter within this effect to define where to spawn particles. All the ribbons in that emitter you choose "
          "will be the spawn points that this emitter spawns particles at."},
    {ToolTip_EmissionRibbonPoint, "Spawn ribbons from a single point."},
    {ToolTip_EmissionTypeSourceEmitterNote, "This emitter is a source emitter for other emitters so therefore this emission type is not available for this emitter."},
    {ToolTip_EmissionSpawnGrid, "Spawn particles in a grid fashion. Use the points to dictate the rows and columns."},
    {ToolTip_EmissionSpawnPathNodes, "Spawn particles along the path at points where each node on the path represents a point. You can then use the Grid Points "
          "setting to increase the spawn points in between those nodes."},
    {ToolTip_EmissionOverRibbonLength, "Spawn particles gradually over the length of the ribbon. The point along the ribbon where the particle is spawned is "
          "defined by the age of the ribbon."},
    {ToolTip_DirectionDisabledNote, "Emission direction is disabled while Traverse Edge or Path Trajectory is toggled on."},
    {ToolTip_UserSpawnLocationsForcedByGpu, "An emitter in this effect runs on the GPU, which always spawns at user spawn locations. Turn off Run on GPU on every "
          "emitter to change this."},
    {ToolTip_OrderAllOnGpuNote, "Every emitter in this effect runs on the GPU, and GPU particles aren't drawn in age or depth order. Sort them on the GPU "
          "in your own renderer if you need an order."},
    {ToolTip_OrderSomeOnGpuNote, "Only this effect's CPU emitters are drawn in order. Emitters that run on the GPU aren't sorted, so sort them in your own "
          "renderer if you need an order."},
    {ToolTip_Single, "Only spawn a specific number of particles that never expire."},
    {ToolTip_SpawnAmountGlobalNote, "Note that the Global Amount graph under Effect Attributes has values other then 1 which will affect the actual number of "
          "particles spawned in this emitter."},
};

// Never returns null: a tip without a row gives an empty string, which RowToolTip takes as nothing
// to show. If a tip were listed twice, the first row would win.
const char* RowToolTipText(EditorToolTip tip) {
    for (const RowToolTipRow& row : kRowToolTips) {
        if (row.tip == tip) return row.text;
    }
    return "";
}

// Tests the last submitted item, so call it straight after the widget it explains.
void RowToolTip(EditorToolTip tip, bool force) {
    const char* text = RowToolTipText(tip);
    if (!text[0]) return;
    // ImGui reports a disabled item as not hovered unless the flag is passed, hence force. The
    // text goes through "%s" so that a percent sign in it isn't read as a format.
    if (force ? ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) : ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// show is the caller's condition for the note; the item itself isn't checked for being disabled.
void ShowToolTipIfDisabled(EditorToolTip tip, bool show) {
    if (show) RowToolTip(tip, true);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Angles, paths and uploads
//-------------------------------------------------------------------------------------------------

static constexpr float kDegrees = 57.29577951308232f;

bool DragAngleDegrees(const char* label, float* radians, float speed, float min_degrees, float max_degrees, const char* format) {
    float degrees = *radians * kDegrees;
    // Writing back only on a change keeps the rounding of the two conversions from slowly shifting
    // an angle that nobody touched.
    if (!ImGui::DragFloat(label, &degrees, speed, min_degrees, max_degrees, format)) return false;
    *radians = degrees / kDegrees;
    return true;
}

// A path given by the caller wins over the descriptor's own. The result can be null, so callers
// must test it.
vyr_emitter_path_s* RowPath(vyr_effect_descriptor_s* descriptor, vyr_emitter_path_s* path) {
    if (path) return path;
    return descriptor ? vyr_GetEmitterPath(descriptor) : nullptr;
}

// The colours a bare button draws without: its fill, plain, hovered and held, and its border.
static constexpr ImGuiCol kBareButtonColors[] = {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive, ImGuiCol_Border,
                                                 ImGuiCol_BorderShadow};

// Pushes one transparent colour per table entry and one style variable, so each call needs a
// matching EndBareButton. Everything drawn in between is affected, including the zero item
// spacing.
void BeginBareButton() {
    for (ImGuiCol colour : kBareButtonColors) ImGui::PushStyleColor(colour, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
}

void EndBareButton() {
    ImGui::PopStyleVar(1);
    // The count comes from the same table the pushes loop over, so adding a colour there keeps
    // both ends balanced.
    ImGui::PopStyleColor((int)(sizeof kBareButtonColors / sizeof kBareButtonColors[0]));
}

// Writes the joined text into the caller's buffer: 1, 2.5 and 0 become "1.000000, 2.500000,
// 0.000000". Taking the array by reference makes sizeof give the full 256 bytes rather than a
// pointer's size.
Edit CoordinatesEditOf(vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const keys[3], const char* name, const float values[3],
                       char (&text)[256]) {
    snprintf(text, sizeof text, "%f, %f, %f", (double)values[0], (double)values[1], (double)values[2]);
    return PropertiesValueEditOf(descriptor, tier, keys, nullptr, 3, name, text);
}

// Hands over the values in two forms, one joined text and one text per component.
void HandCoordinates(PropertyContext& context, vyr_effect_descriptor_s* descriptor, vyr_change_tier tier, const char* const keys[3], const char* name,
                     const float values[3]) {
    char text[256];
    Edit edit = CoordinatesEditOf(descriptor, tier, keys, name, values, text);
    // written points into these texts, so they must be named locals that live until HandHeldEdit
    // has returned.
    const ValueText texts[3] = {FloatText(values[0]), FloatText(values[1]), FloatText(values[2])};
    const char* const written[3] = {texts[0].c_str(), texts[1].c_str(), texts[2].c_str()};
    edit.values = written;
    HandHeldEdit(context.edit, edit);
}

//-------------------------------------------------------------------------------------------------
// [SECTION] Pure rules
//-------------------------------------------------------------------------------------------------

uint32_t MatchedGridAmount(vyr_effect_descriptor_s* emitter) {
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    if (!shared) return 0;
    const float amount = vyr_GridPointsSpawnAmount(emitter->common, shared, (float)shared->spawn_amount);
    // Converting a float outside the range of uint32_t is undefined, so both ends are clamped
    // before the cast. Fractions are cut off: 12.9 gives 12.
    return amount <= 0.0f ? 0u : amount >= 4294967295.0f ? 4294967295u : (uint32_t)amount;
}

// Rounds down to a multiple of 32, then clamps to 32 to 1024, the limits of the segment count
// drag. 100 gives 96, 31 drops to 0 and comes back as 32, and 2000 gives 1024.
uint32_t RoundRibbonSegmentCount(uint32_t count) {
    count -= count % 32u;
    return count < 32u ? 32u : count > 1024u ? 1024u : count;
}

// Both end frames are shown, hence the + 1: frames 0 to 15 at 30 fps are 16 frames, about 533 ms.
// A rate of zero or less gives 0 instead of a division by zero.
float AnimationLengthMs(float start_frame, float end_frame, float fps) {
    if (!(fps > 0.0f)) return 0.0f;
    return (end_frame - start_frame + 1.0f) * (1000.0f / fps);
}

// Finds the middle of the nodes' bounding box, not their average: x values of 0, 1 and 10 give 5.
// When it returns false, centre is left unwritten.
bool PathNodeCentre(const vyr_emitter_path_s* path, vyr_vec3_t* centre) {
    if (!path || !path->path_node_count || !path->nodes.x || !path->nodes.y || !path->nodes.z) return false;
    // Starting from the first node rather than from zero keeps the origin from being counted as
    // part of the path.
    float lo[3] = {path->nodes.x[0], path->nodes.y[0], path->nodes.z[0]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (uint32_t i = 1; i < path->path_node_count; i++) {
        const float p[3] = {path->nodes.x[i], path->nodes.y[i], path->nodes.z[i]};
        for (int a = 0; a < 3; a++) {
            lo[a] = fminf(lo[a], p[a]);
            hi[a] = fmaxf(hi[a], p[a]);
        }
    }
    *centre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    return true;
}

// Samples (1 - t) to the power of shape, with t running from 0 to 1. Dividing by 31 puts the last
// of the 32 samples exactly at t = 1. With shape 2, sample 0 is 1, sample 15 is about 0.27 and
// sample 31 is 0; with shape 0 all are 1.
void DecayShapeSamples(float shape, float out[32]) {
    for (int i = 0; i < 32; i++) out[i] = powf(1.0f - (float)i / 31.0f, shape);
}

} // namespace vyr_editor
