// The line writers of the library text: the data lines of one descriptor.
//
// [SECTION] Appending lines
// [SECTION] Free text in lines
// [SECTION] Emitter, ribbon emitter and effect property lines
// [SECTION] Bookmarks
// [SECTION] Paths
// [SECTION] Forces
// [SECTION] Graphs
//
// Every line goes through vyr__stream_add_line, which formats in the "C" locale (its own formatter
// for the conversions the lines use, printf for the rest), so the text is the same whatever locale
// the process has set. Settings whose dictionary kind is unsigned are written
// with "%u" (the same text as "%i" below 2^31, and a value above it still reads back).

#include <math.h>
#include <stdarg.h>
#include <string.h>

#include "vyrelight.h"
#include "files/line_format.h"
#include "files/text_tags.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Appending lines
// ------------------------------------------------------------------------------------------------

// The formatted bytes and a line feed after the stream's text, which stays NUL-terminated. The block
// grows by half again (or to what the line needs), as large texts are written line by line.
static bool vyr__append_line_bytes(vyr_stream_s* stream, const char* bytes, size_t length) {
    // The stream's size counts the closing NUL, so base - 1 is the index of that NUL. With nothing
    // stored yet base is 1, and the first line starts at index 0.
    const uint64_t base = stream->size ? stream->size : 1; // an empty stream counts as its NUL
    // The extra byte is the line feed; the NUL is already part of base. A stream holding "ab" has
    // size 3, and adding "cd" gives 3 + 2 + 1 = 6: a, b, c, d, line feed, NUL.
    const uint64_t new_size = base + length + 1;
    if (!stream->data || stream->capacity < new_size) {
        // With a capacity of 1000, a need of 1200 gives 1500, while a need of 2000 exceeds that
        // and is taken as it is. A capacity of 0 always ends up at the size needed.
        uint64_t capacity = stream->capacity + stream->capacity / 2;
        if (capacity < new_size) capacity = new_size;
        // A refused growth leaves before size is changed, so the stream still counts just the
        // lines added earlier.
        if (!stream->Reserve(capacity)) return false;
    }
    // Taken after Reserve, because growing may give the block another address. The write begins on
    // the old NUL, which joins the new line to the text without a zero byte between them.
    char* at = stream->data + base - 1;
    memcpy(at, bytes, length);
    at[length] = '\n';
    // The line feed sits at base - 1 + length, so the NUL belongs one byte further on, at base +
    // length, which is new_size - 1.
    stream->data[new_size - 1] = 0;
    // Set last, when the bytes it counts are in place.
    stream->size = new_size;
    return true;
}

// Formats once, in the "C" locale, into a stack buffer (a longer line into a block of its own): by the
// line formatter when it can, else by printf.
bool vyr__stream_add_line(vyr_stream_s* stream, const char* format, ...) {
    // A missing stream or format counts as a failure here, unlike in the section writers below,
    // which treat missing input as nothing to write and return true.
    if (!stream || !format) return false;
    char line[1024];
    // A va_list cannot be read a second time after a formatter has gone through it. So there is
    // one for each possible pass: fast for the line formatter, args for the printf fallback, again
    // for a line too long for the buffer. The copies must be made before the first pass, and each
    // needs its own va_end.
    va_list args, again, fast;
    va_start(args, format);
    va_copy(again, args);
    va_copy(fast, args);
    // The line formatter writes printf's bytes for the text's own conversions; printf does the rest.
    int length = vyr__format_line(line, sizeof(line), format, fast);
    va_end(fast);
    // A negative length means the line formatter did not produce the line, so the untouched args
    // are formatted from the start and overwrite whatever is in the buffer.
    if (length < 0) length = vyr_FormatString(line, sizeof(line), format, args);
    va_end(args);
    bool appended;
    // With 1024 bytes, lengths from 0 to 1022 are taken from the stack buffer. A length of 1023 or
    // more, or a negative one, goes through the measured block instead.
    if (length >= 0 && (size_t)length < sizeof(line) - 1) {
        appended = vyr__append_line_bytes(stream, line, (size_t)length);
    } else {
        // Measuring uses up a copy of its own, so that again is still unread for the real
        // formatting below.
        va_list measure;
        va_copy(measure, again);
        // With no buffer and size 0 this pass yields just the length the line needs.
        const int full = vyr_FormatString(nullptr, 0, format, measure);
        va_end(measure);
        // A measured length of 0 or below gives no block, which turns into a failure below. The
        // added byte is for the formatter's NUL, which is not part of full.
        char* block = full > 0 ? (char*)vyrAllocate((size_t)full + 1) : nullptr;
        // The order of the tests matters: without a block nothing is formatted, and a second pass
        // that does not give the measured length keeps the line out of the stream altogether.
        appended = block && vyr_FormatString(block, (size_t)full + 1, format, again) == full &&
                   vyr__append_line_bytes(stream, block, (size_t)full);
        // The append copied the bytes, so the block is released whether or not it succeeded.
        if (block) vyr__container_free(block);
    }
    // Ended here and not earlier, since the long-line branch still copies and reads it.
    va_end(again);
    return appended;
}

namespace {

// Appends lines until one cannot be appended; `ok` then stays false and later lines are dropped,
// so a text cut short by a lack of memory is never taken for a whole one.
struct line_writer {
    // Borrowed from the caller; the writer neither creates nor frees it.
    vyr_stream_s* stream;
    // Starts true in the functions below and is what they return once their lines are out.
    bool ok;

