// Writing a sprite-data package: recording the marked effects, the "data.txt" text, the entries and
// the checked, safe write.
//
// [SECTION] Recording the marked effects
// [SECTION] Shape entry names
// [SECTION] The text
// [SECTION] The package

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/statvfs.h>

#include "vyrelight.h"
#include "files/text_tags.h"

namespace {

// Both the info and its callback are optional, so callers never check first. The text may sit in a
// caller's local buffer, as it does in vyr_RecordMarkedEffects, so a callback that wants to keep
// it has to copy it before returning.
void progress(const vyr_sprite_data_save_info_s* info, const char* text) {
    if (info && info->progress) info->progress(text, info->user_data);
}

// The one test for "marked", shared by the counting pass, the recording pass and the error path of
// vyr_SaveSpriteDataPackage, so the three agree on which roots count. A null root is simply not
// marked.
bool marked_for_export(const vyr_effect_descriptor_s* d) {
    return d && d->type == vyr_type_effect && (d->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
}

// A stored name made fit for a line (see vyr__line_safe_name), read only up to its last byte.
template <uint32_t N>
void line_safe(const vyr_str_t<N>& stored, char comma, vyr_str_t<256>* out) {
    char raw[sizeof(stored.text)];
    memcpy(raw, stored.text, sizeof(raw));
    // Ends the copy even when the stored array holds no zero byte. With N = 256 at most 255
    // characters survive, and the stored name itself is left untouched.
    raw[sizeof(raw) - 1] = 0;
    vyr__line_safe_name(raw, comma, out);
}

// A shape's entry name: a plain file name, as the loader takes one (vyr__shape_file_name_is_safe):
// no separator, control character, comma or "=", no ".." and no leading dot.
void plain_entry_name(const vyr_str_t<256>& shape_name, vyr_str_t<256>* out) {
    vyr_str_t<256> line;
    line_safe(shape_name, '_', &line);
    SanitizeFileName(line.text, out);
    // A dot is replaced when it comes first or when another dot follows it, so of a run only the
    // last dot can stay: "a..b" becomes "a_.b" and "..x" becomes "_.x". Reading one place ahead is
    // fine at the last character, where it meets the terminator.
    for (uint32_t i = 0; i < out->characters(); i++) {
        if (out->text[i] == '.' && (i == 0 || out->text[i + 1] == '.')) out->text[i] = '_';
    }
}

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Recording the marked effects
// ------------------------------------------------------------------------------------------------

void vyr_NumberSpriteShapes(vyr_animation_manager_s* manager) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    // Each shape's index is the sum of the frame counts before it, so an animated shape takes as
    // many consecutive indexes as it has frames. Shapes with 1, 16 and 4 frames get 0, 1 and 17.
    uint32_t next = 0;
    for (vyr_image_data_s& shape : manager->shapes.data) {
        shape.image_index = next;
        const float frames = shape.frame_count;
        // The range is tested before the cast, because converting a float that does not fit in a
        // uint32_t is undefined. A count below 1, too large or not a number still takes one index,
        // so no two neighbouring shapes share a number.
        next += frames >= 1.0f && frames < 4294967296.0f ? (uint32_t)frames : 1u;
    }
}

// Returns how many roots were recorded. 0 means a bad tag, nothing marked or no stage to record
// on, and vyr_SaveSpriteDataPackage looks at the roots again to tell these apart.
uint32_t vyr_RecordMarkedEffects(vyr_library_s* library, vyr_animation_manager_s* manager, const vyr_sprite_data_save_info_s* info) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return 0;
    // Runs before the marks and the stage are checked, so a call that ends up returning 0 has
    // already reset the manager.
    vyr_ResetAnimationManager(manager);
    // Only the roots are looked at: an effect inside a folder is not exported.
    uint32_t marked = 0;
    // The first pass only gathers shapes. Numbering needs the full list, and every shape has its
    // number before the first vyr_AddSpriteData call, so the two passes cannot be merged into one
    // loop.
    for (vyr_effect_descriptor_s* root : library->effects) {
        if (!marked_for_export(root)) continue;
        vyr_AddEffectShapes(manager, root);
        marked++;
    }
    if (marked == 0 || !info || !info->stage) return 0;
    vyr_NumberSpriteShapes(manager);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    // Without a camera position the effects are recorded as seen from the origin.
    const float* camera = info->camera_position ? info->camera_position : origin;
    for (vyr_effect_descriptor_s* root : library->effects) {
        if (!marked_for_export(root)) continue;
        vyr_str_t<128> text;
        text.Setf("Recording data for: %s", root->name.text);
        progress(info, text.text);
        vyr_AddSpriteData(manager, root, info->stage, camera, nullptr);
    }
    return marked;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Shape entry names
// ------------------------------------------------------------------------------------------------

void vyr_MakeSpriteShapeEntryNames(vyr_animation_manager_s* manager, vyr_vector_t<vyr_package_entry_name_s>* out) {
    // Fills `out` with one entry per shape in the order of manager->shapes, so entry s belongs to
    // shape s; vyr_StreamSpriteData relies on that when it indexes the names. `out` must already
    // be a valid vector, since it is cleared first, and it stays empty for a bad manager.
    if (!out) return;
    out->clear();
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return;
    vyr_vector_t<vyr_str_t<256>> safe, used;
    // These vectors start from zeroed memory and are released by hand at the end, so a new early
    // return after this point would have to free both.
    memset((void*)&safe, 0, sizeof(safe));
    memset((void*)&used, 0, sizeof(used));
    // The package's own entries keep their names, and so does the colour ramp after the last one,
    // which the reader looks for to find where the ramps end.
    const char* own[] = {"data.txt", "sprite_data", "ribbon_data", "ribbon_segment_data", "ribbon_properties"};
    for (const char* name : own) used.push_back(vyr_str_t<256>(name));
    // The bound is inclusive to reserve one name more than there are ramps: with two ramps,
    // color_ramp_0, color_ramp_1 and color_ramp_2 are all taken.
    for (uint32_t n = 0; n <= manager->color_ramps.color_ramp_bitmaps.size; n++) {
        vyr_str_t<256> ramp;
        ramp.Setf("color_ramp_%u", n);
        used.push_back(ramp);
    }
    for (const vyr_image_data_s& shape : manager->shapes.data) {
        vyr_str_t<256> name;
        plain_entry_name(shape.name, &name);
        safe.push_back(name);
    }
    vyr_str_t<256> stem, extension;
    for (uint32_t s = 0; s < manager->shapes.data.size; s++) {
        SplitFileExtension(safe.data[s].text, &stem, &extension);
        vyr_package_entry_name_s entry;
        memset((void*)&entry, 0, sizeof(entry));
        // The list contains the shape's own name, so one match means it is alone and two or more
        // mean it is shared. This is why all the plain names are collected before the first entry
        // is made.
        const bool shared = CountMatchingNames(&safe, safe.data[s].text) > 1;
        MakeUniqueFileName(stem.text, extension.text, manager->shapes.data.data[s].image_hash, shared, &used, &entry.name);
        // The hash is kept beside the name because vyr_BuildSpriteDataPackage asks the host for
        // the file by this key.
        entry.key = manager->shapes.data.data[s].image_hash;
        out->push_back(entry);
    }
    safe.free();
    used.free();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The text
// ------------------------------------------------------------------------------------------------

namespace {

// Expects a variable called `stream` in scope and leaves the enclosing function with false when a
// line cannot be added. It therefore fits only functions that return bool and hold nothing that
// needs releasing at that point. The do/while makes it a single statement, so it can stand in an
// if/else.
#define SPRITE_LINE(...)                                           \
    do {                                                           \
        if (!vyr__stream_add_line(stream, __VA_ARGS__)) return false; \
    } while (0)

// Writes one effect as a block: its single values, then its frames, ribbon frames and property
// rows, closed by the end tag. Tags are bare integers on lines of their own. On false the stream
// keeps the lines already added, so the caller has to discard the text.
bool stream_effect(const vyr_sprite_data_metrics_s& e, vyr_stream_s* stream) {
    vyr_str_t<256> name;
    // The name is the last thing on its line, so a comma in it cannot shift another field. Shape
    // rows are separated by commas and pass '_' instead.
    line_safe(e.name, 0, &name);

    SPRITE_LINE("%i", (int)vyr_tag_sprite_effect_start);
    SPRITE_LINE("name=%s", name.text);
    // The cast matches %llu on platforms where uint64_t is unsigned long, which is a different
    // type for a variadic call even at the same width.
    SPRITE_LINE("path_hash=%llu", (unsigned long long)e.path_hash);
    SPRITE_LINE("frames_after_compression=%u", e.frames_after_compression);
    SPRITE_LINE("real_frames=%u", e.real_frames);
    SPRITE_LINE("frame_count=%u", e.frame_count);
    SPRITE_LINE("animation_length_in_time=%f", (double)e.animation_length_in_time);
    SPRITE_LINE("total_sprites=%u", e.total_sprites);
    SPRITE_LINE("total_memory_for_sprites=%u", e.total_memory_for_sprites);
    SPRITE_LINE("start_offset=%u", e.start_offset);
    SPRITE_LINE("total_ribbons=%u", e.total_ribbons);
    SPRITE_LINE("total_memory_for_ribbons=%u", e.total_memory_for_ribbons);
    SPRITE_LINE("ribbon_start_offset=%u", e.ribbon_start_offset);
    SPRITE_LINE("ribbon_segment_start_offset=%u", e.ribbon_segment_start_offset);
    SPRITE_LINE("ribbon_property_start=%u", e.ribbon_property_start);
    SPRITE_LINE("ribbon_property_count=%u", e.ribbon_property_count);
    SPRITE_LINE("flags=%u", e.flags);
    SPRITE_LINE("animation_flags=%u", e.animation_flags);
    for (const vyr_frame_meta_s& f : e.frames) {
        SPRITE_LINE("%i", (int)vyr_tag_frame_start);
        SPRITE_LINE("%i", (int)vyr_tag_frame_index_start);
        // Inside the index block the key is followed by a comma and four values. A ribbon frame
        // uses the same key with "=" and a single value, so the surrounding tag decides how the
        // line is to be read.
        SPRITE_LINE("index_offset,%u,%u,%u,%u", f.index_offset[0], f.index_offset[1], f.index_offset[2], f.index_offset[3]);
        SPRITE_LINE("sprite_count,%u,%u,%u,%u", f.sprite_count[0], f.sprite_count[1], f.sprite_count[2], f.sprite_count[3]);
        SPRITE_LINE("%i", (int)vyr_tag_frame_index_end);
        SPRITE_LINE("total_sprites=%u", f.total_sprites);
        SPRITE_LINE("min_corner=%f,%f,%f", (double)f.min_corner[0], (double)f.min_corner[1], (double)f.min_corner[2]);
        SPRITE_LINE("max_corner=%f,%f,%f", (double)f.max_corner[0], (double)f.max_corner[1], (double)f.max_corner[2]);
        SPRITE_LINE("%i", (int)vyr_tag_frame_end);
    }
    for (const vyr_ribbon_frame_meta_s& f : e.ribbon_frames) {
        SPRITE_LINE("%i", (int)vyr_tag_ribbon_frame_start);
        SPRITE_LINE("index_offset=%u", f.index_offset);
        SPRITE_LINE("ribbon_count=%u", f.ribbon_count);
        SPRITE_LINE("captured_offset=%u", f.captured_offset);
        SPRITE_LINE("%i", (int)vyr_tag_ribbon_frame_end);
    }
    // Every value gets its own start and end tag, so three rows produce nine lines.
    for (uint32_t value : e.property_rows) {
        SPRITE_LINE("%i", (int)vyr_tag_ribbon_count_start);
        SPRITE_LINE("%u", value);
        SPRITE_LINE("%i", (int)vyr_tag_ribbon_count_end);
    }
    SPRITE_LINE("%i", (int)vyr_tag_sprite_effect_end);
    return true;
}

// A shape measure as a whole number for its line; 0 when it is negative, too large or not a number.
int whole_measure(float value) {
    // As a float the limit rounds up to 2147483648, and the strict comparison keeps that value
    // out; the next lower float, 2147483520, still fits an int. Fractions are cut off, so 63.9
    // gives 63, and a NaN fails both comparisons.
    return value >= 0.0f && value < 2147483647.0f ? (int)value : 0;
}

// The stored format of a shape, told from its bytes when the host keeps none; 0 for a shape the host
// does not have.
uint32_t shape_row_format(uint64_t key, const vyr_sprite_data_save_info_s* info, const void** bytes, uint64_t* size) {
    *bytes = nullptr;
    *size = 0;
    // The outputs are cleared before this return, so a caller can test `bytes` even when there is
    // no host callback.
    if (!info || !info->shape_file) return 0;
    uint32_t format = 0;
    // The callback may have written to the outputs before reporting failure. They are cleared
    // again because vyr_BuildSpriteDataPackage looks only at `bytes` to decide whether there is a
    // file to store.
    if (!info->shape_file(key, bytes, size, &format, info->user_data)) {
        *bytes = nullptr;
        *size = 0;
        return 0;
    }
    // A format given by the host wins; the bytes are examined only when it left 0 and there is
    // something to examine.
    if (format == 0 && *bytes && *size) format = vyr__detect_image_format(*bytes, *size);
    return format;
}

} // namespace

// Writes the whole text in a fixed order: effects, emitter properties, the shape list and the end
// tag. names[s] must belong to shape s; `names` may be null or shorter than the shape list. False
// means a bad argument or a line that could not be added, and the stream may then hold part of the
// text.
bool vyr_StreamSpriteData(vyr_animation_manager_s* manager, const vyr_package_entry_name_s* names, uint32_t name_count,
                          const vyr_sprite_data_save_info_s* info, vyr_stream_s* stream) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG) || !stream) return false;
    for (const vyr_sprite_data_metrics_s& e : manager->sprite_data.data) {
        if (!stream_effect(e, stream)) return false;
    }
    for (const vyr_animation_emitter_properties_s& row : manager->emitter_properties) {
        SPRITE_LINE("%i", (int)vyr_tag_emitter_start);
        SPRITE_LINE("animation_frames=%f", (double)row.animation_frames);
        SPRITE_LINE("flags=%u", row.flags);
        SPRITE_LINE("handle=%f,%f", (double)row.handle[0], (double)row.handle[1]);
        SPRITE_LINE("start_frame_index=%u", row.start_frame_index);
        SPRITE_LINE("color_ramp_index=%u", row.color_ramp_index);
        SPRITE_LINE("%i", (int)vyr_tag_emitter_end);
    }
    SPRITE_LINE("%i", (int)vyr_tag_shapes_start);
    for (uint32_t s = 0; s < manager->shapes.data.size; s++) {
        const vyr_image_data_s& shape = manager->shapes.data.data[s];
        vyr_str_t<256> name;
        line_safe(shape.name, '_', &name);
        const void* bytes = nullptr;
        uint64_t size = 0;
        // Only the format is used here. The bytes and size are fetched because the helper needs
        // them to detect a format, and the package builder asks for them again when it stores the
        // file.
        const uint32_t format = shape_row_format(shape.image_hash, info, &bytes, &size);
        const int frames = whole_measure(shape.frame_count);
        const int width = whole_measure(shape.width);
        const int height = whole_measure(shape.height);
        // The index is checked before the array is read, and a shape without an entry falls back
        // to an empty string, which selects the shorter row below.
        const char* entry = s < name_count && names ? names[s].name.text : "";
        if (entry[0]) {
            // The entry name comes last, so the seven fields before it keep their places in both
            // forms of the row.
            SPRITE_LINE("%s,%i,%i,%i,%i,%i,%llu,%s", name.text, 0, frames, width, height, (int)format, (unsigned long long)shape.image_hash, entry);
        } else {
            SPRITE_LINE("%s,%i,%i,%i,%i,%i,%llu", name.text, 0, frames, width, height, (int)format, (unsigned long long)shape.image_hash);
        }
    }
    SPRITE_LINE("%i", (int)vyr_tag_shapes_end);
    SPRITE_LINE("%i", (int)vyr_tag_end);
    return true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The package
