// Shape conversion requests and the applying of finished encoder jobs (see shape_conversions.h).
#include "shapes/shape_conversions.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "interface/interface.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "settings/settings.h"
#include "shapes/shape_context.h"
#include "interface/icons.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_import_jobs.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

// ------------------------------------------------------------------------------------------------
// [SECTION] Requests
// ------------------------------------------------------------------------------------------------

// A job on a library shape: its name, key, format, frame size, a copy of its file and the generation.
static ShapeEncodeJob* new_job_of_shape(ShapeContext& context, const ParticleShape& shape, uint32_t kind) {
    // The allocation does not throw, so a failure comes back as null. QueueShapeEncode ignores a
    // null job, while StartShapeConversion turns it into an error text.
    ShapeEncodeJob* job = NewShapeEncodeJob();
    if (!job) return nullptr;
    job->kind = kind;
    // The generation is what lets the apply step recognise a result that belongs to shapes since
    // replaced: ApplyShapeAnalysis and ApplyShapeConversion drop the job when the number no longer
    // matches.
    job->generation = context.shapes->shape_generation;
    job->name = shape.name.c_str();
    job->key = shape.key;
    job->source_format = shape.format;
    job->source_frame_size[0] = shape.size[0];
    job->source_frame_size[1] = shape.size[1];
    // The worker decodes from this copy, so the main thread can replace or free the shape's own
    // file while the job runs. A shape without file bytes leaves the copy empty, and decoding then
    // fails in decode_job_source.
    if (shape.file_bytes.data && shape.file_bytes.size) {
        job->source_bytes.resize((uint32_t)shape.file_bytes.size);
        memcpy(job->source_bytes.data, shape.file_bytes.data, shape.file_bytes.size);
    }
    return job;
}

// Returns true only for a shape whose flags are already filled in. A call that queues the job
// still returns false, so a caller asks again in a later frame, after ProcessShapeEncodes has
// applied the result.
bool RequestShapeAnalysis(ShapeContext& context, const ParticleShape& shape) {
    if (shape.analysed) return true;
    // The key stays in the encoder's list of analyses until the finished job is taken, so asking
    // in every frame queues one job and not one per frame.
    if (!ShapeIsBeingAnalysed(shape.key)) QueueShapeEncode(new_job_of_shape(context, shape, ShapeEncode_Analysis));
    return false;
}

// Nothing is converted here. With the confirmation off, the key and format join the requests that
// ProcessShapeConversions hands to StartShapeConversion; with it on, they are parked in the
// modal's state and the requests stay as they are.
void RequestShapeConversion(ShapeContext& context, const ParticleShape& shape, uint32_t format) {
    ShapeConversionState& state = context.shapes->conversion;
    if (!SettingBool(*context.settings, kConfirmShapeConversion)) {
        state.requests.push_back(ShapeConversion{shape.key, format});
        return;
    }
    // The modal shows what the conversion loses once the analysis is back.
    RequestShapeAnalysis(context, shape);
    // There is one pending slot, so a second request before the modal is answered replaces the
    // first. The shape is remembered by key and name, not by pointer, because library records move
    // when another one is removed.
    state.pending = ShapeConversion{shape.key, format};
    state.pending_name = shape.name;
    state.modal_open = 1;
    state.dont_ask = 0;
}

// Whether a shape's image belongs to the library's store (not the default or a preset shape).
static bool shape_belongs_to_library(const Shapes& shapes, uint64_t default_key, const ParticleShape& shape) {
    // Ownership is decided by the store the image sits in. A shape without an image fails the test
    // before its store is read.
    return shape.key != default_key && shape.image && shape.image->store == &shapes.library_shape_images;
}