    // The arguments go unchanged into a C variadic call, so their types must match the conversions
    // exactly: %f needs a double, %llu an unsigned long long, %i an int. That is why the callers
    // cast floats, hashes and enum values.
    template <typename... Args>
    void operator()(const char* format, Args... args) {
        if (ok) ok = vyr__stream_add_line(stream, format, args...);
    }
};

inline double as_double(float value) { return (double)value; }
// Gives the masked bits in their own place, not 0 or 1: word 0xC with mask 0x8 gives 8. Flag lines
// therefore hold the mask's value when set and 0 when clear, and changing a mask's value changes
// the text.
inline int bit(uint32_t word, uint32_t mask) { return (int)(word & mask); }

} // namespace

// ------------------------------------------------------------------------------------------------
// [SECTION] Free text in lines
// ------------------------------------------------------------------------------------------------

void vyr__line_safe_name(const char* text, char comma, vyr_str_t<256>* out) {
    if (!out) return;
    // Clearing the whole buffer also puts the NUL behind whatever is copied below. It happens
    // before text is read, so text must not point into out.
    memset(out->text, 0, sizeof(out->text));
    out->length = 0;
    if (!text) text = "";
    // Stops one byte short of the buffer, so a longer text is cut and the last byte stays NUL.
    size_t length = strnlen(text, sizeof(out->text) - 1);
    for (size_t i = 0; i < length; i++) {
        // As an unsigned value, a byte of 0x80 or above is not mistaken for a control character
        // where char is signed, so the bytes of UTF-8 names pass through unchanged.
        unsigned char c = (unsigned char)text[i];
        // A line feed inside a name would end the line early, and '=' divides key from value.
        // "a=b" becomes "a_b". Commas depend on the argument: with '_' "a,b" becomes "a_b", with '
        // ' it becomes "a b", and with 0 it stays as it is.
        if (c < 0x20 || c == 0x7F || c == '=') c = '_';
        else if (c == ',' && comma) c = (unsigned char)comma;
        out->text[i] = (char)c;
    }
    // The length counts the NUL: "ab" gives 3 and an empty name gives 1. Replacement is byte for
    // byte, so the measured length still holds.
    out->length = (uint32_t)length + 1;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Emitter, ribbon emitter and effect property lines
// ------------------------------------------------------------------------------------------------

static uint32_t vyr__color_interpolation_mode(vyr_effect_descriptor_s* descriptor) {
    // The mode is kept on the descriptor's own graph list rather than on the descriptor, so it has
    // to be looked up through the library; without a list the line says 0.
    const vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, descriptor->common.graph_list);
    return list ? list->color_interpolation_mode : 0;
}

// 2 when layout bit 0x4 is set, else 1 when 0x2 is set, else 0.
static int vyr__emission_layout(uint32_t flags) {
    // Testing 0x4 first decides the case where both bits are set: 0x6 gives 2, 0x3 gives 1 and 0x1
    // gives 0. Bit 0x1 has no part in the layout.
    if (flags & 0x4) return 2;
    return (flags & 0x2) ? 1 : 0;
}