// ------------------------------------------------------------------------------------------------

namespace {

// Opens the serialised bytes again: the same entries with the same sizes, the same text and the row
// size in the header.
bool image_checks_out(vyr_stream_s* image, vyr_package_s* built, const vyr_stream_s* text) {
    // The bytes are loaded into a separate package, so the comparison covers what was really
    // serialised and leaves `built` unchanged.
    vyr_package_s* scratch = vyr__create_package(nullptr);
    if (!scratch) return false;
    bool ok = vyr__load_package_stream(image, scratch) == VYR_PACKAGE_OK && scratch->entries.size() == built->entries.size();
    ok = ok && scratch->header.user_word == VYR_SPRITE_DATA_ROW_SIZE;
    // With equal entry counts, finding every built name at its expected size is enough to compare
    // the lists. Contents are compared only for data.txt, further down.
    for (uint32_t i = 0; ok && i < built->entries.size(); i++) {
        const vyr_package_entry_info_t& wanted = built->entries.data.data[i];
        const vyr_package_entry_info_t* got = vyr__get_package_file(scratch, wanted.name);
        ok = got && got->size == wanted.data.size;
    }
    // The text entry is stored one byte shorter than its stream, so the same subtraction is needed
    // here: a stream of 1000 bytes must match an entry of 999. The test for zero keeps an empty
    // stream from wrapping round to a huge size.
    const uint64_t text_size = text->size ? text->size - 1 : 0;
    const vyr_package_entry_info_t* data = ok ? vyr__get_package_file(scratch, "data.txt") : nullptr;
    ok = ok && data && data->size == text_size && (text_size == 0 || memcmp(data->data.data, text->data, (size_t)text_size) == 0);
    vyr__free_package(scratch);
    return ok;
}

// The file system that will hold the path has room for `bytes` more (the temporary file sits beside
// the target until it replaces it); else false with the reason in `reason`.
bool room_for(const char* path, uint64_t bytes, int* reason) {
    char folder[VYR_MAX_PATH];
    const size_t length = strlen(path);
    *reason = ENAMETOOLONG;
    // A path that just fills the buffer is refused too, because the terminator needs a byte. The
    // reason was set beforehand for this return.
    if (length >= sizeof(folder)) return false;
    memcpy(folder, path, length + 1);
    // The folder is asked about rather than the file, which need not exist yet. "out/a.bin" gives
    // "out", "a.bin" gives "." and "/a.bin" keeps its slash, since cutting there would leave an
    // empty path.
    char* slash = strrchr(folder, '/');
    if (!slash) {
        folder[0] = '.';
        folder[1] = 0;
    } else if (slash == folder) {
        folder[1] = 0;
    } else {
        *slash = 0;
    }
    struct statvfs status;
    if (statvfs(folder, &status) != 0) {
        *reason = errno ? errno : EIO;
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Both factors are widened first so that the product is not cut to 32 bits
    // where the fields are narrower.
    const unsigned long long available = (unsigned long long)status.f_bavail * (unsigned long long)status.f_frsize;
    *reason = available >= bytes ? 0 : ENOSPC;
    return available >= bytes;
}

// Writes the bytes through the safe save; false with the system's reason in `reason`.
bool write_package_file(const char* path, const vyr_stream_s* image, int* reason) {
    vyr_safe_file_s file;
    // The steps run in order and stop at the first failure, so the commit is reached only after a
    // complete write.
    const bool ok = vyr__safe_file_begin(&file, path) && vyr__safe_file_write(&file, image->data, (size_t)image->size) &&
                    vyr__safe_file_commit(&file);
    // Also runs when the begin step itself failed, so that step has to leave `file` in a state
    // that can be abandoned. The error number is read afterwards and must survive this call.
    if (!ok) vyr__safe_file_abandon(&file);
    *reason = ok ? 0 : file.error_number ? file.error_number : EIO;
    return ok;
}

} // namespace

// Returns the finished package in memory, which the caller frees with vyr__free_stream, or null if
// any step fails. Nothing is written to disk here. Everything after the first failure is skipped
// through `ok`, and the clean-up at the end is shared by both outcomes.
vyr_stream_s* vyr_BuildSpriteDataPackage(vyr_animation_manager_s* manager, const vyr_sprite_data_save_info_s* info) {
    if (!vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return nullptr;
    vyr_vector_t<vyr_package_entry_name_s> names;
    memset((void*)&names, 0, sizeof(names));
    vyr_MakeSpriteShapeEntryNames(manager, &names);
    vyr_stream_s* text = vyr__create_stream();
    // The names are made before the text because each shape row repeats its entry name; text and
    // package would otherwise disagree.
    bool ok = text && text->Reserve(64 * 1024) && vyr_StreamSpriteData(manager, names.data, names.size, info, text);
    vyr_package_s* package = ok ? vyr__create_package(nullptr) : nullptr;
    // Covers the earlier steps as well, since the package is created only if the text succeeded.
    ok = package != nullptr;
    if (ok) {
        package->header.user_word = VYR_SPRITE_DATA_ROW_SIZE;
        ok = vyr__add_package_bytes(package, "data.txt", text->data, text->size ? text->size - 1 : 0);
    }
    // One entry per shape file the host has, under the shape's entry name; names are unique, so no
    // file is stored twice.
    for (uint32_t s = 0; ok && s < names.size; s++) {
        const void* bytes = nullptr;
        uint64_t size = 0;
        shape_row_format(names.data[s].key, info, &bytes, &size);
        // A shape whose file the host lacks is not an error: it gets no entry, while its row in
        // data.txt remains.
        if (!bytes || vyr__file_exists_in_package(package, names.data[s].name.text)) continue;
        ok = vyr__add_package_bytes(package, names.data[s].name.text, bytes, size);
    }
    const vyr_vector_t<vyr_bitmap_s>& ramps = manager->color_ramps.color_ramp_bitmaps;
    for (uint32_t n = 0; ok && n < ramps.size; n++) {
        char name[32];
        snprintf(name, sizeof(name), "color_ramp_%u", n);
        // A ramp without pixels is still stored, as an empty entry, so the numbering has no gap
        // that would look like the end of the ramps.
        ok = vyr__add_package_bytes(package, name, ramps.data[n].pixels, ramps.data[n].pixels ? ramps.data[n].size : 0);
    }
    // The row count is widened to 64 bits before the multiplication, so a large table cannot
    // overflow the byte size. The three ribbon tables below do the same.
    ok = ok && vyr__add_package_bytes(package, "sprite_data", manager->sprite_rows.data, (uint64_t)manager->sprite_rows.size * VYR_SPRITE_DATA_ROW_SIZE);
    ok = ok && vyr__add_package_bytes(package, "ribbon_data", manager->ribbon_rows.data, (uint64_t)manager->ribbon_rows.size * VYR_SPRITE_RIBBON_ROW_SIZE);
    ok = ok && vyr__add_package_bytes(package, "ribbon_segment_data", manager->ribbon_segments.data,
                                      (uint64_t)manager->ribbon_segments.size * VYR_SPRITE_RIBBON_SEGMENT_SIZE);
    ok = ok && vyr__add_package_bytes(package, "ribbon_properties", manager->ribbon_properties.data,
                                      (uint64_t)manager->ribbon_properties.size * VYR_SPRITE_RIBBON_PROPERTY_SIZE);

    vyr_stream_s* image = ok ? vyr__save_package_memory(package) : nullptr;
    // The check needs both the built package and the text, so it has to come before they are
    // freed.
    if (image && !image_checks_out(image, package, text)) {
        vyr__free_stream(image);
        image = nullptr;
    }
    if (package) vyr__free_package(package);
    if (text) vyr__free_stream(text);
    names.free();
    return image;
}

// Records, builds and writes in one call. NOTHING_MARKED is returned only when the arguments are
// valid and no root is marked; other failures give FAILED.
uint32_t vyr_SaveSpriteDataPackage(vyr_library_s* library, vyr_animation_manager_s* manager, const char* path, const vyr_sprite_data_save_info_s* info) {
    if (info && info->error_number) *info->error_number = 0; // nothing written yet: no reason of the system's
    if (!path || !path[0] || !vyr__has_tag(library, VYR_LIBRARY_TAG) || !vyr__has_tag(manager, VYR_ANIMATION_MANAGER_TAG)) return VYR_SPRITE_SAVE_FAILED;
    if (vyr_RecordMarkedEffects(library, manager, info) == 0) {
        bool any = false;
        // Reaching this with a marked root means the recording could not run, for example because
        // no stage was given, and that is reported as a failure.
        for (vyr_effect_descriptor_s* root : library->effects) any = any || marked_for_export(root);
        return any ? VYR_SPRITE_SAVE_FAILED : VYR_SPRITE_SAVE_NOTHING_MARKED;
    }
    progress(info, "Calculating Bounding Boxes");
    // The host's bounds step has to run after recording, when the frames exist, and before the
    // build, which writes each frame's corners into the text.
    if (info && info->bounds) info->bounds(manager, info->user_data);
    progress(info, "Saving File...");
    vyr_stream_s* image = vyr_BuildSpriteDataPackage(manager, info);
    int reason = 0;
    // The room is checked before the write starts, so a full disk is reported without a temporary
    // file being begun. If the build failed, neither step runs and the reason stays 0, which tells
    // the host that the failure did not come from the system.
    const bool ok = image && room_for(path, image->size, &reason) && write_package_file(path, image, &reason);
    if (info && info->error_number) *info->error_number = reason;
    if (image) vyr__free_stream(image);
    return ok ? VYR_SPRITE_SAVE_OK : VYR_SPRITE_SAVE_FAILED;
}