// The checks run from "no such shape" to "nothing to do", and a job is created only after the last
// of them. A return of true therefore does not prove that a job was queued: a shape already in the
// wanted form gives true as well.
bool StartShapeConversion(ShapeContext& context, uint64_t key, uint32_t format, std::string* text) {
    Shapes& shapes = *context.shapes;
    // The default shape is treated as not found, whatever the library holds under its key, so it
    // gets the general refusal.
    ParticleShape* shape = key == context.edit.document->default_shape_key ? nullptr : FindLibraryShape(shapes, key);
    if (!shape) {
        *text = kShapeCannotBeConverted;
        return false;
    }
    if (!shape_belongs_to_library(shapes, context.edit.document->default_shape_key, *shape)) {
        *text = kOnlyLibraryShapesConvert;
        return false;
    }
    // A second job would start from the same old file, and applying the first one usually moves
    // the shape to another key. The conversion counts as running until its finished job has been
    // taken, not just until the worker is done.
    if (ShapeIsConverting(key)) {
        *text = std::string("'") + shape->name.c_str() + "' is already being converted.";
        return false;
    }
    const bool supercompress = SettingBool(*context.settings, kSupercompressBlockShapes);
    if (format == shape->format) {
        // Equal formats normally mean no work. A block-compressed file also has to agree with the
        // supercompression setting: a supercompressed file with the setting on returns here, while
        // the same file with the setting off goes on to be encoded again in its own format.
        if (!ShapeFormatIsBlockCompressed(format)) return true;
        if (ShapeKtx2IsSupercompressed((const uint8_t*)shape->file_bytes.data, shape->file_bytes.size) == supercompress) return true;
        // Otherwise the file is written again to follow the setting.
    }
    ShapeEncodeJob* job = new_job_of_shape(context, *shape, ShapeEncode_Conversion);
    if (!job) {
        *text = kShapeCannotBeConverted;
        return false;
    }
    job->format = format;
    // The frame layout comes from the image now in use, since the encoder needs it to tell the
    // frames of the sheet apart. The setting is copied into the job too, so changing it later does
    // not affect a job already queued.
    job->frame_count = shape->image->frame_count;
    job->frame_width = shape->image->frame_width;
    job->frame_height = shape->image->frame_height;
    job->supercompress = supercompress;
    QueueShapeEncode(job);
    return true;
}

// The file a library recorded for the shape of `key`; empty when none did.
static std::string recorded_shape_file(std::initializer_list<const vyr_library_s*> libraries, uint64_t key) {
    for (const vyr_library_s* library : libraries) {
        // A null library is passed over like one without a record. The libraries are searched in
        // the order given, so an earlier one wins when both recorded a file for the key.
        const uint32_t index = library ? library->shape_files.GetIndex(key) : VYR_NONE;
        if (index != VYR_NONE && index < library->shape_files.data.size) return library->shape_files.data.data[index].file_name.c_str();
    }
    return std::string();
}

// With 12 shapes and a limit of 10, the text starts with "12", names the first ten separated by
// commas, then adds " and 2 more" before the closing reason. The file is added only for a shape
// that some library recorded.
std::string UnreadableShapesText(const std::vector<UnreadableShape>& shapes, std::initializer_list<const vyr_library_s*> libraries) {
    std::string text = std::to_string(shapes.size()) + kUnreadableShapesText;
    for (size_t i = 0; i < shapes.size() && i < kUnreadableShapesNamed; i++) {
        if (i) text += ", ";
        text += "'" + shapes[i].name + "'";
        const std::string file = recorded_shape_file(libraries, shapes[i].key);
        if (!file.empty()) text += " (file " + file + ")";
    }
    if (shapes.size() > kUnreadableShapesNamed) text += " and " + std::to_string(shapes.size() - kUnreadableShapesNamed) + " more";
    return text + kUnreadableShapesReason;
}

void ProcessShapeConversions(ShapeContext& context) {
    // Taking the list empties it, so a shape is reported in one error and not again in the next
    // frame.
    const std::vector<UnreadableShape> unreadable = TakeUnreadableShapes();
    if (!unreadable.empty()) {
        const Document* document = context.edit.document;
        RaiseError(context.ui, UnreadableShapesText(unreadable, {document->library, document->import_library}).c_str());
    }
    ShapeConversionState& state = context.shapes->conversion;
    for (uint32_t i = 0; i < state.requests.size; ++i) {
        std::string text;
        // A refused request raises its own error and the loop goes on with the rest. The list is
        // cleared afterwards, so a refused request is not retried.
        if (!StartShapeConversion(context, state.requests[i].key, state.requests[i].format, &text)) RaiseError(context.ui, text.c_str());
    }
    state.requests.clear();
    // Finished jobs are applied after the requests have started. The other way round, a conversion
    // applied in this frame could move a shape to its new key, and a request naming the old key
    // would find no shape.
    ProcessShapeEncodes(context);
}

