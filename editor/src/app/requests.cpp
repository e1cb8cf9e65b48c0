// The main thread's side of the request word: at the start of every interface frame the pending
// request is served when it is due (the codes that free GPU images once two frames have been
// rendered since the post) and the word goes back to 0 (jobs/requests.cpp posts and waits).
#include "app/app.h"

#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "document/history.h"
#include "export/sprite_export.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "library/library_files.h"
#include "preview/preview.h"
#include "preview/preview_listener.h"
#include "render/shape_images.h"
#include "shapes/shapes.h"

namespace vyr_editor {

// Marks the pending request served: the counter first, so that the next post counts from 0.
static void request_served(Jobs* jobs) {
    jobs->request_counter.exchange(0);
    jobs->request_code.exchange(vyrRequest_None);
}

// vyrRequest_LoadLibrary: the open library's editor data goes before the loaded library replaces it.
static void release_open_library_data(const LibraryFilesContext& files, Preview* preview) {
    Shapes* shapes = files.shapes;
    vyr_animation_manager_s* playback = preview->render.playback_manager;
    UnSetCurrentEffect(files.edit);
    ClearPreviewStage(preview); // nothing of the library that goes runs meanwhile
    ClearShapes(&shapes->library_shapes, &shapes->shape_generation);
    FreeLibraryImages(&shapes->library_shape_images, files.library_resources);
    if (playback && vyr_HasTag(playback, VYR_ANIMATION_MANAGER_TAG)) vyr_ResetAnimationManager(playback);
}

// vyrRequest_ResetImportLibrary: the import library's editor data goes before an import replaces it.
static void release_import_library_data(const LibraryFilesContext& files, Preview* preview) {
    ClearShapes(&files.shapes->import_shapes, nullptr);
    FreeLibraryImages(&files.shapes->import_shape_images, files.import_resources);
    preview->render.import_set_library = nullptr;
    files.document->import_notes.clear();
}

// vyrRequest_FinishImportLibrary: the import library's shapes and render data are uploaded.
static void finish_import_library(const LibraryFilesContext& files) {
    SwapInImportLibrary(files.document, files.staging, files.shapes);
    HandSwappedLibraryToPreview(files, true);
}

void ProcessRequests(const RequestContext& context) {
    Jobs* jobs = context.jobs;
    const bool frames_rendered = jobs->request_counter.load() >= kRequestFramesBeforeRelease;
    switch (jobs->request_code.load()) {
    case vyrRequest_NewLibrary:
        if (!frames_rendered) return;
        MenuNew(context.files);
        break;
    case vyrRequest_LoadLibrary:
        if (!frames_rendered) return;
        release_open_library_data(context.files, context.preview);
        break;
    case vyrRequest_ResetImportLibrary:
        if (!frames_rendered) return;
        release_import_library_data(context.files, context.preview);
        break;
    case vyrRequest_FinishLoadLibrary: {
        const LibraryFilesContext& files = context.files;
        SwapInLoadedLibrary(files);
        HandSwappedLibraryToPreview(files, false);
        SelectFirstEffectWhenAsked(files.edit);
        break;
    }
    case vyrRequest_FinishImportLibrary:
        finish_import_library(context.files);
        break;
    case vyrRequest_BoundingBoxes:
        CalculateBoundingBoxesForExport(context.sprite_export); // stores 0 itself
        jobs->request_counter.exchange(0);
        return;
    case vyrRequest_ClearPreviewStage:
        if (context.preview->preview_stage) vyr_ClearStage(context.preview->preview_stage, false);
        ClearGPUInstances(context.preview); // the preview's effect went away
        break;
    default:
        return; // nothing pending, or a code nobody serves: the word keeps its value
    }
    request_served(jobs);
}

} // namespace vyr_editor
