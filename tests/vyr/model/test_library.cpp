// The effect library object and its slot arrays: a new library and its registration, the default of
// every record, the free-list order and re-defaulting of reused slots, double releases ignored, the
// clone of a particle-emitter record with its force wave lists, statistics, the root-name check,
// registry removal, freeing templates and sprite data with the library, graph lists and the list
// index -> graph type table, and the simulation and stage services the model calls.

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "support/vyr/library_fixture.h"

#include "vyrelight.h"
#include "simulation/simulation_services.h"

namespace {

using test_kit::LibraryTest;

// Copying the bytes reads the float's representation without breaking aliasing rules. Comparing
// bits is stricter than comparing values: 0.0f and -0.0f are equal as floats but differ here.
uint32_t float_bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One named field of a record: where it lies, how wide it is and the bytes it must hold.
struct Field {
    const char* name;
    size_t offset;
    // At most 8, since ExpectRecord copies this many bytes into a uint64_t.
    size_t size;
    uint64_t expected; // the field's bytes, little-endian (floats by their bits)
};

// The inner cast to the field's width comes first so that a negative value is not sign-extended
// into the upper bytes of expected, which the bytes read from the record leave at zero. The width
// is fixed by the macro, so the member must really have 4 bytes, or 1 for U8_FIELD.
#define U32_FIELD(type, member, value) Field{#member, offsetof(type, member), 4, (uint64_t)(uint32_t)(value)}
#define F32_FIELD(type, member, value) Field{#member, offsetof(type, member), 4, (uint64_t)float_bits(value)}
#define U8_FIELD(type, member, value) Field{#member, offsetof(type, member), 1, (uint64_t)(uint8_t)(value)}

// Checks each field's bytes, then that every byte no field names (padding included) is zero.
void ExpectRecord(const char* record_name, const void* record, size_t record_size, const std::vector<Field>& fields) {
    // A working copy, because checked bytes are erased from it while the record itself stays as it
    // was.
    std::vector<uint8_t> rest((const uint8_t*)record, (const uint8_t*)record + record_size);
    for (const Field& field : fields) {
        // Starting from zero keeps the bytes above a narrow field clear: a one-byte field holding
        // 1 reads as 1 and not as 1 plus leftovers.
        uint64_t actual = 0;
        memcpy(&actual, (const uint8_t*)record + field.offset, field.size);
        EXPECT_EQ(actual, field.expected) << record_name << "." << field.name;
        // Erasing what was checked leaves the unnamed bytes for the scan below. A field missing
        // from the list is therefore still tested, namely for being zero, and a new non-zero
        // default has to be added to the list.
        memset(rest.data() + field.offset, 0, field.size);
    }
    // Demanding zero padding matters beyond this check: other tests here compare whole records
    // with memcmp, which would fail at random if the padding held leftovers.
    for (size_t i = 0; i < record_size; i++) EXPECT_EQ(rest[i], 0) << record_name << " byte " << i << " is not zero";
}

std::vector<Field> CameraFields(size_t base) {
    typedef vyr_camera_settings_s C;
    // The angles are computed in double and then rounded once to float. As the comparison is by
    // bits, an expected value rounded in another way could fail although it looks the same when
    // printed.
    std::vector<Field> fields = {
        F32_FIELD(C, position_x, 0.0f),      F32_FIELD(C, position_y, 3.5f),       F32_FIELD(C, position_z, 7.5f),
        F32_FIELD(C, pitch, (float)(-M_PI / 6)), F32_FIELD(C, yaw, (float)(-M_PI / 2)), F32_FIELD(C, fov, (float)(M_PI / 3)),
        F32_FIELD(C, floor_height, -10.0f),  F32_FIELD(C, isometric_scale, 5.0f),  U8_FIELD(C, isometric, 0),
        U8_FIELD(C, hide_floor, 0),
    };
    // The offsets above count from the start of the camera. Adding base moves them into the record
    // that embeds it, so one list serves both the sprite sheet and the preview camera.
    for (Field& field : fields) field.offset += base;
    return fields;
}

TEST_F(LibraryTest, EveryRecordHoldsItsDefaults) {
    typedef vyr_particle_emitter_properties_s P;
    vyr_particle_emitter_properties_s particle = vyr__default_particle_emitter_properties();
    std::vector<Field> particle_fields = {
        U32_FIELD(P, angle_setting, 0xC2),
        U32_FIELD(P, emission_direction, 1),
        F32_FIELD(P, spawn_distance_max_rate, 200.0f),
        Field{"emission_steps.divisions", offsetof(P, emission_steps) + offsetof(vyr_angle_steps_s, divisions), 4, 12},
        Field{"roll_steps.divisions", offsetof(P, roll_steps) + offsetof(vyr_angle_steps_s, divisions), 4, 12},
        U32_FIELD(P, force_count, 0),
    };
    // The unused forces are checked too, although force_count is 0. Their wave_list must be
    // VYR_NONE and not zero, because 0 is the number of a real graph list.
    for (uint32_t i = 0; i < VYR_MAX_FORCES; i++) {
        size_t force = offsetof(P, forces) + i * sizeof(vyr_force_s);
        particle_fields.push_back(Field{"forces[].enabled", force + offsetof(vyr_force_s, enabled), 4, 1});
        particle_fields.push_back(Field{"forces[].wave_list", force + offsetof(vyr_force_s, wave_list), 4, VYR_NONE});
        // The x component lies at the offset of the direction itself. The remaining components are
        // not listed, so the zero scan holds the default direction to (1, 0, 0).
        particle_fields.push_back(Field{"forces[].direction.x", force + offsetof(vyr_force_s, direction), 4, float_bits(1.0f)});
    }
    ExpectRecord("particle", &particle, sizeof(particle), particle_fields);

    typedef vyr_shared_emitter_properties_s S;
    vyr_shared_emitter_properties_s shared = vyr__default_shared_emitter_properties();
    ExpectRecord("shared", &shared, sizeof(shared),
                 {U32_FIELD(S, spawn_amount, 1), F32_FIELD(S, single_decay_time, 1000.0f), F32_FIELD(S, single_decay_shape, 1.0f)});

    typedef vyr_ribbon_emitter_properties_s R;
    vyr_ribbon_emitter_properties_s ribbon = vyr__default_ribbon_emitter_properties();
    ExpectRecord("ribbon", &ribbon, sizeof(ribbon),
                 {F32_FIELD(R, ribbon_fixed_angle_normal_y, 1.0f), F32_FIELD(R, ribbon_noise_frequency, 4.0f),
                  F32_FIELD(R, ribbon_noise_speed, 1.0f), F32_FIELD(R, ribbon_noise_phase_range, 8.0f),
                  U32_FIELD(R, ribbon_noise_algorithm, 2), U32_FIELD(R, ribbon_noise_octaves, 1), F32_FIELD(R, ribbon_lag_time, 150.0f)});

    typedef vyr_sprite_sheet_settings_s SS;
    vyr_sprite_sheet_settings_s sheet = vyr__default_sprite_sheet_settings();
    std::vector<Field> sheet_fields = {
        F32_FIELD(SS, frame_width, 256.0f), F32_FIELD(SS, frame_height, 256.0f), F32_FIELD(SS, zoom, 1.0f),
        U32_FIELD(SS, frames, 32),          U32_FIELD(SS, current_frame, 1),      U32_FIELD(SS, animation_flags, 12),
        U32_FIELD(SS, animation_view_mode, 1), F32_FIELD(SS, playback_speed, 1.0f),
        Field{"animation_offset_into_camera", offsetof(SS, animation_offset_into_camera), 4, 0x41046C6Fu},
        F32_FIELD(SS, scale, 1.0f),
    };
    for (const Field& field : CameraFields(offsetof(SS, camera))) sheet_fields.push_back(field);
    ExpectRecord("sprite sheet", &sheet, sizeof(sheet), sheet_fields);

    typedef vyr_sprite_data_settings_s SD;
    vyr_sprite_data_settings_s data = vyr__default_sprite_data_settings();
    ExpectRecord("sprite data", &data, sizeof(data),
                 {U32_FIELD(SD, frames, 32), U32_FIELD(SD, frames_after_compression, 32), U32_FIELD(SD, reserved_a, 1),
                  U32_FIELD(SD, flags, 12), U32_FIELD(SD, reserved_c, 1), F32_FIELD(SD, playback_speed, 1.0f),
                  F32_FIELD(SD, recording_frame_rate, 60.0f)});

    typedef vyr_preview_camera_settings_s PC;
    // The argument must change the view mode and nothing else, so both values are checked against
    // the same remaining fields.
    for (uint32_t view_mode : {0u, 1u}) {
        vyr_preview_camera_settings_s camera = vyr__default_preview_camera_settings(view_mode);
        std::vector<Field> camera_fields = {U32_FIELD(PC, preview_camera_view_mode, view_mode), F32_FIELD(PC, preview_effect_z_offset, 5.0f),
                                            F32_FIELD(PC, preview_camera_speed, 6.0f), U8_FIELD(PC, preview_attach_effect_to_camera, 0)};
        for (const Field& field : CameraFields(offsetof(PC, camera))) camera_fields.push_back(field);
        ExpectRecord("preview camera", &camera, sizeof(camera), camera_fields);
    }

    // The slot takes hand out the same records: a detached camera has view mode 0, an effect's 1.
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    // memcmp can be used on whole records because ExpectRecord has already shown that the padding
    // of the default is zero.
    EXPECT_EQ(memcmp(&library->sprite_sheet_settings[effect->sprite_sheet_settings], &sheet, sizeof(sheet)), 0);
    EXPECT_EQ(memcmp(&library->sprite_data_settings[effect->sprite_data_settings], &data, sizeof(data)), 0);
    EXPECT_EQ(library->preview_camera_settings[effect->preview_camera_settings].preview_camera_view_mode, 1u);
    // Nothing has been released, so the take appends a slot directly after the one the effect got.
    uint32_t detached = vyr__allocate_library_preview_camera_settings(library);
    EXPECT_EQ(detached, effect->preview_camera_settings + 1);
    EXPECT_EQ(library->preview_camera_settings[detached].preview_camera_view_mode, 0u);
}

TEST_F(LibraryTest, NewLibraryIsEmptyAndRegistered) {
    EXPECT_TRUE(vyr_LibraryIsInitialised(library));
    EXPECT_EQ(library->tag, 0x71F8u);
    EXPECT_EQ(library->library_version, 1u);
    EXPECT_EQ(vyr_GetLibraryFileVersion(library), 6u);
    EXPECT_EQ(vyr_GetLibraryErrorStatus(library), 0u);
    EXPECT_EQ(library->uid, 0u);
    EXPECT_EQ(library->effects.size, 0u);
    EXPECT_EQ(library->uv_lookup, nullptr);
    ASSERT_NE(library->file_path.data, nullptr);
    // An empty path still has storage holding the terminator, so the text can be read as a C
    // string without a null check.
    EXPECT_STREQ(library->file_path.data, "");
    ASSERT_NE(library->gpu_shapes, nullptr);
    EXPECT_EQ(library->gpu_shapes->tag, 0x571F8u);
    EXPECT_EQ(library->gpu_shapes->rows.size, 0u);
    EXPECT_EQ(library->gpu_shapes->rows.alignment, 16u);
    EXPECT_EQ(library->graph_lists.alignment, 16u);
    EXPECT_EQ(library->paths.bucket_size, 8u);
    EXPECT_EQ(library->name.length, 0u);
    EXPECT_EQ(library->name.text[0], 0);
    EXPECT_EQ(library->has_file, 0);
    EXPECT_EQ(library->unsaved_changes, 0);

    // The registry is keyed by the library's address and gives a position in data. VYR_NONE stands
    // for an unknown key and must be ruled out before it is used as an index.
    uint32_t index = vyrCurrentContext->libraries.GetIndex((uint64_t)(uintptr_t)library);
    ASSERT_NE(index, VYR_NONE);
    EXPECT_EQ(vyrCurrentContext->libraries.data[index], library);

    // Ids count up from the context's counter.
    vyr_library_s* second = vyr_CreateLibrary();
    EXPECT_EQ(second->library_id, library->library_id + 1);
    vyr_FreeLibrary(second);

    EXPECT_FALSE(vyr_LibraryIsInitialised(nullptr));
    // The low 16 bits of this tag equal those of a library tag (0x71F8), so the object is told
    // apart only if the whole 32-bit word is compared.
    uint32_t stage_tagged[4] = {0x171F8u, 0, 0, 0};
    EXPECT_FALSE(vyr_LibraryIsInitialised((const vyr_library_s*)stage_tagged));
    // Freeing ignores null and an object of another kind.
    vyr_FreeLibrary(nullptr);
    // The tag has to be tested before anything else is touched: the array is 16 bytes on the
    // stack, with none of the fields a library release would go through.
    vyr_FreeLibrary((vyr_library_s*)stage_tagged);
    EXPECT_EQ(stage_tagged[0], 0x171F8u);
}

TEST_F(LibraryTest, FreeingRemovesFromTheRegistryAndLowersLaterIndexes) {
    vyr_library_s* second = vyr_CreateLibrary();
    vyr_library_s* third = vyr_CreateLibrary();
    vyr_storage_map_t<vyr_library_s*>* registry = &vyrCurrentContext->libraries;
    // The fixture's library plus the two made here. The exact count also shows that no library of
    // an earlier test is still registered.
    ASSERT_EQ(registry->size(), 3u);

    vyr_FreeLibrary(library); // the first one registered
    // The object is gone, so the fixture's pointer is cleared; a later vyr_FreeLibrary on null
    // does nothing.
    library = nullptr;
    ASSERT_EQ(registry->size(), 2u);
    // The key map must shrink together with the data array. A key left behind would give an index
    // for a library that no longer exists.
    EXPECT_EQ(registry->map.size, 2u);
    // After the first entry goes, the other two occupy positions 0 and 1. The order is left open;
    // what counts is that the stored index of each still leads to its own pointer.
    for (vyr_library_s* live : {second, third}) {
        uint32_t index = registry->GetIndex((uint64_t)(uintptr_t)live);
        ASSERT_LT(index, 2u);
        EXPECT_EQ(registry->data[index], live);
    }
    vyr_FreeLibrary(third);
    uint32_t index = registry->GetIndex((uint64_t)(uintptr_t)second);
    // With one library left, its index must be 0. A registry that did not adjust the stored
    // indexes on removal would still answer 1 or 2.
    ASSERT_EQ(index, 0u);
    EXPECT_EQ(registry->data[0], second);
    vyr_FreeLibrary(second);
    EXPECT_EQ(registry->size(), 0u);
}

// ------------------------------------------------------------------------------------------------
// Slots
// ------------------------------------------------------------------------------------------------

// Releases one slot of an array through the descriptor-release path.
vyr_common_state_properties_s NoSlots() {
    // Zeroed memory alone would name slot 0 of each array, and a release would then free records
    // of someone else. The seven slot numbers are set to VYR_NONE so that a release touches just
    // the one the caller fills in afterwards.
    vyr_common_state_properties_s common;
    memset(&common, 0, sizeof(common));
    common.graph_list = common.transform_graph_list = common.path = common.second_path = VYR_NONE;
    common.emitter_properties = common.shared_properties = common.gpu_particle_properties = VYR_NONE;
    return common;
}

// The operations one slot array needs to go through the reuse test. Because they are std::function
// objects, a row can mix library functions with lambdas that wrap a release or a comparison.
struct SlotArray {
    const char* name;
    std::function<uint32_t(vyr_library_s*)> take;
    std::function<void(vyr_library_s*, uint32_t)> release;
    std::function<void(vyr_library_s*, uint32_t)> scribble;      // makes the record differ from its defaults
    std::function<bool(vyr_library_s*, uint32_t)> holds_defaults;
    std::function<uint32_t(vyr_library_s*)> free_count;
};

// The property arrays share one release function, and the descriptor type chooses where
// emitter_properties goes: vyr_type_emitter returns it to the particle array,
// vyr_type_ribbon_emitter to the ribbon array. The same number under the wrong type would release
// a record of the other array.
std::vector<SlotArray> SlotArrays() {
    return {
        {"particle emitter", vyr__allocate_library_particle_emitter_properties,
         [](vyr_library_s* l, uint32_t i) { auto c = NoSlots(); c.emitter_properties = i; vyr__free_library_property_slots(l, vyr_type_emitter, &c); },
         [](vyr_library_s* l, uint32_t i) { l->particle_emitter_properties[i].spawn_impulse = 5; l->particle_emitter_properties[i].emission_direction = vyr_direction_specified; },
         [](vyr_library_s* l, uint32_t i) {
             vyr_particle_emitter_properties_s d = vyr__default_particle_emitter_properties();
             return memcmp(&l->particle_emitter_properties[i], &d, sizeof(d)) == 0;
         },
         [](vyr_library_s* l) { return l->free_particle_emitter_properties.size; }},
        {"shared", vyr__allocate_library_shared_properties,
         [](vyr_library_s* l, uint32_t i) { auto c = NoSlots(); c.shared_properties = i; vyr__free_library_property_slots(l, vyr_type_folder, &c); },
         [](vyr_library_s* l, uint32_t i) { l->shared_properties[i].spawn_amount = 40; l->shared_properties[i].emission_type = vyr_emission_other_emitter; },
         [](vyr_library_s* l, uint32_t i) {
             // The shared slot is released under vyr_type_folder, so returning it does not depend
             // on the type being an emitter type.
             vyr_shared_emitter_properties_s d = vyr__default_shared_emitter_properties();
             return memcmp(&l->shared_properties[i], &d, sizeof(d)) == 0;
         },
         [](vyr_library_s* l) { return l->free_shared_properties.size; }},
        {"ribbon", vyr__allocate_library_ribbon_emitter_properties,
         [](vyr_library_s* l, uint32_t i) { auto c = NoSlots(); c.emitter_properties = i; vyr__free_library_property_slots(l, vyr_type_ribbon_emitter, &c); },
         [](vyr_library_s* l, uint32_t i) { l->ribbon_properties[i].ribbon_lag_time = 1; l->ribbon_properties[i].ribbon_segment_count = 9; },
         [](vyr_library_s* l, uint32_t i) {
             vyr_ribbon_emitter_properties_s d = vyr__default_ribbon_emitter_properties();
             return memcmp(&l->ribbon_properties[i], &d, sizeof(d)) == 0;
         },
         [](vyr_library_s* l) { return l->free_ribbon_properties.size; }},
        {"GPU row", vyr__allocate_library_particle_gpu_properties,
         [](vyr_library_s* l, uint32_t i) { auto c = NoSlots(); c.gpu_particle_properties = i; vyr__free_library_property_slots(l, vyr_type_emitter, &c); },
         [](vyr_library_s* l, uint32_t i) { l->gpu_particle_properties[i].image_index = 77; l->gpu_particle_properties[i].reserved[2] = 1; },
         [](vyr_library_s* l, uint32_t i) {
             // A GPU row has no default function; its default is all bytes zero, including the
             // reserved words that the scribble step dirties.
             vyr_gpu_particle_properties_s zero;
             memset(&zero, 0, sizeof(zero));
             return memcmp(&l->gpu_particle_properties[i], &zero, sizeof(zero)) == 0;
         },
         [](vyr_library_s* l) { return l->free_gpu_particle_properties.size; }},
        {"graph list", [](vyr_library_s* l) { return vyr__add_library_graphs(l, vyr_type_effect); },
         vyr__free_library_graph_list,
         [](vyr_library_s* l, uint32_t i) { l->graph_lists[i].color_interpolation_mode = 2; },
         [](vyr_library_s* l, uint32_t i) {
             // Compared field by field, because a list owns storage and its pointers differ from
             // one list to the next. Kind 0 is vyr_type_effect, the kind the take asks for.
             const vyr_graph_list_s& list = l->graph_lists[i];
             return list.kind == 0 && list.graphs.size == VYR_EFFECT_GRAPH_COUNT && list.color_interpolation_mode == 0 &&
                    list.color_ramp_location == 0 && list.graphs[0].nodes.size == 0;
         },
         [](vyr_library_s* l) { return l->free_graph_lists.size; }},
        {"path", vyr__allocate_library_path, vyr__free_library_path,
         [](vyr_library_s* l, uint32_t i) { l->paths[i].maximum_active_paths = 3; l->paths[i].points.push_back({1, 2, 3}); },
         [](vyr_library_s* l, uint32_t i) {
             // The generation is left out on purpose: a release counts it up and the next take
             // keeps it, so a reused path differs from a new one there.
             const vyr_emitter_path_s& p = l->paths[i];
             return p.maximum_active_paths == 0 && p.points.size == 0 && p.freed == 0 && p.node_buffer.granularity == 4;
         },
         [](vyr_library_s* l) { return l->free_paths.size; }},
    };
}

TEST_F(LibraryTest, ReleasedSlotsComeBackLastFirstWithTheirDefaults) {
    for (const SlotArray& array : SlotArrays()) {
        SCOPED_TRACE(array.name);
        // Starting at 0 for every array relies on the rows being independent. A particle emitter
        // record, for example, must not take a graph list, or the graph list row would not begin
        // with slot 0.
        ASSERT_EQ(array.take(library), 0u);
        ASSERT_EQ(array.take(library), 1u);
        // Both records are dirtied before the release; otherwise a take that skipped the reset
        // would still find the defaults and pass.
        array.scribble(library, 0);
        array.scribble(library, 1);
        // The free list becomes 0, 1 and is emptied from its end, so the takes give 1, then 0, and
        // then the new slot 2 once the list is empty.
        array.release(library, 0);
        array.release(library, 1);
        EXPECT_EQ(array.free_count(library), 2u);

        uint32_t order[3];
        for (uint32_t& index : order) {
            index = array.take(library);
            EXPECT_TRUE(array.holds_defaults(library, index)) << "slot " << index;
            // Dirtied again after the check, so handing out the same record twice would show up as
            // a failed defaults check on the second take.
            array.scribble(library, index);
        }
        EXPECT_EQ(order[0], 1u);
        EXPECT_EQ(order[1], 0u);
        EXPECT_EQ(order[2], 2u);

        // A second release of a slot already on the free list is ignored: one record, one owner.
        array.release(library, 2);
        array.release(library, 2);
        // Had the second release been accepted, the list would hold 2 twice and both takes below
        // would return slot 2, leaving two owners for one record. Instead the second take has to
        // grow the array to slot 3.
        EXPECT_EQ(array.free_count(library), 1u);
        EXPECT_EQ(array.take(library), 2u);
        EXPECT_EQ(array.take(library), 3u);
        // Indexes past the array are ignored too.
        array.release(library, 1000);
        EXPECT_EQ(array.free_count(library), 0u);
    }
}

TEST_F(LibraryTest, PathReleaseCountsTheGenerationUp) {
    uint32_t index = vyr__allocate_library_path(library);
    // The pointer stays usable through the test because the later take reuses this slot from the
    // free list and does not grow the array.
    vyr_emitter_path_s* path = vyr__get_library_path(library, index);
    for (int i = 0; i < 5; i++) path->points.push_back({(float)i, 0, 0});
    path->arc_lengths.push_back(1.0f);
    vyr__free_library_path(library, index);
    EXPECT_EQ(path->generation, 1u);
    EXPECT_EQ(path->freed, 1);
    EXPECT_EQ(path->points.data, nullptr);
    vyr__free_library_path(library, index); // ignored
    // An ignored release must not count either, so that the number advances once per real release.
    EXPECT_EQ(path->generation, 1u);
    EXPECT_EQ(vyr__allocate_library_path(library), index);
    // Taking the slot again resets the path but keeps its generation. The index is the same in
    // both uses, and the generation is what differs: 0 in the first and 1 in the second.
    EXPECT_EQ(path->generation, 1u);
    EXPECT_EQ(path->freed, 0);
    EXPECT_EQ(vyr__get_library_path(library, VYR_NONE), nullptr);
}

// A wave list (kind 4) of one graph whose nodes hold `values`.
uint32_t AddWaveList(vyr_library_s* library, std::vector<float> values) {
    uint32_t slot = vyr__add_library_graphs(library, vyr_type_force);
    // The pointer leads into the library's list storage. No other list is taken while it is in use
    // here, so it cannot go stale.
    vyr_graph_s* graph = &library->graph_lists[slot].graphs[0];
    graph->type = vyr_graph_force_wave;
    graph->preset = 21;
    for (size_t i = 0; i < values.size(); i++) {
        vyr_attribute_node_s node;
        // Clearing the node first gives its unset fields and any padding known bytes, which the
        // memcmp of nodes in the clone test depends on.
        memset(&node, 0, sizeof(node));
        // The frames spread evenly from 0 to 1: three values give 0, 0.5 and 1. A single value is
        // divided by 1 and not by 0, and lands at frame 0.
        node.frame = (float)i / (float)(values.size() > 1 ? values.size() - 1 : 1);
        node.value = values[i];
        node.index = (uint32_t)i;
        // Ids come from the graph's own counter, so they stay unique within it and the counter
        // stays ahead of the ids in use.
        node.id = graph->node_id_counter++;
        graph->nodes.push_back(node);
    }
    return slot;
}

TEST_F(LibraryTest, CloningParticleSettingsCopiesTheForceWaveLists) {
    vyr_library_s* other = vyr_CreateLibrary();
    // The clone takes different slots in the two cases. Within one library the copy must avoid the
    // source's own record and lists, while in another library the numbers start afresh and may
    // happen to match.
    for (vyr_library_s* destination : {library, other}) {
        SCOPED_TRACE(destination == library ? "same library" : "another library");
        uint32_t source_index = vyr__allocate_library_particle_emitter_properties(library);
        vyr_particle_emitter_properties_s* source = &library->particle_emitter_properties[source_index];
        source->spawn_impulse = 12.5f;
        // The count decides which forces take part. Two lists are attached below, and the third
        // force must come out of the clone still without one.
        source->force_count = 2;
        uint32_t first_wave = AddWaveList(library, {1.0f, 2.0f, 0.5f});
        uint32_t second_wave = AddWaveList(library, {4.0f, 3.0f});
        source = &library->particle_emitter_properties[source_index];
        source->forces[0].wave_list = first_wave;
        source->forces[1].wave_list = second_wave;
        source->forces[1].strength = 7.0f;

        uint32_t copy_index = vyr__clone_library_particle_emitter_properties(library, source_index, destination);
        // Fetched again, because the clone takes a slot in this same array when the destination is
        // the library itself, and a pointer from before a take is not relied on.
        source = &library->particle_emitter_properties[source_index];
        vyr_particle_emitter_properties_s* copy = &destination->particle_emitter_properties[copy_index];
        if (destination == library) {
            // Different numbers are demanded within one library only. In the second pass the
            // source record is number 2 in its library and the copy is the first record of the
            // other one.
            EXPECT_NE(copy_index, source_index);
        }
        EXPECT_EQ(copy->spawn_impulse, 12.5f);
        EXPECT_EQ(copy->force_count, 2u);
        EXPECT_EQ(copy->forces[1].strength, 7.0f);
        EXPECT_EQ(copy->forces[2].wave_list, VYR_NONE);
        for (uint32_t f = 0; f < 2; f++) {
            uint32_t source_slot = source->forces[f].wave_list;
            uint32_t copy_slot = copy->forces[f].wave_list;
            ASSERT_NE(copy_slot, VYR_NONE);
            if (destination == library) {
                // A copied list number would make two records own one list, and releasing either
                // would empty it for both.
                EXPECT_NE(copy_slot, source_slot);
            }
            vyr_graph_list_s* source_list = vyr__get_library_graph_list(library, source_slot);
            vyr_graph_list_s* copy_list = vyr__get_library_graph_list(destination, copy_slot);
            EXPECT_EQ(copy_list->kind, (uint32_t)vyr_type_force);
            ASSERT_EQ(copy_list->graphs.size, 1u);
            const vyr_graph_s* a = &source_list->graphs[0];
            const vyr_graph_s* b = &copy_list->graphs[0];
            EXPECT_EQ(b->type, a->type);
            EXPECT_EQ(b->preset, a->preset);
            ASSERT_EQ(b->nodes.size, a->nodes.size);
            for (uint32_t n = 0; n < a->nodes.size; n++) {
                // The whole node is compared, so ids and indexes must be carried over as well as
                // frames and values.
                EXPECT_EQ(memcmp(&b->nodes[n], &a->nodes[n], sizeof(vyr_attribute_node_s)), 0) << "node " << n;
            }
        }
        // Editing the copy leaves the source alone.
        vyr__get_library_graph_list(destination, copy->forces[0].wave_list)->graphs[0].nodes[0].value = 99.0f;
        // The comparisons above would also pass if both lists pointed at the same nodes; changing
        // one side proves that the node storage is separate.
        EXPECT_EQ(vyr__get_library_graph_list(library, first_wave)->graphs[0].nodes[0].value, 1.0f);
    }

    // The other cloners copy the record as it is.
    uint32_t shared = vyr__allocate_library_shared_properties(library);
    library->shared_properties[shared].paired_emitter_hash = 0x1234;
    uint32_t ribbon = vyr__allocate_library_ribbon_emitter_properties(library);
    library->ribbon_properties[ribbon].ribbon_segment_count = 64;
    uint32_t gpu = vyr__allocate_library_particle_gpu_properties(library);
    library->gpu_particle_properties[gpu].image_index = 5;
    // The number a clone returns counts in the destination's array, so it is looked up in the
    // other library and not in the source.
    EXPECT_EQ(other->shared_properties[vyr__clone_library_shared_properties(library, shared, other)].paired_emitter_hash, 0x1234u);
    EXPECT_EQ(other->ribbon_properties[vyr__clone_library_ribbon_emitter_properties(library, ribbon, other)].ribbon_segment_count, 64u);
    EXPECT_EQ(other->gpu_particle_properties[vyr__clone_library_gpu_particle_properties(library, gpu, other)].image_index, 5u);
    uint32_t same = vyr__clone_library_shared_properties(library, shared, library);
    EXPECT_EQ(library->shared_properties[same].paired_emitter_hash, 0x1234u);
    vyr_FreeLibrary(other);
}

TEST_F(LibraryTest, ClonedForceWithAListNumberPastTheSourceListsOwnsNoList) {
    // The destination has a list at the number the damaged source record names; the copy must not
    // take it over, or releasing the copy would empty that list under its owner.
    vyr_library_s* other = vyr_CreateLibrary();
    uint32_t owned = AddWaveList(other, {1.0f, 2.0f});
    uint32_t source_index = vyr__allocate_library_particle_emitter_properties(library);
    vyr_particle_emitter_properties_s* source = &library->particle_emitter_properties[source_index];
    source->force_count = 1;
    // The library has no graph lists at this point and owned is 0, so the number is 0 + 0 = 0:
    // past the end of the source's empty array, yet the number of a real list in the destination.
    // Adding the size keeps it out of range even if the source had lists.
    source->forces[0].wave_list = owned + (uint32_t)library->graph_lists.size;
    ASSERT_GE(source->forces[0].wave_list, library->graph_lists.size);
    while (other->graph_lists.size <= source->forces[0].wave_list) AddWaveList(other, {1.0f, 1.0f});

    uint32_t copy_index = vyr__clone_library_particle_emitter_properties(library, source_index, other);
    // The number is checked against the source library, where the list would have to be. Since
    // none exists there, the copy ends up with no list and does not keep the number.
    EXPECT_EQ(other->particle_emitter_properties[copy_index].forces[0].wave_list, VYR_NONE);
    vyr_common_state_properties_s common = NoSlots();
    common.emitter_properties = copy_index;
    vyr__free_library_property_slots(other, vyr_type_emitter, &common);
    // The copied force_count is 1, so the release does look at this force. A free list that stays
    // empty shows that it found no list to return.
    EXPECT_EQ(other->free_graph_lists.size, 0u);
    vyr_FreeLibrary(other);
}

TEST_F(LibraryTest, ReleasingAnEmitterFreesOnlyItsUsedForcesWaveLists) {
    uint32_t index = vyr__allocate_library_particle_emitter_properties(library);
    uint32_t waves[4];
    for (uint32_t& wave : waves) wave = AddWaveList(library, {1.0f, 1.0f});
    vyr_particle_emitter_properties_s* record = &library->particle_emitter_properties[index];
    for (uint32_t i = 0; i < 4; i++) record->forces[i].wave_list = waves[i];
    // Four forces carry lists but the count covers three, so the release must stop before the
    // fourth.
    record->force_count = 3;

    vyr_common_state_properties_s common = NoSlots();
    common.emitter_properties = index;
    vyr__free_library_property_slots(library, vyr_type_emitter, &common);
    ASSERT_EQ(library->free_graph_lists.size, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        // The lists are returned in force order, which makes the list of force 2 the first to be
        // reused, since takes come from the end.
        EXPECT_EQ(library->free_graph_lists[i], waves[i]);
        EXPECT_EQ(library->graph_lists[waves[i]].graphs.size, 0u);
    }
    // The list beyond the count keeps its graph. It is still a live slot of the library, owned by
    // no released record.
    EXPECT_EQ(library->graph_lists[waves[3]].graphs.size, 1u);
    // Released records are cleared; the next take gives the defaults again.
    EXPECT_EQ(library->particle_emitter_properties[index].force_count, 0u);
    // The default is 0xC2, so 0 shows that the release clears the record and that the defaults are
    // written by the next take.
    EXPECT_EQ(library->particle_emitter_properties[index].angle_setting, 0u);
}

TEST_F(LibraryTest, StateSlotReleaseAlsoReturnsTheGraphLists) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    // A copy of the slot numbers is released, so the ribbon itself still names its slots when it
    // is freed further down.
    vyr_common_state_properties_s common = ribbon->common;
    vyr__free_library_state_slots(library, vyr_type_ribbon_emitter, &common);
    // The two lists are the ribbon's graph list and its transform list. Those of the effect above
    // it stay in use.
    EXPECT_EQ(library->free_graph_lists.size, 2u);
    EXPECT_EQ(library->free_ribbon_properties.size, 1u);
    EXPECT_EQ(library->free_shared_properties.size, 1u);
    EXPECT_EQ(library->free_paths.size, 1u);
    // The descriptor's own release later finds every slot already free and changes nothing.
    effect->children.size = 0;
    vyr__free_effect(ribbon);
    // The counts are unchanged because a release of a slot already on the free list is ignored.
    // Without that rule each slot would now be listed twice and later be given to two owners.
    EXPECT_EQ(library->free_graph_lists.size, 2u);
    EXPECT_EQ(library->free_shared_properties.size, 1u);
}