// Planning has a side effect: it queues the analyses it lacks. Calling it again in later frames
// lets `checking` fall and the other totals grow as results arrive. Without a list it only counts,
// which suits a display; with one it also yields the conversions to request.
ShapeConversionPlan PlanShapeBulkConversion(ShapeContext& context, bool block_compressed, vyr_vector_t<ShapeConversion>* list) {
    ShapeConversionPlan plan;
    Shapes& shapes = *context.shapes;
    for (uint32_t i = 0; i < shapes.library_shapes.data.size; ++i) {
        const ParticleShape& shape = shapes.library_shapes.data[i];
        // Shapes outside the library's store and shapes already being converted are left out of
        // every total, including `checking`.
        if (!shape_belongs_to_library(shapes, context.edit.document->default_shape_key, shape) || ShapeIsConverting(shape.key)) continue;
        if (!shape.analysed) {
            plan.checking++;
            RequestShapeAnalysis(context, shape);
            continue;
        }
        const uint32_t target = MinimumChannelShapeFormat(shape.analysis, block_compressed);
        // A shape already in its narrowest format adds nothing to the plan, so a second run after
        // a finished bulk conversion does not pick it up again while its flags and the
        // block-compression choice lead to the same target.
        if (shape.format == target) continue;
        // A frame count of 0 is taken as 1, so a still shape is still charged for one picture.
        const uint32_t frames = shape.frame_count > 1 ? shape.frame_count : 1;
        const uint32_t width = (uint32_t)shape.size[0], height = (uint32_t)shape.size[1];
        plan.count++;
        plan.gpu_bytes_before += ShapeFormatGpuBytes(shape.format, frames, width, height);
        plan.gpu_bytes_after += ShapeFormatGpuBytes(target, frames, width, height);
        // This looks at the format the shape has now, not at its target, so it counts the shapes
        // whose pixels have already been through block compression once.
        if (ShapeFormatIsBlockCompressed(shape.format)) plan.block_compressed++;
        if (list) list->push_back(ShapeConversion{shape.key, target});
    }
    return plan;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Applying finished jobs
// ------------------------------------------------------------------------------------------------

void ProcessShapeEncodes(ShapeContext& context) {
    if (LibraryWorkHeldOff(*context.jobs) || context.recording_busy->load()) return;
    // The loop empties the finished list in one call. The functions that receive the job as a
    // pointer may move parts out of it, but they must not free it: the free at the end of the loop
    // covers every kind.
    while (ShapeEncodeJob* job = TakeFinishedShapeEncode()) {
        if (job->kind == ShapeEncode_Analysis) ApplyShapeAnalysis(context, *job);
        if (job->kind == ShapeEncode_Conversion) ApplyShapeConversion(context, job);
        if (job->kind == ShapeEncode_Import) ApplyShapeImport(context, job);
        if (job->kind == ShapeEncode_Preview) ApplyShapePreview(context, *job);
        if (job->kind == ShapeEncode_Read) ApplyShapeRead(context, job);
        FreeShapeEncodeJob(job);
    }
}

void ApplyShapeAnalysis(ShapeContext& context, const ShapeEncodeJob& job) {
    // The key alone is not enough, because a replaced set of library shapes can contain the same
    // key again.
    if (job.generation != context.shapes->shape_generation) return;
    ParticleShape* shape = FindLibraryShape(*context.shapes, job.key);
    // A conversion applied in the meantime fills in the flags itself, and those describe the newer
    // file, so they are kept.
    if (!shape || shape->analysed) return;
    shape->analysis = job.analysis; // a job that could not decode leaves the initial flags
    // This is set even when decoding failed. Otherwise RequestShapeAnalysis would queue the same
    // hopeless job again each time the shape is looked at.
    shape->analysed = 1;
}

// The library's record of a shape; null when it has none.
static vyr_image_data_s* conversion_library_shape(vyr_library_s* library, uint64_t key) {
    if (!library) return nullptr;
    const uint32_t index = library->particle_shapes.GetIndex(key);
    return index < library->particle_shapes.data.size ? &library->particle_shapes.data[index] : nullptr;
}

// The work falls into three stages: checks that leave the shape alone, building the new image and
// file beside the old ones, and the swap. Each failure return comes before the swap, so a failed
// conversion leaves the old shape with its file, image and key.
void ApplyShapeConversion(ShapeContext& context, ShapeEncodeJob* job) {
    if (!job->done) {
        RaiseError(context.ui, job->error.c_str());
        return;
    }
    Shapes& shapes = *context.shapes;
    vyr_library_s* library = context.edit.document->library;
    ParticleShape* shape = FindLibraryShape(shapes, job->key);
    // Stale: the library's shapes were replaced, the shape went or it changed while being converted.
    if (!library || job->generation != shapes.shape_generation || !shape || shape->format != job->source_format) return;
    // Ownership was checked when the job was queued, but the record may have received another
    // image since then. The old image is freed below, so it must still be one of the library's
    // own.
    if (!shape->image || shape->image->store != &shapes.library_shape_images) return;
    // A file equal to another shape's merges into it. One equal to its own (a Luminance PNG becomes
    // the same one-channel PNG as Alpha) keeps its key, and only its format and image change.
    if (job->result_key != job->key && FindLibraryShape(shapes, job->result_key)) {
        // The encoded pixels are not needed in this case. They stay in the job and are released
        // with it.
        MergeDuplicateShape(context, job->key, job->result_key);
        return;
    }
    const std::string old_name = shape->name.c_str();
    std::string name = ShapeNameForFormat(old_name.c_str(), job->format);
    // Only a changed name is tested, and the shape's own key is left out of the test so that it
    // does not collide with itself. A name the format leaves unchanged is kept as it is.
    if (name != old_name && ShapeNameTaken(shapes, name.c_str(), job->key)) name = MakeUniqueShapeName(shapes, name.c_str());

    WaitForEditStage(context.edit); // the stage's thread reads the shape records being replaced
    // The old image is held in a local because its regions are still needed, after its record is
    // gone, to find the players' copies.
    ShapeImage* old_image = shape->image;
    ShapeImage* image = AddShapeImage(&shapes.library_shape_images, &job->result, true, old_image->frame_count,
                                      old_image->frame_width, old_image->frame_height, job->format);
    if (!image) {
        RaiseError(context.ui, ("The image of '" + old_name + "' could not be encoded.").c_str());
        return;
    }
    // Emptying the job's bitmap hands over ownership; without it, FreeShapeEncodeJob would free
    // pixels the new image uses.
    job->result = {}; // the image has the pixels
    ParticleShape converted = *shape;
    // The copy begins with an empty stream, so the new file is written to memory of its own and
    // the old bytes stay with `shape` until the write has succeeded.
    converted.file_bytes = {};
    if (!vyr_WriteBytesToStream(&converted.file_bytes, job->result_bytes.data, job->result_bytes.size)) {
        FreeShapeImage(image);
        RaiseError(context.ui, ("The image of '" + old_name + "' could not be encoded.").c_str());
        return;
    }
    AttachShapeBlockLevels(image, &converted.file_bytes);
    // Nothing below returns early, so the old file can go from here on.
    shape->file_bytes.Free();
    converted.name = vyr_str_t<256>(name.c_str());
    converted.label = converted.name;
    converted.region = image->regions;
    converted.image = image;
    converted.current_frame = 0;
    // Only an animated shape points at a run of frame regions; a still one uses `region` alone.
    converted.frame_regions = converted.frame_count > 1 ? image->regions : nullptr;
    converted.key = job->result_key;
    converted.format = job->format;
    converted.analysis = job->analysis;
    converted.analysed = 1;
    // Removing before inserting also works when both keys are equal. After the removal `shape` may
    // point at a different record, so the rest of the function uses `converted`.
    shapes.library_shapes.Remove(job->key);
    shapes.library_shapes.SetIndex(job->result_key, converted);

    if (vyr_image_data_s* record = conversion_library_shape(library, job->key)) {
        // The library's record is copied before it is removed, since `record` points into the
        // array the removal changes.
        vyr_image_data_s moved = *record;
        moved.image = image->regions;
        moved.name = converted.name;
        moved.image_hash = job->result_key;
        moved.format = job->format;
        vyr_RemoveLibraryShape(library, job->key);
        library->particle_shapes.SetIndex(job->result_key, moved);
        vyr_RecordShapeFile(library, job->result_key, name.c_str(), converted.file_bytes.data, converted.file_bytes.size);
    }
    // This must come before the old image is freed, because the players' copies are recognised by
    // its regions. It is needed even when the key stays the same: the key references are then
    // unchanged, but the region pointers are not.
    RekeyShapeReferences(context, job->key, job->result_key, old_image->regions, image->regions, job->format);
    FreeShapeImage(old_image); // its GPU image goes once the frames in flight are done with it
    // The door links the emitters to the new image; the preview uploads it and the rows that name it.
    Edit edit = LibraryEdit(EditShow_Restart);
    edit.derive = EditDerive_ShapeRefs;
    edit.gpu = EditGpu_ShapeImages;
    ApplyLibraryEdit(context.edit, edit);
    if (name != old_name) {
        AddNotification(context.notifications, kIconInformation, "Shape Converted", "'%s' is now %s and was renamed to '%s'",
                        old_name.c_str(), ShapeFormatName(job->format), name.c_str());
    } else {
        AddNotification(context.notifications, kIconInformation, "Shape Converted", "'%s' is now %s", old_name.c_str(),
                        ShapeFormatName(job->format));
    }
}

// The shape of `old_key` gives up its file, record and image, and the survivor is left unchanged
// apart from gaining users. If either shape is missing, or both keys are the same, nothing
// happens.
void MergeDuplicateShape(ShapeContext& context, uint64_t old_key, uint64_t survivor_key) {
    Shapes& shapes = *context.shapes;
    vyr_library_s* library = context.edit.document->library;
    ParticleShape* old_shape = FindLibraryShape(shapes, old_key);
    ParticleShape* survivor = FindLibraryShape(shapes, survivor_key);
    if (!old_shape || !survivor || old_key == survivor_key) return;
    WaitForEditStage(context.edit); // the stage's thread reads the shape records being merged
    const std::string old_name = old_shape->name.c_str();
    // The image pointer and the name are taken out first, because `old_shape` is no longer valid
    // once its record is removed.
    ShapeImage* old_image = old_shape->image;
    old_shape->file_bytes.Free();
    shapes.library_shapes.Remove(old_key);
    survivor = FindLibraryShape(shapes, survivor_key); // records moved down
    const std::string survivor_name = survivor->name.c_str();
    if (library) vyr_RemoveLibraryShape(library, old_key);
    RekeyShapeReferences(context, old_key, survivor_key, old_image ? old_image->regions : nullptr,
                         survivor->image ? survivor->image->regions : nullptr, survivor->format);
    // An image from another store is not the library's to free, so only the record that pointed to
    // it goes.
    if (old_image && old_image->store == &shapes.library_shape_images) FreeShapeImage(old_image);
    Edit edit = LibraryEdit(EditShow_Restart);
    edit.derive = EditDerive_ShapeRefs;
    edit.gpu = library ? (uint32_t)EditGpu_ShapeImages : 0u;
    ApplyLibraryEdit(context.edit, edit);
    AddNotification(context.notifications, kIconInformation, "Shapes Merged", "'%s' converted to the same image as '%s', so it was merged into '%s'",
                    old_name.c_str(), survivor_name.c_str(), survivor_name.c_str());
}

// ------------------------------------------------------------------------------------------------
// [SECTION] References that follow a key
// ------------------------------------------------------------------------------------------------

bool RewriteImageHashLines(const char* text, uint64_t size, uint64_t old_key, uint64_t new_key, std::string* out) {
    // The text is scanned once and unchanged stretches are copied in bulk. `copied` marks how far
    // the input has reached the output. For "a\nimage_hash=5\nb" with 5 becoming 9, the match runs
    // from 2 to 14: "a\n" and "image_hash=9" are appended, then the tail "\nb" from 14.
    if (!text) return false;
    uint64_t length = 0;
    while (length < size && text[length]) ++length; // a NUL counted in the size is not text
    // The prefix has 11 characters and a 64-bit number at most 20 digits, so with the ending NUL
    // 32 bytes are enough.
    char pattern[48], replacement[48];
    const int pattern_length = snprintf(pattern, sizeof(pattern), "image_hash=%" PRIu64, old_key);
    snprintf(replacement, sizeof(replacement), "image_hash=%" PRIu64, new_key);
    std::string rewritten;
    bool changed = false;
    uint64_t copied = 0;
    for (uint64_t at = 0; at + pattern_length <= length;) {
        const bool line_start = at == 0 || text[at - 1] == '\n';
        const uint64_t end = at + pattern_length;
        // Both ends of the line are tested so that a longer number does not match by its
        // beginning: with old key 12, "image_hash=123" is refused because a 3 follows the pattern.
        // A matched carriage return is not part of the pattern and is kept.
        const bool line_end = end == length || text[end] == '\n' || text[end] == '\r';
        if (line_start && line_end && memcmp(text + at, pattern, pattern_length) == 0) {
            rewritten.append(text + copied, at - copied);
            rewritten.append(replacement);
            copied = end;
            changed = true;
            at = end;
            continue;
        }
        ++at;
    }
    if (!changed) return false;
    rewritten.append(text + copied, length - copied);
    *out = rewritten;
    return true;
}

// The search goes depth first and stops at the first emitter that matches. Only the two emitter
// types have shared properties to look at; other descriptors count only through their children.
bool EffectUsesShape(const vyr_effect_descriptor_s* descriptor, uint64_t key) {
    if (!descriptor) return false;
    if (descriptor->type == vyr_type_emitter || descriptor->type == vyr_type_ribbon_emitter) {
        const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties((vyr_effect_descriptor_s*)descriptor);
        if (shared && shared->image_hash == key) return true;
    }
    for (const vyr_effect_descriptor_s* child : descriptor->children)
        if (EffectUsesShape(child, key)) return true;
    return false;
}

void RekeyShapeReferences(ShapeContext& context, uint64_t old_key, uint64_t new_key, const vesk_atlas_region_t* old_regions,
                          vesk_atlas_region_t* new_regions, uint32_t new_format) {
    // The order matters: the emitters' settings are moved first, because the search for affected
    // effects further down looks for the new key.
    vyr_library_s* library = context.edit.document->library;
    if (library) {
        for (vyr_shared_emitter_properties_s& shared : library->shared_properties)
            if (shared.image_hash == old_key) shared.image_hash = new_key;
    }
    // Undo and redo replay these lines: they must name the shape's new key.
    for (EmitterData& data : context.edit.history->emitter_data.data) {
        for (vyr_effect_change_t& change : data.revisions) {
            std::string rewritten;
            if (change.lines.data && change.lines.size &&
                RewriteImageHashLines((const char*)change.lines.data, change.lines.size, old_key, new_key, &rewritten))
                change.lines.SetText(rewritten.c_str());
        }
    }
    if (library) {
        for (vyr_effect_descriptor_s* root : library->effects) {
            // After a merge this also catches effects that drew the survivor before. The index is
            // checked against the table, so an effect without sprite sheet settings in it is
            // skipped.
            if (!EffectUsesShape(root, new_key) || root->sprite_sheet_settings >= library->sprite_sheet_settings.size) continue;
            library->sprite_sheet_settings[root->sprite_sheet_settings].animation_flags |= VYR_SPRITE_SHEET_NEEDS_RECORDING;
        }
    }
    // Both players' copies of the shape: the old regions go with the old image, and the GPU shape
    // rows built from a copy take its texture from these pointers.
    for (vyr_animation_manager_s* playback : {*context.preview_playback, *context.sprite_playback}) {
        // Without old regions there is nothing to match by, and comparing with null would catch
        // records that have no image at all.
        if (!playback || !vyr_HasTag(playback, VYR_ANIMATION_MANAGER_TAG) || !old_regions) continue;
        for (vyr_image_data_s& record : playback->shapes.data) {
            // The copies are matched by region pointer and not by key, so this also works when the
            // conversion kept the key.
            if (record.image != old_regions) continue;
            record.image = new_regions;
            record.format = new_format;
        }
    }
}

} // namespace vyr_editor
