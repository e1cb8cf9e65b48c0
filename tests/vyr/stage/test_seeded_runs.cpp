// Seeded runs of a few whole scenarios, each folded into one 64-bit FNV-1a hash: the instance
// buffers and particle banks of a stage running effects of every emission type with forces, a
// depth-ordered effect, ribbons and particles spawned on them; user spawn locations with GPU
// emitters (frames taken every tick) and a GPU emitter whose particles the CPU hands over; a sprite
// recording and its compressed form; the sprite-data package; and the library saved as a package
// and as a folder. The hashes stand in the table below: a run that changes by a single byte fails.
//
// A change that alters the simulation or the files on purpose updates the table: the test prints
// every hash ("seeded-run <name> 0x...") so the new values can be taken from its output.
//
// Every scenario runs twice: with the loops built for AVX-512 where the processor has it, and with
// the SSE 4.1 loops; both give the table's bytes.

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/file_support.h"
#include "support/vyr/seeded_hash.h"
#include "support/vyr/sprite_records.h"
#include "support/vyr/ribbon_fixture.h"

#include "vyrelight.h"
#include "simulation/control_policies.h"
#include "spawn/emission_directions.h"
#include "gpu/gpu_particles.h"
#include "stage/spawn_locations.h"
#include "spawn/spawn_pipeline.h"
#include "stage/stage_update.h"
#include "core/vector_level.h"

namespace {

// The hashes of the scenarios, by name.
const test_kit::expected_hash_s kExpected[] = {
    {"emission_types", 0x10A6ACF321F4799Aull},
    {"depth_ordered", 0xA89E027625171CAFull},
    {"ribbons", 0x9923D5FE93A9C6CCull},
    {"user_locations_gpu", 0xFD2D323B5CA490E2ull}, // its second location's particles live their doubled life
    {"gpu_handover", 0x8AE78E72EE1D7BDCull},
    {"sprite_recording", 0x0D51D43860188C2Dull},
    {"sprite_compressed", 0x7BDD9AD7F5B691F3ull},
    {"sprite_package", 0x169C8A4E049CDD1Full},
    {"library_package", 0xCF0502FE302DBAB8ull},
    {"library_folder", 0x0037845751713804ull},
};

using test_kit::AddBanks;
using test_kit::Fnv;

// The explicit count takes exactly the eight bytes of the literal, and plain text follows them.
// The scenarios hash these bytes as part of what they save, so editing the text changes table
// values.
const std::string kShape = std::string("\x89PNG\r\n\x1a\n", 8) + "the one shape of the seeded library";


// The parameter: whether the AVX-512 loops may run.
class SeededRuns : public test_kit::RibbonStageTest, public testing::WithParamInterface<bool> {
protected:
    // The global switch is remembered first and set before the base fixture builds anything, so
    // the setup work already runs with the loops this parameter selects.
    void SetUp() override {
        allowed = vyr__level4_allowed;
        vyr__level4_allowed = GetParam();
        RibbonStageTest::SetUp();
    }

    // The switch is restored first, so later tests see the value they expect. Records, manager and
    // dictionary are released before the base TearDown, because this code still reads
    // vyrCurrentContext.
    void TearDown() override {
        vyr__level4_allowed = allowed;
        records.Free();
        if (manager) vyr_FreeAnimationManager(manager);
        // The list's storage is released once no manager is registered any more; freeing it
        // earlier would drop entries that still stand in it.
        if (vyrCurrentContext->animation_managers.size() == 0) vyrCurrentContext->animation_managers.free();
        vyr__free_dictionary(&vyrCurrentContext->data_types);
        RibbonStageTest::TearDown();
    }

    // Compares a scenario's hash with the table and prints it.
    static void Check(const char* name, uint64_t hash) {
        // Printed before the comparison, so a failing run still shows the new value. The format
        // pads to 16 digits and keeps leading zeros, as in the library_folder entry.
        printf("seeded-run %s 0x%016llx\n", name, (unsigned long long)hash);
        uint64_t expected = 0;
        // Both outcomes are non-fatal, so one changed hash does not keep the following scenarios
        // from running and printing theirs. A name without a table entry counts as a failure, not
        // as a pass.
        if (test_kit::FindExpectedHash(kExpected, name, &expected)) EXPECT_EQ(expected, hash) << name << " gave 0x" << std::hex << hash;
        else ADD_FAILURE() << "no expected hash for " << name;
    }