// Writes a particle emitter's settings as "key=value" lines in a fixed order, gathered from the
// descriptor, its common state, the shared and particle records and the GPU row. The two flag
// words come from the caller, not from the descriptor. A missing record writes nothing and still
// returns true; false means that a line could not be appended.
bool vyr__stream_particle_emitter_properties(vyr_effect_descriptor_s* descriptor, const vyr_shared_emitter_properties_s* shared,
                                             const vyr_particle_emitter_properties_s* particle, uint32_t state_flags,
                                             uint32_t property_flags, vyr_stream_s* stream) {
    if (!descriptor || !shared || !particle || !stream) return true;
    vyr_gpu_particle_properties_s gpu;
    // Zeroed first so that an emitter without a GPU row still writes its image handle and
    // billboard lines, with the value 0. The row is copied over the zeros when there is one.
    memset((void*)&gpu, 0, sizeof(gpu));
    if (const vyr_gpu_particle_properties_s* row = vyr__get_gpu_particle_properties(descriptor)) gpu = *row;
    const vyr_common_state_properties_s& common = descriptor->common;
    const uint32_t state = state_flags;
    const uint32_t props = property_flags;

    line_writer out = {stream, true};
    out("image_play_once=%i", bit(state, VYR_STATE_IMAGE_PLAY_ONCE));
    out("image_reverse_animation=%i", bit(state, VYR_STATE_IMAGE_REVERSE_ANIMATION));
    out("image_animate=%i", bit(state, VYR_STATE_IMAGE_ANIMATE));
    out("image_random_start_frame=%i", bit(state, VYR_STATE_IMAGE_RANDOM_START_FRAME));
    out("spawn_location_source=%i", bit(state, VYR_STATE_SPAWN_LOCATION_SOURCE));
    out("use_color_hint=%i", bit(state, VYR_STATE_USE_COLOR_HINT));
    out("relative_position=%i", bit(state, VYR_STATE_RELATIVE_POSITION));
    // This bit comes from the property flags, although the lines around it read the state flags.
    // Testing it against the wrong word would compile and write an unrelated bit.
    out("run_on_gpu=%i", bit(props, VYR_PROPERTY_RUN_ON_GPU));
    out("single=%i", bit(state, VYR_STATE_SINGLE));
    out("spawn_on_grid=%i", bit(state, VYR_STATE_SPAWN_ON_GRID));
    out("grid_spawn_clockwise=%i", bit(state, VYR_STATE_GRID_SPAWN_CLOCKWISE));
    out("fill_area=%i", bit(state, VYR_STATE_FILL_AREA));
    out("grid_spawn_random=%i", bit(state, VYR_STATE_GRID_SPAWN_RANDOM));
    out("uniform_distribution=%i", bit(state, VYR_STATE_UNIFORM_DISTRIBUTION));
    out("emitter_handle_auto_center=%i", bit(state, VYR_STATE_EMITTER_HANDLE_AUTO_CENTER));
    out("random_color=%i", bit(state, VYR_STATE_RANDOM_COLOR));
    out("exclude_from_global_hue=%i", bit(state, VYR_STATE_EXCLUDE_FROM_GLOBAL_HUE));
    // The cast fits the 64-bit hash to %llu on platforms where uint64_t is an unsigned long.
    out("image_hash=%llu", (unsigned long long)shared->image_hash);
    out("image_start_frame=%f", as_double(shared->image_start_frame));
    // The end frame is kept in the common state, while the start frame and frame rate come from
    // the shared record.
    out("image_end_frame=%f", as_double(common.image_end_frame));
    out("image_frame_rate=%f", as_double(shared->image_frame_rate));
    out("paired_emitter_hash=%llu", (unsigned long long)shared->paired_emitter_hash);
    // Counts go out unsigned: 3000000000 would appear as -1294967296 through a 32-bit %i.
    out("spawn_amount=%u", shared->spawn_amount);
    out("spawn_amount_variation=%u", shared->spawn_amount_variation);
    out("emission_type=%i", (int)shared->emission_type);
    out("emission_direction=%i", (int)particle->emission_direction);
    out("noise_algorithm=%i", (int)particle->noise_algorithm);
    out("grid_rows=%f", as_double(shared->grid_rows));
    out("grid_columns=%f", as_double(shared->grid_columns));
    out("grid_depth=%f", as_double(shared->grid_depth));
    out("delay_spawning=%f", as_double(common.delay_spawning));
    out("loop_length=%f", as_double(common.loop_length));
    out("drag_half_life=%f", as_double(particle->drag_half_life));
    out("noise_speed_bias=%f", as_double(particle->noise_speed_bias));
    out("base_noise_step_x=%f", as_double(shared->base_noise_step_x));
    out("base_noise_step_y=%f", as_double(shared->base_noise_step_y));
    out("base_noise_step_z=%f", as_double(shared->base_noise_step_z));
    out("noise_offset_variation=%f", as_double(shared->noise_offset_variation));
    out("spawn_impulse=%f", as_double(particle->spawn_impulse));
    out("spawn_impulse_variation=%f", as_double(particle->spawn_impulse_variation));
    out("spawn_distance_spacing=%f", as_double(particle->spawn_distance_spacing));
    out("spawn_distance_max_rate=%f", as_double(particle->spawn_distance_max_rate));
    out("drag_variation=%f", as_double(particle->drag_variation));
    out("emission_distribution=%i", (int)particle->emission_steps.distribution);
    out("emission_divisions=%u", particle->emission_steps.divisions);
    out("emission_jitter=%f", as_double(particle->emission_steps.jitter));
    // One flags word feeds two lines: bit 0x1 is the restart line here, and bits 0x2 and 0x4 make
    // up the layout line that follows. A word of 0x5 writes restart 1 and layout 2.
    out("emission_steps_restart=%i", bit(particle->emission_steps.flags, 0x1));
    out("emission_layout=%i", vyr__emission_layout(particle->emission_steps.flags));
    out("roll_distribution=%i", (int)particle->roll_steps.distribution);
    out("roll_divisions=%u", particle->roll_steps.divisions);
    out("roll_jitter=%f", as_double(particle->roll_steps.jitter));
    // For the roll steps just bit 0x1 is written; there is no layout line as there is for
    // emission.
    out("roll_steps_restart=%i", bit(particle->roll_steps.flags, 0x1));
    out("emitter_handle_x=%f", as_double(descriptor->emitter_handle_x));
    out("emitter_handle_y=%f", as_double(descriptor->emitter_handle_y));
    out("emitter_handle_z=%f", as_double(descriptor->emitter_handle_z));
    out("single_shot_limit=%u", shared->single_shot_limit);
    out("single_decay_amount=%u", shared->single_decay_amount);
    out("single_decay_time=%f", as_double(shared->single_decay_time));
    out("single_decay_shape=%f", as_double(shared->single_decay_shape));
    out("layer=%u", shared->layer);
    // Both image handles come from the local copy, so they are 0 when the emitter has no GPU row.
    out("image_handle_x=%f", as_double(gpu.image_handle_x));
    out("image_handle_y=%f", as_double(gpu.image_handle_y));
    out("end_behaviour=%i", (int)particle->end_behaviour);
    out("angle_setting=%u", particle->angle_setting);
    out("angle_offset=%f", as_double(common.angle_offset));
    out("angle_offset_pitch=%f", as_double(common.angle_offset_pitch));
    out("angle_offset_yaw=%f", as_double(common.angle_offset_yaw));
    // The option is the low two bits of the GPU flags, so it ranges from 0 to 3: flags of 0x6 give
    // 2. The mask keeps the word's other bits out of the value.
    out("billboard_option=%u", gpu.flags & 0x3u);
    out("vector_align_type=%u", particle->vector_align_type);
    out("relative_angle=%i", bit(props, VYR_PROPERTY_RELATIVE_ANGLE));
    out("match_amount_to_grid_points=%i", bit(props, VYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS));
    out("wrap_single_sprite=%i", bit(props, VYR_PROPERTY_WRAP_SINGLE_SPRITE));
    out("area_open_ends=%i", bit(props, VYR_PROPERTY_AREA_OPEN_ENDS));
    out("edge_traversal=%i", bit(props, VYR_PROPERTY_EDGE_TRAVERSAL));
    out("base_uniform_size=%i", bit(props, VYR_PROPERTY_BASE_UNIFORM_SIZE));
    out("lifetime_uniform_size=%i", bit(props, VYR_PROPERTY_LIFETIME_UNIFORM_SIZE));
    out("use_spawn_ratio=%i", bit(props, VYR_PROPERTY_USE_SPAWN_RATIO));
    out("alt_velocity_lifetime_sampling=%i", bit(props, VYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING));
    out("alt_color_lifetime_sampling=%i", bit(props, VYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING));
    out("alt_size_lifetime_sampling=%i", bit(props, VYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING));
    out("use_path_as_trajectory=%i", bit(props, VYR_PROPERTY_USE_PATH_AS_TRAJECTORY));
    out("orient_to_camera=%i", bit(props, VYR_PROPERTY_ORIENT_TO_CAMERA));
    // Not in any of the records passed in; it is fetched through descriptor->library, which
    // therefore has to be set.
    out("color_interpolation_mode=%i", (int)vyr__color_interpolation_mode(descriptor));
    return out.ok;
}

