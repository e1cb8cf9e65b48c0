// What every library record holds before anybody edits it. Each record starts from zero bytes
// (padding included, so that equal records hash equally) and then gets its defaults.

#include <string.h>

#include "vyrelight.h"

// Fills a record in place and overwrites all of it, so wave lists that its forces still name must
// be released beforehand.
void vyr__init_emitter_properties(vyr_particle_emitter_properties_s* properties) {
    memset((void*)properties, 0, sizeof(*properties));
    properties->angle_setting = VYR_ANGLE_RANDOM_ROLL | VYR_ANGLE_SPECIFY_PITCH | VYR_ANGLE_SPECIFY_YAW; // 0xC2
    properties->emission_direction = vyr_direction_outwards;
    properties->spawn_distance_max_rate = 200.0f;
    properties->emission_steps.divisions = 12;
    properties->roll_steps.divisions = 12;
    // Every force slot is prepared although force_count is 0. Zero bytes alone would not do: a
    // wave_list of 0 names the first graph list, while VYR_NONE means no list.
    for (uint32_t i = 0; i < VYR_MAX_FORCES; i++) properties->forces[i] = vyr__initial_force();
    properties->force_count = 0;
}

// The by-value form serves vyr__take_slot, which copies the whole record over a reused slot so
// that nothing of the previous holder remains.
vyr_particle_emitter_properties_s vyr__default_particle_emitter_properties(void) {
    vyr_particle_emitter_properties_s properties;
    vyr__init_emitter_properties(&properties);
    return properties;
}

// image_hash stays 0 here. Unless a shape is stored under that key,
// vyr__update_library_particle_shape_references gives the emitter the fallback shape, if there is
// one.
vyr_shared_emitter_properties_s vyr__default_shared_emitter_properties(void) {
    vyr_shared_emitter_properties_s properties;
    memset((void*)&properties, 0, sizeof(properties));
    properties.spawn_amount = 1;
    properties.single_decay_time = 1000.0f;
    properties.single_decay_shape = 1.0f;
    return properties;
}

vyr_ribbon_emitter_properties_s vyr__default_ribbon_emitter_properties(void) {
    vyr_ribbon_emitter_properties_s properties;
    memset((void*)&properties, 0, sizeof(properties));
    // Keeps the fixed-angle normal from starting as a zero vector, which has no direction.
    properties.ribbon_fixed_angle_normal_y = 1.0f;
    properties.ribbon_noise_frequency = 4.0f;
    properties.ribbon_noise_speed = 1.0f;
    properties.ribbon_noise_phase_range = 8.0f;
    properties.ribbon_noise_algorithm = 2;
    properties.ribbon_noise_octaves = 1;
    properties.ribbon_lag_time = 150.0f;
    return properties;
}

vyr_camera_settings_s vyr__default_camera_settings(void) {
    vyr_camera_settings_s camera;
    memset((void*)&camera, 0, sizeof(camera));
    camera.position_x = 0.0f;
    camera.position_y = 3.5f;
    camera.position_z = 7.5f;
    // The three angles are in radians: pitch is -30 degrees, yaw -90 and the field of view 60.
    camera.pitch = -0.52359877559829887f; // -pi / 6
    camera.yaw = -1.5707963267948966f;    // -pi / 2
    camera.fov = 1.0471975511965976f;     // pi / 3
    camera.floor_height = -10.0f;
    camera.isometric_scale = 5.0f;
    camera.isometric = 0;
    camera.hide_floor = 0;
    return camera;
}

// Carries a full camera of its own, so editing it leaves the preview camera record unaffected.
vyr_sprite_sheet_settings_s vyr__default_sprite_sheet_settings(void) {
    vyr_sprite_sheet_settings_s settings;
    memset((void*)&settings, 0, sizeof(settings));
    settings.frame_width = 256.0f;
    settings.frame_height = 256.0f;
    settings.zoom = 1.0f;
    settings.frames = 32;
    settings.current_frame = 1;
    settings.animation_flags = 12;
    settings.animation_view_mode = 1;
    settings.playback_speed = 1.0f;
    // The float is given by its bit pattern to fix its exact value. memcpy moves those bits
    // unchanged, whereas a plain assignment would convert the integer and store about 1.09
    // billion.
    const uint32_t offset_bits = 0x41046C6Fu; // 8.27647305
    memcpy(&settings.animation_offset_into_camera, &offset_bits, sizeof(float));
    settings.camera = vyr__default_camera_settings();
    settings.scale = 1.0f;
    return settings;
}

vyr_sprite_data_settings_s vyr__default_sprite_data_settings(void) {
    vyr_sprite_data_settings_s settings;
    memset((void*)&settings, 0, sizeof(settings));
    settings.frames = 32;
    // Starts equal to frames; change the two defaults together.
    settings.frames_after_compression = 32;
    settings.reserved_a = 1;
    settings.flags = 12;
    settings.reserved_c = 1;
    settings.playback_speed = 1.0f;
    settings.recording_frame_rate = 60.0f;
    return settings;
}

// The slot code passes view mode 0 for plain preview settings and 1 for those attached to an
// effect descriptor; all other defaults are the same for both.
vyr_preview_camera_settings_s vyr__default_preview_camera_settings(uint32_t view_mode) {
    vyr_preview_camera_settings_s settings;
    memset((void*)&settings, 0, sizeof(settings));
    settings.camera = vyr__default_camera_settings();
    settings.preview_camera_view_mode = view_mode;
    settings.preview_effect_z_offset = 5.0f;
    settings.preview_camera_speed = 6.0f;
    settings.preview_attach_effect_to_camera = 0;
    return settings;
}
