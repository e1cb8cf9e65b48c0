// The gradient editor: a descriptor's red, green and blue colour graphs shown as one bar whose
// stops (every time one of the graphs has a node at, each with the colour of the three graphs at
// that time) can be selected, dragged, recoloured, added, deleted, flipped, reset, copied and pasted, with preset
// gradients and swatches; the bar edits copies of the graphs and hands the door one edit a frame,
// which writes them, derives the colour ramp and, finished, records the action. Also the particle
// colour row.
#include "colours/colours.h"
#include "colours/colour_context.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "interface/interface.h"
#include "interface/tooltips.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/widget_edits.h"
#include "platform/update_rate.h"
#include "preview/preview.h"
#include "shapes/shapes.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

namespace {

constexpr float kBarHeight = 30.0f;
constexpr float kBarMargin = 40.0f;       // room right of the bar (the shape preview)
constexpr float kMarkerHalfWidth = 3.0f;
constexpr float kFirstStopTime = 0.001f;  // new and dragged stops stay right of the first one
constexpr float kMarkerBrightnessLimit = 0.9f; // brighter stops get a black marker
constexpr const char* kGradientPayload = "dragging_gradient";
constexpr const char* kContextPopup = "gradient_context_popup";

const char* const kActionTexts[GradientAction_Count] = {
    nullptr,
    "Color was adjusted.",
    "Color was picked from palette.",
    "Color stop was added.",
    "Color stop was deleted.",
    "Color stop was moved.",
    "Preset gradient was applied.",
    "Gradient was flipped.",
    "Gradient was reset.",
    "Color ramp was pasted.",
};

// One stretch of the bar: a stop's colour shaded into the next one's.
struct Segment {
    float brightness; // (r + g + b) / 3 of the stop
    float time;
    float next_time;  // 1 for the last stop
    ImU32 color;
    ImU32 next_color; // the stop's own colour for the last stop
};

// A gradient's stops: every time at which one of its channels has a node, in order (the channels
// may hold their nodes at times of their own: each such time is a stop, or the bar would show
// colours that no marker stands for). Owns its list: release_stops.
struct StopGraphs {
    vyr_graph_s* graphs[3];
    vyr_vector_t<float> times;
    uint32_t count;
};

StopGraphs stop_graphs(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue) {
    StopGraphs stops = {{red, green, blue}, {}, 0};
    GetGradientTimes(stops.graphs, &stops.times);
    stops.count = stops.times.size;
    return stops;
}

void release_stops(StopGraphs* stops) { stops->times.free(); }

// A stop's colour: each channel's at its time.
vyr_rgb_s stop_color(const StopGraphs& stops, uint32_t i) {
    const float time = stops.times.data[i];
    return {GradientChannelValue(stops.graphs[0], time), GradientChannelValue(stops.graphs[1], time), GradientChannelValue(stops.graphs[2], time)};
}

ImU32 packed(vyr_rgb_s c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, 1.0f));
}

// Moves the graph's node at `position` to `time`, keeping its id, into its place in time order.
void place_node(vyr_graph_s* graph, uint32_t position, float time) {
    const uint32_t n = vyr_GraphNodeCount(graph);
    vyr_attribute_node_s moved = *vyr_GraphNode(graph, position);
    moved.frame = time;
    for (uint32_t j = position; j + 1 < n; ++j) *vyr_GraphNode(graph, j) = *vyr_GraphNode(graph, j + 1);
    uint32_t to = 0;
    while (to + 1 < n && vyr_GraphNode(graph, to)->frame <= time) ++to;
    for (uint32_t j = n - 1; j > to; --j) *vyr_GraphNode(graph, j) = *vyr_GraphNode(graph, j - 1);
    *vyr_GraphNode(graph, to) = moved;
}

GradientEditState* gradient_state(Colours* colours, const vyr_effect_descriptor_s* descriptor, const vyr_graph_s* red) {
    const uint64_t key = (uint64_t)(uintptr_t)vyr_GetDescriptorUserData(descriptor);
    const uint32_t index = colours->gradient_states.GetIndex(key);
    GradientStates* states = index != VYR_NONE ? &colours->gradient_states.data[index] : &colours->gradient_states.SetIndex(key, GradientStates{});
    return red->type == vyr_graph_overtime_red ? &states->over_life : &states->other;
}

void clear_selection(GradientEditState* state) {
    state->selected = false;
    state->dragging = false;
}

vyr_graph_list_s* graph_list_of(vyr_effect_descriptor_s* descriptor) {
    return descriptor->library ? vyr_GetLibraryGraphList(descriptor->library, descriptor->common.graph_list) : nullptr;
}

