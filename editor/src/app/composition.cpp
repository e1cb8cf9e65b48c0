// The composition root: what the editor's parts are handed, made in one place from the one editor.
#include "app/composition.h"

#include "curves/curves.h"
#include "editor.h"
#include "paths/path_context.h"
#include "paths/paths.h"
#include "preview/preview.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

// Edit door ---------------------------------------------------------------------------------------
// The door tells the panes above it what follows an edit through these; each finds its records in
// the editor, the listeners' `user`.

static Editor* editor_of(void* user) { return static_cast<Editor*>(user); }

static void stage_wait(void* user) { WaitForPreviewStage(&editor_of(user)->preview); }

static void stage_let_go(void* user) { LetGoOfStage(&editor_of(user)->preview); }

static bool forget(void* user, vyr_effect_descriptor_s* top) {
    Editor* editor = editor_of(user);
    ForgetGraphSlots(&editor->curves, top);
    if (!top) ForgetKeptShapes(&editor->shapes.undone_shapes); // an undone import of the library that goes
    return ForgetStageDescriptors(&editor->preview, top, editor->document.library);
}

static void selected(void* user, const vyr_effect_descriptor_s* previous, vyr_effect_descriptor_s* effect) {
    Editor* editor = editor_of(user);
    FollowSelectedEffect(&editor->preview, effect);
    CloseGraphOfOtherEffect(&editor->curves, previous, effect);
}

static void shown(void* user, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    ChooseShownEmitters(PreviewListenerContextOf(editor_of(user)), effect, emitter, parent);
}

static void restart(void* user, float time_ms) { RestartEffect(PreviewListenerContextOf(editor_of(user)), time_ms); }

static void revision_moved(void* user, const vyr_effect_change_t* revision, RevisionGraph graph) {
    Editor* editor = editor_of(user);
    FollowRevisionGraph(&editor->curves, &editor->graph_tables, *revision, graph);
    FollowRevisionPath(PathToolContextOf(editor));
}

static void lives_derived(void* user, vyr_effect_descriptor_s* effect) { UpdateEffectMaxLives(&editor_of(user)->preview, effect); }

static void gpu_refresh(void* user, vyr_library_s* library) {
    Editor* editor = editor_of(user);
    RefreshLibraryOnGPU(&editor->preview, library, editor->document.library);
}

static const char* graph_title(void* user, uint32_t graph_type) { return GraphSlotTitle(&editor_of(user)->curves, graph_type); }

EditListeners EditListenersOf(Editor* editor) {
    EditListeners listeners;
    listeners.user = editor;
    listeners.stage_wait = stage_wait;
    listeners.stage_let_go = stage_let_go;
    listeners.forget = forget;
    listeners.selected = selected;
    listeners.shown = shown;
    listeners.revision_moved = revision_moved;
    listeners.restart = restart;
    listeners.lives_derived = lives_derived;
    listeners.gpu_refresh = gpu_refresh;
    listeners.graph_title = graph_title;
    return listeners;
}

EditContext EditContextOf(Editor* editor) {
    return EditContext{&editor->document, &editor->selection, &editor->history, &editor->edits, &editor->graph_tables, &editor->edit_listeners};
}

PreviewListenerContext PreviewListenerContextOf(Editor* editor) {
    return PreviewListenerContext{&editor->preview, EditContextOf(editor), editor->app.update_rate.update_interval_ms};
}

} // namespace vyr_editor
