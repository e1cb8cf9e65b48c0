// Exporting sprite data: the library's root effects marked for export are recorded into an
// animation manager and written as a ".vyrsd" package that the particle library's sprite-data
// reader loads. The export runs on the file-operation thread on a stage and a manager of its own,
// so the preview stage the main loop draws is never driven from this thread; the package is
// written through the safe save.
#include "library/library.h"

#include <math.h>
#include <pthread.h>
#include <string.h>

#include <string>

#include "export/sprite_export.h"
#include "interface/icons.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"

namespace vyr_editor {

constexpr const char* kSpriteDataTitle = "Export Sprite Data";
constexpr const char* const kSpriteDataPatterns[] = {"*.vyrsd"};
constexpr const char* kSpriteDataExtension = ".vyrsd";
// The system's reason comes before the file, so a message cut at its capacity keeps it.
constexpr const char* kSpriteDataNotWrittenMessage =
    "Could not export the sprite data (%s) to \"%s\". Make sure there's enough disk space and that the location you're saving to is not read-only.";
constexpr const char* kSpriteDataNotMadeMessage = "Could not export the sprite data to \"%s\": the marked effects could not be recorded and packed in memory.";
constexpr uint32_t kSpriteManagerInstances = 10;  // effect instances the export's manager holds
constexpr uint32_t kSpriteManagerRows = 100000;   // sprite rows it starts with

// The stored file and format of a shape: the bytes the save gathered, the format the library records.
static bool shape_file_of(uint64_t key, const void** bytes, uint64_t* size, uint32_t* format, void* user_data) {
    const LibraryFilesContext& context = *(const LibraryFilesContext*)user_data;
    for (const vyr_shape_bytes_s& shape : context.jobs->save_sources.shapes) {
        if (shape.key != key) continue;
        *bytes = shape.bytes;
        *size = shape.size;
        vyr_library_s* library = context.document->library;
        const uint32_t index = library ? library->particle_shapes.GetIndex(key) : VYR_NONE;
        *format = index != VYR_NONE ? library->particle_shapes.data.data[index].format : 0;
        return true;
    }
    return false;
}

static void show_progress(const char* text, void* user_data) { SetFileOpDetail(((const LibraryFilesContext*)user_data)->jobs, text); }

// The export's bounds callback. On the file-operation thread of a sprite-data export the main
// thread works the boxes out on the GPU (vyrRequest_BoundingBoxes) while this thread waits; the
// manager is the export's own and nothing else touches it meanwhile. Called on any other thread (a
// test, a direct call) the boxes are worked out here, on the GPU only when that is the main thread.
void FillExportBoundingBoxes(vyr_animation_manager_s* manager, void* user_data) {
    const LibraryFilesContext& context = *(const LibraryFilesContext*)user_data;
    Jobs* jobs = context.jobs;
    const bool main_thread = pthread_equal(pthread_self(), context.seams.main_thread_id) != 0;
    if (jobs->file_op_pending && jobs->file_op == vyrFileOp_ExportSpriteData && !main_thread) {
        context.sprite_export->export_manager.store(manager);
        PostRequestAndWait(jobs, vyrRequest_BoundingBoxes);
        context.sprite_export->export_manager.store(nullptr);
        return;
    }
    CalculateExportBoundingBoxes(context.document->library, &context.sprite_export->gpu_bounds, context.seams.device, manager, main_thread);
}

int32_t SaveEffectSpriteData(const LibraryFilesContext& context, const char* path) {
    Jobs* jobs = context.jobs;
    vyr_stage_info_s stage_info;
    vyr_stage_s* stage = vyr_CreateStage(*vyr_CreateStageInfo(&stage_info, 0));
    vyr_animation_manager_s* manager = vyr_CreateAnimationManager(kSpriteManagerInstances, kSpriteManagerRows);
    uint32_t saved = VYR_SPRITE_SAVE_FAILED;
    int reason = 0;
    if (stage && manager) {
        vyr_sprite_data_save_info_s info = {};
        info.stage = stage;
        info.shape_file = shape_file_of;
        info.progress = show_progress;
        info.bounds = FillExportBoundingBoxes;
        info.camera_position = jobs->save_sources.camera_position; // the preview camera as the export started
        info.user_data = (void*)&context;
        info.error_number = &reason;
        saved = vyr_SaveSpriteDataPackage(context.document->library, manager, path, &info);
    }
    if (manager) vyr_FreeAnimationManager(manager);
    if (stage) vyr_FreeStage(stage);
    if (saved == VYR_SPRITE_SAVE_NOTHING_MARKED) {
        AddNotification(context.notifications, kIconExportError, "Error exporting", "%s", "No effects found to be exported!");
        jobs->file_op_result = vyrFileResult_Cancelled;
        return vyrFileResult_Done;
    }
    jobs->file_op_result = saved == VYR_SPRITE_SAVE_OK ? vyrFileResult_Done : vyrFileResult_Failed;
    // A failure names the file, and the system's reason when the write got that far.
    if (saved != VYR_SPRITE_SAVE_OK && reason) jobs->folder_save_error.Setf(kSpriteDataNotWrittenMessage, strerror(reason), path);
    else if (saved != VYR_SPRITE_SAVE_OK) jobs->folder_save_error.Setf(kSpriteDataNotMadeMessage, path);
    return jobs->file_op_result;
}

int32_t SaveEffectSpriteDataAs(const LibraryFilesContext& context) {
    std::string path;
    const std::string start = SuggestedSaveFile(context, kSpriteDataExtension);
    if (!context.seams.dialogs->save_file(kSpriteDataTitle, start.c_str(), {kSpriteDataPatterns, 1}, &path) || path.empty()) {
        context.jobs->file_op_result = vyrFileResult_Cancelled;
        return vyrFileResult_Cancelled;
    }
    return SaveEffectSpriteData(context, path.c_str());
}

} // namespace vyr_editor