// ------------------------------------------------------------------------------------------------
// Queries
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryTest, StatisticsCountRootsAndEmittersWithAParent) {
    vyr_effect_descriptor_s* folder = AddRoot(vyr_type_folder, "Folder");
    vyr_effect_descriptor_s* effect = AddChild(folder, vyr_type_effect, "Fire");
    AddChild(effect, vyr_type_emitter, "A");
    AddChild(effect, vyr_type_emitter, "B");
    AddChild(effect, vyr_type_ribbon_emitter, "C");
    vyr_image_data_s shape;
    memset((void*)&shape, 0, sizeof(shape));
    library->particle_shapes.SetIndex(42, shape);

    vyr_library_stats_s stats = vyr__create_library_stats(library);
    const uint8_t* bytes = (const uint8_t*)&stats;
    uint32_t words[5];
    // The first five words are read by position, which fixes the layout as well as the numbers.
    // Emitters A and B give the 2 and ribbon C the 1 after it. The first word is 1 although the
    // tree has a folder and an effect below it, so the two are not added together.
    memcpy(words, bytes, sizeof(words));
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 0u);
    EXPECT_EQ(words[4], 1u);
    // The five words take up bytes 0 to 19; whatever follows in the record must be zero.
    for (size_t i = 20; i < sizeof(stats); i++) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST_F(LibraryTest, RootNameCheckIgnoresCaseAndTheDescriptorItself) {
    vyr_effect_descriptor_s* fire = AddRoot(vyr_type_effect, "fire");
    AddRoot(vyr_type_folder, "Smoke");
    // Never added to the library, so it is not among the roots that are searched. Passing it
    // excludes nobody, and the name of the root "fire" still counts as taken.
    vyr_effect_descriptor_s* detached = vyr_CreateEffectDescriptor(vyr_type_effect);
    // A descriptor may keep its own name, so fire with "Fire" is no clash, while null excludes no
    // root. "Fir" and "Fire2" show that whole names are compared and not a shared beginning.
    struct Case {
        const vyr_effect_descriptor_s* descriptor;
        const char* name;
        bool exists;
    } cases[] = {
        {nullptr, "Fire", true},  {fire, "Fire", false},     {detached, "FIRE", true}, {fire, "smoke", true},
        {nullptr, "Fir", false},  {nullptr, "Fire2", false}, {nullptr, "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vyr__library_name_exists(library, c.descriptor, c.name), c.exists) << c.name;
    // A null name counts as an empty one.
    EXPECT_TRUE(vyr__names_equal("", nullptr));
    EXPECT_FALSE(vyr__names_equal("", "a"));
    // It belongs to no library list, so the test has to free it.
    vyr__free_effect(detached);
}

// A template made by hand: what the template creation leaves behind.
vyr_effect_template_s* MakeTemplate(vyr_library_s* library, vyr_effect_descriptor_s* copy) {
    // Allocated through the library's allocator because the template is later released by
    // vyr_FreeEffectTemplate or together with its library. Zeroing it makes both maps start out
    // empty.
    vyr_effect_template_s* effect_template = (vyr_effect_template_s*)vyrAllocate(sizeof(vyr_effect_template_s));
    memset(effect_template, 0, sizeof(*effect_template));
    effect_template->tag = VYR_EFFECT_TEMPLATE_TAG;
    effect_template->effect = copy;
    effect_template->library = library;
    // One entry in each map gives it storage of its own, so a release that forgot a map would
    // leave blocks behind for the leak check.
    effect_template->descriptors.SetIndex(copy->path_hash + 1, copy);
    vyr_template_override_s override_record;
    memset(&override_record, 0, sizeof(override_record));
    effect_template->overrides.SetIndex(7, override_record);
    // Listing the template hands it to the library, which from then on frees it and its copy.
    library->effect_templates.push_back(effect_template);
    return effect_template;
}

TEST_F(LibraryTest, RootsThenTemplateCopiesAndTemplatesFreedWithTheLibrary) {
    vyr_effect_descriptor_s* a = AddRoot(vyr_type_effect, "A");
    vyr_effect_descriptor_s* b = AddRoot(vyr_type_folder, "B");
    vyr_effect_descriptor_s* copies[3];
    vyr_effect_template_s* templates[3];
    for (int i = 0; i < 3; i++) {
        copies[i] = vyr_CreateEffectDescriptor(vyr_type_effect);
        test_kit::TakeDescriptorSlots(library, copies[i]);
        templates[i] = MakeTemplate(library, copies[i]);
    }
    // The template no longer names its copy, so nothing else will free it; the test does so itself
    // a few lines below.
    templates[1]->effect = nullptr; // a template without a copy adds nothing
    vyr_vector_t<vyr_effect_descriptor_s*> roots;
    memset(&roots, 0, sizeof(roots));
    vyr__push_library_roots(library, &roots);
    // Two roots in library order, then the copies of templates 0 and 2 in template order. Template
    // 1 is skipped and leaves no null entry behind.
    ASSERT_EQ(roots.size, 4u);
    EXPECT_EQ(roots[0], a);
    EXPECT_EQ(roots[1], b);
    EXPECT_EQ(roots[2], copies[0]);
    EXPECT_EQ(roots[3], copies[2]);
    // Frees the array of pointers alone; the descriptors still belong to the library and its
    // templates.
    roots.free();
    vyr__free_effect(copies[1]);

    // Freeing a template takes it out of the list (the last entry moves into its place).
    vyr_FreeEffectTemplate(templates[0]);
    ASSERT_EQ(library->effect_templates.size, 2u);
    EXPECT_EQ(library->effect_templates[0], templates[2]);
    EXPECT_EQ(library->effect_templates[1], templates[1]);
    vyr_FreeEffectTemplate(nullptr);
    // The rest go with the library (the leak check covers their copies and maps).
}

// The pointers of a two-array layout. The buffer is given their offsets in this struct, and so
// knows which pointer belongs to which array.
struct SpriteArrays {
    float* x;
    uint32_t* frame;
};

void AddArrays(vyr_soa_buffer_s* buffer, SpriteArrays* arrays, uint32_t capacity) {
    // The order is fixed: initialise the buffer, add its arrays, then complete the layout, which
    // needs all element sizes and the capacity to place the arrays in one block.
    vyr__init_soa_buffer(buffer);
    vyr__add_soa_array(buffer, offsetof(SpriteArrays, x), sizeof(float));
    vyr__add_soa_array(buffer, offsetof(SpriteArrays, frame), sizeof(uint32_t));
    vyr__complete_soa_layout(buffer, arrays, capacity);
}

// A recording whose sprites were left uncompressed (the compressed buffer is the recorded one, block
// and array table alike) and whose ribbons were compressed into a block of their own.
vyr_sprite_data_s MakeSpriteData(SpriteArrays* arrays) {
    vyr_sprite_data_s data;
    memset((void*)&data, 0, sizeof(data));
    AddArrays(&data.recorded_sprites, arrays, 10);
    // A plain assignment copies the pointers, so both buffers name the same block and the same
    // array table, and nothing new is allocated.
    data.compressed_sprites = data.recorded_sprites;
    AddArrays(&data.recorded_ribbons, arrays, 6);
    AddArrays(&data.compressed_ribbons, arrays, 2);
    // One element in each vector is enough to make it allocate, so that a vector missed by the
    // release would show in the block count.
    data.ribbon_segments.push_back({{1.0f, 0.0f, 0.0f}, 0});
    data.ribbon_segment_starts.push_back(0);
    data.playback_speed = 1.0f;
    // The returned record holds the pointers to its blocks. The caller must free it or place it in
    // a library's map.
    return data;
}

TEST_F(LibraryTest, SpriteDataIsFreedOnceWhenTheCompressedBufferSharesTheBlock) {
    SpriteArrays arrays = {};
    int32_t blocks = vyrGetAllocator()->blocks_in_use;
    vyr_sprite_data_s alone = MakeSpriteData(&arrays);
    // Four buffers are filled, but the compressed sprites share what the recorded ones own. That
    // leaves three blocks and three tables, and the two vectors bring the total to 8.
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks + 8) << "three blocks, three array tables, two vectors";
    vyr__free_sprite_data(&alone);
    // Back at the starting count means that nothing was left over and that the shared block was
    // not given back a second time.
    EXPECT_EQ(vyrGetAllocator()->blocks_in_use, blocks);
    // Emptied: no blocks, no tables, no rows, and buffers reset for a new recording.
    for (const vyr_soa_buffer_s* buffer : {&alone.recorded_sprites, &alone.compressed_sprites, &alone.recorded_ribbons, &alone.compressed_ribbons}) {
        // The sharing buffer must be emptied as well, although its block was freed through the
        // other one; otherwise it would keep a dangling pointer for the second call below.
        EXPECT_EQ(buffer->data, nullptr);
        EXPECT_EQ(buffer->arrays.data, nullptr);
        EXPECT_EQ(buffer->size, 0u);
        // A merely zeroed buffer would read 0 here, so this shows that the buffers are initialised
        // again.
        EXPECT_EQ(buffer->granularity, 4u);
    }
    EXPECT_EQ(alone.ribbon_segments.data, nullptr);
    EXPECT_EQ(alone.ribbon_segment_starts.data, nullptr);
    EXPECT_EQ(alone.playback_speed, 0.0f);
    vyr__free_sprite_data(&alone); // an empty record frees nothing
    vyr__free_sprite_data(nullptr);

    // The library frees the records of its map (the leak check sees a missed block).
    library->sprite_data.SetIndex(1, MakeSpriteData(&arrays));
    library->sprite_data.SetIndex(2, MakeSpriteData(&arrays));
}

// ------------------------------------------------------------------------------------------------
// Graph lists
// ------------------------------------------------------------------------------------------------

TEST_F(LibraryTest, GraphListsOfEachKind) {
    struct Case {
        uint32_t kind;
        uint32_t graphs;
        uint32_t bucket_size;
    } cases[] = {
        {vyr_type_effect, 17, 8}, {vyr_type_emitter, 58, 8}, {vyr_type_ribbon_emitter, 41, 8},
        {vyr_type_force, 1, 2},   {vyr_type_transform, 6, 8}, {vyr_type_folder, 0, 0},
    };
    for (const Case& c : cases) {
        // Transform lists have their own creation function, which needs no kind. A folder still
        // gets a valid list, just one without graphs.
        uint32_t slot = c.kind == vyr_type_transform ? vyr__add_library_transform_graphs(library) : vyr__add_library_graphs(library, c.kind);
        vyr_graph_list_s* list = vyr__get_library_graph_list(library, slot);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->kind, c.kind);
        ASSERT_EQ(list->graphs.size, c.graphs) << "kind " << c.kind;
        EXPECT_EQ(list->graphs.alignment, 16u);
        for (uint32_t g = 0; g < c.graphs; g++) {
            // A force list has room for 2 nodes in a bucket where the larger lists have 8. The
            // expected 0 of the folder is never compared, because its loop does not run.
            EXPECT_EQ(list->graphs[g].nodes.bucket_size, c.bucket_size);
            EXPECT_EQ(list->graphs[g].type, 0u);
            // The alignment has to hold for each element and not just for the start of the array,
            // so the size of a graph must be a multiple of 16 too.
            EXPECT_EQ((uintptr_t)&list->graphs[g] % 16, 0u);
        }
    }
    EXPECT_EQ(vyr__get_library_graph_list(library, 1000), nullptr);
}

