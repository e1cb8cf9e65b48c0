// The composition root: builds the door's context and listeners and each pane's context from the
// editor's records (what every part reaches is named here and nowhere else), and the pane table whose
// rows hand each pane its context.
//
// Sections (each keeps its own includes, so a section can be read and moved alone)
//   [Edit door]      the door's context and listeners, the preview listener's context
//   [Pane contexts]  the builders declared in app/composition.h
//   [Pane table]     the rows of app/pane_table.h
//   [Orchestrator entries] `RunEditor`, `Init`, `MainLoop`, `DrawUI`, `MainFrameGraph`, the menus, `RequestClose`,
//                    `ProcessRequests`...: each builds its context (app/orchestrator_contexts.h) and calls the body
#include "app/composition.h"

#include "editor.h"

//-------------------------------------------------------------------------------------------------
// [SECTION] Edit door
//-------------------------------------------------------------------------------------------------

#include "curves/curves.h"
#include "paths/path_context.h"
#include "paths/paths.h"
#include "preview/preview.h"
#include "shapes/shape_store.h"
#include "shapes/shapes.h"

namespace vyr_editor {

// The door tells the panes above it what follows an edit through these; each finds its records in
// the editor, the listeners' `user`.
static Editor* editor_of(void* user) { return static_cast<Editor*>(user); }

// The door knows only the opaque `user`; this and the functions below pick out the records
// concerned and pass those on, not the whole editor where a part will do.
static void stage_wait(void* user) { WaitForPreviewStage(&editor_of(user)->preview); }

static void stage_let_go(void* user) { LetGoOfStage(&editor_of(user)->preview); }

// A null `top` stands for the whole library going, otherwise one top-level effect goes. The graph
// slots are dropped before the preview is asked, and the preview's answer becomes the door's
// result.
static bool forget(void* user, vyr_effect_descriptor_s* top) {
    Editor* editor = editor_of(user);
    ForgetGraphSlots(&editor->curves, top);
    // Skipped when a single effect goes, so the shapes kept for an undone import stay available.
    if (!top) ForgetKeptShapes(&editor->shapes.undone_shapes); // an undone import of the library that goes
    return ForgetStageDescriptors(&editor->preview, top, editor->document.library);
}

// Only the curves need the previous effect, to tell whether the open graph belongs to another one;
// the preview just follows the new selection.
static void selected(void* user, const vyr_effect_descriptor_s* previous, vyr_effect_descriptor_s* effect) {
    Editor* editor = editor_of(user);
    FollowSelectedEffect(&editor->preview, effect);
    CloseGraphOfOtherEffect(&editor->curves, previous, effect);
}

// The listener context is built anew for each call, so it carries the update interval in force at
// that moment.
static void shown(void* user, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent) {
    ChooseShownEmitters(PreviewListenerContextOf(editor_of(user)), effect, emitter, parent);
}

static void restart(void* user, float time_ms) { RestartEffect(PreviewListenerContextOf(editor_of(user)), time_ms); }

// The graphs follow with the revision itself, while the path tools get no revision and work from
// their context alone.
static void revision_moved(void* user, const vyr_effect_change_t* revision, RevisionGraph graph) {
    Editor* editor = editor_of(user);
    FollowRevisionGraph(&editor->curves, &editor->graph_tables, *revision, graph);
    FollowRevisionPath(PathToolContextOf(editor));
}

static void lives_derived(void* user, vyr_effect_descriptor_s* effect) { UpdateEffectMaxLives(&editor_of(user)->preview, effect); }

static const char* graph_title(void* user, uint32_t graph_type) { return GraphSlotTitle(&editor_of(user)->curves, graph_type); }

static void running_memory_freed(void* user, vyr_effect_descriptor_s* descriptor, bool effect) {
    FreeRunningMemory(&editor_of(user)->preview, descriptor, effect);
}

// Keeps the pointer without taking ownership. LibraryContextOf hands the address of this same
// field to the library pane, so both see one value.
static void library_drawn(void* user, vyr_library_s* library) { editor_of(user)->preview.preview_library = library; }
// `shapes` comes from the caller and is used as given, not replaced by the editor's own record.
// The default key matters only to an import; a plain open ignores it.
static void library_opened(void* user, Shapes* shapes, vyr_library_s* library, bool import, uint64_t import_default_key) {
    Preview* preview = &editor_of(user)->preview;
    if (import) FinishImportingLibrary(shapes, library, import_default_key, &preview->render);
    else FinishLoadingLibrary(shapes, library, &preview->render);
    // Done for an import and an open alike, after the new library's shapes have been finished.
    ForgetPresetPreview(preview);
}

// Each function set here casts `user` back to Editor*, so `user` must be the editor and the editor
// must outlive the listeners. A listener added to the struct has to be set here too.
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
    listeners.graph_title = graph_title;
    listeners.running_memory_freed = running_memory_freed;
    listeners.library_drawn = library_drawn;
    listeners.library_opened = library_opened;
    return listeners;
}