// The ribbon counterpart, with the same treatment of missing records and failed appends. Shared
// and common settings use the keys of the particle emitter, while the ribbon's own values come
// from its record and from ribbon_flags. There is no parameter for the property flags.
bool vyr__stream_ribbon_emitter_properties(vyr_effect_descriptor_s* descriptor, const vyr_shared_emitter_properties_s* shared,
                                           const vyr_ribbon_emitter_properties_s* ribbon, uint32_t state_flags,
                                           uint32_t ribbon_flags, vyr_stream_s* stream) {
    if (!descriptor || !shared || !ribbon || !stream) return true;
    const vyr_common_state_properties_s& common = descriptor->common;
    const uint32_t state = state_flags;

    line_writer out = {stream, true};
    out("image_play_once=%i", bit(state, VYR_STATE_IMAGE_PLAY_ONCE));
    out("image_reverse_animation=%i", bit(state, VYR_STATE_IMAGE_REVERSE_ANIMATION));
    out("image_animate=%i", bit(state, VYR_STATE_IMAGE_ANIMATE));
    out("image_random_start_frame=%i", bit(state, VYR_STATE_IMAGE_RANDOM_START_FRAME));
    out("relative_position=%i", bit(state, VYR_STATE_RELATIVE_POSITION));
    out("single=%i", bit(state, VYR_STATE_SINGLE));
    out("spawn_on_grid=%i", bit(state, VYR_STATE_SPAWN_ON_GRID));
    out("grid_spawn_clockwise=%i", bit(state, VYR_STATE_GRID_SPAWN_CLOCKWISE));
    out("fill_area=%i", bit(state, VYR_STATE_FILL_AREA));
    out("grid_spawn_random=%i", bit(state, VYR_STATE_GRID_SPAWN_RANDOM));
    out("emitter_handle_auto_center=%i", bit(state, VYR_STATE_EMITTER_HANDLE_AUTO_CENTER));
    out("spawn_location_source=%i", bit(state, VYR_STATE_SPAWN_LOCATION_SOURCE));
    // Read straight from the descriptor's common state, as the caller hands over just the state
    // and ribbon flags.
    out("orient_to_camera=%i", bit(common.property_flags, VYR_PROPERTY_ORIENT_TO_CAMERA));
    out("image_hash=%llu", (unsigned long long)shared->image_hash);
    out("image_start_frame=%f", as_double(shared->image_start_frame));
    out("image_end_frame=%f", as_double(common.image_end_frame));
    out("image_frame_rate=%f", as_double(shared->image_frame_rate));
    out("paired_emitter_hash=%llu", (unsigned long long)shared->paired_emitter_hash);
    out("spawn_amount=%u", shared->spawn_amount);
    out("spawn_amount_variation=%u", shared->spawn_amount_variation);
    out("emission_type=%i", (int)shared->emission_type);
    out("delay_spawning=%f", as_double(common.delay_spawning));
    out("loop_length=%f", as_double(common.loop_length));
    out("emitter_handle_x=%f", as_double(descriptor->emitter_handle_x));
    out("emitter_handle_y=%f", as_double(descriptor->emitter_handle_y));
    out("emitter_handle_z=%f", as_double(descriptor->emitter_handle_z));
    out("single_shot_limit=%u", shared->single_shot_limit);
    out("single_decay_amount=%u", shared->single_decay_amount);
    out("single_decay_time=%f", as_double(shared->single_decay_time));
    out("single_decay_shape=%f", as_double(shared->single_decay_shape));
    out("layer=%u", shared->layer);
    out("ribbon_segment_count=%u", ribbon->ribbon_segment_count);
    out("ribbon_shader_type=%u", ribbon->ribbon_shader_type);
    out("ribbon_fixed_angle_normal_x=%f", as_double(ribbon->ribbon_fixed_angle_normal_x));
    out("ribbon_fixed_angle_normal_y=%f", as_double(ribbon->ribbon_fixed_angle_normal_y));
    out("ribbon_fixed_angle_normal_z=%f", as_double(ribbon->ribbon_fixed_angle_normal_z));
    // From here on the switches are tested against ribbon_flags, whose masks belong to a different
    // word than the state masks above.
    out("static_ribbon=%i", bit(ribbon_flags, VYR_RIBBON_STATIC));
    out("ribbon_path_morph=%i", bit(ribbon_flags, VYR_RIBBON_PATH_MORPH));
    out("ribbon_noise=%i", bit(ribbon_flags, VYR_RIBBON_NOISE));
    out("ribbon_noise_frequency=%f", as_double(ribbon->ribbon_noise_frequency));
    out("ribbon_noise_speed=%f", as_double(ribbon->ribbon_noise_speed));
    out("ribbon_noise_phase_range=%f", as_double(ribbon->ribbon_noise_phase_range));
    out("ribbon_noise_lock_rate=%f", as_double(ribbon->ribbon_noise_lock_rate));
    out("ribbon_noise_algorithm=%u", ribbon->ribbon_noise_algorithm);
    out("ribbon_noise_octaves=%u", ribbon->ribbon_noise_octaves);
    out("ribbon_lag=%i", bit(ribbon_flags, VYR_RIBBON_LAG));
    out("ribbon_orient_to_surface_normal=%i", bit(ribbon_flags, VYR_RIBBON_ORIENT_TO_SURFACE_NORMAL));
    out("ribbon_lag_time=%f", as_double(ribbon->ribbon_lag_time));
    out("color_interpolation_mode=%i", (int)vyr__color_interpolation_mode(descriptor));
    return out.ok;
}