TEST_F(LibraryTest, GraphsReachedThroughDescriptorsAndIds) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    // An emitter's list has 58 graphs, so index 57 is the last one and 58 is refused with null.
    EXPECT_EQ(vyr__get_effect_graph_by_index(emitter, 57), &library->graph_lists[emitter->common.graph_list].graphs[57]);
    EXPECT_EQ(vyr__get_effect_graph_by_index(emitter, 58), nullptr);
    EXPECT_EQ(vyr__get_effect_transform_graph_by_index(effect, 5), &library->graph_lists[effect->common.transform_graph_list].graphs[5]);
    // Despite the word index in its name, the call returns the number of a list: types up to 93
    // lead to the emitter's own list and 94, the first transform type, to its transform list.
    EXPECT_EQ(vyr__get_effect_graph_index_by_type(emitter, 93), emitter->common.graph_list);
    EXPECT_EQ(vyr__get_effect_graph_index_by_type(emitter, 94), emitter->common.transform_graph_list);
    vyr_graph_id_s id = {vyr_graph_base_life, 10, emitter->common.graph_list};
    EXPECT_EQ(vyr__get_graph(library, id), &library->graph_lists[emitter->common.graph_list].graphs[10]);
    // An index past the list's end gives null, so an outdated id can be looked up without reading
    // outside the list.
    id.graph_index = 99;
    EXPECT_EQ(vyr__get_graph(library, id), nullptr);

    // A nested effect shares the global list of the effect at the top of its chain.
    vyr_effect_descriptor_s* nested = vyr_CreateEffectDescriptor(vyr_type_effect);
    // Only the upward link is set, which is enough for the search: it climbs from the nested
    // effect over the emitter to the root.
    nested->parent = emitter;
    vyr__add_library_effect_graphs(library, nested);
    EXPECT_EQ(nested->common.graph_list, effect->common.graph_list);
    vyr_effect_descriptor_s* top = vyr_CreateEffectDescriptor(vyr_type_effect);
    // With no list on the free list, the next one gets the current size as its number. An effect
    // without a parent must take such a new list, with 17 graphs.
    uint32_t lists = library->graph_lists.size;
    vyr__add_library_effect_graphs(library, top);
    EXPECT_EQ(top->common.graph_list, lists);
    EXPECT_EQ(library->graph_lists[lists].graphs.size, 17u);
    // The list belongs to the root effect. Clearing the number keeps the release of the nested
    // effect from returning a list that is still in use.
    nested->common.graph_list = VYR_NONE;
    vyr__free_effect(nested);
    vyr__free_effect(top);
}