// Draws the list's baked colour-ramp row as 255 shaded rectangles; false when the list has no
// readable row (no location, no such bitmap or row, another texel format).
bool draw_ramp_row(ImDrawList* draw_list, vyr_library_s* library, const vyr_graph_list_s* list, ImVec2 origin, float width) {
    if (!library || !list) return false;
    const uint32_t location = list->color_ramp_location;
    const uint32_t bitmap_index = (location >> 16) & (VYR_COLOR_RAMP_MAX_BITMAPS - 1);
    const uint32_t row = location & 0xFFFFu;
    if (bitmap_index >= vyr_GetColorRampBitmapCount(library)) return false;
    const vyr_bitmap_s* bitmap = vyr_GetColorRampBitmap(library, bitmap_index);
    if (!bitmap->pixels || bitmap->bytes_per_pixel != VYR_COLOR_RAMP_BYTES_PER_PIXEL || bitmap->width != VYR_COLOR_RAMP_SIZE ||
        row >= bitmap->height || (uint64_t)bitmap->stride * (row + 1) > bitmap->size) {
        return false;
    }
    const uint16_t* texels = (const uint16_t*)((const uint8_t*)bitmap->pixels + (size_t)bitmap->stride * row);
    ImU32 colors[VYR_COLOR_RAMP_SIZE];
    for (uint32_t k = 0; k < VYR_COLOR_RAMP_SIZE; ++k) {
        const vyr_rgb_s c = {ImSaturate(vyr_HalfToFloat(texels[k * 4 + 0])), ImSaturate(vyr_HalfToFloat(texels[k * 4 + 1])),
                             ImSaturate(vyr_HalfToFloat(texels[k * 4 + 2]))};
        colors[k] = packed(c);
    }
    constexpr float kSteps = VYR_COLOR_RAMP_SIZE - 1;
    for (uint32_t k = 1; k < VYR_COLOR_RAMP_SIZE; ++k) {
        draw_list->AddRectFilledMultiColor(ImVec2(origin.x + width * (k - 1) / kSteps, origin.y), ImVec2(origin.x + width * k / kSteps, origin.y + kBarHeight),
                                           colors[k - 1], colors[k], colors[k], colors[k - 1]);
    }
    return true;
}

} // namespace

//-------------------------------------------------------------------------------------------------
// [SECTION] Stop edits
//-------------------------------------------------------------------------------------------------

// After node values or frames were written directly: the automatic handles follow the nodes, by the
// rule every node edit and every read of a graph places them with.
static void place_handles(vyr_graph_s* const graphs[3]) {
    for (uint32_t c = 0; c < 3; ++c) vyr_ReindexGraph(graphs[c]);
}

// A colour set at a time in every channel: on the channel's node there, or on a node added there
// when the channel has none at that time.
static void set_color_at(vyr_graph_s* const graphs[3], float time, const float rgb[3]) {
    for (uint32_t c = 0; c < 3; ++c) SetGradientChannelValue(graphs[c], time, rgb[c]);
    place_handles(graphs);
}

uint32_t GradientStopCount(const vyr_graph_s* red, const vyr_graph_s* green, const vyr_graph_s* blue) {
    const vyr_graph_s* graphs[3] = {red, green, blue};
    vyr_vector_t<float> times = {};
    GetGradientTimes(graphs, &times);
    const uint32_t count = times.size;
    times.free();
    return count;
}

void SetGradientStopColor(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, uint32_t stop, const float rgb[3]) {
    StopGraphs stops = stop_graphs(red, green, blue);
    if (stop < stops.count) set_color_at(stops.graphs, stops.times.data[stop], rgb);
    release_stops(&stops);
}

void AddGradientStop(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, float time, const float rgb[3]) {
    // A graph keeps one node a time (a second one at a time is lost when the graph is read back):
    // at the time of a stop, or of another channel's node, the new colour goes on what is there.
    vyr_graph_s* graphs[3] = {red, green, blue};
    set_color_at(graphs, time, rgb);
}

void DeleteGradientStop(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, uint32_t stop) {
    StopGraphs stops = stop_graphs(red, green, blue);
    // The stop's time goes from every channel that has a node there (the first stop, at time 0, stays).
    if (stop != 0 && stop < stops.count) {
        const float time = stops.times.data[stop];
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t at = GradientNodeAt(stops.graphs[c], time);
            if (at != VYR_NONE) vyr_DeleteGraphNode(stops.graphs[c], vyr_GraphNode(stops.graphs[c], at));
        }
    }
    release_stops(&stops);
}

