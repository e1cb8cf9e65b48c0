// Importing an image file as a new shape: the file dialog (LoadShape) and the read on the shape
// encoder's thread, shown by "Reading Image" with its progress and a Cancel (shape_image_reads.h),
// "Shape Name In Use" when the file's name is already a library shape's, and the "Import Shape"
// dialog that lays out frames, scales the image and picks the stored format with a preview of how
// it will look (drawn from the image's thumbnail), then hands the image to the shape encoder
// (shape_import_jobs.h). A frame side is never below 1 (a halved side of 1 stays 1) and OK is offered
// only when the grid holds every frame.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <imgui.h>
#include <stb/stb_image_resize.h>

#include "shapes/shape_context.h"
#include "interface/icons.h"
#include "interface/interface.h"
#include "interface/notifications.h"
#include "platform/dialogs.h"
#include "platform/file_paths.h"
#include "settings/settings.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_encoder.h"
#include "shapes/shape_image_reads.h"
#include "shapes/shape_import_jobs.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

namespace {

constexpr const char* kLoadShapeTitle = "Load a new shape into the library";
// LoadShape passes this array with a literal count of 2, so a pattern added here is not offered
// until that count is raised too.
constexpr const char* const kShapeImagePatterns[] = {"*.png", "*.jpg"};
constexpr float kWarningColour[4] = {1.0f, 0.6f, 0.2f, 1.0f};
constexpr ImU32 kGridColour = 0xFF0000FF; // red, in the draw list's ABGR order
// DrawImportShapeModal holds the scale between these two, both after the halve and double buttons
// and as the limits of the drag.
constexpr float kMinimumScale = 0.1f;
constexpr float kMaximumScale = 16.0f;
constexpr float kPreviewSide = 500.0f; // the longest side the frame grid is drawn at
constexpr int kImportNameCharacters = 64;

// Zero or a negative import_scale counts as not set and gives 1, so a zeroed panel starts at the
// image's own size.
float ImportScale(const ShapePanel& panel) { return panel.import_scale > 0.0f ? panel.import_scale : 1.0f; }

// The modals' shared look: buttons without borders, roomy padding.
void PushModalStyle() {
    // The two colours and two style variables pushed here are what PopModalStyle takes off by
    // count. Adding or dropping a push means changing the matching number there, or ImGui's style
    // stacks go out of balance.
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
}
void PopModalStyle() {
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

// Applies to the next window begun, so it is called just before BeginPopupModal. The position is
// set only as the window appears, which leaves the user free to move it, and the 0.5 pivot puts
// the window's middle, not its corner, on the viewport's centre.
void CentreNextModal() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
}

// Frees the image waiting for a name and shuts the name modal. The bitmaps are emptied after the
// free, so a second call does no harm. Code that passes the held pixels on must empty those fields
// first, as DrawShapeNameModal does, or they would be freed under their new owner.
void ReleaseHeldImage(ShapePanel& panel) {
    free(panel.held_import_bitmap.data);
    free(panel.held_import_thumbnail.data);
    panel.held_import_bitmap = {};
    panel.held_import_thumbnail = {};
    panel.name_in_use_open = 0;
}

// Opens "Import Shape" for an image with its thumbnail and analysis (all taken).
void OpenImportDialog(ShapeContext& context, vesk_bitmap_t bitmap, vesk_bitmap_t thumbnail, const ShapePixelAnalysis& analysis, const char* name,
                      bool assign_to_emitter) {
    ShapePanel& panel = context.shapes->panel;
    // The image of the previous import can still be here, since closing the dialog does not free
    // it. The pointer comparison keeps pixels that are already the panel's from being freed just
    // before they are stored again.
    if (panel.import_bitmap.data != bitmap.data) free(panel.import_bitmap.data);
    if (panel.import_thumbnail.data != thumbnail.data) free(panel.import_thumbnail.data);
    panel.import_bitmap = bitmap;
    panel.import_thumbnail = thumbnail;
    panel.import_name = vyr_str_t<256>(name ? name : "");
    panel.import_analysis = analysis;
    panel.import_format = NarrowestLosslessShapeFormat(panel.import_analysis);
    // Starts as one frame covering the whole image, a grid that fits; the user divides it from
    // there.
    panel.import_frame_count = 1;
    panel.import_frame_width = (int32_t)bitmap.width;
    panel.import_frame_height = (int32_t)bitmap.height;
    panel.import_assign_to_emitter = assign_to_emitter;
    panel.import_dialog_open = 1;
    // Comes last because it gets only the context: the bitmap, thumbnail, analysis and format have
    // to be in the panel by then.
    RebuildImportPreview(context);
}

// Escape closes both import modals: an open dialog is closed and an image waiting for a name released.
bool CloseRequested(ShapeContext& context) {
    // Called by BeginImportModal between begin and end of an open popup, so the request is acted
    // on by whichever import modal is being drawn.
    if (!context.ui->close_popups_requested) return false;
    ShapePanel& panel = context.shapes->panel;
    if (panel.import_dialog_open) {
        panel.import_dialog_open = 0;
        CancelPendingShapePreviews();
        panel.import_preview_pending = 0;
    }
    // Runs whether or not the import dialog was open, because the name modal is the one that has a
    // held image. With nothing held it only clears the flag.
    ReleaseHeldImage(panel);
    CancelPopups(context.ui);
    return true;
}

// Opens a modal of the import when requested, centred; false when it is not drawn this frame (closed,
// or just closed by Escape).
bool BeginImportModal(ShapeContext& context, const char* name, bool requested) {
    // This runs each frame while the modal is requested, so the popup is opened only when it is
    // not open yet.
    if (requested && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    CentreNextModal();
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // On true the caller draws the contents and must call EndPopup itself. On the Escape path the
    // popup has been begun, so it is ended here before false is returned; a caller must not end it
    // again.
    if (!CloseRequested(context)) return true;
    ImGui::EndPopup();
    return false;
}

// A pair of small "-" and "+" buttons halving and doubling; true when either was pressed.
template <typename T>
bool HalveOrDouble(const char* half_id, const char* double_id, T* value) {
    bool pressed = false;
    // Integers halve downwards: 5 gives 2 and 1 gives 0. Nothing is limited here, so callers must
    // bring the value back into range, as DrawImportShapeModal does when it turns a frame count of
    // 0 into 1.
    if (ImGui::Button(half_id)) *value = (T)(*value / 2), pressed = true;
    ImGui::SameLine();
    if (ImGui::Button(double_id)) *value = (T)(*value * 2), pressed = true;
    // Leaves the cursor on the same line so that the caller's next widget, the drag field for this
    // value, sits beside the buttons.
    ImGui::SameLine();
    return pressed;
}

// The image and its frame grid, the longest side at most 500 pixels.
void DrawFrameGrid(const ShapePanel& panel) {
    const uint32_t image_width = panel.import_bitmap.width, image_height = panel.import_bitmap.height;
    // An image without pixels would divide by zero in the aspect and cell sizes below.
    if (!image_width || !image_height) return;
    const float longest = (float)(image_width > image_height ? image_width : image_height);
    const float shown = longest < kPreviewSide ? longest : kPreviewSide;
    const float aspect = (float)image_width / (float)image_height;
    // The longer side gets the shown length and the other follows the aspect. A 1000 x 250 image
    // has aspect 4 and is drawn at 500 x 125; a 200 x 400 one is under the limit and keeps its
    // size.
    const ImVec2 size = aspect >= 1.0f ? ImVec2(shown, shown / aspect) : ImVec2(aspect * shown, shown);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // Reserves the area in the layout. The image and grid go straight to the draw list, which does
    // not move the cursor, so without this the next widgets would be drawn over them.
    ImGui::Dummy(size);
    const vesk_atlas_region_t& preview = panel.import_preview_region;
    if (preview.image_bindless_index && preview.width) {
        // The texture id is the address of the region inside the panel, not of a local copy, so it
        // still points at something when the draw list is rendered after this function has
        // returned.
        ImGui::GetWindowDrawList()->AddImage((ImTextureID)&preview, corner, ImVec2(corner.x + size.x, corner.y + size.y),
                                             ImVec2(preview.uv[0], preview.uv[1]), ImVec2(preview.uv[2], preview.uv[3]));
    } else {
        ImGui::GetWindowDrawList()->AddRect(corner, ImVec2(corner.x + size.x, corner.y + size.y), ImGui::GetColorU32(ImGuiCol_Border));
    }
    // Frame sides are in image pixels and are converted to drawn pixels. With a 1000 pixel wide
    // image shown at 500, a 250 pixel frame becomes a cell 125 wide.
    const float cell_x = (float)panel.import_frame_width * size.x / (float)image_width;
    const float cell_y = (float)panel.import_frame_height * size.y / (float)image_height;
    // Whole frames per row. A width of 0 is kept out of the division, and a frame wider than the
    // image gives 0 columns, in which case the loop draws nothing.
    const uint32_t columns = panel.import_frame_width > 0 ? image_width / (uint32_t)panel.import_frame_width : 0;
    for (uint32_t i = 0; columns && i < panel.import_frame_count; ++i) {
        const float x = corner.x + cell_x * (float)(i % columns), y = corner.y + cell_y * (float)(i / columns);
        // Frames run left to right, then down, so once one starts at or below the bottom edge the
        // rest do too. With 4 columns, frame 5 is in column 1 of row 1; if a row is as tall as the
        // image, the loop already stopped at frame 4.
        if (y - corner.y >= size.y) break;
        ImGui::GetWindowDrawList()->AddRect(ImVec2(x, y), ImVec2(x + cell_x, y + cell_y), kGridColour, 0.0f, 0, 2.0f);
    }
}

// The format combo: the conversion targets, the lossless ones marked.
void DrawFormatCombo(ShapeContext& context, ShapePanel& panel) {
    if (ImGui::BeginCombo("Format", ShapeFormatName(panel.import_format))) {
        for (uint32_t format : kShapeConversionTargets) {
            char label[64];
            // ShapeConversionLoss gives a text when the format would lose something of this image
            // and null when it would not, so the mark depends on the image's analysis and not on
            // the format alone.
            snprintf(label, sizeof(label), "%s%s", ShapeFormatName(format), ShapeConversionLoss(panel.import_analysis, format) ? "" : "  (lossless)");
            // Selectable also reports a click on the entry already chosen; the second test spares
            // a preview rebuild that would change nothing.
            if (ImGui::Selectable(label, format == panel.import_format) && format != panel.import_format) {
                panel.import_format = format;
                RebuildImportPreview(context);
            }
            if (ImGui::IsItemHovered()) ShapeFormatTooltip(panel.import_analysis, format);
        }
        ImGui::EndCombo();
    }
    ShowToolTip(context.ui, context.settings, ToolTip_ShapeFormat);
}

// The notes under the combo: memory, block compression and what the format loses.
void DrawFormatNotes(ShapeContext& context, const ShapePanel& panel) {
    const uint32_t frames = panel.import_frame_count > 1 ? panel.import_frame_count : 1;
    ImGui::TextDisabled("GPU memory: %.1f KB", (double)ShapeFormatGpuBytes(panel.import_format, frames, (uint32_t)panel.import_frame_width,
                                                                          (uint32_t)panel.import_frame_height) / 1024.0);
    if (ShapeFormatIsBlockCompressed(panel.import_format)) {
        ImGui::TextDisabled("The preview shows the image after block compression.");
        ImGui::TextDisabled(SettingBool(*context.settings, "supercompress_block_shapes")
                                ? "Stored with zstd supercompression (see the Shapes window options)."
                                : "Stored without supercompression (see the Shapes window options).");
        if (panel.import_preview_pending) {
            ImGui::TextColored(ImVec4(kWarningColour[0], kWarningColour[1], kWarningColour[2], kWarningColour[3]), "%s", kCompressingPreview);
        } else {
            ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight())); // the same height, so the dialog does not jump
        }
    }
    if (const char* loss = ShapeConversionLoss(panel.import_analysis, panel.import_format))
        ImGui::TextColored(ImVec4(kWarningColour[0], kWarningColour[1], kWarningColour[2], kWarningColour[3]), "%s", loss);
    if (const char* note = ShapeFormatUsageNote(panel.import_format)) {
        // The dialog sizes itself to its contents, so a long note has to wrap at a fixed width of
        // 30 font sizes or it would stretch the window.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 30.0f * ImGui::GetFontSize());
        ImGui::TextUnformatted(note);
        ImGui::PopTextWrapPos();
    }
}

} // namespace

