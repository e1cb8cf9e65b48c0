// What the shapes' operations reach: the edit door's context (the document with the open and the
// import library, the selection, the history and the queue), the shapes themselves, and the few
// records of other subsystems the Shapes window, the import dialog, the conversions and the store
// read or set. The composition root (app/composition.cpp) builds it for the Shapes window, the shape
// step of the interface frame, the modals and the loads, and the Properties panel's and the library's
// contexts hold one; an operation takes it, or the one record it needs, instead of the whole editor. Main
// thread only: the shape encoder's thread sees none of it (its jobs carry what they need,
// shape_encoder.h).
#pragma once

#include <atomic>

#include "document/edit_door.h"

struct vyr_animation_manager_s;

namespace vyr_editor {

struct FileDialogs;
struct Interface;
struct Jobs;
struct Notifications;
struct ParticleShape;
struct Settings;
struct vyr_library_render_resources_s;
struct Shapes;
struct TreeEdits;

// A preset menu of a shape's context menu: `label` as a sub-menu per preset effect, an item per
// emitter; a chosen emitter drawing `shape` becomes a new effect (as_effect) or joins the edited
// effect, as the library's preset commands do. The composition root sets it to the library's preset
// menu; `fn` null shows no preset menu.
struct ShapePresetMenu {
    void (*fn)(void* user, const char* label, bool enabled, bool as_effect, const ParticleShape* shape);
    void* user;
};

struct ShapeContext {
    EditContext edit;             // what the shape commands hand their changes to the door with
    Shapes* shapes;               // the shapes of the open, the import and the preset library, the panel's state
    Interface* ui;                // the error modal, the interface scale, the tooltips' texts, the popups' close request
    Notifications* notifications; // where an import, a rename, a conversion or a merge says what happened
    Settings* settings;           // the shape encoding settings, read and set by the options menu
    const Jobs* jobs;             // whether a file operation or a request holds library work off
    const std::atomic<bool>* recording_busy; // whether a sprite recording's thread reads the shape images
    vyr_animation_manager_s* const* sprite_playback; // the Export window's playback manager (its slot: made when first played)
    vyr_animation_manager_s* const* preview_playback; // the preview's sprite-data playback manager (its slot), whose shape copies a conversion rekeys
    const vyr_library_render_resources_s* library_resources; // the device and sampler the import dialog's preview image is made with
    const FileDialogs* dialogs;   // the file dialog "Load" asks with
    bool (*available_memory)(uint64_t* bytes); // the memory the system has available (an image import plans on three quarters of it)
    TreeEdits* tree_edits;        // the tree tasks a dropped or an "Import All Shapes" import queues
    ShapePresetMenu preset_menu;  // the preset menus of a shape's context menu
};

} // namespace vyr_editor