bool MoveGradientStop(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue, uint32_t stop, float time) {
    StopGraphs stops = stop_graphs(red, green, blue);
    bool moved = stop != 0 && stop < stops.count;
    // Not onto a time a channel already has a node at: a graph keeps one node a time, and the
    // second would be lost when the graph is read back. The stop stays where it is.
    for (uint32_t c = 0; moved && c < 3; ++c) moved = GradientNodeAt(stops.graphs[c], time) == VYR_NONE;
    if (moved) {
        // The stop's colour goes with it in every channel: the channel's node at the stop's time
        // moves, or the channel gets a node of the stop's colour at the new time.
        const float from = stops.times.data[stop];
        for (uint32_t c = 0; c < 3; ++c) {
            vyr_graph_s* graph = stops.graphs[c];
            const uint32_t at = GradientNodeAt(graph, from);
            if (at != VYR_NONE) place_node(graph, at, time);
            else vyr_AddGraphNode(graph, time, GradientChannelValue(graph, from), 0, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        place_handles(stops.graphs);
    }
    release_stops(&stops);
    return moved;
}

void FlipGradient(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue) {
    vyr_graph_s* graphs[3] = {red, green, blue};
    for (uint32_t c = 0; c < 3; ++c) vyr_FlipGraph(graphs[c]);
    place_handles(graphs);
}

void ResetGradient(vyr_graph_s* red, vyr_graph_s* green, vyr_graph_s* blue) {
    vyr_graph_s* graphs[3] = {red, green, blue};
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t type = graphs[c]->type;
        vyr_ResetGraph(graphs[c], 1.0f, kColorGraphPreset, true);
        graphs[c]->type = type;
    }
}

void RefreshGradient(const EditContext& edit, PreviewRender* render, vyr_effect_descriptor_s* descriptor) {
    vyr_library_s* library = descriptor->library;
    vyr_graph_list_s* list = graph_list_of(descriptor);
    if (!library || !list) return;
    WaitForEditStage(edit); // the stage's update thread reads the colour graphs' ramps and the GPU properties
    Edit colours;
    colours.descriptor = descriptor;
    colours.derive = EditDerive_ColorList | EditDerive_GpuRows;
    const bool moved = DeriveEditValue(edit, colours);
    vyr_library_render_resources_s* resources = library == edit.document->library ? &render->library_render_resources : nullptr;
    if (resources && resources->device) vesk_vyr_UpdateColorRampRow(resources, library, list->color_ramp_location);
    if (resources && resources->context && vyr_GetParticlePropertiesBufferSizeInBytes(library) > 0) {
        vesk_vyr_UpdateVyrelightParticleProperties(resources->context, resources, library);
    }
    // The running effect still reads the row the list left: it starts again at the frame's end.
    if (moved) QueueRestart(edit);
}

namespace {

// A thin faint bar between groups of buttons.
void faint_separator(float ui_scale) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 0.1f));
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10.0f * ui_scale, 5.0f));
    ImGui::SameLine();
    ImGui::TextUnformatted(kIconSeparator);
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10.0f * ui_scale, 5.0f));
    ImGui::PopStyleColor();
}

// Makes the last item a drag source of the descriptor's gradient.
void gradient_drag_source(const vyr_effect_descriptor_s* descriptor) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) return;
    ImGui::SetDragDropPayload(kGradientPayload, &descriptor->path_hash, sizeof(descriptor->path_hash));
    ImGui::Text("%s color overtime gradient of %s", kIconDragGroup, descriptor->name.text);
    ImGui::EndDragDropSource();
}

// The swatches as colour buttons in rows of eight; the index of the one clicked, or -1.
int32_t palette_buttons(float ui_scale) {
    int32_t clicked = -1;
    for (uint32_t i = 0; i < kColorPaletteSize; ++i) {
        const uint32_t color = vyr_color_palette[i];
        const ImVec4 swatch = ImGui::ColorConvertU32ToFloat4(color);
        char label[24];
        snprintf(label, sizeof(label), "##%u", color);
        if (ImGui::ColorButton(label, ImVec4(swatch.x, swatch.y, swatch.z, 1.0f), 0, ImVec2(25.0f * ui_scale, 25.0f * ui_scale))) clicked = (int32_t)i;
        if (i % kColorPaletteRow != kColorPaletteRow - 1) ImGui::SameLine();
    }
    return clicked;
}

// The reset button and, when it was not clicked, the copy and paste buttons; the action taken.
uint32_t reset_and_copy_buttons(ColourContext& context, vyr_effect_descriptor_s* descriptor, const StopGraphs& stops, GradientEditState* state) {
    ImGui::SameLine();
    const bool reset = ImGui::Button((std::string(kIconResetGradient) + "##ResetColorOvertime").c_str());
    ShowToolTip(context.ui, context.settings, ToolTip_ResetGradient);
    if (!reset) return DrawGradientCopyButtons(context, descriptor, stops.graphs[0], stops.graphs[1], stops.graphs[2]);
    ResetGradient(stops.graphs[0], stops.graphs[1], stops.graphs[2]);
    state->changed = true;
    clear_selection(state);
    ImGui::CloseCurrentPopup();
    return GradientAction_Reset;
}