ParticleShape* FindLibraryShape(Shapes& shapes, uint64_t key) {
    // An index outside the array is taken as not found, which also covers an empty library. The
    // pointer returned is to the element in library_shapes.data, not to a copy.
    const uint32_t index = shapes.library_shapes.GetIndex(key);
    return index < shapes.library_shapes.data.size ? &shapes.library_shapes.data[index] : nullptr;
}

void BeginShapeImport(ShapeContext& context, vesk_bitmap_t bitmap, const char* name, bool assign_to_emitter) {
    vesk_bitmap_t thumbnail = {};
    // Does the thumbnail and the analysis on the calling thread, unlike a read through LoadShape,
    // which arrives at TakeReadShapeImage with both. The name is not checked against the library
    // here. The bitmap belongs to the panel afterwards.
    MakeImportThumbnail(bitmap, &thumbnail);
    OpenImportDialog(context, bitmap, thumbnail, AnalyseShapePixels(&bitmap), name, assign_to_emitter);
}

void TakeReadShapeImage(ShapeContext& context, vesk_bitmap_t bitmap, vesk_bitmap_t thumbnail, const ShapePixelAnalysis& analysis, const char* name,
                        bool assign_to_emitter) {
    ShapePanel& panel = context.shapes->panel;
    // Takes ownership of both bitmaps on either path: a name already in the library parks them in
    // the held fields until DrawShapeNameModal gets another name, a free one goes straight to the
    // import dialog.
    if (ShapeExists(*context.shapes, name)) {
        // An earlier image still waiting for its name is dropped in favour of this one. This also
        // clears name_in_use_open, so the flag has to be set after it.
        ReleaseHeldImage(panel);
        panel.held_import_bitmap = bitmap;
        panel.held_import_thumbnail = thumbnail;
        panel.held_import_analysis = analysis;
        panel.held_import_name = vyr_str_t<256>(name);
        panel.held_assign_to_emitter = assign_to_emitter;
        snprintf(panel.suggested_import_name, sizeof(panel.suggested_import_name), "%s", MakeUniqueShapeName(*context.shapes, name).c_str());
        panel.name_in_use_open = 1;
        return;
    }
    OpenImportDialog(context, bitmap, thumbnail, analysis, name, assign_to_emitter);
}