// The context holds addresses into the editor, so it is cheap to build and copy but must not
// outlive it. The last one points at the listeners stored in the editor, which have to be filled
// before an edit relies on them. The values are matched by position, so their order must follow
// the struct's members.
EditContext EditContextOf(Editor* editor) {
    return EditContext{&editor->document, &editor->selection, &editor->history, &editor->edits, &editor->graph_tables, &editor->edit_listeners};
}

// The update interval is read when the context is built, unlike the panes' contexts, which point
// at the whole UpdateRate record.
PreviewListenerContext PreviewListenerContextOf(Editor* editor) {
    return PreviewListenerContext{&editor->preview, EditContextOf(editor), editor->app.update_rate.update_interval_ms,
                                  &editor->shapes.library_shape_images};
}

} // namespace vyr_editor


//-------------------------------------------------------------------------------------------------
// [SECTION] Pane contexts
//-------------------------------------------------------------------------------------------------

#include "app/markdown_links.h"
#include "document/edit_door.h"
#include "library/library.h"
#include "paths/path_context.h"
#include "preview/preview.h"
#include "shapes/shape_context.h"

namespace vyr_editor {

// The pane contexts are assembled from addresses of the editor's records, so what a pane changes
// through them is changed in the editor itself.
CurveContext CurveContextOf(Editor* editor) {
    CurveContext context;
    context.edit = EditContextOf(editor);
    context.curves = &editor->curves;
    context.ui = &editor->ui;
    context.settings = &editor->settings;
    context.names = &editor->names;
    context.panes = &editor->panes;
    // The hints live in the gizmo record; the curve pane gets only that part of it.
    context.hints = &editor->gizmos.hints;
    return context;
}

ColourContext ColourContextOf(Editor* editor) {
    ColourContext context;
    context.edit = EditContextOf(editor);
    context.colours = &editor->colours;
    context.render = &editor->preview.render;
    context.shape_preview = &editor->preview.canvas.shape_preview;
    context.shapes = &editor->shapes;
    context.ui = &editor->ui;
    context.settings = &editor->settings;
    context.update_rate = &editor->app.update_rate;
    // The callback and its `user` below form a pair: the callback is handed the preview, so
    // replacing one means checking the other.
    context.shape_preview_callback = ImGuiShapePreviewTargetCallback;
    context.shape_preview_user = &editor->preview;
    return context;
}

// Contains the shape and colour contexts besides its own members, for the rows that show a shape
// list or a colour bar. All three edit contexts inside name the same records, so an edit through
// any of them reaches the same document and history.
PropertyContext PropertyContextOf(Editor* editor) {
    PropertyContext context;
    context.edit = EditContextOf(editor);
    context.properties = &editor->properties;
    context.names = &editor->names;
    context.curves = &editor->curves;
    context.gizmos = &editor->gizmos;
    context.notifications = &editor->notifications;
    context.shapes = &editor->shapes;
    context.update_rate = &editor->app.update_rate;
    context.ui = &editor->ui;
    context.panes = &editor->panes;
    context.shape_list = ShapeContextOf(editor);
    context.colour_bar = ColourContextOf(editor);
    return context;
}

GizmoContext GizmoContextOf(Editor* editor) {
    GizmoContext context;
    context.edit = EditContextOf(editor);
    context.gizmos = &editor->gizmos;
    context.preview = &editor->preview;
    return context;
}

// Nests the gizmo, path tool and sprite export contexts. These in turn contain only the edit
// context, so the builders come to an end; a nested builder that led back to this one would
// recurse without end.
PreviewContext PreviewContextOf(Editor* editor) {
    return PreviewContext{EditContextOf(editor), &editor->preview,   &editor->settings,      &editor->ui,
                          &editor->names,        &editor->app.update_rate, &editor->panes,   &editor->gizmos,
                          GizmoContextOf(editor), PathToolContextOf(editor), SpriteExportContextOf(editor)};
}

WidgetUpdateContext WidgetUpdateContextOf(Editor* editor) {
    return WidgetUpdateContext{PathToolContextOf(editor), &editor->sprite_export, &editor->preview};
}

// The device and renderer context are the app's current pointers, null until start-up has set
// them, so build this when it is needed instead of keeping an early one.
SpriteExportContext SpriteExportContextOf(Editor* editor) {
    return SpriteExportContext{EditContextOf(editor), &editor->sprite_export, &editor->preview, editor->app.device,
                               editor->app.context,   &editor->app.dialogs,   &editor->app.update_rate,
                               &editor->jobs,         &editor->settings,      &editor->ui,      &editor->names, &editor->panes,
                               &editor->notifications};
}

// The tab gets only the answer whether a preview stage exists, taken at the moment the context is
// built, and no access to the preview record.
HistoryTabContext HistoryTabContextOf(Editor* editor) {
    return HistoryTabContext{EditContextOf(editor), &editor->history_tab,  &editor->panes, editor->preview.preview_stage != nullptr,
                             &editor->curves,       &editor->library_pane, &editor->ui,    &editor->settings};
}

// Includes the Markdown configuration, whose callbacks get the editor back as their `user`.
HelpContext HelpContextOf(Editor* editor) {
    return HelpContext{EditContextOf(editor), &editor->help,          &editor->ui,
                       &editor->settings,     &editor->panes,         &editor->notifications,
                       &editor->app.update_rate, EditorMarkdownConfig(editor)};
}

ViewContext ViewContextOf(Editor* editor) {
    return ViewContext{&editor->settings,      &editor->ui,           &editor->preview, &editor->curves,
                       &editor->notifications, &editor->library_pane, &editor->jobs};
}

// The preset menus play the hovered preset emitter in the preview's preset stage.
static void show_preset_preview(void* user, vyr_effect_descriptor_s* emitter) { ShowPresetPreview(static_cast<Preview*>(user), emitter); }
// `user` is the Preview here, not the Editor as in the door's listeners: LibraryContextOf passes
// the preview along with these two hooks.
static void forget_preset_preview(void* user) { ForgetPresetPreview(static_cast<Preview*>(user)); }

// A shape's context menu shows the library's preset menus, with the library's context of the editor.
static void shape_preset_menu(void* user, const char* label, bool enabled, bool as_effect, const ParticleShape* shape) {
    // The library context is built only when the menu is drawn. It cannot be a member of
    // ShapeContext, because LibraryContextOf itself calls ShapeContextOf and the two builders
    // would call each other endlessly.
    LibraryContext library = LibraryContextOf(static_cast<Editor*>(user));
    PresetEmitterMenu(library, label, enabled, as_effect, false, shape);
}

ShapeContext ShapeContextOf(Editor* editor) {
    ShapeContext context;
    context.edit = EditContextOf(editor);
    context.shapes = &editor->shapes;
    context.ui = &editor->ui;
    context.notifications = &editor->notifications;
    context.settings = &editor->settings;
    context.jobs = &editor->jobs;
    // The address is passed, not the flag's present value, so the pane sees a recording that
    // starts or ends while the context is in use.
    context.recording_busy = &editor->sprite_export.recording_busy;
    // Two separate playback managers follow: the sprite export's own and the one the preview
    // renders with. Swapping them would still refer to playback, but to the wrong one.
    context.sprite_playback = &editor->sprite_export.manager;
    context.preview_playback = &editor->preview.render.playback_manager;
    context.library_resources = &editor->preview.render.library_render_resources;
    context.dialogs = &editor->app.dialogs;
    // Takes the function currently set in the app, so a replacement put there by a test is picked
    // up by the next context built.
    context.available_memory = editor->app.available_memory;
    context.tree_edits = &editor->document.tree_edits;
    // The editor is the `user` that shape_preset_menu casts back, which is how the shapes reach
    // the library menus without holding a LibraryContext.
    context.preset_menu = ShapePresetMenu{shape_preset_menu, editor};
    return context;
}

// Serves both the library pane and the import pane, and is also part of the command, frame and
// start-up contexts.
LibraryContext LibraryContextOf(Editor* editor) {
    LibraryContext context;
    context.edit = EditContextOf(editor);
    context.pane = &editor->library_pane;
    context.tree_edits = &editor->document.tree_edits;
    Preview* preview = &editor->preview;
    // Gives the library pane single fields of the preview by address, so it can read and set them
    // without depending on the whole record. The initialisers are positional, and the last member
    // carries the two hooks with the preview as their `user`.
    context.preview_seams = LibraryPreviewSeams{&preview->only_play_selected_emitter, &preview->preview_time_ms, &preview->paused,
                                                &preview->loop_counter, &preview->preview_library, &preview->render.preset_render_resources,
                                                PresetPreviewHooks{show_preset_preview, forget_preset_preview, preview}};
    context.curves = &editor->curves;
    context.shapes = ShapeContextOf(editor);
    context.notifications = &editor->notifications;
    context.properties = &editor->properties;
    context.path_tools = PathToolContextOf(editor);
    context.main_menu = &editor->main_menu;
    context.ui = &editor->ui;
    context.settings = &editor->settings;
    context.update_rate = &editor->app.update_rate;
    // The counter's address, so the pane reads the current tick and not the one at the time of
    // building.
    context.animation_ticks = &editor->app.frame_clock.animation_ticks;
    context.jobs = &editor->jobs;
    context.panes = &editor->panes;
    // Brings a second ShapeContext with it, next to the one set above; both point at the same
    // records, so it does not matter which of them a change goes through.
    context.property_rows = PropertyContextOf(editor);
    return context;
}

// Used wherever libraries are opened, saved or imported, from the menus and tool bar as well as
// from the requests and start-up.
LibraryFilesContext LibraryFilesContextOf(Editor* editor) {
    const App& app = editor->app;
    // Gathers what tests may replace, the dialogs and the free-space query, with the folders, main
    // thread and device. All of it comes from the app, so replacing a member there is enough to
    // redirect the file code.
    const FileSeams seams = {&app.dialogs, &app.base_folder, &app.dialog_folder, app.free_bytes_at, app.main_thread_id, app.device};
    // Both sets of render resources are passed, the library's and the import's, at different
    // positions; the order has to match the struct's members.
    return {&editor->document, &editor->load_staging, &editor->jobs, &editor->shapes, &editor->notifications, &editor->ui, seams,
            &editor->preview.render.library_render_resources, &editor->library_pane, &editor->settings, &editor->preview.camera.position,
            &editor->history, &editor->sprite_export, EditContextOf(editor), &editor->curves,
            &editor->preview.render.import_render_resources};
}

// The camera is a part of the preview that is passed as well, so both pointers lead to the same
// camera.
PathToolContext PathToolContextOf(Editor* editor) {
    PathToolContext context;
    context.edit = EditContextOf(editor);
    context.gizmos = &editor->gizmos;
    context.path_tools = &editor->path_tools;
    context.preview = &editor->preview;
    context.camera = &editor->preview.camera;
    context.notifications = &editor->notifications;
    context.names = &editor->names;
    context.ui = &editor->ui;
    context.settings = &editor->settings;
    context.curves = &editor->curves;
    return context;
}

} // namespace vyr_editor

