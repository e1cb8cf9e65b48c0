// The Import Shape dialog's import and preview jobs on the shape encoder (see shape_import_jobs.h).
#include "shapes/shape_import_jobs.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "interface/interface.h"
#include "interface/notifications.h"
#include "settings/settings.h"
#include "shapes/shape_context.h"
#include "interface/icons.h"
#include "render/render_resources.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_image_reads.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

namespace {

// Device local, sampled, a transfer destination and with a 2D-array view, as the GUI samples images;
// a transfer source too, so the picture can be read back (screenshots, checks).
constexpr uint32_t kImportPreviewImageFlags = vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst |
                                              vesk_image_flag_transfer_src | vesk_image_flag_array_view;

// Closes the dialog as OK does, whether or not a job was queued.
void close_import_dialog(ShapePanel& panel) {
    panel.import_dialog_open = 0;
    panel.import_assign_to_emitter = 0;
    panel.import_preview_pending = 0;
}

} // namespace

uint32_t AddShapeFromImport(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    CancelPendingShapePreviews(); // the dialog is closing: its previews are no longer wanted
    const ImportFrames frames = {panel.import_frame_width, panel.import_frame_height, panel.import_frame_count};
    ShapeEncodeJob* job = nullptr;
    if (panel.import_bitmap.data && panel.import_bitmap.size && FramesFitImage(panel.import_bitmap.width, panel.import_bitmap.height, frames))
        job = NewShapeEncodeJob();
    if (job && !CopyShapePixels(&panel.import_bitmap, &job->input)) {
        FreeShapeEncodeJob(job);
        job = nullptr;
    }
    if (!job) {
        RaiseError(context.ui, kImportNotPrepared);
        close_import_dialog(panel);
        return 0;
    }
    job->kind = ShapeEncode_Import;
    job->generation = context.shapes->shape_generation;
    job->format = panel.import_format;
    job->frame_count = frames.count;
    job->frame_width = (uint32_t)frames.width;
    job->frame_height = (uint32_t)frames.height;
    job->frame_size[0] = (float)frames.width;
    job->frame_size[1] = (float)frames.height;
    job->supercompress = SettingBool(*context.settings, "supercompress_block_shapes");
    job->name = ShapeNameForFormat(panel.import_name.text, panel.import_format);
    job->assign_to_emitter = panel.import_assign_to_emitter != 0;
    QueueShapeEncode(job);
    const uint32_t id = job->id; // the job is the encoder's now; its id was given while queueing
    close_import_dialog(panel);
    return id;
}

void ApplyShapeImport(ShapeContext& context, ShapeEncodeJob* job) {
    if (!job->done) {
        RaiseError(context.ui, job->error.c_str());
        return;
    }
    Shapes& shapes = *context.shapes;
    vyr_library_s* library = context.edit.document->library;
    if (!library || job->generation != shapes.shape_generation) return; // the library's shapes were replaced since
    if (const ParticleShape* same = FindLibraryShape(shapes, job->result_key)) {
        RaiseError(context.ui, (std::string("This image is already in the library as '") + same->name.c_str() + "'.").c_str());
        return;
    }
    std::string name = job->name;
    if (ShapeExists(shapes, name.c_str())) {
        // Another shape took the name while this one was being encoded.
        name = MakeUniqueShapeName(shapes, name.c_str());
        AddNotification(context.notifications, kIconInformation, "Shape Imported", "Added as '%s' because '%s' is already taken", name.c_str(),
                        job->name.c_str());
    }
    const NewLibraryShape added = {name.c_str(), job->result_key, job->format, job->frame_count, job->frame_width, job->frame_height,
                                   job->result_bytes.data, job->result_bytes.size};
    ParticleShape* shape = AddLibraryShape(context, added, &job->result);
    free(job->result.data); // left when the image could not be made
    job->result = {};
    if (!shape) {
        RaiseError(context.ui, ("The image of '" + job->name + "' could not be encoded.").c_str());
        return;
    }
    shape->analysis = job->analysis;
    shape->analysed = 1;
    ApplyLibraryEdit(context.edit, ShapesChangedEdit()); // the preview uploads the image at the frame's end
    if (job->assign_to_emitter) {
        GiveShapeToEditedEmitter(context, *FindLibraryShape(shapes, job->result_key));
        // What the edited effect draws changed: its recorded sprite data is out of date.
        vyr_effect_descriptor_s* effect = context.edit.selection->edited_effect;
        if (effect && effect->sprite_sheet_settings < library->sprite_sheet_settings.size)
            library->sprite_sheet_settings[effect->sprite_sheet_settings].animation_flags |= VYR_SPRITE_SHEET_NEEDS_RECORDING;
    }
}

