// The per-frame widget build from the editor's state: the inputs of one frame gathered from the
// path tools' context and the sprite recording, and the frame's widget buffers written from them
// (widget_update.cpp).
#pragma once

#include "gizmos/widget_geometry.h"
#include "paths/path_context.h"

namespace vyr_editor {

struct Preview;
struct SpriteExport;

// What the widget build reads: the path tools' context (the gizmos, the path tools, the preview and
// the selection) and the sprite recording whose box the widget frame outlines; and the preview whose
// widget buffers it writes.
struct WidgetUpdateContext {
    PathToolContext paths;
    const SpriteExport* sprite_export;
    Preview* preview;
};

// One frame's widget inputs gathered from the widget build's context, with the records they point into.
struct WidgetFrameScratch {
    widget_frame_input_t input;
    widget_force_input_t force;
    widget_emission_input_t emission;
    path_draw_input_t path;
    widget_sprite_box_input_t sprite_box;
    vyr_vec3_t samples[32]; // the emission shape's sample points
};
// Gathers what the viewport shows this frame from the records of the widget build's context: the preview's
// reports, the widget tool bar, the property editor's requests (force, emission direction, area),
// the edited emitter placed where the preview stage runs it (else at the effect's place with its
// starting rotation), the emitter and path gizmos' hovered and dragged parts, the edited path, and
// the box of the recording that sprite-data playback plays.
void GatherWidgetFrame(const WidgetUpdateContext& context, WidgetFrameScratch* scratch);
// Once per rendered frame, before the frame graph: rebuilds every widget into the current frame in
// flight's widget buffers (the device's frame in flight; the first without a device) and stores the
// counts the tone-map pass draws (all 0 when the preview was not drawn).
void UpdateWidgetGeometry(const WidgetUpdateContext& context, vesk_context_t* device);

} // namespace vyr_editor
