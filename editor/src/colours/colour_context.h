// What the gradient editor's functions reach: the edit door's context (the document, the selection,
// the history and the queue), the gradient editor's own record, and the few records of other panes
// the bar reads or sets. The composition root (app/composition.h) makes it with the Properties
// panel's context, which holds it for the particle colour row (so do the tests, as the panel would);
// a function takes it, or the records it needs, instead of the whole editor.
#pragma once

#include "document/edit_door.h"
#include "vesk/vesk_imgui.h"

namespace vyr_editor {

struct Colours;
struct Interface;
struct PreviewRender;
struct Settings;
struct ShapePreview;
struct Shapes;
struct UpdateRate;

struct ColourContext {
    EditContext edit;             // what the edits are handed to the door with; the open library
    Colours* colours;             // the gradient editor's own state, its clipboard and presets
    PreviewRender* render;        // the open library's colour-ramp image and GPU properties, the shape preview's frame size
    ShapePreview* shape_preview;  // what the shape preview beside the bar draws
    const Shapes* shapes;         // the uploaded particle shapes the preview shows
    const Interface* ui;          // the interface scale
    const Settings* settings;     // whether the tooltips are shown
    const UpdateRate* update_rate; // the update interval the shape preview animates by
    // The shape preview's draw callback and its user data: the callback runs when the GUI's draw
    // list is recorded, after the bar's function returned, so its user data lives as long as the editor.
    vesk_imgui_draw_callback_t shape_preview_callback;
    void* shape_preview_user;
};

} // namespace vyr_editor