// The context popup's buttons while it is open; the action they took.
uint32_t context_popup(ColourContext& context, vyr_effect_descriptor_s* descriptor, const StopGraphs& stops, GradientEditState* state,
                       int32_t selected_index) {
    const float ui_scale = context.ui->ui_scale;
    Colours* colours = context.colours;
    uint32_t action = GradientAction_None;
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 6.0f));
    const float new_stop_time = ImClamp(state->popup_position, kFirstStopTime, 1.0f);

    if (selected_index < 0) {
        if (ImGui::Button((std::string(kIconSwatches) + "##openswatchespopup").c_str())) ImGui::OpenPopup("color_swatch_popup");
        ShowToolTip(context.ui, context.settings, ToolTip_Swatches);
        const ImVec4 chosen = PresetColorButtonsPopup(ui_scale);
        if (chosen.w == 1.0f) {
            const float rgb[3] = {chosen.x, chosen.y, chosen.z};
            AddGradientStop(stops.graphs[0], stops.graphs[1], stops.graphs[2], new_stop_time, rgb);
            state->changed = true;
            ImGui::CloseCurrentPopup();
            action = GradientAction_Added;
        }
        ImGui::SameLine();
    }
    if (ImGui::Button((std::string(kIconPresetGradients) + "##opengradientspopup").c_str())) ImGui::OpenPopup("color_gradient_popup");
    ShowToolTip(context.ui, context.settings, ToolTip_PresetGradients);
    if (DrawPresetGradientPopup(colours, ui_scale, stops.graphs[0], stops.graphs[1], stops.graphs[2])) {
        clear_selection(state);
        state->changed = true;
        ImGui::CloseCurrentPopup();
        action = GradientAction_PresetApplied;
    }

    if (action == GradientAction_None && selected_index >= 0) {
        const uint32_t i = (uint32_t)selected_index;
        faint_separator(ui_scale);
        const vyr_rgb_s c = stop_color(stops, i);
        if (i != 0) {
            ImGui::SameLine();
            if (ImGui::Button((std::string(kIconFailed) + "##DeleteColorOvertime").c_str())) {
                DeleteGradientStop(stops.graphs[0], stops.graphs[1], stops.graphs[2], i);
                state->changed = true;
                clear_selection(state);
                ImGui::CloseCurrentPopup();
                action = GradientAction_Deleted;
            }
            ShowToolTip(context.ui, context.settings, ToolTip_DeleteColour);
        }
        if (action == GradientAction_None) action = reset_and_copy_buttons(context, descriptor, stops, state);
        // The stop may be gone now; the picker and the palette only edit one that is still there.
        if (action == GradientAction_None) {
            vyr_graph_list_s* list = graph_list_of(descriptor);
            uint32_t mode = list ? list->color_interpolation_mode : (uint32_t)vyr_color_linear_srgb; // the door writes it
            const uint32_t mode_before = mode;
            float rgb[3] = {c.r, c.g, c.b};
            const ImGuiColorEditFlags flags =
                ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoSmallPreview;
            if (ImGui::vyr_ColorPicker3("##color_overtime_picker", rgb, flags, &mode)) {
                SetGradientStopColor(stops.graphs[0], stops.graphs[1], stops.graphs[2], i, rgb);
                state->changed = true;
                state->picker_changed = true;
            }
            // An edit of the mode alone ends like a colour edit but changed no colour: no step.
            if (ImGui::IsItemDeactivatedAfterEdit()) {
                if (state->picker_changed) action = GradientAction_Adjusted;
                state->picker_changed = false;
            }
            if (mode != mode_before && list) {
                // The interpolation mode is the list's, not the effect's: shown, not recorded. The door
                // writes it by its key (plotting the ramp row, filling the particle row); a ramp row that
                // had to move restarts the preview.
                const ValueText value = UIntText(mode);
                Edit edit = PropertyValueEditOf(descriptor, "color_interpolation_mode", value.c_str(), vyr_change_tier_restart_when_single);
                edit.record = EditRecord_None;
                edit.derive = EditDerive_ColorList;
                ApplyEdit(context.edit, edit);
            }
            ImGui::SameLine();
            ImGui::BeginGroup();
            ImGui::ColorButton("##current", ImVec4(rgb[0], rgb[1], rgb[2], 1.0f), ImGuiColorEditFlags_NoPicker,
                               ImVec2(60.0f * ui_scale, 40.0f * ui_scale));
            ImGui::Dummy(ImVec2(0.0f, 20.0f));
            ImGui::TextUnformatted("Palette");
            ImGui::Separator();
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
            const int32_t swatch = palette_buttons(ui_scale);
            ImGui::PopStyleVar();
            ImGui::EndGroup();
            if (swatch >= 0) {
                const ImVec4 picked = ImGui::ColorConvertU32ToFloat4(vyr_color_palette[swatch]);
                const float picked_rgb[3] = {picked.x, picked.y, picked.z};
                SetGradientStopColor(stops.graphs[0], stops.graphs[1], stops.graphs[2], i, picked_rgb);
                state->changed = true;
                ImGui::CloseCurrentPopup();
                action = GradientAction_Picked;
            }
        }
    } else if (action == GradientAction_None) {
        ImGui::SameLine();
        if (ImGui::Button((std::string(kIconAddStop) + "##overtime").c_str())) {
            const float white[3] = {1.0f, 1.0f, 1.0f};
            AddGradientStop(stops.graphs[0], stops.graphs[1], stops.graphs[2], new_stop_time, white);
            state->changed = true;
            ImGui::CloseCurrentPopup();
            action = GradientAction_Added;
        }
        ShowToolTip(context.ui, context.settings, ToolTip_AddColour);
        ImGui::SameLine();
        const bool one_stop = stops.count < 2;
        if (one_stop) DisableNext();
        if (ImGui::Button((std::string(kIconFlipGradient) + "##flipcolor").c_str()) && action == GradientAction_None) {
            FlipGradient(stops.graphs[0], stops.graphs[1], stops.graphs[2]);
            state->changed = true;
            ImGui::CloseCurrentPopup();
            action = GradientAction_Flipped;
        }
        if (one_stop) EndDisable();
        ShowToolTip(context.ui, context.settings, ToolTip_FlipGradient);
        faint_separator(ui_scale);
        if (action == GradientAction_None) action = reset_and_copy_buttons(context, descriptor, stops, state);
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
    return action;
}

} // namespace