    // One emitter of `type` with a lively set of graphs.
    vyr_effect_descriptor_s* Typed(vyr_effect_descriptor_s* effect, const char* name, uint32_t type, float rate) {
        // Sets the same graphs whatever the type is, including sizes or ranges that a given type
        // may not need, so the emitters differ by emission type and rate alone until the caller
        // changes more.
        vyr_effect_descriptor_s* e = Emitter(effect, name, rate);
        Shared(e)->emission_type = type;
        SetGraph(e, vyr_graph_base_life, 600.0f);
        SetGraph(e, vyr_graph_variation_life, 300.0f);
        SetGraph(e, vyr_graph_base_velocity, 25.0f);
        SetGraph(e, vyr_graph_variation_velocity, 10.0f);
        SetGraph(e, vyr_graph_property_emitter_width, 8.0f);
        SetGraph(e, vyr_graph_property_emitter_height, 4.0f);
        SetGraph(e, vyr_graph_property_emitter_depth, 6.0f);
        SetGraph(e, vyr_graph_property_emission_range, 90.0f);
        SetGraph(e, vyr_graph_property_splatter, 0.5f);
        SetGraph(e, vyr_graph_base_weight, 2.0f);
        SetGraph(e, vyr_graph_base_roll_spin, 1.5f);
        SetGraph(e, vyr_graph_variation_width, 0.5f);
        return e;
    }

    // The effect of every emission type: Point, Area (filled), Line, Ellipse, Cylinder, Icosphere,
    // Path, Other Emitter, Disc, a ribbon and Spawn on Ribbon; forces on two of them.
    vyr_effect_descriptor_s* EveryEmissionType() {
        // Builds the emitters first, links the dependent ones to their sources by path hash, then
        // adds the forces. The two library updates at the end must come after all of that, since
        // they work from the finished descriptors.
        vyr_effect_descriptor_s* effect = Effect("Every type");
        vyr_effect_descriptor_s* point = Typed(effect, "Point", vyr_emission_point, 120.0f);
        vyr_effect_descriptor_s* area = Typed(effect, "Area", vyr_emission_area, 100.0f);
        area->common.state_flags |= VYR_STATE_FILL_AREA;
        Typed(effect, "Line", vyr_emission_line, 80.0f);
        vyr_effect_descriptor_s* ellipse = Typed(effect, "Ellipse", vyr_emission_ellipse, 90.0f);
        Properties(ellipse)->emission_direction = vyr_direction_outwards;
        Typed(effect, "Cylinder", vyr_emission_cylinder, 70.0f);
        Typed(effect, "Icosphere", vyr_emission_icosphere, 60.0f);
        vyr_effect_descriptor_s* path = Typed(effect, "Path", vyr_emission_path, 90.0f);
        // The first call gives the emitter path attributes and returns the index by which the
        // library hands out the path to fill.
        vyr_emitter_path_s* points = vyr__get_library_path(library, vyr__create_emitter_path_attributes(path));
        // Six points in a zigzag: x grows by 3, y alternates between 0 and 2, z grows by 1, giving
        // (0,0,0), (3,2,1), (6,0,2) and so on up to (15,2,5).
        for (int i = 0; i < 6; i++) points->points.push_back({(float)i * 3.0f, (float)(i % 2) * 2.0f, (float)i});
        vyr__build_path_nodes(points);
        vyr_effect_descriptor_s* other = Typed(effect, "Other", vyr_emission_other_emitter, 200.0f);
        // The link is the source's path hash, not a pointer, and the source must also carry the
        // spawn-location flag set on the next line. The ribbon pair further down follows the same
        // pattern.
        Shared(other)->paired_emitter_hash = point->path_hash;
        point->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;
        Typed(effect, "Disc", vyr_emission_disc, 75.0f);
        vyr_effect_descriptor_s* ribbon = Ribbon(effect, "Trail", 30.0f, 500.0f, 6);
        Shared(ribbon)->emission_type = vyr_emission_area;
        RibbonGraph(ribbon, vyr_ribbon_graph_emitter_width, 3.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_life, 200.0f);
        vyr_effect_descriptor_s* on_ribbon = Typed(effect, "On ribbon", vyr_emission_spawn_on_ribbon, 150.0f);
        Shared(on_ribbon)->paired_emitter_hash = ribbon->path_hash;
        ribbon->common.state_flags |= VYR_STATE_SPAWN_LOCATION_SOURCE;

        vyr_force_s* wind = vyr__add_emitter_force(point, vyr_force_wind);
        wind->strength = 4.0f;
        wind->direction = {1.0f, 0.0f, 0.5f};
        vyr_force_s* vortex = vyr__add_emitter_force(area, vyr_force_vortex);
        vortex->strength = 3.0f;
        vortex->fluctuation = 0.5f;
        vyr_force_s* noise = vyr__add_emitter_force(area, vyr_force_noise);
        noise->strength = 2.0f;
        // Control profiles and graphs are brought up to date for the whole library once the types,
        // pairs and forces are in place.
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        return effect;
    }

