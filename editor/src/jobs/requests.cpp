// Requests from background threads: work on the library's GPU data, its shapes and the library
// itself that only the main thread may do. A thread posts a code into the one request word; the
// main thread serves it at the start of an interface frame and stores 0.
//
// Posting is a compare-and-swap from 0, so a second poster never overwrites a pending request (the
// main thread would otherwise serve the wrong code and the first poster would free data that is
// still in use): a main-thread poster is refused and does nothing, a background poster waits for the
// word to be free. Waiting sleeps between looks, so a thread that waits for a minimised window's
// next frame costs no CPU. Codes 1-3 free GPU images and are served only once two frames have been
// rendered since they were posted; the main thread sets the frame counter back to 0 whenever it
// serves, so a new post always starts counting from 0.
#include "editor.h"

#include <immintrin.h>
#include <time.h>

#include <thread>

namespace vyr_editor {

constexpr int kWaitSpins = 64;          // pauses before the waiter starts to yield
constexpr int kWaitYields = 16;         // yields before it starts to sleep
constexpr long kWaitSleepNs = 1000000;  // then it looks once per millisecond

// Codes that free the library's GPU images and wait for frames in flight to finish.
static bool waits_for_frames(uint32_t code) {
    return code == vyrRequest_NewLibrary || code == vyrRequest_LoadLibrary || code == vyrRequest_ResetImportLibrary;
}

bool Editor::PostRequest(uint32_t code) {
    if (waits_for_frames(code)) request_counter.exchange(0);
    uint32_t expected = vyrRequest_None;
    return request_code.compare_exchange_strong(expected, code, std::memory_order_seq_cst);
}

// The main thread's posters: while a file operation runs, its thread may read the open library
// (the new library would free it under that thread), so the New command waits for it to end.
bool Editor::RequestNewLibrary() { return !file_op_pending && !library_loading.load() && PostRequest(vyrRequest_NewLibrary); }
bool Editor::RequestLoadLibrary() { return PostRequest(vyrRequest_LoadLibrary); }
bool Editor::RequestResetImportLibrary() { return PostRequest(vyrRequest_ResetImportLibrary); }
bool Editor::RequestFinishLoadLibrary() { return PostRequest(vyrRequest_FinishLoadLibrary); }
bool Editor::RequestFinishImportLibrary() { return PostRequest(vyrRequest_FinishImportLibrary); }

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

void Editor::WaitForRequest() {
    wait_until([this] { return request_code.load() == vyrRequest_None; });
}

void Editor::WaitWhileRequest(uint32_t code) {
    wait_until([this, code] { return request_code.load() != code; });
}

void Editor::PostRequestAndWait(uint32_t code) {
    while (!PostRequest(code)) WaitForRequest();
    WaitForRequest();
}

void Editor::UpdateRequestCounts() {
    if (request_code.load() != vyrRequest_None) request_counter.fetch_add(1);
}

bool Editor::LibraryWorkHeldOff() const { return request_code.load() != vyrRequest_None || library_loading.load(); }

// Marks the pending request served: the counter first, so that the next post counts from 0.
static void request_served(Editor* editor) {
    editor->request_counter.exchange(0);
    editor->request_code.exchange(vyrRequest_None);
}

// Code 2: the open library's editor data goes before the loaded library replaces it.
static void release_open_library_data(Editor* editor) {
    editor->UnSetCurrentEffect();
    ClearShapes(&editor->library_shapes, &editor->shape_generation);
    editor->FreeLibraryImages(&editor->library_shape_images, &editor->library_render_resources);
    if (editor->playback_manager && vyr__has_tag(editor->playback_manager, VYR_ANIMATION_MANAGER_TAG))
        vyr_ResetAnimationManager(editor->playback_manager);
}

// Code 3: the import library's editor data goes before an import replaces it.
static void release_import_library_data(Editor* editor) {
    ClearShapes(&editor->import_shapes, nullptr);
    editor->FreeLibraryImages(&editor->import_shape_images, &editor->import_render_resources);
}

// Code 8: the import library's shapes and render data are uploaded.
static void finish_import_library(Editor* editor) {
    UploadPendingShapeImages(&editor->import_shape_images, &editor->library_render_resources);
    PrepareColorRamps(editor->import_library, &editor->import_render_resources);
    if (editor->import_library) vyr__update_library_particle_shape_references(editor->import_library, editor->import_default_shape_key);
    UpdateGPUImageData(&editor->import_render_resources, editor->import_library);
    if (editor->preset_stage) vyr_ClearStage(editor->preset_stage, false);
}

void Editor::ProcessRequests() {
    const bool frames_rendered = request_counter.load() >= kRequestFramesBeforeRelease;
    switch (request_code.load()) {
    case vyrRequest_NewLibrary:
        if (!frames_rendered) return;
        MenuNew();
        break;
    case vyrRequest_LoadLibrary:
        if (!frames_rendered) return;
        release_open_library_data(this);
        break;
    case vyrRequest_ResetImportLibrary:
        if (!frames_rendered) return;
        release_import_library_data(this);
        break;
    case vyrRequest_FinishLoadLibrary:
        SwapInLoadedLibrary();
        FinishLoadingLibrary();
        break;
    case vyrRequest_FinishImportLibrary:
        finish_import_library(this);
        break;
    case vyrRequest_BoundingBoxes:
        CalculateBoundingBoxesForExport(); // stores 0 itself
        request_counter.exchange(0);
        return;
    case vyrRequest_ClearPreviewStage:
        if (preview_stage) vyr_ClearStage(preview_stage, false);
        break;
    default:
        return; // nothing pending, or a code nobody serves: the word keeps its value
    }
    request_served(this);
}

void Editor::FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources) {
    FreeShapeImageMemory(store);
    FreeColorRampImages(resources);
}

void Editor::SwapInLoadedLibrary() {
    if (!loaded_library) return;
    vyr_library_s* old = library;
    ReleaseLibraryUserData(); // the old library's records and the history preview's copy go with it
    library = loaded_library;
    loaded_library = nullptr;
    if (old) vyr_FreeLibrary(old);
    SetAutoRecoveryFile(library->file_path.data ? library->file_path.data : "");
}

} // namespace vyr_editor