const char* GradientActionText(uint32_t action) {
    return action < GradientAction_Count ? kActionTexts[action] : nullptr;
}

uint32_t ShapePreviewFrame(uint32_t frame_count, uint32_t emitter_flags, float start_frame, float frame_rate, float animation_ms,
                           uint32_t random_frame) {
    if (frame_count <= 1) return 0;
    const float start = start_frame > 0.0f && start_frame < 4294967040.0f ? start_frame : 0.0f;
    const uint32_t s = (uint32_t)start % frame_count;
    const float frames = animation_ms / 1000.0f * frame_rate;
    const uint32_t n = frames > 0.0f && frames < 4294967040.0f ? (uint32_t)frames % frame_count : 0;
    const bool animate = (emitter_flags & VYR_STATE_IMAGE_ANIMATE) != 0;
    const bool reverse = (emitter_flags & VYR_STATE_IMAGE_REVERSE_ANIMATION) != 0;
    if (animate && !reverse) return (n + s) % frame_count;
    if (animate && reverse) return (frame_count + s - n) % frame_count;
    if (emitter_flags & VYR_STATE_IMAGE_RANDOM_START_FRAME) return random_frame % frame_count;
    return s;
}

// The value of an over-life graph of the descriptor at a particle's age (0..1); `otherwise` when the
// descriptor has no such graph.
static float over_life_value(ColourContext& context, vyr_effect_descriptor_s* descriptor, uint32_t type, float age, float otherwise) {
    const vyr_graph_s* graph = FindDescriptorGraph(context.edit.tables, descriptor, type);
    if (!graph || vyr_GraphNodeCount(graph) == 0) return otherwise;
    return (graph->flags & VYR_GRAPH_MULTI_NODE) ? vyr_GetGraphValueByAge(graph, age) : vyr_SampleGraph(graph, age);
}

// The uploaded image of the descriptor's particle shape; null when it has none or it is not on the GPU yet.
static const ShapeImage* uploaded_shape(const ColourContext& context, const vyr_effect_descriptor_s* descriptor) {
    const vyr_image_data_s* data = descriptor->common.image;
    if (!data) return nullptr;
    const vyr_storage_map_t<ParticleShape>& shapes = context.shapes->library_shapes;
    const uint32_t index = shapes.GetIndex(data->image_hash);
    const ShapeImage* image = index < shapes.data.size ? shapes.data[index].image : nullptr;
    return image && image->regions && image->frame_count > 0 && vesk_IsValidHandle(image->gpu_image) ? image : nullptr;
}