//-------------------------------------------------------------------------------------------------
// [SECTION] Pane table
//-------------------------------------------------------------------------------------------------

#include "app/pane_table.h"
#include "curves/curves.h"
#include "export/sprite_export.h"
#include "history/history_tab.h"
#include "library/library.h"
#include "properties/property_rows.h"
#include "shapes/shapes_panel.h"
#include "viewport/preview_window.h"

namespace vyr_editor {

namespace {

// Each pane's row builds the pane's context and draws the window with it.
template <typename Context, Context (*ContextOfEditor)(Editor*), bool (*Draw)(Context&)>
bool draw_with_context(Editor* editor) {
    // A named local is needed because Draw takes a non-const reference. Changes to the context's
    // own members are lost on return; changes made through its pointers stay in the editor.
    Context context = ContextOfEditor(editor);
    return Draw(context);
}

// Has its own function because the exporter is called with a temporary context, which the
// template's `Context&` could not bind to.
bool draw_export(Editor* editor) { return DrawSpriteSheetExporter(SpriteExportContextOf(editor)); }

// The tab takes the pane layer as a separate argument, which the template's single-argument form
// does not provide.
bool draw_shapes(Editor* editor) {
    ShapeContext context = ShapeContextOf(editor);
    return DrawShapesTab(&editor->panes, context);
}

// A revision previewed in the History window starts the autoplay's clock again.
bool draw_history(Editor* editor) {
    HistoryTabContext context = HistoryTabContextOf(editor);
    const bool shown = DrawHistoryTab(context);
    // The tab cannot reach the app's clocks through its context, so it leaves a request that is
    // carried out here after drawing. Clearing the flag makes each request count once.
    if (editor->history_tab.autoplay_reset_requested) {
        editor->history_tab.autoplay_reset_requested = false;
        // The whole seconds and the milliseconds are cleared together; leaving either would let
        // the next autoplay come early.
        editor->app.frame_clock.autoplay_seconds = 0;
        editor->app.frame_clock.autoplay_clock_ms = 0.0f;
    }
    return shown;
}

} // namespace

// DrawPane indexes this table with the pane's id, so the rows must stand in the order of PaneId.
// The library and import rows share a context type and differ only in the draw function.
constexpr PaneRow kPanes[Pane_Count] = {
    {Pane_Graphs, &draw_with_context<CurveContext, CurveContextOf, DrawGraph>},
    {Pane_Library, &draw_with_context<LibraryContext, LibraryContextOf, DrawLibraryWindow>},
    {Pane_Import, &draw_with_context<LibraryContext, LibraryContextOf, DrawImportLibraryWindow>},
    {Pane_Export, &draw_export},
    {Pane_Preview, &draw_with_context<PreviewContext, PreviewContextOf, DrawPreview>},
    {Pane_Properties, &draw_with_context<PropertyContext, PropertyContextOf, DrawPropertyList>},
    {Pane_Shapes, &draw_shapes},
    {Pane_History, &draw_history},
};

// Whether each row has its draw function is not checked here: with the
// sanitizers on, GCC does not fold a function's address compared with null.
constexpr bool rows_in_id_order() {
    // Compares each row's id with its index: with the shapes and history rows swapped, the index
    // of Pane_Shapes would hold Pane_History and the result would be false.
    for (int32_t i = 0; i < Pane_Count; ++i)
        if (kPanes[i].id != i) return false;
    return true;
}
// Evaluated at compile time, so a misplaced row stops the build instead of drawing the wrong pane.
static_assert(rows_in_id_order(), "kPanes is indexed by PaneId");

// `pane` is not range-checked: it must be a real pane's id, below Pane_Count. The result is
// whatever the pane's draw function returned.
bool DrawPane(Editor* editor, PaneId pane) {
    return kPanes[pane].draw(editor);
}

} // namespace vyr_editor

