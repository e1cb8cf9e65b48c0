// The preview's side of the edit door: the events the door and the selection queued in an interface
// frame reach the preview at its end (the last scene shown, the tiers refreshed in place, at most one
// restart), with the running copies of what the edited graphs derive; and the edit listeners' preview part (the
// stage waits, lets go of what a forget frees, shows what is selected, takes a moved revision's
// library records to the GPU), which the composition root registers.
#pragma once

#include <stdint.h>

#include "document/edit_door.h"

namespace vyr_editor {

struct Preview;
struct ShapeImageStore;

// What the preview's listener reaches: the preview, the door's context (the selection it follows,
// the queue it drains, the history's records), the update interval a restart's warm-up and an
// effect's lifetime go by, and the open library's shape images an import or a conversion added. The
// composition root makes it (PreviewListenerContextOf).
struct PreviewListenerContext {
    Preview* preview;
    EditContext edit;
    float update_interval_ms;
    ShapeImageStore* library_images = nullptr; // EditGpu_ShapeImages: its images not on the GPU yet go there
};

// ---- The queue's drain (preview_listener.cpp) -------------------------------------------------------------
// Once per interface frame, after the panes, the queued events are shown in the preview and the
// queue is emptied: every event's graph copies and lookups; the last scene event (Select,
// PlayImport, PlaySnapshot, Clear) replaces what ran, and only the tiers after it refresh the running
// effect; the GPU bits of all; and one restart for every Restart (and restarting tier) after it,
// which absorbs the refreshes (Preview::listener_restarts counts it).
void DrainEditQueue(const PreviewListenerContext& context);
// Applies a change tier to the preview without the trigger test and without marking the library.
void HandleEffectUpdate(const PreviewListenerContext& context, vyr_change_tier tier);
// Shows in the preview what an edit of a graph of an EditGraphKind changed: the running emitters'
// maximum lives, the GPU graph lookups, the edited emitter refreshed in place.
void ShowGraphEdit(const PreviewListenerContext& context, uint32_t graph_kind);
// Brings derived data and the preview up to date after a graph changed at once; nothing for null.
void HandleGraphUpdate(const PreviewListenerContext& context, vyr_graph_s* graph);
// Brings the running emitters' copies of an effect's tree (or of one emitter) up to date with their
// maximum lives.
void UpdateEffectMaxLives(Preview* preview, vyr_effect_descriptor_s* effect);
// Restarts the preview effect, re-simulated up to `time_ms` when above 0.
void RestartEffect(const PreviewListenerContext& context, float time_ms);
// Where a restart asked for by the frame clock starts.
enum RestartFrom : int32_t {
    RestartFrom_Start = 0,     // time 0
    RestartFrom_PlayStart = 1, // the edited effect's play-start bookmark
};
// Restarts the preview effect at time 0 or at the edited effect's play-start bookmark.
void RestartEffectFrom(const PreviewListenerContext& context, RestartFrom from);
// The time of the edited effect's play-start bookmark (the last one marked so), 0 without one.
float PlayStartMs(Selection* selection);
// Clears the selection, and the stage at the frame's end (New, Redo, Delete and the tree's import and folder nodes).
void RemovePreviewEffect(const EditContext& context);
// Waits until the preview stage's update thread is idle, so that the interface may write the
// descriptor and library records the stage reads; the interface frame calls it before any widget.
void WaitForPreviewStage(Preview* preview);
// The stage runs nothing any more (its thread idle first), before a write that frees or moves the
// records of the library it ran; the edit or the selection that follows queues what it runs next.
void LetGoOfStage(Preview* preview);
// The stage frees the pooled particle memory of the running copies of `descriptor`, which leaves its
// place in the tree (of the whole effect's lists when `effect`).
void FreeRunningMemory(Preview* preview, vyr_effect_descriptor_s* descriptor, bool effect);

// ---- The edit listeners' preview part (preview_selection.cpp) ----------------------------------------------
// A subtree goes (null `top`: the whole open library `open`): the stage stops running it and frees
// its particle lists, and with the library the preview forgets it; true when the stage was cleared.
bool ForgetStageDescriptors(Preview* preview, vyr_effect_descriptor_s* top, const vyr_library_s* open);
// The selection moves to `effect`: the preview draws from its library and starts its clock over.
void FollowSelectedEffect(Preview* preview, const vyr_effect_descriptor_s* effect);
// The Select event: the selection as it stands is shown in the stage: the selected effect in front of
// the camera (placed anew when `new_effect`) with the emitters that play, or with an emitter selected
// the effect's emitters that play for it, which sets `restart` and its time; nothing selected, the
// stage runs nothing. With `restart` set already the restart starts the effect.
void ShowSelection(const PreviewListenerContext& context, bool new_effect, bool* restart, float* restart_ms);
// What the selection of `effect` (or, with `emitter` set, of the emitter of `parent`) switches in the
// library at once: the emitters that play and render for it, and a damaged camera record is mended.
void ChooseShownEmitters(const PreviewListenerContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter,
                         vyr_effect_descriptor_s* parent);
// The Clear event: the stage runs nothing and no GPU particle of the old run is drawn.
void ClearPreviewStage(Preview* preview);
// The PlayImport event: the Import Library window's selected effect runs alone, placed in view.
void PlayImportEffect(const PreviewListenerContext& context);
// The PlaySnapshot event: the History window's previewed revision (its copy) runs alone, placed in view.
void PlayRevisionSnapshot(const PreviewListenerContext& context);
// An event's EditGpu bits: what of the open library goes to the GPU again (its new shape images and
// the image rows that point into them too), the running ribbons' path.
void RefreshOpenLibraryOnGPU(const PreviewListenerContext& context, uint32_t gpu);

} // namespace vyr_editor