TEST_F(LibraryTest, CopyingAListCopiesGraphsAndModeButNotTheRampRow) {
    uint32_t source = vyr__add_library_graphs(library, vyr_type_force);
    uint32_t target = vyr__add_library_graphs(library, vyr_type_force);
    // Both pointers are fetched after both lists exist, so taking the second cannot have moved the
    // first.
    vyr_graph_list_s* a = vyr__get_library_graph_list(library, source);
    vyr_graph_list_s* b = vyr__get_library_graph_list(library, target);
    a->color_interpolation_mode = 1;
    a->color_ramp_location = 0x80000003u;
    // The two ramp locations differ, so a copied value would be seen. The location stays with its
    // own list, while the interpolation mode is copied.
    b->color_ramp_location = 7;
    vyr_attribute_node_s node = {0.0f, 2.0f, 0, 0, 0, 0, 0, 0, 0};
    a->graphs[0].nodes.push_back(node);
    a->graphs[0].type = vyr_graph_force_wave;
    a->graphs[0].flags = VYR_GRAPH_MULTI_NODE;
    vyr__copy_graph_list(a, b);
    EXPECT_EQ(b->color_interpolation_mode, 1u);
    EXPECT_EQ(b->color_ramp_location, 7u);
    ASSERT_EQ(b->graphs[0].nodes.size, 1u);
    EXPECT_EQ(b->graphs[0].nodes[0].value, 2.0f);
    EXPECT_EQ(b->graphs[0].type, (uint32_t)vyr_graph_force_wave);
    EXPECT_EQ(b->graphs[0].flags, VYR_GRAPH_MULTI_NODE);
    // Copying a list onto itself must return early, because clearing the target first would
    // destroy the nodes that are about to be read.
    vyr__copy_graph_list(a, a); // nothing

    vyr__free_graph_list_graphs(b);
    // The graphs stay in place with no nodes and no buckets, unlike a released list, whose graph
    // count drops to 0.
    EXPECT_EQ(b->graphs.size, 1u);
    EXPECT_EQ(b->graphs[0].nodes.size, 0u);
    EXPECT_EQ(b->graphs[0].nodes.buckets.data, nullptr);
}

