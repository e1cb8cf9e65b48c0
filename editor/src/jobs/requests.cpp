// Requests from background threads: work on the library's GPU data, its shapes and the library
// itself that only the main thread may do. A thread posts a code into the one request word; the
// main thread serves it at the start of an interface frame and stores 0.
//
// Posting is a compare-and-swap from 0, so a second poster never overwrites a pending request (the
// main thread would otherwise serve the wrong code and the first poster would free data that is
// still in use): a main-thread poster is refused and does nothing, a background poster waits for the
// word to be free. Waiting sleeps between looks, so a thread that waits for a minimised window's
// next frame costs no CPU. The codes that free GPU images (new library, load, import reset) are
// served only once two frames have been rendered since they were posted; the main thread sets the
// frame counter back to 0 whenever it serves, so a new post always starts counting from 0.
#include "jobs/jobs.h"

#include <immintrin.h>
#include <time.h>

#include <thread>

#include "editor.h"
#include "platform/wake.h"

namespace vyr_editor {

constexpr int kWaitSpins = 64;          // pauses before the waiter starts to yield
constexpr int kWaitYields = 16;         // yields before it starts to sleep
constexpr long kWaitSleepNs = 1000000;  // then it looks once per millisecond

// Codes that free the library's GPU images and wait for frames in flight to finish.
static bool waits_for_frames(uint32_t code) {
    return code == vyrRequest_NewLibrary || code == vyrRequest_LoadLibrary || code == vyrRequest_ResetImportLibrary;
}

bool PostRequest(Jobs* jobs, uint32_t code) {
    if (waits_for_frames(code)) jobs->request_counter.exchange(0);
    uint32_t expected = vyrRequest_None;
    if (!jobs->request_code.compare_exchange_strong(expected, code, std::memory_order_seq_cst)) return false;
    WakeMainLoop();
    return true;
}

// The main thread's posters: while a file operation runs, its thread may read the open library
// (the new library would free it under that thread), so the New command waits for it to end.
bool RequestNewLibrary(Jobs* jobs) {
    return !jobs->file_op_pending && !jobs->library_loading.load() && PostRequest(jobs, vyrRequest_NewLibrary);
}
bool RequestLoadLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_LoadLibrary); }
bool RequestResetImportLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_ResetImportLibrary); }
bool RequestFinishLoadLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_FinishLoadLibrary); }
bool RequestFinishImportLibrary(Jobs* jobs) { return PostRequest(jobs, vyrRequest_FinishImportLibrary); }

// Waits until `done` holds, first spinning briefly, then yielding, then sleeping a millisecond at a time.
template <typename Done>
static void wait_until(Done done) {
    for (int i = 0; i < kWaitSpins; i++) {
        if (done()) return;
        _mm_pause();
    }
    for (int i = 0; i < kWaitYields; i++) {
        if (done()) return;
        std::this_thread::yield();
    }
    const timespec pause = {0, kWaitSleepNs};
    while (!done()) nanosleep(&pause, nullptr);
}

void WaitForRequest(Jobs* jobs) {
    wait_until([jobs] { return jobs->request_code.load() == vyrRequest_None; });
}

void WaitWhileRequest(Jobs* jobs, uint32_t code) {
    wait_until([jobs, code] { return jobs->request_code.load() != code; });
}

void PostRequestAndWait(Jobs* jobs, uint32_t code) {
    while (!PostRequest(jobs, code)) WaitForRequest(jobs);
    WaitForRequest(jobs);
}

void UpdateRequestCounts(Jobs* jobs) {
    if (jobs->request_code.load() != vyrRequest_None) jobs->request_counter.fetch_add(1);
}

bool LibraryWorkHeldOff(const Jobs& jobs) { return jobs.request_code.load() != vyrRequest_None || jobs.library_loading.load(); }

// Marks the pending request served: the counter first, so that the next post counts from 0.
static void request_served(Jobs* jobs) {
    jobs->request_counter.exchange(0);
    jobs->request_code.exchange(vyrRequest_None);
}

// vyrRequest_LoadLibrary: the open library's editor data goes before the loaded library replaces it.
static void release_open_library_data(const LibraryFilesContext& files) {
    Shapes* shapes = files.shapes;
    vyr_animation_manager_s* playback = files.preview->render.playback_manager;
    UnSetCurrentEffect(files.edit);
    ClearShapes(&shapes->library_shapes, &shapes->shape_generation);
    FreeLibraryImages(&shapes->library_shape_images, files.library_resources);
    if (playback && vyr_HasTag(playback, VYR_ANIMATION_MANAGER_TAG)) vyr_ResetAnimationManager(playback);
}

// vyrRequest_ResetImportLibrary: the import library's editor data goes before an import replaces it.
static void release_import_library_data(const LibraryFilesContext& files) {
    ClearShapes(&files.shapes->import_shapes, nullptr);
    FreeLibraryImages(&files.shapes->import_shape_images, &files.preview->render.import_render_resources);
    files.preview->render.import_set_library = nullptr;
    files.document->import_notes.clear();
}

// vyrRequest_FinishImportLibrary: the import library's shapes and render data are uploaded.
static void finish_import_library(const LibraryFilesContext& files) {
    SwapInImportLibrary(files.document, files.shapes);
    FinishImportingLibrary(files.shapes, files.document->import_library, files.preview);
}

void ProcessRequests(Editor* editor) {
    Jobs* jobs = &editor->jobs;
    const bool frames_rendered = jobs->request_counter.load() >= kRequestFramesBeforeRelease;
    switch (jobs->request_code.load()) {
    case vyrRequest_NewLibrary:
        if (!frames_rendered) return;
        MenuNew(LibraryFilesContextOf(editor));
        break;
    case vyrRequest_LoadLibrary:
        if (!frames_rendered) return;
        release_open_library_data(LibraryFilesContextOf(editor));
        break;
    case vyrRequest_ResetImportLibrary:
        if (!frames_rendered) return;
        release_import_library_data(LibraryFilesContextOf(editor));
        break;
    case vyrRequest_FinishLoadLibrary: {
        const LibraryFilesContext files = LibraryFilesContextOf(editor);
        SwapInLoadedLibrary(files);
        FinishLoadingLibrary(files.shapes, files.document->library, files.preview);
        SelectFirstEffectWhenAsked(files.edit);
        break;
    }
    case vyrRequest_FinishImportLibrary:
        finish_import_library(LibraryFilesContextOf(editor));
        break;
    case vyrRequest_BoundingBoxes:
        CalculateBoundingBoxesForExport(SpriteExportContextOf(editor)); // stores 0 itself
        jobs->request_counter.exchange(0);
        return;
    case vyrRequest_ClearPreviewStage:
        if (editor->preview.preview_stage) vyr_ClearStage(editor->preview.preview_stage, false);
        ClearGPUInstances(&editor->preview); // the preview's effect went away
        break;
    default:
        return; // nothing pending, or a code nobody serves: the word keeps its value
    }
    request_served(jobs);
}

} // namespace vyr_editor