// The emitter's shape in a box of the bar's height, animated over a particle's life as the emitter
// animates it and tinted through its colour ramp with its alpha and intensity at that age: the GPU
// draws it (ShapePreview) and the interface shows the result; hovered, a tooltip shows it at its
// own size, and a held left button scrubs through the frames.
static void draw_shape_preview(ColourContext& context, vyr_effect_descriptor_s* descriptor) {
    Colours* colours = context.colours;
    ShapePreview* preview = context.shape_preview;
    const ShapeImage* image = uploaded_shape(context, descriptor);
    const uint32_t frame_count = image ? image->frame_count : 0;
    const float max_life = descriptor->common.max_life;
    colours->shape_animation_ms += context.update_rate->update_interval_ms;
    if (!(max_life > 0.0f) || colours->shape_animation_ms > max_life) {
        colours->shape_animation_ms = 0.0f;
        // A new particle: a new random start frame (a small congruential sequence).
        if ((descriptor->common.state_flags & VYR_STATE_IMAGE_RANDOM_START_FRAME) && frame_count > 1)
            colours->shape_random_frame = colours->shape_random_frame * 1664525u + 1013904223u;
    }
    const float age = max_life > 0.0f ? colours->shape_animation_ms / max_life : 0.0f;
    const ImVec2 box = ImGui::GetCursorPos();
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
    if (!image || !shared) {
        ImGui::Dummy(ImVec2(kBarHeight, kBarHeight));
        return;
    }
    uint32_t frame = ShapePreviewFrame(frame_count, descriptor->common.state_flags, shared->image_start_frame, shared->image_frame_rate,
                                       colours->shape_animation_ms, colours->shape_random_frame >> 16);
    const vesk_atlas_region_t* shown = &image->regions[0];
    vyr_library_render_resources_s* resources = &context.render->library_render_resources;
    vesk_atlas_region_t* region = &preview->region;
    region->width = shown->width ? shown->width : 1;
    region->height = shown->height ? shown->height : 1;
    region->uv[0] = region->uv[1] = 0.0f;
    region->uv[2] = region->uv[3] = 1.0f;
    region->layer_index = 0;
    region->frames = 1;
    region->sampler_bindless_index = resources->sampler_index;
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    vesk_imgui_DrawImage(region, kBarHeight, kBarHeight, context.shape_preview_callback, context.shape_preview_user);
    draw_list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    ImGui::SetCursorPos(box);
    ImGui::Dummy(ImVec2(kBarHeight, kBarHeight));
    if (ImGui::IsItemHovered()) {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left) && frame_count > 1) {
            const float width = ImGui::GetItemRectSize().x;
            const float along = width > 0.0f ? ImSaturate((ImGui::GetIO().MousePos.x - ImGui::GetItemRectMin().x) / width) : 0.0f;
            frame = (uint32_t)((float)(frame_count - 1) * along);
        }
        ImGui::BeginTooltip();
        vesk_imgui_DrawImage(region, (float)region->width, (float)region->height, context.shape_preview_callback, context.shape_preview_user);
        ImGui::GetWindowDrawList()->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        ImGui::Dummy(ImVec2((float)region->width, (float)region->height));
        ImGui::EndTooltip();
    }

    // What the pass draws: the frame through the ramp row at the age's values.
    const vesk_atlas_region_t& source = image->regions[frame < frame_count ? frame : 0];
    ShapePreviewPush& push = preview->push;
    for (uint32_t i = 0; i < 4; ++i) push.uv[i] = source.uv[i];
    push.texture_index = source.image_bindless_index;
    push.frame = source.layer_index;
    push.color_ramp_index = resources->color_ramp_index;
    push.sampler_index = resources->sampler_index;
    const vyr_graph_list_s* list = graph_list_of(descriptor);
    push.ramp_location = list ? vyr_PackColorRampLocation(list->color_ramp_location) : 0;
    push.curved_alpha = over_life_value(context, descriptor, vyr_graph_overtime_curved_alpha, age, 1.0f);
    push.sharpness = over_life_value(context, descriptor, vyr_graph_overtime_alpha_sharpness, age, 0.0f);
    push.intensity = over_life_value(context, descriptor, vyr_graph_overtime_intensity, age, 1.0f);
    push.gradient = over_life_value(context, descriptor, vyr_graph_overtime_gradient_mapper, age, age);
    push.spare = 0;
    preview->ready = true;
    context.render->frame_graph_sizes.shape_width = source.width ? source.width : 1;
    context.render->frame_graph_sizes.shape_height = source.height ? source.height : 1;
}

// Hands the door the frame's edit of the bar, one entry: the copies written into the graphs, the colour
// list plotted again and the ramps and properties taken to the GPU; a step of a drag (a held stop, the
// picker) live, an action finished and recorded with its text, the colours set anew. A moved stop or a
// picked colour let go, and nothing changed this frame, was shown by its steps: only recorded.
static void hand_in_gradient(const EditContext& door, vyr_effect_descriptor_s* descriptor, vyr_graph_s* const* graphs, const vyr_graph_s* copies,
                             uint32_t action, bool changed) {
    const char* text = GradientActionText(action);
    if (!text && !changed) return;
    Edit edit;
    edit.descriptor = descriptor;
    edit.tier = vyr_change_tier_refresh;
    edit.record = EditRecord_Color;
    edit.text = text ? text : "";
    edit.refresh_color_copies = text != nullptr;
    const bool shown = !changed && (action == GradientAction_Moved || action == GradientAction_Adjusted);
    edit.step = !text ? EditStep_Live : shown ? EditStep_Shown : EditStep_Done;
    const vyr_graph_s* sources[3] = {&copies[0], &copies[1], &copies[2]};
    if (edit.step != EditStep_Shown) {
        edit.graph_write.kind = EditGraphWrite_Copies;
        edit.graph_write.targets = graphs;
        edit.graph_write.sources = sources;
        edit.graph_write.count = 3;
        edit.derive = EditDerive_ColorList | EditDerive_GpuRows;
        edit.gpu = EditGpu_ColorRamps | EditGpu_Properties;
    }
    ApplyEdit(door, edit);
}