void RebuildImportPreview(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    CancelPendingShapePreviews();
    panel.import_preview_id++; // a preview still running or finished is stale now
    if (!panel.import_bitmap.data || !panel.import_bitmap.size) return;
    // The dialog's picture is made of the thumbnail, never of the whole image: a texture of the whole
    // of a large image would take as much memory again and slow every frame that samples it.
    if (!panel.import_thumbnail.data) MakeImportThumbnail(panel.import_bitmap, &panel.import_thumbnail);
    if (!ShapeFormatIsBlockCompressed(panel.import_format)) {
        vesk_bitmap_t look = {};
        if (!CopyShapePixels(&panel.import_thumbnail, &look)) return;
        ConvertShapePixels(&look, panel.import_format);
        SetImportPreviewTexture(context, look);
        free(look.data);
        panel.import_preview_pending = 0;
        return;
    }
    // Until the compressed look is back the dialog shows the image as it is, never an empty texture;
    // a preview already on its way leaves the older picture until the newer one arrives. The look is
    // of the whole image compressed (its blocks are the shape's), brought to the thumbnail's size.
    if (!panel.import_preview_pending) SetImportPreviewTexture(context, panel.import_thumbnail);
    vesk_bitmap_t copy = {};
    if (!CopyShapePixels(&panel.import_bitmap, &copy)) return;
    ShapeEncodeJob* job = NewShapeEncodeJob();
    if (!job) {
        free(copy.data);
        return;
    }
    job->kind = ShapeEncode_Preview;
    job->preview_id = panel.import_preview_id;
    job->format = panel.import_format;
    job->input = copy; // the job owns the pixels now
    QueueShapeEncode(job);
    panel.import_preview_pending = 1;
}

void ApplyShapeRead(ShapeContext& context, ShapeEncodeJob* job) {
    ShapePanel& panel = context.shapes->panel;
    if (!job->id || job->id != panel.import_read_job) return; // cancelled, or a newer file was chosen
    panel.import_read_job = 0;
    if (!job->done) {
        if (!job->error.empty()) RaiseError(context.ui, job->error.c_str());
        return;
    }
    const vesk_bitmap_t bitmap = job->result, thumbnail = job->thumbnail;
    job->result = {}; // the dialog has the pixels now
    job->thumbnail = {};
    TakeReadShapeImage(context, bitmap, thumbnail, job->analysis, job->name.c_str(), job->assign_to_emitter);
}

void ApplyShapePreview(ShapeContext& context, const ShapeEncodeJob& job) {
    ShapePanel& panel = context.shapes->panel;
    if (!job.done || !panel.import_dialog_open || job.preview_id != panel.import_preview_id) return; // stale
    SetImportPreviewTexture(context, job.result);
    panel.import_preview_pending = 0;
}

bool SetImportPreviewTexture(ShapeContext& context, const vesk_bitmap_t& bitmap) {
    ShapePanel& panel = context.shapes->panel;
    ReleaseImportPreview(&panel);
    if (!context.library_resources) return false;
    const vyr_library_render_resources_s& resources = *context.library_resources;
    if (!resources.device || !bitmap.data || !bitmap.width || !bitmap.height || bitmap.size < (uint64_t)bitmap.width * bitmap.height * 4)
        return false;
    vesk_image_info_t info = vesk_CreateImageInfo(bitmap.width, bitmap.height);
    info.format = vesk_format_r8g8b8a8_unorm;
    info.flags = kImportPreviewImageFlags;
    const vesk_image_handle handle = vesk_CreateImageWithPixels(resources.device, bitmap.data, (uint64_t)bitmap.width * bitmap.height * 4, &info);
    vesk_image_t* image = vesk_GetImage(handle);
    if (!image) return false;
    if (vesk_AcquireSampledImageIndex(resources.device, image, kSampledArrayBinding) == VESK_NO_BINDLESS_INDEX) {
        vesk_FreeImage(handle);
        return false;
    }
    panel.import_preview_image = handle;
    vesk_NewAtlasRegion(&panel.import_preview_region);
    panel.import_preview_region.width = bitmap.width;
    panel.import_preview_region.height = bitmap.height;
    vesk_BindAtlasRegionToImage(&panel.import_preview_region, resources.sampler_index, image, kSampledArrayBinding);
    return true;
}

void ReleaseImportPreview(ShapePanel* panel) {
    if (vesk_IsValidHandle(panel->import_preview_image)) vesk_FreeImage(panel->import_preview_image); // once the frames in flight are done
    panel->import_preview_image = {};
    panel->import_preview_region = {};
}

} // namespace vyr_editor