bool LoadShape(ShapeContext& context, bool assign_to_emitter, const char* path) {
    std::string chosen = path ? path : "";
    // Without a path the user is asked for one. A cancelled dialog, or none being available,
    // returns false with no message and leaves a read in progress alone. True means only that a
    // read was queued, not that the image could be read.
    if (!path) {
        const FileDialogs& dialogs = *context.dialogs;
        if (!dialogs.open_file || !dialogs.open_file(kLoadShapeTitle, "", {kShapeImagePatterns, 2}, &chosen) || chosen.empty()) return false;
    }
    std::string name = GetFileFromPath(chosen.c_str()).c_str();
    for (char& c : name)
        if (c == ',') c = '_'; // a comma cannot be in a shape's name
    // The file is read, checked and decoded on the encoder's thread: the window keeps drawing, and
    // "Reading Image" shows how far it is with a Cancel. A read still on its way is replaced.
    ShapePanel& panel = context.shapes->panel;
    // Done before the new job is made, so if there is no memory for that job no read is left in
    // progress and the "Reading Image" modal closes.
    if (panel.import_read_job) CancelShapeEncode(panel.import_read_job);
    panel.import_read_job = 0;
    ShapeEncodeJob* job = NewShapeEncodeJob();
    if (!job) {
        RaiseError(context.ui, ImageNotReadText(chosen, "There is not enough memory to read it.").c_str());
        return false;
    }
    job->kind = ShapeEncode_Read;
    job->path = chosen;
    job->name = name;
    job->assign_to_emitter = assign_to_emitter;
    uint64_t available = 0;
    // When the free memory cannot be determined, both limits keep the values NewShapeEncodeJob
    // gave them.
    if (context.available_memory && context.available_memory(&available)) {
        job->memory_available = available;
        job->memory_budget = ImportMemoryBudget(available);
    }
    // The panel keeps its own copy of the name for the modal, as the job is handed over to the
    // encoder below.
    panel.import_read_name = vyr_str_t<256>(name.c_str());
    panel.import_read_assign = assign_to_emitter;
    QueueShapeEncode(job);
    panel.import_read_job = job->id; // the job is the encoder's now; its id was given while queueing
    return true;
}