// Effects keep their switches in effect_flags, separate from the state and property words of
// emitters. The other values come from the descriptor itself, apart from the loop length, which is
// in its common state.
bool vyr__stream_effect_properties(const vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) {
    if (!descriptor || !stream) return true;
    const uint32_t flags = descriptor->effect_flags;
    line_writer out = {stream, true};
    out("draw_order_by_age=%i", bit(flags, VYR_EFFECT_DRAW_ORDER_BY_AGE));
    out("draw_order_by_depth=%i", bit(flags, VYR_EFFECT_DRAW_ORDER_BY_DEPTH));
    out("guaranteed_draw_order=%i", bit(flags, VYR_EFFECT_GUARANTEED_DRAW_ORDER));
    out("include_in_sprite_data_export=%i", bit(flags, VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT));
    out("user_spawn_locations=%i", bit(flags, VYR_EFFECT_USER_SPAWN_LOCATIONS));
    out("sort_passes=%u", descriptor->sort_passes);
    out("noise_base_offset_range=%f", as_double(descriptor->noise_base_offset_range));
    out("loop_length=%f", as_double(descriptor->common.loop_length));
    out("warmup_time=%f", as_double(descriptor->warmup_time));
    out("version=%u", descriptor->version);
    out("emitter_handle_x=%f", as_double(descriptor->emitter_handle_x));
    out("emitter_handle_y=%f", as_double(descriptor->emitter_handle_y));
    out("emitter_handle_z=%f", as_double(descriptor->emitter_handle_z));
    out("global_uniform_size=%i", bit(flags, VYR_EFFECT_GLOBAL_UNIFORM_SIZE));
    return out.ok;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Bookmarks: the used slots are those before the first slot whose time is exactly 0 (a
// time that is not a number counts as used).
// ------------------------------------------------------------------------------------------------

bool vyr__stream_effect_bookmarks(const vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) {
    if (!descriptor || !stream) return true;
    // There is no check of ok in the loop: after a failed append the writer drops the remaining
    // lines, and the loop is bounded by VYR_MAX_BOOKMARKS.
    line_writer out = {stream, true};
    for (uint32_t i = 0; i < VYR_MAX_BOOKMARKS; i++) {
        const vyr_bookmark_s& bookmark = descriptor->bookmarks[i];
        // Times of 1.5, 0 and 3 therefore write slot 0 alone; the bookmark behind the gap is not
        // reached.
        if (bookmark.time == 0.0f) break;
        // The reader turns the commas of a name into blanks: a comma is written as the blank it becomes.
        vyr_str_t<256> name;
        // Working on a copy with a forced NUL keeps the scan inside the array even if the stored
        // name fills it without one.
        char raw[sizeof(bookmark.name.text)];
        memcpy(raw, bookmark.name.text, sizeof(raw));
        raw[sizeof(raw) - 1] = 0;
        vyr__line_safe_name(raw, ' ', &name);
        // The name goes last, after the fixed fields. Slot 0 at time 1.5 with flags 1 and the name
        // "Start,loud" gives "bookmark,0,1.500000,1,Start loud". An empty name leaves the line
        // ending in a comma.
        out("bookmark,%i,%f,%i,%s", (int)i, as_double(bookmark.time), (int)bookmark.flags, name.text);
    }
    return out.ok;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Paths
// ------------------------------------------------------------------------------------------------

bool vyr__stream_path_properties(const vyr_emitter_path_s* path, vyr_stream_s* stream) {
    if (!path || !stream) return true;
    line_writer out = {stream, true};
    out("path_mode_origin=%i", bit(path->flags, VYR_PATH_MODE_ORIGIN));
    out("path_mode_node=%i", bit(path->flags, VYR_PATH_MODE_NODE));
    out("path_extrusion_type=%i", (int)path->path_extrusion_type);
    out("path_rotation_range=%f", as_double(path->path_rotation_range));
    out("path_rotation_pitch=%f", as_double(path->path_rotation_pitch));
    out("path_rotation_yaw=%f", as_double(path->path_rotation_yaw));
    out("path_rotation_lifetime=%f", as_double(path->path_rotation_lifetime));
    out("maximum_active_paths=%u", path->maximum_active_paths);
    out("maximum_path_cycles=%u", path->maximum_path_cycles);
    // This is the stored setting. The number of node lines vyr__stream_path_nodes writes follows
    // points.size instead, so the two are independent values.
    out("path_node_count=%u", path->path_node_count);
    out("path_rotation_stagger=%f", as_double(path->path_rotation_stagger));
    out("path_rotation_range_yaw_only=%i", bit(path->flags, VYR_PATH_ROTATION_RANGE_YAW_ONLY));
    // Restart is a bit of the rotation steps' own flags word; the neighbouring switches are bits
    // of path->flags.
    out("path_rotation_steps_restart=%i", bit(path->rotation_steps.flags, 0x1));
    out("path_rotation_distribution=%i", (int)path->rotation_steps.distribution);
    out("path_rotation_divisions=%u", path->rotation_steps.divisions);
    out("path_rotation_jitter=%f", as_double(path->rotation_steps.jitter));
    out("path_reverse_direction=%i", bit(path->flags, VYR_PATH_REVERSE_DIRECTION));
    // The path_handle keys carry the path's offset vector.
    out("path_handle_x=%f", as_double(path->offset.x));
    out("path_handle_y=%f", as_double(path->offset.y));
    out("path_handle_z=%f", as_double(path->offset.z));
    return out.ok;
}

// A float's "%.6f" text is at most 47 characters (sign, 39 digits, point, 6 decimals), so the
// 64-byte text always holds it whole.
float vyr__text_float(float value) {
    // NaN and the infinities have no decimal text to go through, so they come back unchanged.
    if (!isfinite(value)) return value;
    vyr_str_t<64> text;
    // Gives the value a float has after being written as text and read back. 0.1234567 becomes
    // "0.123457" and returns as the float nearest to that; 0.0000001 becomes "0.000000" and
    // returns as 0.
    text.Setf("%f", (double)value);
    return (float)vyr__parse_double(text.text, nullptr);
}

void vyr__format_path_coordinate(float value, vyr_str_t<64>* out) {
    if (!out) return;
    // Writes six decimals and then drops trailing zeros: 2.5 goes from "2.500000" to "2.5", and 3
    // from "3.000000" to "3.0". A value too small for six decimals, such as 0.0000001, ends as
    // "0.0".
    out->Setf("%.6f", (double)value);
    char* text = out->text;
    char* point = strchr(text, '.');
    // The text of NaN or an infinity has no point, so it stays as formatted and keeps the length
    // Setf gave it.
    if (!point) return;
    size_t length = strlen(text);
    // In "3.000000" the point is at index 1, so keep is 3 and trimming stops at "3.0". Without
    // this limit the point would be left with no digit behind it.
    const size_t keep = (size_t)(point - text) + 2; // the first digit after the point stays
    while (length > keep && text[length - 1] == '0') text[--length] = 0;
    // Trimming shortens the text behind the string's back, so its length is set again, counting
    // the NUL: "2.5" gives 4.
    out->length = (uint32_t)length + 1;
}

bool vyr__stream_path_nodes(const vyr_emitter_path_s* path, vyr_stream_s* stream) {
    // A path without points writes no tags either, so an empty node block never appears in the
    // text.
    if (!path || !stream || path->points.size == 0) return true;
    line_writer out = {stream, true};
    out("%i", (int)vyr_tag_path_nodes_start);
    // Three separate strings, because all of them must be alive when the line is put together;
    // they are overwritten for each point.
    vyr_str_t<64> x, y, z;
    for (uint32_t i = 0; i < path->points.size && out.ok; i++) {
        const vyr_vec3_t& point = path->points.data[i];
        vyr__format_path_coordinate(point.x, &x);
        vyr__format_path_coordinate(point.y, &y);
        vyr__format_path_coordinate(point.z, &z);
        // The coordinates are already text here, so a point (2.5, 0, -1) is written as
        // "2.5,0.0,-1.0" and not with six decimals.
        out("%s,%s,%s", x.text, y.text, z.text);
    }
    // After a failure in the loop this tag is dropped as well, and the false result tells the
    // caller that the block is incomplete.
    out("%i", (int)vyr_tag_path_nodes_end);
    return out.ok;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Forces: "force3", the slot, the type, the space and the enabled word, the strength and
// the delay, then the type's own values. A type above 4 is skipped and the next force keeps its own
// slot number.
// ------------------------------------------------------------------------------------------------

static uint32_t vyr__forces_in_use(const vyr_particle_emitter_properties_s* particle) {
    // A stored count above VYR_MAX_FORCES is cut to it, which bounds the loops that index the
    // forces array. The force lines and the force graphs both use this count, so they cover the
    // same slots.
    return particle->force_count < VYR_MAX_FORCES ? particle->force_count : VYR_MAX_FORCES;
}

// Only particle emitters have forces: the same slot number of a ribbon emitter names a ribbon record.
bool vyr__stream_emitter_forces(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) {
    if (!descriptor || !stream || descriptor->type != vyr_type_emitter) return true;
    const vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(descriptor);
    if (!particle) return true;
    line_writer out = {stream, true};
    const uint32_t count = vyr__forces_in_use(particle);
    for (uint32_t i = 0; i < count; i++) {
        const vyr_force_s& force = particle->forces[i];
        // The slot is the array index, and the graph names of vyr__each_force_graph end in the
        // same number. A disabled force is written too, with its enabled word as stored.
        const int slot = (int)i, type = (int)force.type, space = (int)force.space, enabled = (int)force.enabled;
        switch (force.type) {
        case vyr_force_wind:
            // The first seven fields, from "force3" to the delay, are common to all types; what
            // follows depends on the type. Wind adds its direction, which makes ten fields.
            out("force3,%i,%i,%i,%i,%f,%f,%f,%f,%f", slot, type, space, enabled, as_double(force.strength), as_double(force.delay),
                as_double(force.direction.x), as_double(force.direction.y), as_double(force.direction.z));
            break;
        case vyr_force_attract:
            // Attract adds origin and radius, eleven fields in all.
            out("force3,%i,%i,%i,%i,%f,%f,%f,%f,%f,%f", slot, type, space, enabled, as_double(force.strength), as_double(force.delay),
                as_double(force.origin.x), as_double(force.origin.y), as_double(force.origin.z), as_double(force.radius));
            break;
        case vyr_force_vortex:
            // The longest line, with twenty fields: after the common seven come origin, radius,
            // axis, the two ratios, fluctuation and its speed, and last the lobes and seed as
            // unsigned numbers. Arguments and conversions must stay in step, since the variadic
            // call does not check them.
            out("force3,%i,%i,%i,%i,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%u,%u", slot, type, space, enabled, as_double(force.strength),
                as_double(force.delay), as_double(force.origin.x), as_double(force.origin.y), as_double(force.origin.z), as_double(force.radius), as_double(force.axis.x),
                as_double(force.axis.y), as_double(force.axis.z), as_double(force.radial_ratio), as_double(force.axial_ratio), as_double(force.fluctuation),
                as_double(force.fluctuation_speed), force.lobes, force.seed);
            break;
        case vyr_force_shockwave:
            // Shockwave shares origin and radius with attract, then adds its speed and thickness,
            // thirteen fields in all.
            out("force3,%i,%i,%i,%i,%f,%f,%f,%f,%f,%f,%f,%f", slot, type, space, enabled, as_double(force.strength), as_double(force.delay),
                as_double(force.origin.x), as_double(force.origin.y), as_double(force.origin.z), as_double(force.radius), as_double(force.shockwave_speed),
                as_double(force.shockwave_thickness));
            break;
        case vyr_force_noise:
            // The algorithm is an integer placed between the delay and the origin, so the origin
            // starts one field later than in the other types that have one.
            out("force3,%i,%i,%i,%i,%f,%f,%i,%f,%f,%f,%f", slot, type, space, enabled, as_double(force.strength), as_double(force.delay),
                (int)force.noise_algorithm, as_double(force.origin.x), as_double(force.origin.y), as_double(force.origin.z), as_double(force.radius));
            break;
        // With types wind, 9 and wind in slots 0, 1 and 2, lines appear for slots 0 and 2, and the
        // third force is not renumbered.
        default:
            break;
        }
    }
    return out.ok;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Graphs: node lines "name,frame,value,curved,left x,left y,right x,right y" and one
// settings line per graph. Graph settings flags are written as their bit values.
// ------------------------------------------------------------------------------------------------

static void vyr__node_line(line_writer& out, const char* name, const vyr_attribute_node_s* node) {
    // Holds the value of the VYR_NODE_CURVED bit when the node is curved, else 0, as with the
    // other flags in the text.
    const int curved = (int)(node->flags & VYR_NODE_CURVED);
    // Without a name the line has just the seven numbers and no leading comma.
    // vyr__add_graph_to_stream uses this form when called without names.
    if (name) {
        out("%s,%f,%f,%i,%f,%f,%f,%f", name, as_double(node->frame), as_double(node->value), curved, as_double(node->left_x), as_double(node->left_y),
            as_double(node->right_x), as_double(node->right_y));
    } else {
        out("%f,%f,%i,%f,%f,%f,%f", as_double(node->frame), as_double(node->value), curved, as_double(node->left_x), as_double(node->left_y), as_double(node->right_x),
            as_double(node->right_y));
    }
}

// Writes one line per node in index order, with the name repeated on each, so several graphs can
// share a block. The name comes from the caller because a force graph's name also carries its
// slot. A graph without nodes writes nothing and returns true.
bool vyr__stream_graph(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream) {
    (void)descriptor; // the lines depend on the graph alone
    if (!name || !graph || !stream) return true;
    line_writer out = {stream, true};
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count && out.ok; i++) vyr__node_line(out, name, vyr__graph_node(graph, i));
    return out.ok;
}

// Puts all settings of a graph on a single line that starts with its name, so a graph without
// nodes still gets its settings line. The caller must pass the name used for the node lines, as
// that is what ties the two together.
bool vyr__stream_graph_properties(const char* name, vyr_effect_descriptor_s* descriptor, const vyr_graph_s* graph, vyr_stream_s* stream) {
    (void)descriptor;
    if (!name || !graph || !stream) return true;
    line_writer out = {stream, true};
    // The two literals join into one format, and the comma ending the first separates
    // oscillator_type from oscillator_frequency. The ten conversions must match the ten arguments
    // in order and type.
    out("%s,easing_type=%u,use_bezier_sampling=%i,multi_node=%i,enable_oscillator=%i,oscillator_type=%u,"
        "oscillator_frequency=%f,oscillator_amplitude=%f,oscillator_offset_x=%f,oscillator_offset_y=%f",
        name, graph->easing, bit(graph->flags, VYR_GRAPH_BEZIER), bit(graph->flags, VYR_GRAPH_MULTI_NODE),
        bit(graph->flags, VYR_GRAPH_OSCILLATOR), graph->oscillator_type, as_double(graph->oscillator.frequency),
        as_double(graph->oscillator.amplitude), as_double(graph->oscillator.offset_x), as_double(graph->oscillator.offset_y));
    return out.ok;
}

// Writes the node lines of a graph outside any list, so the name comes from the graph's stored
// type and not from a position. With with_name false the type does not matter, and the lines hold
// numbers alone.
bool vyr__add_graph_to_stream(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream, const vyr_graph_s* graph, bool with_name) {
    (void)descriptor;
    if (!graph || !stream) return true;
    // Held by value in this function, so the pointer handed to the node lines stays valid for the
    // whole loop.
    vyr_str_t<64> name = vyr__graph_type_to_property_string(graph->type);
    if (with_name && name.characters() == 0) return true; // a graph of no known type has no line name
    line_writer out = {stream, true};
    const uint32_t count = vyr__graph_node_count(graph);
    for (uint32_t i = 0; i < count && out.ok; i++) vyr__node_line(out, with_name ? name.text : nullptr, vyr__graph_node(graph, i));
    return out.ok;
}

// The list's kind and the position decide the type first; the type stored in the graph is just the
// fallback. Callers skip a graph whose name comes back empty, in the node block and the settings
// block alike.
vyr_str_t<64> vyr__list_graph_name(const vyr_graph_list_s* list, uint32_t index) {
    uint32_t type = vyr__graph_type_of_list_index(list->kind, index);
    // The range check guards the read of the stored type; an index past the end keeps
    // vyr_graph_none.
    if (type == vyr_graph_none && index < list->graphs.size) type = list->graphs.data[index].type;
    return vyr__graph_type_to_property_string(type);
}

// Calls `write(name, graph)` for every graph of every used force's wave list, with the name the
// reader resolves back to that force: the graph's property name, "_" and the slot.
template <typename Write>
static bool vyr__each_force_graph(vyr_effect_descriptor_s* descriptor, Write write) {
    // Other descriptor types and a missing record have no force graphs, which counts as success:
    // write is not called and the result is true.
    if (!descriptor || descriptor->type != vyr_type_emitter) return true;
    const vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(descriptor);
    if (!particle) return true;
    const uint32_t count = vyr__forces_in_use(particle);
    // Checked by both loops, so the first failed write ends the whole walk and not just the
    // current force.
    bool ok = true;
    for (uint32_t i = 0; i < count && ok; i++) {
        const uint32_t slot = particle->forces[i].wave_list;
        // A force without a wave list is passed over, but the index still moves on, so later
        // graphs keep the numbers of their own forces.
        if (slot == VYR_NONE) continue;
        const vyr_graph_list_s* list = vyr__get_library_graph_list(descriptor->library, slot);
        if (!list) continue;
        for (uint32_t g = 0; g < list->graphs.size && ok; g++) {
            vyr_str_t<64> type_name = vyr__list_graph_name(list, g);
            if (type_name.characters() == 0) continue;
            // Large enough for a name from a 64-byte string, the underscore and the digits of an
            // int, so the suffix is not cut off.
            vyr_str_t<128> name;
            // A property name "abc" on the force in slot 2 becomes "abc_2". Without the slot, the
            // same graph of two forces would have the same name.
            name.Setf("%s_%i", type_name.text, (int)i);
            // The name lives for this round alone, so write must use it during the call and not
            // keep the pointer.
            ok = write(name.text, &list->graphs.data[g]);
        }
    }
    return ok;
}

// Writes the node lines of all force graphs by passing vyr__stream_graph to the shared walk. A
// null descriptor is handled there, so just the stream is checked here.
bool vyr__stream_emitter_force_graphs(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) {
    if (!stream) return true;
    // Capturing by reference is enough, because the walk calls the lambda before it returns and
    // does not store it.
    return vyr__each_force_graph(descriptor, [&](const char* name, const vyr_graph_s* graph) {
        return vyr__stream_graph(name, descriptor, graph, stream);
    });
}

// Uses the same walk as the node lines, so both blocks name the graphs alike and list them in the
// same order. Changing the naming or the skipping in one place alone would break that match.
bool vyr__stream_emitter_force_graph_properties(vyr_effect_descriptor_s* descriptor, vyr_stream_s* stream) {
    if (!stream) return true;
    return vyr__each_force_graph(descriptor, [&](const char* name, const vyr_graph_s* graph) {
        return vyr__stream_graph_properties(name, descriptor, graph, stream);
    });
}