uint32_t DrawGradient(ColourContext& context, const char* label, vyr_effect_descriptor_s* descriptor, vyr_graph_s* red, vyr_graph_s* green,
                      vyr_graph_s* blue, ImRect* bar) {
    if (!descriptor || !red || !green || !blue) return GradientAction_None;
    Colours* colours = context.colours;
    GradientEditState* state = gradient_state(colours, descriptor, red);
    // The bar shows and edits copies of the three graphs; the door writes them.
    vyr_graph_s* const graphs[3] = {red, green, blue};
    vyr_graph_s copies[3];
    for (uint32_t c = 0; c < 3; ++c) {
        vyr_InitGraph(&copies[c], 8);
        vyr_CopyGraph(graphs[c], &copies[c], true);
    }
    red = &copies[0], green = &copies[1], blue = &copies[2];
    StopGraphs stops = stop_graphs(red, green, blue);
    uint32_t action = GradientAction_None;

    const float W = ImMax(ImGui::GetContentRegionAvail().x - kBarMargin, 1.0f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 mouse = ImGui::GetIO().MousePos;

    // The segments, stop by stop.
    vyr_vector_t<Segment> segments = {};
    for (uint32_t k = 0; k < stops.count; ++k) {
        const vyr_rgb_s c = stop_color(stops, k);
        const bool last = k + 1 == stops.count;
        Segment segment;
        segment.brightness = (c.r + c.g + c.b) / 3.0f;
        segment.time = stops.times.data[k];
        segment.next_time = last ? 1.0f : stops.times.data[k + 1];
        segment.color = packed(c);
        segment.next_color = last ? segment.color : packed(stop_color(stops, k + 1));
        segments.push_back(segment);
    }

    // The bar's button: it takes the clicks and carries the gradient when dragged away (not while
    // a stop is held: that drag moves the stop).
    ImGui::SetCursorScreenPos(ImVec2(origin.x - 2.0f, origin.y - 2.0f));
    ImGui::InvisibleButton(label, ImVec2(W + 4.0f, kBarHeight + 4.0f));
    colours->last_bar = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (bar) *bar = colours->last_bar;
    const bool open_context = ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right);
    if (!state->selected && !state->dragging) gradient_drag_source(descriptor);
    ImGui::PushID(label);
    if (open_context) ImGui::OpenPopup(kContextPopup);

    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    if (!draw_ramp_row(draw_list, descriptor->library, graph_list_of(descriptor), origin, W)) {
        for (const Segment& s : segments) {
            draw_list->AddRectFilledMultiColor(ImVec2(origin.x + W * s.time, origin.y), ImVec2(origin.x + W * s.next_time, origin.y + kBarHeight), s.color,
                                               s.next_color, s.next_color, s.color);
        }
    }

    // Markers and selection.
    const bool left_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
    bool hovered_earlier = false;
    int32_t selected_index = -1;
    for (uint32_t k = 0; k < stops.count; ++k) {
        const float x = origin.x + W * segments[k].time;
        const float time = segments[k].time;
        const bool over = mouse.x >= x - kMarkerHalfWidth && mouse.x <= x + kMarkerHalfWidth && mouse.y >= origin.y - 1.0f &&
                          mouse.y <= origin.y + kBarHeight + 1.0f;
        if (!state->popup_open && !left_down && over) {
            state->selected = true;
            state->selected_time = time;
            hovered_earlier = true;
        } else if (!left_down && !(state->dragging || hovered_earlier || state->popup_open)) {
            state->selected = false;
        }
        const bool selected = state->selected && state->selected_time == time;
        if (selected) selected_index = (int32_t)k;
        const ImU32 alpha = selected ? 255u : 200u;
        const ImU32 rgb = segments[k].brightness > kMarkerBrightnessLimit ? IM_COL32(0, 0, 0, 0) : IM_COL32(255, 255, 255, 0);
        draw_list->AddRect(ImVec2(x - kMarkerHalfWidth, origin.y - 1.0f), ImVec2(x + kMarkerHalfWidth, origin.y + kBarHeight + 1.0f),
                           rgb | (alpha << IM_COL32_A_SHIFT), 0.0f, 0, selected ? 3.0f : 2.0f);
    }
    if (state->selected && selected_index < 0) clear_selection(state); // the stop is gone

    // The context popup.
    if (ImGui::BeginPopup(kContextPopup)) {
        if (ImGui::IsWindowAppearing()) state->popup_position = ImClamp((mouse.x - origin.x) / W, kFirstStopTime, 1.0f);
        state->popup_open = true;
        action = context_popup(context, descriptor, stops, state, selected_index);
        ImGui::EndPopup();
    } else {
        if (state->popup_open) {
            clear_selection(state);
        } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && state->selected && selected_index > 0) {
            // The held stop follows the mouse; the first stop stays where it is.
            state->dragging = true;
            const float t = ImClamp((mouse.x - origin.x) / W, kFirstStopTime, 1.0f);
            if (MoveGradientStop(red, green, blue, (uint32_t)selected_index, t)) state->selected_time = t;
            state->changed = true;
        } else if (state->dragging) {
            state->dragging = false;
            action = GradientAction_Moved;
        }
        state->popup_open = false;
    }
    ImGui::PopID();

    // The shape preview beside the bar.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + W + ImGui::GetStyle().ItemSpacing.x, origin.y));
    draw_shape_preview(context, descriptor);

    segments.free();
    release_stops(&stops);
    hand_in_gradient(context.edit, descriptor, graphs, copies, action, state->changed);
    state->changed = false;
    for (vyr_graph_s& copy : copies) vyr_FreeGraph(&copy);
    return action;
}