    // Runs `ticks` ticks of varying length on `s`, hashing the instances (and ribbons) of each.
    static uint64_t Run(vyr_stage_s* s, uint32_t ticks, bool ribbons) {
        // The hash grows tick by tick, so a difference that has vanished again by the last tick is
        // still caught. The particle banks are added once, after the loop.
        Fnv fnv;
        for (uint32_t tick = 0; tick < ticks; tick++) {
            // Tick lengths cycle through 16, 17, 18, 19 and 20. Ninety ticks thus cover 1620, well
            // past the base life of 600 plus its variation of 300, so particles also expire and
            // are replaced during the run.
            vyr_UpdateStage(s, 16.0 + (tick % 5));
            // Outstanding work has to be finished before the buffers are read; otherwise the hash
            // could depend on how far that work had got.
            vyr_CompleteStageWork(s);
            fnv.Add(InstanceBytes(s));
            if (ribbons) fnv.Add(RibbonBytes(s));
        }
        AddBanks(&fnv, s);
        return fnv.h;
    }

    // The counts go in ahead of the tables, so a changed total shows even where the frame tables
    // look alike.
    static void AddMetrics(Fnv* fnv, const vyr_sprite_data_metrics_s* set) {
        fnv->Value(set->frame_count);
        fnv->Value(set->total_sprites);
        fnv->Value(set->total_ribbons);
        fnv->Add(set->frames.data, (size_t)set->frames.size * sizeof(vyr_frame_meta_s));
        fnv->Add(set->ribbon_frames.data, (size_t)set->ribbon_frames.size * sizeof(vyr_ribbon_frame_meta_s));
    }

    // One flag selects the metrics, the sprite arrays and the ribbon arrays together, so they must
    // all come from the same form of the record. Array lengths are taken from that form's totals,
    // which keeps unused room behind the last row out of the hash.
    static uint64_t RecordHash(const vyr_sprite_data_s* record, bool compressed) {
        Fnv fnv;
        const vyr_sprite_data_metrics_s* set = compressed ? &record->compressed : &record->recorded;
        const vyr_sprite_data_soa_s* rows = compressed ? &record->compressed_sprite_arrays : &record->recorded_sprite_arrays;
        const vyr_ribbon_data_soa_s* ribbons = compressed ? &record->compressed_ribbon_arrays : &record->recorded_ribbon_arrays;
        AddMetrics(&fnv, set);
        fnv.Add(rows->instances, (size_t)set->total_sprites * sizeof(vyr_instance_s));
        fnv.Add(rows->capture_records, (size_t)set->total_sprites * sizeof(vyr_capture_record_s));
        fnv.Add(rows->weights, (size_t)set->total_sprites * sizeof(float));
        fnv.Add(ribbons->ribbons, (size_t)set->total_ribbons * sizeof(vyr_ribbon_data_s));
        fnv.Add(ribbons->capture_records, (size_t)set->total_ribbons * sizeof(vyr_capture_record_s));
        fnv.Add(ribbons->weights, (size_t)set->total_ribbons * sizeof(float));
        // The segments are held once per record, so they enter the hash the same way for the
        // recorded and the compressed form.
        fnv.Add(record->ribbon_segments.data, (size_t)record->ribbon_segments.size * sizeof(vyr_ribbon_segment_s));
        return fnv.h;
    }