TEST_F(LibraryTest, ListIndexesAndGraphTypes) {
    struct Case {
        uint32_t kind;
        uint32_t index;
        uint32_t type;
    } cases[] = {
        {0, 0, 0},    {0, 16, 16},  {0, 17, 101}, {5, 0, 94},   {5, 5, 99},   {5, 6, 101},  {4, 0, 100},  {4, 1, 101},
        {1, 0, 17},   {1, 34, 51},  {1, 35, 53},  {1, 36, 55},  {1, 38, 57},  {1, 39, 52},  {1, 40, 58},  {1, 41, 59},
        {1, 43, 61},  {1, 44, 63},  {1, 48, 67},  {1, 49, 68},  {1, 53, 72},  {1, 54, 90},  {1, 57, 93},  {1, 58, 101},
        {1, 31, 48},  {1, 32, 49},  {1, 33, 50},  {1, 10, 27},  {1, 19, 36},
        {2, 0, 20},   {2, 8, 28},   {2, 9, 30},   {2, 10, 36},  {2, 11, 37},  {2, 12, 39},  {2, 13, 48},  {2, 16, 51},
        {2, 17, 55},  {2, 19, 57},  {2, 20, 58},  {2, 21, 52},  {2, 22, 60},  {2, 23, 62},  {2, 24, 73},  {2, 40, 89},
        {2, 41, 101}, {2, 7, 27},   {3, 0, 101},  {9, 0, 101},
    };
    // The order in a list does not simply follow the types. In an emitter list, index + 17 is the
    // type up to index 34 (type 51), but index 35 holds 53 and type 52 comes later, at index 39.
    // Ribbon lists leave out more: index 8 is type 28 and index 9 is type 30.
    for (const Case& c : cases) {
        EXPECT_EQ(vyr__graph_type_of_list_index(c.kind, c.index), c.type) << "kind " << c.kind << " index " << c.index;
        // Several indexes past the ends map to the none type, so it has no single index to return
        // to, and the reverse lookup is skipped.
        if (c.type != vyr_graph_none) {
            EXPECT_EQ(vyr__graph_list_index_of_type(c.kind, c.type), c.index) << "kind " << c.kind << " type " << c.type;
        }
    }
    // Types no list of the kind holds.
    for (uint32_t type : {54u, 62u, 73u, 89u, 94u, 100u, 101u}) EXPECT_EQ(vyr__graph_list_index_of_type(1, type), VYR_NONE) << type;
    for (uint32_t type : {17u, 29u, 53u, 59u, 61u, 90u}) EXPECT_EQ(vyr__graph_list_index_of_type(2, type), VYR_NONE) << type;

    // Every index of the emitter and ribbon lists holds a distinct type.
    for (uint32_t kind : {1u, 2u}) {
        uint32_t count = kind == 1 ? VYR_EMITTER_GRAPH_COUNT : VYR_RIBBON_GRAPH_COUNT;
        std::vector<bool> seen(102, false);
        for (uint32_t i = 0; i < count; i++) {
            uint32_t type = vyr__graph_type_of_list_index(kind, i);
            // Checked before the type is used as an index, and strict enough to reject 101 as
            // well, since an index below the count must have a real type.
            ASSERT_LT(type, 101u);
            // Two indexes with one type would make the reverse lookup ambiguous, and one of the
            // two graphs could not be reached by its type.
            EXPECT_FALSE(seen[type]) << "kind " << kind << " type " << type << " twice";
            seen[type] = true;
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Services
// ------------------------------------------------------------------------------------------------

struct LibraryUvCall {
    // The values are copied at the time of the call, which shows what the row held before the
    // lookup wrote to it.
    void* image;
    uint64_t key;
    float frame_count;
    int frame;
};
// The lookup is a plain function without a user pointer, so its record has to live outside the
// test. It keeps its contents between runs and must be cleared before each one.
std::vector<LibraryUvCall> uv_calls;

void RecordLibraryUv(void* image, vyr_gpu_image_data_s* row, int frame) {
    uv_calls.push_back({image, row->image_key, row->frame_count, frame});
    // Writing the frame number into the row gives the test a mark by which it can tell rows the
    // lookup reached from rows it did not.
    row->uv[0] = (float)frame;
}

TEST_F(LibraryTest, GpuShapeRowsOnePerFrame) {
    int images[5];
    // The first rows are running sums of the row counts 1, 3, 0, 2, 0 and 65536, which gives 0, 1,
    // 4, 4, 6 and 6. Zero and NAN yield no rows, and 1e30 is held to 65536, so a wild frame count
    // neither overflows nor fills the memory.
    struct Shape {
        float frames;
        void* image;
        uint32_t rows;
        uint32_t first_row;
    } shapes[] = {
        {1.0f, &images[0], 1, 0}, {3.0f, &images[1], 3, 1}, {0.0f, &images[2], 0, 4},
        {2.0f, nullptr, 2, 4},    {NAN, &images[4], 0, 6},   {1e30f, nullptr, 65536, 6},
    };
    vyr_vector_t<vyr_image_data_s> list;
    memset(&list, 0, sizeof(list));
    for (uint32_t i = 0; i < 6; i++) {
        vyr_image_data_s shape;
        memset((void*)&shape, 0, sizeof(shape));
        shape.frame_count = shapes[i].frames;
        shape.image = shapes[i].image;
        shape.width = 32.0f + (float)i;
        shape.height = 16.0f;
        shape.image_hash = 0x1000000000ull + i;
        // A stale number that the build has to replace, even for shapes that get no rows.
        shape.image_index = 999;
        list.push_back(shape);
    }
    for (int pass = 0; pass < 2; pass++) { // a rebuild starts from no rows
        uv_calls.clear();
        vyr__build_gpu_shape_data(&list, library->gpu_shapes, RecordLibraryUv);
        // The sum of the rows is 6 + 65536 in both passes; rows kept from the first pass would
        // double it and shift the first rows.
        ASSERT_EQ(library->gpu_shapes->rows.size, 6u + 65536u);
        // A shape without rows gets the number where its rows would have begun, which is also the
        // first row of the next shape: shapes 2 and 3 both have 4.
        for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(list[i].image_index, shapes[i].first_row) << "shape " << i;
    }
    const vyr_gpu_image_data_s* rows = library->gpu_shapes->rows.data;
    EXPECT_EQ((uintptr_t)rows % 16, 0u);
    const uint8_t* second = (const uint8_t*)&rows[2]; // shape 1, frame 1
    uint64_t key;
    float frames;
    // Reading at fixed byte offsets checks the layout of the row, with the key at byte 24 and the
    // frame count at byte 36, and not just the names of its fields.
    memcpy(&key, second + 24, 8);
    memcpy(&frames, second + 36, 4);
    EXPECT_EQ(key, 0x1000000001ull); // the shape's key
    EXPECT_EQ(frames, 3.0f);
    EXPECT_EQ(rows[0].frame_count, 1.0f);
    EXPECT_EQ(rows[2].uv[0], 1.0f); // written by the lookup
    EXPECT_EQ(rows[4].uv[0], 0.0f); // shape 3 has no host image: no lookup
    // Bytes the build does not write stay zero: uv[1..3], the packed UVs, the texture index, the tail.
    for (uint32_t i = 4; i < 24; i++) EXPECT_EQ(second[i], 0) << "byte " << i;
    for (uint32_t i = 32; i < 36; i++) EXPECT_EQ(second[i], 0) << "byte " << i;
    for (uint32_t i = 40; i < 48; i++) EXPECT_EQ(second[i], 0) << "byte " << i;
    // One call for shape 0 and three for shape 1. Shapes 2 and 4 have an image but no frames, and
    // shapes 3 and 5 have frames but no image.
    ASSERT_EQ(uv_calls.size(), 4u); // frames of shapes 0 and 1 only
    EXPECT_EQ(uv_calls[0].image, &images[0]);
    EXPECT_EQ(uv_calls[3].image, &images[1]);
    EXPECT_EQ(uv_calls[3].frame, 2);
    EXPECT_EQ(uv_calls[3].frame_count, 3.0f);
    EXPECT_EQ(uv_calls[3].key, 0x1000000001ull); // prepared before the lookup
    list.free();

    // An empty list grows to 8 rows first.
    vyr_gpu_shapes_s fresh;
    memset(&fresh, 0, sizeof(fresh));
    vyr_vector_t<vyr_image_data_s> one;
    memset(&one, 0, sizeof(one));
    vyr_image_data_s shape;
    memset((void*)&shape, 0, sizeof(shape));
    shape.frame_count = 1.0f;
    one.push_back(shape);
    // A null lookup is accepted here, where the shape has no host image to look up.
    vyr__build_gpu_shape_data(&one, &fresh, nullptr);
    EXPECT_EQ(fresh.rows.capacity, 8u);
    // These rows belong to no library, so they are released by hand.
    fresh.rows.free();
    one.free();
}

TEST_F(LibraryTest, SimulationAndStageServices) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");

    vyr__get_ribbon_emitter_properties(ribbon)->ribbon_segment_count = 96;
    vyr__update_ribbon_bucket_id(ribbon);
    EXPECT_EQ(vyr__get_ribbon_emitter_properties(ribbon)->bucket_id, 96u);

    struct Lobes {
        uint32_t lobes;
        uint32_t count;
    } lobes[] = {{0, 1}, {1, 1}, {3, 3}, {8, 8}, {9, 8}, {0xFFFFFFFFu, 8}};
    // The lobe count is held to 1..8: 0 becomes 1, 9 becomes 8, and the largest 32-bit number
    // becomes 8 as well.
    for (const Lobes& l : lobes) {
        vyr_force_s force = vyr__initial_force();
        force.lobes = l.lobes;
        force.fluctuation = 2.0f;
        vyr_vortex_fluctuation_motion_s motion;
        // Filled with 0xFF bytes so that a field the call forgot to write cannot pass for a valid
        // zero.
        memset(&motion, 0xFF, sizeof(motion));
        vyr__get_vortex_fluctuation_motion(&force, 0.5f, &motion);
        EXPECT_EQ(motion.lobe_count, l.count);
        EXPECT_EQ(motion.time_offset, 0.25f);
        EXPECT_EQ(motion.a0, 1.0f); // a still fluctuation keeps its whole depth
        EXPECT_EQ(motion.f2, 0.0f);
    }

    // A template marked for deletion is refused, with one notice.
    vyr_effect_template_s effect_template;
    memset(&effect_template, 0, sizeof(effect_template));
    effect_template.tag = VYR_EFFECT_TEMPLATE_TAG;
    effect_template.flags = VYR_TEMPLATE_MARKED_FOR_DELETION;
    // The notice goes to standard output, so both calls are made while it is captured. The flush
    // is needed before reading, because printed text may still be waiting in the buffer.
    testing::internal::CaptureStdout();
    EXPECT_EQ(vyr_AddEffectTemplateToStage(nullptr, &effect_template), VYR_NONE);
    EXPECT_EQ(vyr_AddEffectTemplateToStage(nullptr, &effect_template), VYR_NONE);
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    // Two refusals print one line: the first sets the notice flag in the template and the second
    // finds it set and stays silent.
    EXPECT_EQ(printed, "Effect that this template was based on has been deleted from the library.\n");
    EXPECT_EQ(effect_template.flags, VYR_TEMPLATE_MARKED_FOR_DELETION | VYR_TEMPLATE_REFUSED_NOTICE_PRINTED);
    // Without the mark, a null stage still gives VYR_NONE, so the return value alone does not say
    // why a template was refused.
    effect_template.flags = 0;
    EXPECT_EQ(vyr_AddEffectTemplateToStage(nullptr, &effect_template), VYR_NONE);
    EXPECT_EQ(vyr__get_effect_lifetime(effect, 16.666666f), 0.0f);
}

} // namespace

TEST_F(LibraryTest, ColourOverLifeAddsOneNodeToEachColourGraph) {
    vyr_effect_descriptor_s* effect = AddRoot(vyr_type_effect, "Fire");
    vyr_effect_descriptor_s* emitter = AddChild(effect, vyr_type_emitter, "Sparks");
    vyr_effect_descriptor_s* ribbon = AddChild(effect, vyr_type_ribbon_emitter, "Trail");
    // The position of the red graph differs between the lists: index 31 for an emitter and 13 for
    // a ribbon, both type 48. Green and blue follow at the next two indexes.
    struct Case { vyr_effect_descriptor_s* descriptor; uint32_t red; };
    for (const Case& c : {Case{emitter, 31}, Case{ribbon, 13}}) {
        vyr__add_emitter_color_overtime(c.descriptor, 0.0f, {0.1f, 0.2f, 0.3f});
        // The call adds a node to three graphs but returns the blue one, the last of them, whose
        // value here is 3.
        vyr_attribute_node_s* blue = vyr__add_emitter_color_overtime(c.descriptor, 0.5f, {1.0f, 2.0f, 3.0f});
        ASSERT_NE(blue, nullptr);
        EXPECT_FLOAT_EQ(blue->value, 3.0f);
        for (uint32_t channel = 0; channel < 3; channel++) {
            vyr_graph_s* graph = vyr__get_effect_graph_by_index(c.descriptor, c.red + channel);
            // The count is asserted first because the node at index 1 is read directly afterwards.
            ASSERT_EQ(vyr__graph_node_count(graph), 2u);
            EXPECT_FLOAT_EQ(vyr__graph_node(graph, 1)->frame, 0.5f);
            EXPECT_FLOAT_EQ(vyr__graph_node(graph, 1)->value, (float)(channel + 1));
        }
    }
    // An effect's list has none of the colour graphs, so nothing is added and null comes back.
    EXPECT_EQ(vyr__add_emitter_color_overtime(effect, 0.0f, {1, 1, 1}), nullptr);
}