//-------------------------------------------------------------------------------------------------
// [SECTION] Orchestrator entries
//-------------------------------------------------------------------------------------------------

#include "app/app.h"
#include "app/confirm_save.h"
#include "app/interface_frame.h"
#include "app/markdown_links.h"
#include "app/orchestrator_contexts.h"
#include "app/program.h"

namespace vyr_editor {

// Includes the file and sprite export contexts, since requests cover library files as well as
// exports.
static RequestContext RequestContextOf(Editor* editor) {
    return {&editor->jobs,         &editor->app,          &editor->settings,     &editor->notifications,
            &editor->crash,        &editor->document,     &editor->load_staging, &editor->shapes,
            &editor->preview,      &editor->selection,    &editor->curves,       &editor->library_pane,
            &editor->history,      &editor->ui,           LibraryFilesContextOf(editor), SpriteExportContextOf(editor)};
}

static CloseContext CloseContextOf(Editor* editor) {
    return {&editor->app, &editor->settings, &editor->jobs, &editor->ui, &editor->document};
}

// Calls the overload of the same name that takes a context, so this is no recursion: the
// argument's type selects the body. The entries below follow the same pattern and build a fresh
// context on each call.
void ProcessRequests(Editor* editor) { ProcessRequests(RequestContextOf(editor)); }
void DrawFileModal(Editor* editor) { DrawFileModal(RequestContextOf(editor)); }
void MaybeSaveRecoveryFile(Editor* editor) { MaybeSaveRecoveryFile(RequestContextOf(editor)); }
void DrawConfirmSaveModal(Editor* editor) { DrawConfirmSaveModal(RequestContextOf(editor)); }
void DrawUnloadedSaveModal(Editor* editor) { DrawUnloadedSaveModal(RequestContextOf(editor)); }
// The body in closing.cpp decides between postponing, asking about unsaved changes and closing, so
// a return from here does not mean that the window will close.
void RequestClose(Editor* editor) { RequestClose(CloseContextOf(editor)); }
// This callback's signature has room for the window only, so it reaches the global `editor`. The
// close button thereby goes through the same negotiation as any other close.
void QuitIntercept(GLFWwindow*) { RequestClose(&editor); }

// Shared by the menus, the keyboard shortcuts and both bars, so a command works on the same
// records whichever way it was invoked. The close context is included so that quitting can be
// requested from a command.
static CommandContext CommandContextOf(Editor* editor) {
    return {&editor->main_menu,      &editor->library_pane,  &editor->preview, &editor->settings,      &editor->ui,
            &editor->document,       &editor->help,          &editor->window_layouts, &editor->notifications, &editor->app,
            &editor->jobs,           &editor->panes,         LibraryContextOf(editor), LibraryFilesContextOf(editor),
            ViewContextOf(editor),   CloseContextOf(editor)};
}

void HandlekeyboardShortcuts(Editor* editor) { HandlekeyboardShortcuts(CommandContextOf(editor)); }
void MainMenuBar(Editor* editor) { MainMenuBar(CommandContextOf(editor)); }
void SettingsMenuItems(Editor* editor) { SettingsMenuItems(CommandContextOf(editor)); }
void DrawMenuBar(Editor* editor) { DrawMenuBar(CommandContextOf(editor)); }
void DrawStatusBar(Editor* editor) { DrawStatusBar(CommandContextOf(editor)); }

// The records an interface frame works on, together with the shape, library, file, help and
// preview listener contexts that its parts take.
static FrameContext FrameContextOf(Editor* editor) {
    return {&editor->app,           &editor->ui,          &editor->preview,       &editor->jobs,         &editor->crash,
            &editor->notifications, &editor->window_layouts, &editor->help,       &editor->panes,        &editor->gizmos,
            &editor->library_pane,  &editor->sprite_export, &editor->properties, &editor->selection,    ShapeContextOf(editor),
            LibraryContextOf(editor), LibraryFilesContextOf(editor), HelpContextOf(editor), PreviewListenerContextOf(editor)};
}

// The editor is passed beside the context because entries such as DrawPane take an Editor*, which
// the context does not offer as a member.
void DrawUI(Editor* editor) { DrawUI(FrameContextOf(editor), editor); }

// Serves both Init and QueueStartupLoad; whatever either of them needs has to be reachable from
// here.
static InitContext InitContextOf(Editor* editor) {
    return {&editor->app,         &editor->settings,      &editor->jobs,      &editor->window_layouts, &editor->names,
            &editor->graph_tables, &editor->ui,           &editor->curves,    &editor->properties,     &editor->colours,
            &editor->preview,     &editor->panes,         &editor->selection, &editor->notifications,  &editor->crash,
            &editor->document,    &editor->help,          ViewContextOf(editor), LibraryFilesContextOf(editor),
            LibraryContextOf(editor)};
}

void Init(Editor* editor) { Init(InitContextOf(editor)); }
void QueueStartupLoad(Editor* editor) { QueueStartupLoad(InitContextOf(editor)); }

// Besides the loop's own records this holds the contexts for the view, the preview, the widget
// updates and the preview listener.
static LoopContext LoopContextOf(Editor* editor) {
    return {&editor->app,           &editor->preview,        &editor->selection,      &editor->library_pane, &editor->jobs,
            &editor->sprite_export, &editor->settings,       &editor->ui,             &editor->window_layouts, &editor->crash,
            &editor->notifications, ViewContextOf(editor),   PreviewContextOf(editor), WidgetUpdateContextOf(editor),
            PreviewListenerContextOf(editor)};
}

// The context is built once and serves the loop until the window may close, so state that changes
// from frame to frame has to be reached through its pointers. The editor goes along for calls that
// take it directly.
void MainLoop(Editor* editor) { MainLoop(LoopContextOf(editor), editor); }
// Builds its own context on each call, so it can be asked outside a running main loop.
FramePacingInput FramePacingState(Editor* editor, uint64_t since_frame_us) { return FramePacingState(LoopContextOf(editor), since_frame_us); }

// Holds just the records that decide which passes the frame graph gets; the graph's builder has no
// access to the rest of the editor.
static FrameGraphContext FrameGraphContextOf(Editor* editor) {
    return {&editor->app, &editor->preview, &editor->history, &editor->selection, &editor->main_menu, &editor->sprite_export};
}

vesk_frame_graph_t* MainFrameGraph(Editor* editor) { return MainFrameGraph(FrameGraphContextOf(editor)); }

// Contains no pane contexts, only addresses of records, so building it needs nothing that start-up
// has yet to set.
static StartupContext StartupContextOf(Editor* editor) {
    return {&editor->app,      &editor->settings, &editor->window_layouts, &editor->crash, &editor->preview,      &editor->document,
            &editor->load_staging, &editor->jobs, &editor->help,           &editor->shapes, &editor->sprite_export};
}

// The launch carries no editor, so the global one is used both for the context and as the argument
// beside it.
int RunEditor(const EditorLaunch& launch) { return RunEditor(StartupContextOf(&editor), &editor, launch); }

// The memory is released while the editor still holds its pointers, and the object is reset
// afterwards; the other way round the pointers would be gone. The background threads must have
// been joined before this (JoinEditorThreads), as they may still use that memory.
void ReleaseEditor(Editor* editor) {
    vyr_CleanupEditorMemory(editor);
    ResetEditorObject(editor);
}

// The property context is included next to the plain records, so a link can reach what the
// property rows work on.
static LinkContext LinkContextOf(Editor* editor) {
    return {&editor->help,    &editor->document,   &editor->settings,  &editor->library_pane, &editor->history,
            &editor->path_tools, &editor->selection, PropertyContextOf(editor)};
}

// Returns what the link led to as a LinkAction; the Markdown callback below has no use for it and
// drops it.
LinkAction OpenMarkdownLink(Editor* editor, const char* link, uint32_t length) { return OpenMarkdownLink(LinkContextOf(editor), link, length); }

// The Markdown views' callbacks: the link handler, and the help's image cache with the preview's
// device and sampler; `user` is the editor.
static void markdown_link(void* user, const char* link, uint32_t length) { OpenMarkdownLink(static_cast<Editor*>(user), link, length); }

static MarkdownImage markdown_image(void* user, const char* link, uint32_t length) {
    Editor* editor = static_cast<Editor*>(user);
    // Taken by reference, so the resource struct is not copied. Images use the device and sampler
    // of the preview's library resources, which have to be set up before an image is requested.
    const vyr_library_render_resources_s& resources = editor->preview.render.library_render_resources;
    return CachedMarkdownImage(&editor->help.images, resources.device, resources.sampler_index, link, length);
}

// The last argument becomes the callbacks' `user`. Both cast it to Editor*, so nothing but the
// editor may be passed here.
MarkdownConfig EditorMarkdownConfig(Editor* editor) { return EditorMarkdownConfig(editor->ui, markdown_link, markdown_image, editor); }

} // namespace vyr_editor