uint32_t DrawGradientCopyButtons(ColourContext& context, vyr_effect_descriptor_s* descriptor, vyr_graph_s* red, vyr_graph_s* green,
                                 vyr_graph_s* blue) {
    Colours* colours = context.colours;
    vyr_graph_s* graphs[3] = {red, green, blue};
    faint_separator(context.ui->ui_scale);
    ImGui::SameLine();
    if (ImGui::Button(MakeLabel(kIconCopy, 0, "##copygradient").c_str())) {
        for (uint32_t c = 0; c < 3; ++c) {
            if (colours->clipboard[c].nodes.bucket_size == 0) vyr_InitGraph(&colours->clipboard[c], 8);
            vyr_CopyGraph(graphs[c], &colours->clipboard[c], false);
        }
        colours->clipboard_filled = true;
        ImGui::CloseCurrentPopup();
    }
    gradient_drag_source(descriptor);
    ShowToolTip(context.ui, context.settings, ToolTip_GraphCopyGradient);
    ImGui::SameLine();
    const bool empty = !colours->clipboard_filled;
    if (empty) DisableNext();
    uint32_t action = GradientAction_None;
    if (ImGui::Button(MakeLabel(kIconPaste, 0, "##pastegradient").c_str()) && !empty) {
        for (uint32_t c = 0; c < 3; ++c) vyr_CopyGraph(&colours->clipboard[c], graphs[c], false);
        ImGui::CloseCurrentPopup();
        action = GradientAction_Pasted;
    }
    if (empty) EndDisable();
    return action;
}

uint32_t DrawParticleColorGradient(ColourContext& context, vyr_effect_descriptor_s* descriptor, const char* label) {
    if (!descriptor) return GradientAction_None;
    const uint32_t red_index = descriptor->type == vyr_type_emitter          ? (uint32_t)vyr_emitter_graph_overtime_red
                               : descriptor->type == vyr_type_ribbon_emitter ? (uint32_t)vyr_ribbon_graph_overtime_red
                                                                             : VYR_NONE;
    if (red_index == VYR_NONE) return GradientAction_None;
    vyr_graph_s* red = vyr_GetEffectGraph(descriptor, red_index);
    vyr_graph_s* green = vyr_GetEffectGraph(descriptor, red_index + 1);
    vyr_graph_s* blue = vyr_GetEffectGraph(descriptor, red_index + 2);
    ImRect bar;
    return DrawGradient(context, label, descriptor, red, green, blue, &bar);
}

void RecordGradientAction(const EditContext& edit, vyr_effect_descriptor_s* descriptor, uint32_t action) {
    const char* text = GradientActionText(action);
    if (!text) return;
    // A held stop and the picker showed their steps as they went; the other actions are shown now.
    const EditStep step = action == GradientAction_Moved || action == GradientAction_Adjusted ? EditStep_Shown : EditStep_Done;
    // The colours are set anew: with a revision the door starts the hue rows' colour copies and the
    // effect's hue offset again from them (an action that changed nothing leaves them, as undo and
    // redo leave them).
    ApplyColorEdit(edit, descriptor, vyr_change_tier_refresh, step, text, true);
}

} // namespace vyr_editor