void DrawReadImageModal(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    const uint32_t id = panel.import_read_job;
    // A non-zero import_read_job is what keeps this modal up: it opens the popup here, and the
    // popup closes at the end of the function once the field is 0.
    if (id && !ImGui::IsPopupOpen(kReadImageModal)) ImGui::OpenPopup(kReadImageModal);
    CentreNextModal();
    if (!ImGui::BeginPopupModal(kReadImageModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ShapeReadProgress progress;
    GetShapeReadProgress(id, &progress); // false once it has finished: it is taken in this frame or a next
    ImGui::Text("Reading '%s'", panel.import_read_name.c_str());
    if (progress.width) ImGui::TextDisabled("%u x %u pixels", progress.width, progress.height);
    else ImGui::TextDisabled("Reading the file...");
    // The row count is 0 until it is known, which shows an empty bar instead of dividing by zero.
    // With 300 of 1200 rows done the fraction is 0.25 and the label "25%".
    const float fraction = progress.rows ? (float)((double)progress.rows_done / (double)progress.rows) : 0.0f;
    char label[32];
    snprintf(label, sizeof(label), "%.0f%%", (double)fraction * 100.0);
    ImGui::ProgressBar(fraction, ImVec2(320.0f, 0.0f), progress.rows ? label : "");
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    PushModalStyle();
    // The button stands first in the condition so that it is drawn in each frame, even one where a
    // close was requested.
    const bool cancel = ImGui::Button("Cancel##readimage") || context.ui->close_popups_requested;
    PopModalStyle();
    if (cancel && id) {
        CancelShapeEncode(id); // stopped between two rows; what it comes back with is not taken
        panel.import_read_job = 0;
        if (context.ui->close_popups_requested) CancelPopups(context.ui);
    }
    // Reached with 0 after a cancel above, and also when the job was cleared elsewhere while the
    // popup was still open.
    if (!panel.import_read_job) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void DrawShapeNameModal(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    if (!BeginImportModal(context, kShapeNameInUseModal, panel.name_in_use_open)) return;
    ImGui::Text("A different image called '%s' is already in the library.", panel.held_import_name.text);
    ImGui::TextUnformatted("Import this one as:");
    ImGui::SetNextItemWidth(320.0f);
    // True only when Enter is pressed, but the buffer follows the typing, so the check below
    // judges the name as it stands in each frame.
    const bool entered = ImGui::InputText("##NewImportShapeName", panel.suggested_import_name, sizeof(panel.suggested_import_name),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    std::string message;
    const bool valid = ShapeNameIsValid(*context.shapes, panel.suggested_import_name, &message, 0);
    if (!valid) ImGui::TextUnformatted(message.c_str());
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    PushModalStyle();
    ImGui::BeginDisabled(!valid);
    const bool accept = ImGui::Button("Accept##importshapename");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool cancel = ImGui::Button("Cancel##importshapename");
    PopModalStyle();
    if (cancel) {
        ReleaseHeldImage(panel);
        ImGui::CloseCurrentPopup();
    } else if (valid && (accept || entered)) {
        const vesk_bitmap_t bitmap = panel.held_import_bitmap, thumbnail = panel.held_import_thumbnail;
        panel.held_import_bitmap = {}; // the import dialog has the pixels now
        panel.held_import_thumbnail = {};
        panel.name_in_use_open = 0;
        // An image held without a thumbnail goes through BeginShapeImport, which makes one and
        // analyses the pixels again. Both ways copy the name into the panel's import_name.
        if (thumbnail.data) OpenImportDialog(context, bitmap, thumbnail, panel.held_import_analysis, panel.suggested_import_name, panel.held_assign_to_emitter);
        else BeginShapeImport(context, bitmap, panel.suggested_import_name, panel.held_assign_to_emitter);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

bool ScaleImportImage(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    const float scale = ImportScale(panel);
    // This is a reference to the panel's bitmap, so its size, stride and data change as the fields
    // below are assigned. Whatever is needed of the old image must be read before that.
    const vesk_bitmap_t& old = panel.import_bitmap;
    // Fractions are cut off: 100 x 50 at 0.25 becomes 25 x 12. A side that drops below 1, such as
    // 3 at 0.25, makes the next test return false without a message.
    const int width = (int)((float)old.width * scale), height = (int)((float)old.height * scale);
    if (!old.data || width < 1 || height < 1) return false;
    // Both sides are at least 1 by now, so the casts to unsigned cannot turn a negative into a
    // huge size.
    if ((uint32_t)width > kShapeMaxSide || (uint32_t)height > kShapeMaxSide) {
        char message[256];
        snprintf(message, sizeof(message), kScaledImageTooLarge, (uint32_t)width, (uint32_t)height, kShapeMaxSide);
        RaiseError(context.ui, message);
        return false;
    }
    uint8_t* pixels = (uint8_t*)calloc((size_t)width * (size_t)height, 4);
    if (!pixels) return false;
    // Colour weighted by alpha (alpha is channel 3), so transparent texels do not bleed their colour.
    stbir_resize_uint8_generic(old.data, (int)old.width, (int)old.height, (int)old.stride, pixels, width, height, width * 4, 4, 3, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    // The old pixels go only after the resize has read them. The failures above all return earlier
    // and leave the image as it was.
    free(old.data);
    panel.import_bitmap.width = (uint32_t)width;
    panel.import_bitmap.height = (uint32_t)height;
    panel.import_bitmap.stride = (uint32_t)width * 4;
    panel.import_bitmap.size = (uint64_t)width * (uint64_t)height * 4;
    panel.import_bitmap.data = pixels;
    // Filtering mixes neighbouring pixels into values the original did not have, so what a format
    // would lose must be worked out anew. The chosen format itself is kept.
    panel.import_analysis = AnalyseShapePixels(&panel.import_bitmap);
    free(panel.import_thumbnail.data);
    MakeImportThumbnail(panel.import_bitmap, &panel.import_thumbnail);
    RebuildImportPreview(context);
    // Frames shrink or grow with the image, so the grid keeps its layout apart from rounding: 64
    // at 0.5 becomes 32. The frame count is not touched.
    const int frame_width = (int)((float)panel.import_frame_width * scale), frame_height = (int)((float)panel.import_frame_height * scale);
    panel.import_frame_width = frame_width < 1 ? 1 : frame_width;
    panel.import_frame_height = frame_height < 1 ? 1 : frame_height;
    // The scale is now in the pixels. Left as it was, the "Scale" button would stay and another
    // press would apply it a second time.
    panel.import_scale = 1.0f;
    AddNotification(context.notifications, kIconCenterPath, "Image Scaled", "Imported particle shape was scaled to %i x %i", width, height);
    return true;
}

void DrawImportShapeModal(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    if (!BeginImportModal(context, kImportShapeModal, panel.import_dialog_open)) return;
    const uint32_t image_width = panel.import_bitmap.width, image_height = panel.import_bitmap.height;
    bool resized = HalveOrDouble("-##halfwidthsize", "+##doublewidthsize", &panel.import_frame_width);
    // The |= evaluates its right side whatever the left holds, so each field is drawn even when an
    // earlier one has changed. A || would skip it for that frame.
    resized |= ImGui::DragInt("Frame Width", &panel.import_frame_width, 1.0f, 2, (int)image_width);
    resized |= HalveOrDouble("-##halfheightsize", "+##doubleheightsize", &panel.import_frame_height);
    resized |= ImGui::DragInt("Frame Height", &panel.import_frame_height, 1.0f, 2, (int)image_height);
    if (panel.import_frame_width > (int32_t)image_width) panel.import_frame_width = (int32_t)image_width;
    if (panel.import_frame_height > (int32_t)image_height) panel.import_frame_height = (int32_t)image_height;
    // The grid is worked out again only when a side was changed. In other frames a count the user
    // set by hand is left alone.
    if (resized) {
        const ImportFrames frames = FramesForSize(image_width, image_height, panel.import_frame_width, panel.import_frame_height);
        panel.import_frame_width = frames.width;
        panel.import_frame_height = frames.height;
        panel.import_frame_count = frames.count;
    }
    HalveOrDouble("-##halfframecount", "+##doubleframecount", &panel.import_frame_count);
    // Bounds the count after the buttons: doubling stops at the maximum, and halving 1 gives 0,
    // which goes back to 1.
    if (panel.import_frame_count > kImportMaxFrames) panel.import_frame_count = kImportMaxFrames;
    if (panel.import_frame_count == 0) panel.import_frame_count = 1;
    const uint32_t fewest = 1, most = kImportMaxFrames;
    ImGui::DragScalar("Frame Count", ImGuiDataType_U32, &panel.import_frame_count, 1.0f, &fewest, &most);

    float scale = ImportScale(panel);
    HalveOrDouble("-##halfscale", "+##doublescale", &scale);
    // Halving 0.1 gives 0.05 and returns to 0.1; doubling 16 gives 32 and returns to 16.
    scale = scale < kMinimumScale ? kMinimumScale : scale > kMaximumScale ? kMaximumScale : scale;
    ImGui::DragFloat("Scale Image", &scale, 0.01f, kMinimumScale, kMaximumScale, "%.3f");
    // Stored before the button below, because ScaleImportImage reads the scale from the panel and
    // sets it back to 1 there.
    panel.import_scale = scale;
    if (scale != 1.0f) {
        ImGui::SameLine();
        if (ImGui::Button("Scale")) ScaleImportImage(context);
    }
    DrawFormatCombo(context, panel);
    DrawFormatNotes(context, panel);
    DrawFrameGrid(panel);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));

    const ImportFrames frames = {panel.import_frame_width, panel.import_frame_height, panel.import_frame_count};
    // Reads the size from the panel again and not from image_width and image_height, which were
    // taken before "Scale" could replace the bitmap in this same frame.
    const bool fits = FramesFitImage(panel.import_bitmap.width, panel.import_bitmap.height, frames);
    bool close = false;
    PushModalStyle();
    if (!fits) {
        ImGui::TextUnformatted(kFramesDoNotFit);
    } else if (ImGui::Button("OK##importshape")) {
        // Runs while the panel still holds the image, frames and format; the dialog's state is
        // cleared only afterwards.
        AddShapeFromImport(context);
        close = true;
    }
    // Cancel sits beside OK, but goes on a line of its own under the text shown when the frames do
    // not fit.
    if (fits) ImGui::SameLine();
    if (ImGui::Button("Cancel##importshape")) close = true;
    PopModalStyle();
    // The second test also closes the popup when the flag was cleared while this frame was drawn.
    if (close || !panel.import_dialog_open) {
        // BeginImportModal opens the popup whenever this flag is set, so closing the popup without
        // clearing it would bring the dialog back in the next frame.
        panel.import_dialog_open = 0;
        // Its previews are not wanted any more; one running is dropped when it comes back.
        CancelPendingShapePreviews();
        panel.import_preview_pending = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace vyr_editor