    // The library's one shape, used by every emitter.
    void AddShape() { shape_key = test_kit::AddShape(library, "seeded.png", kShape.data(), kShape.size(), 32.0f, vyr_image_format_rgba_png); }

    // Hands out the records the recording scenarios fill; TearDown frees them, also when an
    // assertion ends the test early.
    test_kit::SpriteRecords records;
    vyr_animation_manager_s* manager = nullptr;
    uint64_t shape_key = 0;
    bool allowed = true;
};

// The generated names end in BestBuild for true and Sse41Build for false, so a failure tells which
// loops produced it.
INSTANTIATE_TEST_SUITE_P(Loops, SeededRuns, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return std::string(info.param ? "BestBuild" : "Sse41Build"); });

// Builds the effects in one library, brings that library up to date, then runs the scenarios in
// blocks. The simulation blocks have a stage of their own, but the library is shared, so a block
// that changes a descriptor affects those after it.
TEST_P(SeededRuns, EveryScenarioGivesItsHash) {
    AddShape();
    vyr_effect_descriptor_s* every = EveryEmissionType();
    vyr_effect_descriptor_s* ordered = Fountain("Ordered", 2, 300.0f, 600.0f, 20.0f);
    ordered->effect_flags |= VYR_EFFECT_DRAW_ORDER_BY_DEPTH | VYR_EFFECT_GUARANTEED_DRAW_ORDER;
    vyr_effect_descriptor_s* ribbons = Effect("Ribbons");
    for (uint32_t segments : {4u, 8u}) {
        vyr_effect_descriptor_s* ribbon = Ribbon(ribbons, segments == 4 ? "R4" : "R8", 50.0f, 450.0f, segments);
        Shared(ribbon)->emission_type = vyr_emission_ellipse;
        RibbonGraph(ribbon, vyr_ribbon_graph_emitter_width, 2.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_emitter_height, 1.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_life, 250.0f);
        RibbonGraph(ribbon, vyr_ribbon_graph_variation_width, 0.5f);
    }
    // A GPU Area emitter and a CPU Cylinder emitter at user spawn locations.
    vyr_effect_descriptor_s* located = Effect("Located");
    located->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    vyr_effect_descriptor_s* gpu_area = Typed(located, "GPU area", vyr_emission_area, 400.0f);
    gpu_area->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    gpu_area->common.gpu_particle_capacity = 1024;
    Typed(located, "CPU cylinder", vyr_emission_cylinder, 150.0f);
    // A GPU emitter at the effect's own place: the CPU spawns, the recorder hands the particles over.
    vyr_effect_descriptor_s* handover = Fountain("Handover", 1, 300.0f, 700.0f, 12.0f);
    handover->children.data[0]->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
    handover->children.data[0]->common.gpu_particle_capacity = 128;
    // Each child emitter gets the one shape. This precedes the shape-reference update below, which
    // is given the same key.
    for (vyr_effect_descriptor_s* d : {every, ordered, ribbons, located, handover}) {
        for (vyr_effect_descriptor_s* child : d->children) vyr__get_shared_emitter_properties(child)->image_hash = shape_key;
    }
    vyr__update_emitter_states_of_effect(located);
    vyr__update_library_control_profiles(library);
    vyr__update_all_library_graphs(library);
    vyr__update_library_particle_shape_references(library, shape_key);
    // The two flags are settled after the library updates, so whatever those did to them, the
    // located effect uses user spawn locations and the handover effect does not.
    if (!(located->effect_flags & VYR_EFFECT_USER_SPAWN_LOCATIONS)) located->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    handover->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;

    {
        vyr_stage_s* s = NewStage(12000, 0, 16);
        Add(every, s);
        // The seed is set after the effect is added but before the first update, so the ticks that
        // are hashed all run from a known seed.
        vyr_SetStageSeed(s, 99);
        Check("emission_types", Run(s, 90, true));
    }
    {
        vyr_stage_s* s = NewStage(5000);
        const vyr_vec3_t front = {0.0f, 0.0f, 1.0f}, position = {3.0f, 2.0f, -40.0f};
        // The camera is placed before the run because the effect is drawn in order of depth, which
        // depends on where the viewer stands.
        vyr_SetStageCamera(s, &front, &position);
        Add(ordered, s);
        vyr_SetStageSeed(s, 5);
        // The effect holds no ribbons, so their bytes are left out of this hash.
        Check("depth_ordered", Run(s, 80, false));
    }
    {
        vyr_stage_s* s = NewStage(5000);
        Add(ribbons, s);
        vyr_SetStageSeed(s, 1234);
        Check("ribbons", Run(s, 100, true));
    }
    {
        vyr_stage_s* s = NewStage(5000, 4096);
        const uint32_t handle = Add(located, s);
        const vyr_vec3_t a = {10.0f, 0.0f, 0.0f}, b = {0.0f, 5.0f, 50.0f};
        const uint64_t first = vyr_AddSpawnLocation(s, handle, &a, 0);
        const uint64_t second = vyr_AddSpawnLocation(s, handle, &b, 0);
        // Only the second location gets the doubled life, so the hash covers both a plain and a
        // multiplied life in the same run.
        vyr_SetSpawnLocationLifeMultiplier(s, second, 2.0f);
        // As a quaternion in x, y, z, w order this is a turn of 45 degrees about the y axis:
        // 0.38268343 is the sine and 0.9238795 the cosine of 22.5 degrees.
        vyr_SetSpawnLocationRotation(s, first, 0.0f, 0.38268343f, 0.0f, 0.9238795f);
        vyr_SetStageSeed(s, 42);
        Fnv fnv;
        for (uint32_t tick = 0; tick < 60; tick++) {
            // The first location slides along x from 10 at tick 0 to 39.5 at tick 59, and is moved
            // before the update so that tick already spawns from the new place.
            const vyr_vec3_t moved = {10.0f + (float)tick * 0.5f, 0.0f, 0.0f};
            vyr_UpdateSpawnLocation(s, first, &moved);
            vyr_UpdateStage(s, 20.0);
            vyr_CompleteStageWork(s);
            fnv.Add(InstanceBytes(s));
            vyr_gpu_particle_frame_s frame = {};
            // The frame is taken in each tick and hashed when there is one. The vector is sized
            // from the frame's own upload_size before the copy, which receives no size of its own.
            if (vyr_GetGPUParticleFrame(s, &frame)) {
                std::vector<uint8_t> upload(frame.upload_size);
                vyr_CopyGPUParticleUpload(&frame, upload.data());
                fnv.Add(upload);
                // The instance range is hashed as well, so a shift in where the GPU instances are
                // placed fails even if the upload bytes agree.
                fnv.Value(frame.instance_start);
                fnv.Value(frame.instance_total);
            }
        }
        AddBanks(&fnv, s);
        Check("user_locations_gpu", fnv.h);
    }
    {
        vyr_stage_s* s = NewStage(5000, 512);
        Add(handover, s);
        vyr_SetStageSeed(s, 8);
        Fnv fnv;
        for (uint32_t tick = 0; tick < 50; tick++) {
            // Tick lengths cycle through 16, 17 and 18 here, so the fifty ticks cover 849.
            vyr_UpdateStage(s, 16.0 + (tick % 3));
            vyr_CompleteStageWork(s);
            vyr_gpu_particle_frame_s frame = {};
            if (vyr_GetGPUParticleFrame(s, &frame)) {
                std::vector<uint8_t> upload(frame.upload_size);
                vyr_CopyGPUParticleUpload(&frame, upload.data());
                fnv.Add(upload);
            }
            fnv.Add(InstanceBytes(s));
        }
        Check("gpu_handover", fnv.h);
    }
    {
        vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
        settings.frames = 24;
        settings.seed = 77;
        vyr_sprite_data_s* record = records.New();
        int32_t progress = -1;
        vyr_stage_s* recorder = NewStage(12000, 0, 16);
        // The recorder stage is used again for the second recording below, so swapping the two
        // recordings would change what the stage has been through before each.
        vyr__record_sprite_data(recorder, every, &settings, record, 30.0f, nullptr, &progress);
        Check("sprite_recording", RecordHash(record, false));

        // The settings carry over from the first recording, with 24 frames and seed 77; the
        // playback speed is the one value that changes.
        settings.playback_speed = 0.5f;
        vyr_sprite_data_s* slow = records.New();
        vyr__record_sprite_data(recorder, ordered, &settings, slow, 30.0f, nullptr, &progress);
        // Hashes the compressed form of the second record; its uncompressed rows are not checked.
        Check("sprite_compressed", RecordHash(slow, true));
    }
    {
        for (vyr_effect_descriptor_s* d : {ordered, ribbons}) {
            d->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
            // The settings are stored in the library and found through the effect's index, so this
            // writes into the library itself and is still in place when the library is saved
            // below.
            library->sprite_data_settings.data[d->sprite_data_settings].frames = 12;
        }
        // Kept in the member so that TearDown frees it even if one of the assertions below returns
        // early.
        manager = vyr_CreateAnimationManager(10, 1000);
        ASSERT_NE(manager, nullptr);
        const test_kit::seeded_shape_s served = {shape_key, kShape};
        vyr_sprite_data_save_info_s info = test_kit::SeededSaveInfo(stage, &served);
        // Exactly the two effects marked in the loop above are expected; a third would mean that
        // some other effect carries the export flag.
        ASSERT_EQ(vyr_RecordMarkedEffects(library, manager, &info), 2u);
        vyr_stream_s* bytes = vyr_BuildSpriteDataPackage(manager, &info);
        ASSERT_NE(bytes, nullptr);
        Fnv fnv;
        fnv.Add(bytes->data, bytes->size);
        // The stream belongs to the test once it is built, and is released after its bytes have
        // been hashed.
        vyr__free_stream(bytes);
        Check("sprite_package", fnv.h);
    }
    {
        test_kit::temporary_folder temp;
        // Points into kShape without copying, which holds because that constant outlives both
        // saves.
        vyr_shape_bytes_s shape = {shape_key, kShape.data(), kShape.size()};
        vyr_library_save_info_s info = {};
        info.shapes = &shape;
        info.shape_count = 1;
        const std::string package = temp.at("seeded.vyr");
        // What is saved is the library as the earlier blocks left it, export flags and frame
        // counts of 12 included, so moving this block ahead of the sprite package would change its
        // hash.
        ASSERT_TRUE(vyr_SaveEffectLibraryPackage(library, package.c_str(), &info));
        Fnv fnv;
        fnv.Add(test_kit::ReadFile(package));
        Check("library_package", fnv.h);

        const std::string folder = temp.at("seeded");
        vyr_save_error_t error;
        ASSERT_TRUE(vyr_SaveEffectLibraryFolder(library, folder.c_str(), &info, &error)) << error.text;
        // A separate hash, so the folder's value does not depend on the package's bytes.
        Fnv files;
        for (const std::string& name : test_kit::Listing(folder)) {
            // The name goes in before the contents, so a renamed file fails just as a changed one
            // does. The result also depends on the order in which Listing returns the names.
            files.Add(name);
            files.Add(test_kit::ReadFile(folder + "/" + name));
        }
        for (const std::string& name : test_kit::Listing(folder + "/shapes")) {
            files.Add(name);
            files.Add(test_kit::ReadFile(folder + "/shapes/" + name));
        }
        Check("library_folder", files.h);
    }
}

} // namespace
