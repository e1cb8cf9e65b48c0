// The preview's particles on lavapipe with the validation layer on: a seeded fountain of small
// sparks and a smoke of large puffs in the second depth layer run in a real preview stage to fixed times, are fed
// into the library set's layer one instruction per depth layer, drawn with the resource package's
// particle shaders, read back and compared with reference images; the same frames come out pixel
// for pixel whether the particle library runs 1 or 4 workers. A glowing fountain (intensity 1.5) is drawn
// into a half-float target, bloomed and tone-mapped by the preview's own passes and shaders, and
// compared with its reference; the bloom spreads light beyond the particles.
//
// The sample library's ribbon trail runs in the stage, is batched by the preview's ribbon renderer
// as the main loop batches it, and goes through the renderer's upload, compute and draw passes; the
// image read back matches its reference. Exported as a sprite sheet, it shows whole in every cell.
//
// The gradient editor's shape preview pass draws a white shape through the fountain's colour ramp:
// the pixels read back are the ramp's colour at the previewed point.
// The fountain simulated on the GPU (a stage with GPU capacity, each update's frame simulated by the
// preview's GPU road, its instances drawn by the Preview Pass's own task) gives the image of the
// same fountain run on the CPU; over 20 frames that each make the frame's instance buffer anew, the
// old buffers' storage indexes stay handed out until their frame-in-flight slot comes round.
//
// The references, tests/editor/preview/gpu/preview_<name>.ppm, are regenerated on purpose with
// VESK_UPDATE_REFERENCE_IMAGES=1.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stb/stb_image.h>

#include "app/composition.h"
#include "editor.h"
#include "render/frame_graph_plan.h"
#include "render/graph_lookups.h"
#include "preview/playback_ribbons.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "export/sprite_export.h"
#include "support/editor/forward_camera.h"
#include "support/editor/render_set.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "support/temporary_folder.h"
#include "support/vesk/reference_image.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

constexpr uint32_t kSize = 96;
constexpr double kTickMs = 1000.0 / 60.0;
constexpr int kReferenceTolerance = 8;   // lavapipe's rounding, per channel
constexpr size_t kReferenceAllowance = 20; // pixels
constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/preview/gpu/";

class PreviewDrawing : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        LoadPackageShaders(shaders);
        if (HasFatalFailure()) return;
        vesk_vyr_InitVyrelightRenderResources(context, &preview.render.library_render_resources, shaders[0], shaders[1], shaders[2], shaders[3],
                                              shaders[4]);
        set = &preview.render.library_render_resources;
        ASSERT_NE(vesk_GetLayer(set->layer), nullptr);
        // A camera six units back and one up, looking along -z at the fountain.
        test_kit::look_along_minus_z(&set->camera, {0.0f, 1.0f, 6.0f});
    }
    void TearDown() override {
        if (gpu_stage) StopGPUStage();
        StopStage();
        vesk_vyr_FreeVyrelightRenderResources(&preview.render.library_render_resources);
        for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
        CloseResourcePackage();
        RenderSetTest::TearDown();
    }

    // The library of the two effects (or the library at `path`) with `workers` library workers, its
    // colour ramps, property rows and white shape rows (whichever row an emitter names) on the GPU.
    void StartLibrary(uint32_t workers, const char* path = nullptr) {
        worker_count = workers;
        vyrCurrentContext->requested_worker_count = workers;
        if (workers) vyr_ResumeVyrelight();
        if (path) {
            library = vyr_LoadEffectLibrary(path, nullptr, nullptr, nullptr);
            ASSERT_NE(library, nullptr);
        } else {
            MakeFountainAndSmoke();
        }
        UploadLibrary();
    }

    // The sample library on one worker, its ribbon trail found and its emitters enabled as selecting
    // the effect does; null when the library has no ribbon trail.
    vyr_effect_descriptor_s* StartSampleRibbonTrail() {
        StartLibrary(1, VYR_EDITOR_TEST_SOURCE_DIR "/../../editor/samples/Sample Effects");
        if (!library) return nullptr;
        for (uint32_t i = 0; i < library->effects.size; ++i) {
            vyr_effect_descriptor_s* effect = library->effects.data[i];
            if (std::string(effect->name.text) != "Ribbon Trail") continue;
            vyr__enable_all_emitters(effect);
            return effect;
        }
        return nullptr;
    }

    // The library's colour ramps and property rows on `into`, and a 2 x 2 shape of `pixels` that
    // every image-data row names, whichever row an emitter names.
    void UploadLooks(vyr_library_render_resources_s* into, const char* name, const uint8_t pixels[16], vyr_image_data_s* image) {
        ASSERT_TRUE(vesk__vyr_build_color_ramps_texture(into, library)) << gpu.log_text();
        image->format = vyr_image_format_rgba_raw;
        image->width = image->height = 2;
        image->frame_count = 1;
        vesk_vyr_ShapeLoader(name, image, pixels, 16, into);
        ASSERT_EQ(vesk__vyr_upload_pending_shapes(into), 1u);
        vyr_gpu_image_data_s rows[8] = {};
        for (vyr_gpu_image_data_s& row : rows) {
            row.uv[2] = row.uv[3] = 1.0f;
            row.texture_index = ((vyr_render_image_s*)vyr_GetImagePointer(image))->index << 16;
            row.frame_count = 1.0f;
        }
        ASSERT_TRUE(vesk__vyr_upload_rows(context, &into->image_data, &into->image_data_index, rows, sizeof(rows), 48, "image data", "%zu"));
        ASSERT_TRUE(vesk_vyr_UpdateVyrelightParticleProperties(context, into, library));
    }
    void MakeFountainAndSmoke() {
        library = vyr_CreateLibrary();
        fountain = test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
        smoke = test_kit::Fountain(library, "Smoke", 1, 40.0f, 900.0f, 1.0f);
        vyr_effect_descriptor_s* puff = smoke->children.data[0];
        test_kit::SetGraph(puff, vyr_graph_base_width, 3.0f);
        test_kit::SetGraph(puff, vyr_graph_base_height, 3.0f);
        vyr__get_shared_emitter_properties(puff)->layer = 1;
        // The kit's emitters leave the over-time blend factor at 0 (additive); both are made alpha
        // blended, so the written alpha (the coverage the tone mapping lays over the background) is
        // the particles' opacity.
        for (vyr_effect_descriptor_s* effect : {fountain, smoke}) {
            vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect->children.data[0], vyr_emitter_graph_overtime_blendfactor), 1.0f);
        }
        vyr__update_all_library_graphs(library);
    }
    void UploadLibrary() {
        const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        UploadLooks(set, "white", white, &shape);
        if (HasFatalFailure()) return;

        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 4000;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        preview.preview_stage = stage;
        preview.preview_visible = true;
        preview.render.frame_graph_sizes.preview_width = preview.render.frame_graph_sizes.preview_height = kSize;
    }
    void StopStage() {
        vesk_vyr_FreeRibbonRenderer(&preview.render.ribbons);
        vesk_vyr_FreeRibbonRenderer(&preview.render.preset_ribbons);
        vesk_vyr_FreeGlobalBuffers(context, &preview.render.graph_lookups);
        preview.render.graph_lookups_tried = false;
        if (stage) vyr_FreeStage(stage);
        stage = nullptr;
        preview.preview_stage = nullptr;
        if (library) vyr_FreeLibrary(library);
        library = nullptr;
        if (worker_count) vyr_SuspendVyrelight();
        worker_count = 0;
        vyrCurrentContext->stages.free();
    }

    // Runs `effect` alone in the stage from a fixed seed for `ticks` updates.
    void Run(vyr_effect_descriptor_s* effect, uint32_t ticks) {
        vyr_ClearStage(stage, false);
        vyr_SetStageSeed(stage, 7);
        ASSERT_NE(vyr__add_effect_to_stage(stage, effect), VYR_INVALID_EFFECT_HANDLE);
        for (uint32_t tick = 0; tick < ticks; ++tick) vyr_UpdateStage(stage, kTickMs);
        vyr_CompleteStageWork(stage);
    }

    // Feeds the stage's instances as the main loop does and draws them into a cleared target: the
    // pixels read back.
    std::vector<uint32_t> Draw() {
        FeedPreviewParticles(&preview, context);
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        EXPECT_EQ(test_kit::draw_set_layer(context, set, readback), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    }

    // Feeds the stage's instances and draws them with the Preview Pass's task (the GPU particles'
    // instances too) into a cleared target: the pixels read back.
    std::vector<uint32_t> DrawScene() {
        FeedPreviewParticles(&preview, context);
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Preview scene", nullptr);
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(vesk_GetLayer(set->layer), DrawPreviewScene, kSize, kSize,
                                                                         vesk_image_resource_transfer_source, 0, &preview);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
        test_kit::declare_copy_to_readback(target, &readback.image);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    }

    // Marks the fountain's emitter to run on the GPU and makes a stage with GPU capacity the
    // preview's, with the GPU road made for it; the CPU stage is kept in cpu_stage.
    // With `at_location` the fountain spawns at one user spawn location (the GPU generates its
    // particles), else at its own place (the CPU hands them over).
    void StartGPUStage(bool at_location = false) {
        vyr_effect_descriptor_s* emitter = fountain->children.data[0];
        emitter->common.property_flags |= VYR_PROPERTY_RUN_ON_GPU;
        vyr__update_library_control_profiles(library);
        vyr__update_all_library_graphs(library);
        vyr__update_library_compute_nodes();
        if (at_location) fountain->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
        else fountain->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS; // spawned at the effect's own place
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 4000;
        info.gpu_particle_capacity = 4096;
        gpu_stage = vyr_CreateStage(info);
        ASSERT_NE(gpu_stage, nullptr);
        ASSERT_TRUE(PrepareGPUParticleCompute(gpu.device, gpu_stage, &preview.gpu_particles)) << gpu.log_text();
        vyr_SetStageSeed(gpu_stage, 7);
        gpu_effect = vyr__add_effect_to_stage(gpu_stage, fountain);
        ASSERT_NE(gpu_effect, VYR_INVALID_EFFECT_HANDLE);
        if (at_location) AddGPULocation(0.0f);
        preview.preview_stage = gpu_stage;
    }
    void AddGPULocation(float x) {
        const vyr_vec3_t at = {x, 0.0f, 0.0f};
        ASSERT_NE(vyr_AddSpawnLocation(gpu_stage, gpu_effect, &at, 0), VYR_INVALID_SPAWN_LOCATION_HANDLE);
    }
    void StopGPUStage() {
        vesk_WaitForIdleDevice(gpu.device);
        ReleaseGPUParticles(&preview.gpu_particles);
        if (gpu_stage) vyr_FreeStage(gpu_stage);
        gpu_stage = nullptr;
        preview.preview_stage = stage;
        vyr__free_graph_lookups();
    }

    Preview preview = {};
    vyr_stage_s* gpu_stage = nullptr;
    uint32_t gpu_effect = VYR_INVALID_EFFECT_HANDLE;
    vyr_library_render_resources_s* set = nullptr;
    vesk_shader_handle shaders[RenderShader_Count] = {};
    vyr_image_data_s shape = {};
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* fountain = nullptr;
    vyr_effect_descriptor_s* smoke = nullptr;
    vyr_stage_s* stage = nullptr;
    uint32_t worker_count = 0;
};

// Pixels brighter than the clear colour.
size_t LitPixels(const std::vector<uint32_t>& pixels) {
    size_t lit = 0;
    for (uint32_t pixel : pixels) lit += (pixel & 0x00FFFFFFu) != 0 ? 1 : 0;
    return lit;
}

// The sum of every pixel's red, green and blue.
double Brightness(const std::vector<uint32_t>& pixels) {
    double sum = 0.0;
    for (uint32_t pixel : pixels) sum += (pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF);
    return sum;
}

struct Frame {
    const char* name;
    bool smoke;
    uint32_t ticks;
    uint32_t layer; // the depth layer its instances are fed in
};
const Frame kFrames[] = {
    {"fountain_0500ms", false, 30, 0},
    {"fountain_1000ms", false, 60, 0},
    {"smoke_1000ms", true, 60, 1},
};

TEST_F(PreviewDrawing, SeededEffectsMatchTheirReferences) {
    StartLibrary(1);
    for (const Frame& frame : kFrames) {
        SCOPED_TRACE(frame.name);
        Run(frame.smoke ? smoke : fountain, frame.ticks);
        const std::vector<uint32_t> pixels = Draw();
        for (uint32_t layer = 0; layer < kPreviewDepthLayers; ++layer) {
            if (layer == frame.layer) EXPECT_GT(preview.render.layer_instance_counts[layer], 0u) << "layer " << layer;
            else EXPECT_EQ(preview.render.layer_instance_counts[layer], 0u) << "layer " << layer;
        }
        EXPECT_GT(LitPixels(pixels), 20u) << "the particles are drawn";
        const std::string file = std::string(kReferenceFolder) + "preview_" + frame.name + ".ppm";
        const std::vector<uint32_t> reference = test_kit::reference_pixels(file, pixels, kSize, kSize);
        ASSERT_FALSE(reference.empty()) << file;
        EXPECT_LE(test_kit::pixels_off_kept(file, pixels, reference, kSize, kSize, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
    }
}

// The stage's workers share out the particles' jobs; the picture does not depend on how many.
// An effect of the import library plays in the preview: its particles are drawn with the import
// set's shapes (here a clear one, so nothing shows), not with the open library's (white).
TEST_F(PreviewDrawing, AnImportEffectIsDrawnWithTheImportSetsShapes) {
    StartLibrary(0);
    Run(fountain, 60);
    preview.preview_library = library;
    ASSERT_GT(LitPixels(Draw()), 50u) << "the library set's white shape";

    vyr_library_render_resources_s* import = &preview.render.import_render_resources;
    vesk_vyr_InitVyrelightRenderResources(context, import, shaders[0], shaders[1], shaders[2], shaders[3], shaders[4]);
    import->camera = set->camera;
    const uint8_t clear[16] = {};
    vyr_image_data_s clear_shape = {};
    UploadLooks(import, "clear", clear, &clear_shape);
    if (HasFatalFailure()) return;

    preview.render.import_set_library = library; // the playing effect's library is the import library
    EXPECT_EQ(PreviewLooks(preview), import);
    EXPECT_EQ(LitPixels(Draw()), 0u) << "drawn with the open library's shapes";
    preview.render.import_set_library = nullptr;
    EXPECT_EQ(PreviewLooks(preview), set);
    EXPECT_GT(LitPixels(Draw()), 50u);
    vesk_WaitForIdleDevice(gpu.device);
    vesk_vyr_FreeVyrelightRenderResources(import);
}

// While a library loads on the file thread the graph-lookup table may be rebuilt there: the preview
// does not read it, and sends the marked table once the load is over.
TEST_F(PreviewDrawing, TheGraphLookupsWaitWhileALibraryLoads) {
    StartLibrary(0);
    vyr__update_library_compute_nodes();
    Run(fountain, 2);
    Draw(); // makes the copies and sends the table to this frame's slot
    const uint32_t slot = vesk_CurrentFIF(context) % kGraphLookupSlots;
    ASSERT_NE(preview.render.graph_lookups.buffers[slot], nullptr);
    vesk_vyr_MarkGraphDataChanged(&preview.render.graph_lookups);
    preview.render.hold_graph_lookups = true;
    Draw();
    EXPECT_EQ(preview.render.graph_lookups.dirty[slot], 1) << "the table was read during the load";
    preview.render.hold_graph_lookups = false;
    Draw();
    EXPECT_EQ(preview.render.graph_lookups.dirty[slot], 0);
    vyr__free_graph_lookups();
}

TEST_F(PreviewDrawing, OneAndFourWorkersDrawTheSameImage) {
    std::vector<std::vector<uint32_t>> images[2];
    const uint32_t workers[2] = {1, 4};
    for (uint32_t run = 0; run < 2; ++run) {
        StartLibrary(workers[run]);
        for (const Frame& frame : kFrames) {
            Run(frame.smoke ? smoke : fountain, frame.ticks);
            images[run].push_back(Draw());
        }
        StopStage();
    }
    for (size_t i = 0; i < images[0].size(); ++i) {
        EXPECT_GT(LitPixels(images[0][i]), 20u) << kFrames[i].name;
        EXPECT_TRUE(images[0][i] == images[1][i]) << kFrames[i].name << ": " << test_kit::pixels_off(images[0][i], images[1][i], 0)
                                                  << " pixels differ";
    }
}

// ---- GPU particles -------------------------------------------------------------------------------

TEST_F(PreviewDrawing, AFountainSimulatedOnTheGPUDrawsTheImageOfTheCPU) {
    StartLibrary(1);
    StartGPUStage();
    if (HasFatalFailure()) return;
    // The same fountain on the CPU (the stage has no GPU capacity), drawn by the same task.
    preview.preview_stage = stage;
    Run(fountain, 30);
    const std::vector<uint32_t> on_cpu = DrawScene();

    preview.preview_stage = gpu_stage;
    for (uint32_t tick = 0; tick < 30; ++tick) {
        vyr_UpdateStage(gpu_stage, kTickMs);
        FetchGPUParticles(&preview, context);
    }
    vyr_CompleteStageWork(gpu_stage);
    EXPECT_EQ(vyr_GetInstanceCountByLayer(gpu_stage, 0), 0u) << "no particle of the fountain is drawn from the CPU";
    const GPUParticles& particles = preview.gpu_particles;
    ASSERT_LT(particles.drawn_slot, kGPUInstanceFrames);
    EXPECT_GT(particles.instances[particles.drawn_slot].count, 20u);
    const std::vector<uint32_t> on_gpu = DrawScene();
    EXPECT_GT(LitPixels(on_gpu), 20u) << "the GPU particles are drawn";
    EXPECT_LE(test_kit::pixels_off(on_gpu, on_cpu, kReferenceTolerance), kReferenceAllowance);
    StopGPUStage();
}

// A restarted effect shows none of the old run's GPU particles: a paused frame after the restart
// carries nothing into its slot and draws nothing, and the status bar's count drops to 0; the new
// run's first tick brings its own few particles.
TEST_F(PreviewDrawing, ARestartedGPUEffectShowsNoStaleInstances) {
    StartLibrary(1);
    StartGPUStage();
    if (HasFatalFailure()) return;
    for (uint32_t tick = 0; tick < 30; ++tick) {
        vyr_UpdateStage(gpu_stage, kTickMs);
        FetchGPUParticles(&preview, context);
    }
    const uint32_t running = preview.gpu_particle_count;
    EXPECT_GT(running, 20u) << "the status bar counts the drawn GPU instances";
    EXPECT_GT(LitPixels(DrawScene()), 20u);

    // The restart, as RestartEffect does it; then frames with no tick (paused).
    vyr_ClearStage(gpu_stage, false);
    ASSERT_NE(vyr__add_effect_to_stage(gpu_stage, fountain), VYR_INVALID_EFFECT_HANDLE);
    ClearGPUInstances(&preview);
    for (uint32_t frame = 0; frame < 2; ++frame) {
        FetchGPUParticles(&preview, context);
        EXPECT_GE(preview.gpu_particles.drawn_slot, kGPUInstanceFrames) << "frame " << frame;
        EXPECT_EQ(preview.gpu_particle_count, 0u);
        EXPECT_EQ(LitPixels(DrawScene()), 0u) << "frame " << frame << ": the old run's particles are drawn";
    }
    vyr_UpdateStage(gpu_stage, kTickMs);
    FetchGPUParticles(&preview, context);
    ASSERT_LT(preview.gpu_particles.drawn_slot, kGPUInstanceFrames);
    EXPECT_GT(preview.gpu_particle_count, 0u);
    EXPECT_LT(preview.gpu_particle_count, running) << "only the new run's first particles";
    StopGPUStage();
}

// The GPU particles' own copy of the graph-lookup table waits the same way: while a library loads,
// the table rebuilt meanwhile is not read and the simulation goes on with the copy last sent; the
// first frame after the load sends the new table.
TEST_F(PreviewDrawing, TheGPUParticlesGraphLookupsWaitWhileALibraryLoads) {
    StartLibrary(1);
    StartGPUStage();
    if (HasFatalFailure()) return;
    preview.preview_stage = gpu_stage;
    GPUParticles& particles = preview.gpu_particles;
    vyr_UpdateStage(gpu_stage, kTickMs);
    FetchGPUParticles(&preview, context);
    const std::vector<uint8_t> sent = particles.lookups_sent;
    ASSERT_FALSE(sent.empty());
    const uint32_t index = particles.lookup_index;

    // The table rebuilt with another intensity over life, as a load on the file thread would.
    test_kit::SetGraph(fountain->children.data[0], vyr_graph_overtime_intensity, 3.0f);
    vyr__update_all_library_graphs(library);
    vyr__update_library_compute_nodes();
    const uint8_t* table = (const uint8_t*)vyr_GetGPUGraphLookupsBuffer();
    const std::vector<uint8_t> rebuilt(table, table + vyr_GetGPUGraphLookupsBufferSizeInBytes());
    ASSERT_TRUE(rebuilt != sent);

    preview.render.hold_graph_lookups = true;
    for (uint32_t tick = 0; tick < 2; ++tick) {
        vyr_UpdateStage(gpu_stage, kTickMs);
        FetchGPUParticles(&preview, context);
    }
    EXPECT_TRUE(particles.lookups_sent == sent) << "the table was read during the load";
    EXPECT_EQ(particles.lookup_index, index);
    ASSERT_LT(particles.drawn_slot, kGPUInstanceFrames);
    EXPECT_GT(particles.instances[particles.drawn_slot].count, 0u) << "the simulation goes on with the copy last sent";

    preview.render.hold_graph_lookups = false;
    vyr_UpdateStage(gpu_stage, kTickMs);
    FetchGPUParticles(&preview, context);
    EXPECT_TRUE(particles.lookups_sent == rebuilt) << "the new table is sent once the load is over";
    StopGPUStage();
}

// Every frame makes its slot's instance buffer anew (as a growing effect does): the old buffer's
// storage index is released deferred, still handed out while the other frame in flight may draw,
// and given back when its slot comes round; the drawing stays clean under validation.
TEST_F(PreviewDrawing, GPUInstanceBuffersMadeAnewEveryFrameAreReleasedWhenTheirSlotComesRound) {
    StartLibrary(1);
    StartGPUStage();
    if (HasFatalFailure()) return;
    uint32_t released[kGPUInstanceFrames] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t given_back = 0;
    for (uint32_t frame = 0; frame < 20; ++frame) {
        vesk_UpdateDevice(gpu.device);
        ASSERT_EQ(vesk_BeginFrame(context), 1) << frame;
        const uint32_t slot = vesk_CurrentFIF(context) % kGPUInstanceFrames;
        if (released[slot] != 0xFFFFFFFFu) {
            EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, released[slot], 5)) << "frame " << frame;
            given_back++;
        }
        GPUInstanceBuffer* instances = &preview.gpu_particles.instances[slot];
        released[slot] = instances->index;
        if (instances->buffer) {
            ASSERT_TRUE(ReserveGPUInstanceBuffer(context, instances, (uint32_t)(vesk_GetBufferSize(instances->buffer) / sizeof(vyr_instance_s)) + 1));
            EXPECT_NE(instances->index, released[slot]);
            EXPECT_TRUE(vesk_IsBindlessIndexValid(gpu.device, released[slot], 5)) << "released at once, frame " << frame;
        }
        vesk_vyr_UpdateUniformBuffer(context, set); // the slot's camera record, as the main loop writes it
        vyr_UpdateStage(gpu_stage, kTickMs);
        FeedPreviewParticles(&preview, context);
        FetchGPUParticles(&preview, context);
        EXPECT_EQ(preview.gpu_particles.drawn_slot, slot);
        vesk_BeginFrameGraph(context, "GPU particle frames", nullptr);
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(vesk_GetLayer(set->layer), DrawPreviewScene, kSize, kSize, 0, 0, &preview);
        vesk_FlagResourceAsEssential(target);
        vesk_EndFrame(context, vesk_EndFrameGraph());
    }
    EXPECT_GE(given_back, 16u);
    vesk_WaitForIdleDevice(gpu.device);
    // The last frame's picture, drawn once more and read back: the fountain's first sparks are there.
    EXPECT_GT(LitPixels(DrawScene()), 8u);
    StopGPUStage();
}

// Spawn locations added to a running GPU fountain move its group's range: each frame of the preview
// copies the live particles across before simulating, and the range moved out of stays held while
// the frame that copied from it may still be in flight, going back when that frame's slot comes
// round again; no spawn is dropped and the drawing stays clean under validation.
TEST_F(PreviewDrawing, AMovedGPURangeIsHeldUntilTheSlotOfItsFrameComesRound) {
    StartLibrary(1);
    StartGPUStage(true);
    if (HasFatalFailure()) return;
    uint32_t moves = 0, moved_at = 0xFFFFFFFFu, held_checks = 0;
    for (uint32_t frame = 0; frame < 24; ++frame) {
        SCOPED_TRACE(frame);
        if (frame == 10 || frame == 16) AddGPULocation(frame == 10 ? 1.5f : -1.5f);
        vesk_UpdateDevice(gpu.device);
        ASSERT_EQ(vesk_BeginFrame(context), 1);
        vesk_vyr_UpdateUniformBuffer(context, set);
        vyr_UpdateStage(gpu_stage, kTickMs);
        FeedPreviewParticles(&preview, context);
        FetchGPUParticles(&preview, context);
        vyr_gpu_particle_stats_s stats;
        vyr_GetGPUParticleStats(&stats, gpu_stage);
        if (stats.range_moves > moves) {
            moves = stats.range_moves;
            moved_at = frame;
            EXPECT_TRUE(frame == 10 || frame == 16) << "a range moves when a location is added";
            EXPECT_EQ(stats.held_ranges, 1u);
        } else if (moved_at != 0xFFFFFFFFu) {
            // The other slot's frame: the copying frame may still run. Its own slot again: released.
            EXPECT_EQ(stats.held_ranges, frame == moved_at + 1 ? 1u : 0u);
            held_checks++;
        }
        vesk_BeginFrameGraph(context, "GPU range moves", nullptr);
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(vesk_GetLayer(set->layer), DrawPreviewScene, kSize, kSize, 0, 0, &preview);
        vesk_FlagResourceAsEssential(target);
        vesk_EndFrame(context, vesk_EndFrameGraph());
    }
    EXPECT_EQ(moves, 2u);
    EXPECT_GE(held_checks, 12u);
    EXPECT_EQ(gpu_stage->gpu_unplaced_spawns, 0u) << "every location's spawns found a slot";
    vesk_WaitForIdleDevice(gpu.device);
    EXPECT_GT(preview.gpu_particle_count, 20u);
    EXPECT_GT(LitPixels(DrawScene()), 8u);
    StopGPUStage();
}

// ---- Ribbons -------------------------------------------------------------------------------------

// The sample library's ribbon trail after a second: batched as the main loop batches the preview
// stage's ribbons and drawn by the ribbon renderer's passes into a cleared target. Its two ribbon
// emitters are drawn (lit pixels in the target) and the image is as its reference shows it.
TEST_F(PreviewDrawing, TheSampleRibbonTrailIsDrawnByTheRibbonPasses) {
    vyr_effect_descriptor_s* trail = StartSampleRibbonTrail();
    ASSERT_NE(trail, nullptr) << "the sample library has its ribbon trail";
    const vyr_vec3_t front = {0.0f, 0.0f, -1.0f}, position = {0.0f, 1.0f, 6.0f};
    vyr_SetStageCamera(stage, &front, &position);
    Run(trail, 60);
    EXPECT_GE(vyr_GetRibbonCount(stage), 4u); // both emitters' ribbons of the first second
    vesk_vyr_UpdateUniformBuffer(context, set);
    FeedPreviewParticles(&preview, context);
    ASSERT_TRUE(vesk_vyr_HasRibbonsToDraw(&preview.render.ribbons));
    EXPECT_EQ(preview.render.ribbons.batch.stage_count, 1u);

    test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
    ASSERT_TRUE(readback.ok);
    vesk_BeginCommandGraph(context, "Ribbons", nullptr);
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_transfer_source, kSize, kSize, 1, 1};
    vesk_resource_node_t* target = vesk_AddTransientImageResource("Target", &info);
    vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    vesk_vyr_AddRibbonsToFrameGraph(&preview.render.ribbons, target);
    test_kit::declare_copy_to_readback(target, &readback.image);
    ASSERT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
    const std::vector<uint32_t> pixels = readback.pixels();
    EXPECT_GT(LitPixels(pixels), 50u) << "the ribbons are drawn";
    const std::string file = std::string(kReferenceFolder) + "preview_ribbon_trail_1000ms.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(file, pixels, kSize, kSize);
    ASSERT_FALSE(reference.empty()) << file;
    EXPECT_LE(test_kit::pixels_off_kept(file, pixels, reference, kSize, kSize, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

namespace {

// Pass task drawing the played ribbons of a set.
struct PlayedRibbons {
    const vyr_library_render_resources_s* set;
    const PlaybackRibbons* ribbons;
};
void DrawPlayedRibbons(vesk_command_list_t* list, void* user) {
    const PlayedRibbons* played = (const PlayedRibbons*)user;
    DrawPlaybackRibbons(list, played->set, *played->ribbons);
}

} // namespace

// The sample library's ribbon trail recorded into sprite data: a recorded frame's ribbons played
// back (rows rebuilt from the recording, geometry from the ribbon compute, drawn with the ribbon
// pipeline) give the picture the live preview's ribbon passes draw of the trail at that moment;
// placed one unit to the right, the played ribbons move with it. Every ribbon of every path run is
// compared: each follows its own run, the batch's last one included.
TEST_F(PreviewDrawing, ARecordedRibbonPlaysBackAsTheLivePreviewDrawsIt) {
    constexpr uint32_t kTicks = 60;
    vyr_effect_descriptor_s* trail = StartSampleRibbonTrail();
    ASSERT_NE(trail, nullptr);
    const vyr_vec3_t front = {0.0f, 0.0f, -1.0f}, position = {0.0f, 1.0f, 6.0f};
    vyr_SetStageCamera(stage, &front, &position);
    vesk_vyr_UpdateUniformBuffer(context, set);
    auto draw = [&](auto add_passes) {
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Ribbons", nullptr);
        vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_transfer_source, kSize, kSize, 1, 1};
        vesk_resource_node_t* target = vesk_AddTransientImageResource("Target", &info);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
        add_passes(target);
        test_kit::declare_copy_to_readback(target, &readback.image);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    };

    // The live picture after kTicks updates.
    Run(trail, kTicks);
    FeedPreviewParticles(&preview, context);
    ASSERT_TRUE(vesk_vyr_HasRibbonsToDraw(&preview.render.ribbons));
    vyr_ribbon_renderer_s& renderer = preview.render.ribbons;
    const std::vector<uint32_t> live = draw([&](vesk_resource_node_t* target) { vesk_vyr_AddRibbonsToFrameGraph(&renderer, target); });
    ASSERT_GT(LitPixels(live), 50u);
    vesk_layer_t* layer = vesk_GetLayer(set->layer);
    vesk_SetLayerViewPort(layer, 0, 0, kSize / 2, kSize / 2, (float)(kSize / 2), (float)(kSize / 2));
    const std::vector<uint32_t> live_quarter =
        draw([&](vesk_resource_node_t* target) { vesk_vyr_AddRibbonsToFrameGraph(&renderer, target); });
    vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);

    // The same run recorded frame by frame, its last frame played back.
    vyr_sprite_data_settings_s settings = {};
    settings.frames = settings.frames_after_compression = kTicks;
    settings.seed = 7;
    settings.playback_speed = 1.0f;
    settings.recording_frame_rate = 60.0f;
    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    vyr_RecordEffect(trail, &settings, &record, stage, &position.x, 60.0f);
    ASSERT_EQ(record.compressed.ribbon_frames.size, kTicks) << "every frame recorded its ribbons";
    PlaybackRibbons ribbons;
    PlaybackRibbonFrame frame;
    const vesk_vec3 eye = {position.x, position.y, position.z};
    auto played_at = [&](vyr_vec3_t at) {
        PlaybackRibbonFrameOfRecord(record, library, kTicks - 1, at, 1.0f, &frame);
        EXPECT_TRUE(PlayRibbonsNow(&ribbons, context, set, frame, eye, 0)) << gpu.log_text();
        PlayedRibbons played = {set, &ribbons};
        return draw([&](vesk_resource_node_t* target) {
            vesk_BeginRenderPass("Played Ribbons");
            vesk_ConnectOutput(target);
            vesk_SetPassTask(DrawPlayedRibbons, &played);
            vesk_EndPass();
        });
    };
    const std::vector<uint32_t> played = played_at({0.0f, 0.0f, 0.0f});
    EXPECT_GT(LitPixels(played), 50u) << "the recorded ribbons are drawn";
    EXPECT_LE(test_kit::pixels_off(played, live, kReferenceTolerance), kReferenceAllowance) << "the played frame is the live picture";
    const std::vector<uint32_t> moved = played_at({1.0f, 0.0f, 0.0f});
    EXPECT_GT(test_kit::pixels_off(moved, live, kReferenceTolerance), 50u) << "placed elsewhere, the ribbons move";

    // Live and played ribbons are drawn through the layer's viewport, as the particles are (the
    // preview's target, not the window): a quarter of the target holds them all.
    vesk_SetLayerViewPort(layer, 0, 0, kSize / 2, kSize / 2, (float)(kSize / 2), (float)(kSize / 2));
    auto outside_quarter = [](const std::vector<uint32_t>& pixels) {
        size_t outside = 0;
        for (uint32_t y = 0; y < kSize; y++)
            for (uint32_t x = 0; x < kSize; x++) outside += (x >= kSize / 2 || y >= kSize / 2) && (pixels[y * kSize + x] & 0x00FFFFFFu) != 0;
        return outside;
    };
    const std::vector<uint32_t> quarter = played_at({0.0f, 0.0f, 0.0f});
    EXPECT_GT(LitPixels(quarter), 20u);
    EXPECT_EQ(outside_quarter(quarter), 0u);
    EXPECT_GT(LitPixels(live_quarter), 20u);
    EXPECT_EQ(outside_quarter(live_quarter), 0u);
    ReleasePlaybackRibbons(&ribbons);
    vyr__free_sprite_data(&record);
}

// The sample library's ribbon trail exported as a transparent sprite-sheet strip from its own sheet
// settings (the default camera sees its path only up to about half its height): its recorded ribbons
// are drawn into every cell, whole, their body never on a cell's edge row or column (the export
// frames every recorded frame's box), and the cell of a frame with more ribbons than the one before
// is lit more. A second export of the same sheet makes no device memory pool (each frame's ribbons
// went through staging of their own).
TEST_F(PreviewDrawing, AnExportedSheetShowsTheRecordedRibbonsWholeInEveryCell) {
    vyr_effect_descriptor_s* trail = StartSampleRibbonTrail();
    ASSERT_NE(trail, nullptr);
    auto editor = std::make_unique<Editor>();
    editor->preview.preview_stage = stage;
    editor->sprite_export.exported_effect = trail;
    vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(trail);
    ASSERT_NE(sheet, nullptr);
    constexpr uint32_t kCell = 64, kFrames = 16;
    sheet->frames = sheet->export_frame_count = kFrames;
    sheet->frame_width = sheet->frame_height = (float)kCell;
    sheet->export_option = SheetLayout_Strip;
    sheet->animation_flags |= kSpriteFlagTransparency;
    editor->sprite_export.frame_size_edit[0] = editor->sprite_export.frame_size_edit[1] = (float)kCell;
    SheetCameraFromSettings(*sheet, &editor->sprite_export.sheet_camera);
    RecordFrames(&editor->sprite_export, &editor->app.update_rate, stage);
    const vyr_sprite_data_s& record = editor->sprite_export.sheet_sprite_data;
    ASSERT_EQ(record.compressed.ribbon_frames.size, kFrames);
    test_kit::temporary_folder folder;
    auto pools = [&]() {
        const std::string log = gpu.log_text();
        size_t count = 0;
        for (size_t at = log.find("Allocating buffer memory pool"); at != std::string::npos; at = log.find("Allocating buffer memory pool", at + 1))
            count++;
        return count;
    };
    std::vector<uint32_t> strip;
    size_t pools_after_first = 0;
    for (int pass = 0; pass < 2; pass++) {
        const std::string path = folder.at("trail.png");
        ASSERT_EQ(ExportSpriteSheet(SpriteExportContextOf(editor.get()), {context, set, nullptr, false}, path.c_str()), SheetExportResult_Written)
            << gpu.log_text();
        if (pass == 0) pools_after_first = pools();
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(width, (int)(kCell * kFrames));
        ASSERT_EQ(height, (int)kCell);
        strip.assign((size_t)width * height, 0u);
        memcpy(strip.data(), pixels, strip.size() * 4);
        stbi_image_free(pixels);
    }
    EXPECT_EQ(pools(), pools_after_first) << "the second export made new memory pools";
    EXPECT_GT(LitPixels(strip), 100u) << "the ribbons are in the exported frames";

    constexpr uint32_t kBody = 230; // the ribbon's body: alpha of nearly whole coverage
    auto alpha = [&](uint32_t x, uint32_t y) { return strip[(size_t)y * kCell * kFrames + x] >> 24; };
    std::vector<uint64_t> cell_sums(kFrames, 0);
    for (uint32_t f = 0; f < kFrames; f++) {
        const uint32_t x0 = f * kCell;
        size_t body = 0;
        for (uint32_t y = 0; y < kCell; y++)
            for (uint32_t x = 0; x < kCell; x++) {
                const uint32_t a = alpha(x0 + x, y), pixel = strip[(size_t)y * kCell * kFrames + x0 + x];
                cell_sums[f] += (pixel & 0xFFu) + ((pixel >> 8) & 0xFFu) + ((pixel >> 16) & 0xFFu);
                if (a < kBody) continue;
                body++;
                EXPECT_TRUE(x > 0 && y > 0 && x + 1 < kCell && y + 1 < kCell) << "cell " << f << " cut at (" << x << ", " << y << ")";
            }
        EXPECT_GT(body, 20u) << "cell " << f << " shows the ribbon";
    }
    // A frame where a ribbon is born draws more light than the frame before it.
    bool changes = false;
    for (uint32_t f = 1; f < kFrames; f++) {
        const vyr_ribbon_frame_meta_s* frames = record.compressed.ribbon_frames.data;
        if (frames[f].ribbon_count > frames[f - 1].ribbon_count) {
            changes = true;
            EXPECT_GT(cell_sums[f], cell_sums[f - 1]) << "cell " << f;
        }
    }
    EXPECT_TRUE(changes) << "a ribbon is born during the recording";
    ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
    editor->preview.preview_stage = nullptr;
    vyr_CleanupEditorMemory(editor.get());
}

// The sample ribbon trail exported as a transparent strip from its sheet settings, as a designer
// changes them or the trail first.
class TrailSheetCells : public PreviewDrawing {
protected:
    static constexpr uint32_t kCell = 64, kFrames = 12;
    static constexpr uint32_t kBody = 230; // the ribbon's body: alpha of nearly whole coverage

    // The strip the export writes once `adjust` has changed the trail's sheet settings; empty (and a
    // failure) when it wrote none.
    std::vector<uint32_t> ExportStrip(vyr_effect_descriptor_s* trail, const std::function<void(vyr_sprite_sheet_settings_s*)>& adjust) {
        std::vector<uint32_t> strip;
        auto editor = std::make_unique<Editor>();
        editor->preview.preview_stage = stage;
        editor->sprite_export.exported_effect = trail;
        vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(trail);
        EXPECT_NE(sheet, nullptr);
        if (sheet) {
            sheet->frames = sheet->export_frame_count = kFrames;
            sheet->frame_width = sheet->frame_height = (float)kCell;
            sheet->export_option = SheetLayout_Strip;
            sheet->animation_flags |= kSpriteFlagTransparency;
            adjust(sheet);
            editor->sprite_export.frame_size_edit[0] = editor->sprite_export.frame_size_edit[1] = (float)kCell;
            SheetCameraFromSettings(*sheet, &editor->sprite_export.sheet_camera);
            RecordFrames(&editor->sprite_export, &editor->app.update_rate, stage);
            test_kit::temporary_folder folder;
            const std::string path = folder.at("trail.png");
            EXPECT_EQ(ExportSpriteSheet(SpriteExportContextOf(editor.get()), {context, set, nullptr, false}, path.c_str()), SheetExportResult_Written)
                << gpu.log_text();
            int width = 0, height = 0, channels = 0;
            unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
            EXPECT_NE(pixels, nullptr);
            if (pixels && width == (int)(kCell * kFrames) && height == (int)kCell) {
                strip.assign((size_t)width * height, 0u);
                memcpy(strip.data(), pixels, strip.size() * 4);
            }
            if (pixels) stbi_image_free(pixels);
        }
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        editor->preview.preview_stage = nullptr;
        vyr_CleanupEditorMemory(editor.get());
        return strip;
    }

    // Every cell shows the ribbon's body, and no cell has it on an edge row or column.
    static void ExpectWholeInEveryCell(const std::vector<uint32_t>& strip) {
        ASSERT_EQ(strip.size(), (size_t)kCell * kCell * kFrames);
        for (uint32_t f = 0; f < kFrames; f++) {
            size_t body = 0, cut = 0;
            for (uint32_t y = 0; y < kCell; y++)
                for (uint32_t x = 0; x < kCell; x++) {
                    if ((strip[(size_t)y * kCell * kFrames + f * kCell + x] >> 24) < kBody) continue;
                    body++;
                    cut += x == 0 || y == 0 || x + 1 == kCell || y + 1 == kCell;
                }
            EXPECT_GT(body, 20u) << "cell " << f << " shows the ribbon";
            EXPECT_EQ(cut, 0u) << "cell " << f << " cuts the ribbon at its edge";
        }
    }
};

// The trail placed well off the origin (its sheet position far to the side): the camera sees none of
// it where it stands, so the sheet view is moved over to it, not only shrunk about the frame's centre,
// and every cell holds the whole trail.
TEST_F(TrailSheetCells, AnEffectPlacedWellOffTheOriginIsWholeInEveryCell) {
    vyr_effect_descriptor_s* trail = StartSampleRibbonTrail();
    ASSERT_NE(trail, nullptr);
    ExpectWholeInEveryCell(ExportStrip(trail, [](vyr_sprite_sheet_settings_s* sheet) {
        sheet->position_x = 6.0f;
        sheet->position_y = -1.0f;
    }));
}

// The trail drawn at three times its size (its effect's Overall Scale at 3), its ribbons wide (a base
// width of 12, wider than the trail is tall): their drawn width decides the framing, and every cell holds them whole, their width
// counted at the scale they are drawn at.
TEST_F(TrailSheetCells, ARibbonDrawnAtAScaleAboveOneIsWholeInEveryCell) {
    vyr_effect_descriptor_s* trail = StartSampleRibbonTrail();
    ASSERT_NE(trail, nullptr);
    // The graph of `type` in a descriptor's list, set to one value.
    const auto set_graph = [](vyr_effect_descriptor_s* descriptor, uint32_t type, float value) {
        vyr_graph_s* graph = vyr__get_effect_graph_by_index(descriptor, vyr_GraphListIndexOfType(descriptor->type, type));
        ASSERT_NE(graph, nullptr);
        vyr__reset_graph(graph, value, graph->preset, true, 0.0f);
        EXPECT_FLOAT_EQ(vyr_GetGraphFirstValue(graph), value) << "graph " << type;
    };
    set_graph(trail, vyr_graph_global_overall_scale, 3.0f);
    uint32_t ribbons = 0;
    for (vyr_effect_descriptor_s* emitter : trail->children) {
        if (emitter->type != vyr_type_ribbon_emitter) continue;
        set_graph(emitter, vyr_graph_base_width, 12.0f);
        ribbons++;
    }
    ASSERT_GT(ribbons, 0u);
    vyr__update_all_library_graphs(library);
    ExpectWholeInEveryCell(ExportStrip(trail, [](vyr_sprite_sheet_settings_s*) {}));
}

// The preset preview: the fountain played on the preset stage, placed by the preset placing table
// for "Basic" (three units along the preset camera's centre ray), fed into the preset set's layer
// and drawn by the preset pass's task into the 256 x 256 target; nothing is fed while no preset item
// is hovered, and the image is as its reference shows it.
TEST_F(PreviewDrawing, ThePresetPassDrawsThePlacedPresetEffectIntoItsTarget) {
    vesk_vyr_InitVyrelightRenderResources(context, &preview.render.preset_render_resources, shaders[0], shaders[1], shaders[2], shaders[3],
                                          shaders[4]);
    set = &preview.render.preset_render_resources;
    StartLibrary(1);
    preview.preset_stage = stage;
    vesk_camera_t& camera = preview.preset_camera;
    test_kit::look_along_minus_z(&camera, {0.0f, 1.0f, 6.0f});
    const vyr_uniform_record_s uniform = PresetUniformRecord(camera, 0.0f, false, 0.0f, 0.0f);
    vesk_uniform_buffer_t* buffer = vesk_GetUniformBuffer(set->uniform_buffer);
    ASSERT_NE(buffer, nullptr);
    memcpy(vesk_GetUniformBufferData(buffer), &uniform, sizeof(uniform));
    const vyr_vec3_t place = PresetEffectPlace(uniform, {camera.position.x, camera.position.y, camera.position.z}, "Basic", "Spray", 0.0f);
    EXPECT_NEAR(place.x, 0.0f, 1e-3f);
    EXPECT_NEAR(place.y, 1.0f, 1e-3f);
    EXPECT_NEAR(place.z, 3.0f, 1e-3f);

    vyr_ClearStage(stage, false);
    vyr_SetStageSeed(stage, 7);
    const uint32_t handle = vyr__add_effect_to_stage(stage, fountain);
    ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
    vyr_SetEffectPositionVec3(stage, handle, &place);
    for (uint32_t tick = 0; tick < 60; ++tick) vyr_UpdateStage(stage, kTickMs);
    vyr_CompleteStageWork(stage);

    const auto draw_preset = [&](bool visible) {
        FeedPresetParticles(&preview, context, visible);
        test_kit::raw_image readback(gpu.device, kPresetTargetSide, kPresetTargetSide, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Preset scene", nullptr);
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(vesk_GetLayer(set->layer), DrawPresetScene, kPresetTargetSide,
                                                                         kPresetTargetSide, vesk_image_resource_transfer_source, 0, &preview);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
        test_kit::declare_copy_to_readback(target, &readback.image);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    };
    EXPECT_EQ(LitPixels(draw_preset(false)), 0u) << "nothing is fed while no preset item is hovered";
    const std::vector<uint32_t> pixels = draw_preset(true);
    EXPECT_GT(LitPixels(pixels), 100u);
    const std::string file = std::string(kReferenceFolder) + "preview_preset_fountain_1000ms.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(file, pixels, kPresetTargetSide, kPresetTargetSide);
    ASSERT_FALSE(reference.empty()) << file;
    EXPECT_LE(test_kit::pixels_off_kept(file, pixels, reference, kPresetTargetSide, kPresetTargetSide, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);

    preview.preset_stage = nullptr;
    vesk_WaitForIdleDevice(gpu.device);
    vesk_vyr_FreeVyrelightRenderResources(&preview.render.preset_render_resources);
    set = &preview.render.library_render_resources;
}

// A ribbon preset hovered: the preset stage's ribbons go into the preset ribbon batch (made with the
// preset set, reading the preview's graph lookups) only while the item is hovered, and the renderer's
// own passes draw them into a 256 x 256 target.
TEST_F(PreviewDrawing, ThePresetRibbonsAreBatchedAndDrawnByTheRenderersPasses) {
    vesk_vyr_InitVyrelightRenderResources(context, &preview.render.preset_render_resources, shaders[0], shaders[1], shaders[2], shaders[3],
                                          shaders[4]);
    set = &preview.render.preset_render_resources;
    vyr_effect_descriptor_s* trail = StartSampleRibbonTrail();
    ASSERT_NE(trail, nullptr);
    preview.preset_stage = stage;
    test_kit::look_along_minus_z(&set->camera, {0.0f, 1.0f, 6.0f});
    const vyr_vec3_t front = {0.0f, 0.0f, -1.0f}, position = {0.0f, 1.0f, 6.0f};
    vyr_SetStageCamera(stage, &front, &position);
    Run(trail, 60);
    vesk_vyr_UpdateUniformBuffer(context, set);
    FeedPreviewParticles(&preview, context); // makes the graph lookups, as the main loop's feed does first

    FeedPresetParticles(&preview, context, false);
    EXPECT_FALSE(vesk_vyr_HasRibbonsToDraw(&preview.render.preset_ribbons)) << "nothing while no preset item is hovered";
    FeedPresetParticles(&preview, context, true);
    ASSERT_TRUE(vesk_vyr_HasRibbonsToDraw(&preview.render.preset_ribbons));
    EXPECT_EQ(preview.render.preset_ribbons.batch.stage_count, 1u);

    test_kit::raw_image readback(gpu.device, kPresetTargetSide, kPresetTargetSide, test_kit::raw_image::host_readable);
    ASSERT_TRUE(readback.ok);
    vesk_BeginCommandGraph(context, "Preset ribbons", nullptr);
    vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_transfer_source, kPresetTargetSide,
                                       kPresetTargetSide, 1, 1};
    vesk_resource_node_t* target = vesk_AddTransientImageResource("Target", &info);
    vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    vesk_vyr_AddRibbonsToFrameGraph(&preview.render.preset_ribbons, target);
    test_kit::declare_copy_to_readback(target, &readback.image);
    ASSERT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
    EXPECT_GT(LitPixels(readback.pixels()), 50u) << "the preset's ribbons are drawn";

    preview.preset_stage = nullptr;
    vesk_WaitForIdleDevice(gpu.device);
    vesk_vyr_FreeRibbonRenderer(&preview.render.preset_ribbons);
    vesk_vyr_FreeVyrelightRenderResources(&preview.render.preset_render_resources);
    set = &preview.render.library_render_resources;
}

// ---- Bloom ---------------------------------------------------------------------------------------

void CopyTonemapped(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyImageMip(list, vesk_GetPassInputResource(list, "Tonemapped Target"), vesk_GetPassOutputResource(list, "Readback"), 0,
                          vesk_pipeline_stage_fragment);
}

class PreviewBloom : public PreviewDrawing {
protected:
    void TearDown() override {
        ReleasePipelines(&pipelines);
        PreviewDrawing::TearDown();
    }

    // Draws the fed layer into a half-float "Preview Tab Target", with the bloom passes when asked,
    // tone-mapped over a black background into an 8-bit "Tonemapped Target": the pixels read back.
    std::vector<uint32_t> DrawThroughPostProcessing(bool bloom) {
        FeedPreviewParticles(&preview, context);
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Bloom", nullptr);
        vesk_layer_t* layer = vesk_GetLayer(set->layer);
        vesk_resource_node_t* instances = vesk_AddTransientLayerResource("Layer instances", layer, 0);
        vesk_image_resource_info_t hdr_info = {vesk_format_r16g16b16a16_sfloat, 0, kSize, kSize, 1, 1};
        vesk_resource_node_t* hdr = vesk_AddTransientImageResource("Preview Tab Target", &hdr_info);
        vesk_SetResourceClearColor(hdr, 0.0f, 0.0f, 0.0f, 0.0f);
        vesk_BeginTransferPass("Upload layer");
        vesk_ConnectOutput(instances);
        vesk_SetPassTask(test_kit::upload_layer, layer);
        vesk_EndPass();
        vesk_BeginRenderPass("Preview Pass");
        vesk_ConnectInput(instances);
        vesk_ConnectOutput(hdr);
        vesk_SetPassTask(vesk_vyr_DrawParticleLayer, set);
        vesk_EndPass();
        BloomImages images = {kDefaultBloomMips, kSize, kSize, nullptr, nullptr, true};
        BloomNodes nodes = {};
        vesk_resource_node_t* source = bloom ? AddBloomPasses(hdr, images, &passes.bloom, &nodes) : hdr;
        // An opaque black background, as the preview's background pass clears it.
        vesk_image_resource_info_t background_info = {vesk_format_r8g8b8a8_unorm, 0, kSize, kSize, 1, 1};
        vesk_resource_node_t* background = vesk_AddTransientImageResource("Background Target", &background_info);
        vesk_SetResourceClearColor(background, 0.0f, 0.0f, 0.0f, 1.0f);
        vesk_BeginRenderPass("Background Pass");
        vesk_ConnectOutput(background);
        vesk_SetPassTask(vesk_EmptyRenderPass, nullptr);
        vesk_EndPass();
        vesk_image_resource_info_t out_info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_transfer_source, kSize, kSize, 1, 1};
        vesk_resource_node_t* out = vesk_AddTransientImageResource("Tonemapped Target", &out_info);
        vesk_BeginRenderPass("Tonemap Pass");
        vesk_ConnectInput(hdr);
        vesk_ConnectInput(background);
        if (source != hdr) vesk_ConnectInput(nodes.up); // as the main frame graph's: the bloom added here
        vesk_ConnectOutput(out);
        vesk_SetPassTask(DrawTonemap, &passes.tonemap);
        vesk_EndPass();
        test_kit::declare_copy_to_readback(out, &readback.image, CopyTonemapped);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    }

    PreviewPipelines pipelines = {};
    PostProcessingPasses passes = {};
};

TEST_F(PreviewBloom, AGlowingFountainMatchesItsReference) {
    ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr); // without a GUI template only its copies are missing
    ASSERT_NE(pipelines.templates[PreviewPipeline_Tonemap], nullptr);
    StartLibrary(1);
    PreparePostProcessingPasses(&passes, &pipelines, set->sampler_index, nullptr, false);
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(fountain->children.data[0], vyr_emitter_graph_overtime_intensity), 1.5f);
    vyr__update_all_library_graphs(library);
    Run(fountain, 60);
    const std::vector<uint32_t> plain = DrawThroughPostProcessing(false);
    const std::vector<uint32_t> bloomed = DrawThroughPostProcessing(true);
    EXPECT_GT(LitPixels(plain), 20u);
    EXPECT_GT(Brightness(bloomed), Brightness(plain) * 1.05) << "the glow adds light";
    EXPECT_GT(LitPixels(bloomed), LitPixels(plain) + 50) << "the glow reaches beyond the particles";
    const std::string file = std::string(kReferenceFolder) + "preview_fountain_bloom_1000ms.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(file, bloomed, kSize, kSize);
    ASSERT_FALSE(reference.empty()) << file;
    EXPECT_LE(test_kit::pixels_off_kept(file, bloomed, reference, kSize, kSize, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

// ---- Shape preview -------------------------------------------------------------------------------

void CopyShapeTarget(vesk_command_list_t* list, void*) {
    vesk_cmd_CopyImageMip(list, vesk_GetPassInputResource(list, kShapeTarget), vesk_GetPassOutputResource(list, "Readback"), 0,
                          vesk_pipeline_stage_fragment);
}

TEST_F(PreviewBloom, TheShapePreviewTintsTheShapeWithTheRampAtItsPoint) {
    ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr); // released by the fixture
    ASSERT_NE(pipelines.templates[PreviewPipeline_ShapePreview], nullptr);
    preview.render.pipelines = pipelines; // what the pass reads
    MakeFountainAndSmoke();
    // The fountain's colour over life runs from red to blue.
    vyr_effect_descriptor_s* emitter = fountain->children.data[0];
    const float stops[2][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (uint32_t c = 0; c < 3; ++c) {
        vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + c);
        vyr__reset_graph_nodes(graph, 0.0f, graph->preset, false);
        for (uint32_t k = 0; k < 2; ++k) vyr__append_graph_node_values(graph, (float)k, stops[k][c], 0, 0, 0, 0, 0);
    }
    vyr__update_all_library_graphs(library);
    UploadLibrary();
    if (HasFatalFailure()) return;
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    ASSERT_NE(list, nullptr);

    constexpr uint32_t kSide = 8;
    ShapePreviewPush& push = preview.canvas.shape_preview.push;
    push = {};
    push.uv[2] = push.uv[3] = 1.0f;
    push.texture_index = ((vyr_render_image_s*)vyr_GetImagePointer(&shape))->index;
    push.color_ramp_index = set->color_ramp_index;
    push.sampler_index = set->sampler_index;
    push.ramp_location = vyr__pack_color_ramp_location(list->color_ramp_location);
    push.curved_alpha = 1.0f;
    push.intensity = 1.0f;
    auto draw = [&](float gradient, bool ready) {
        push.gradient = gradient;
        preview.canvas.shape_preview.ready = ready;
        test_kit::raw_image readback(gpu.device, kSide, kSide, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Shape preview", nullptr);
        vesk_image_resource_info_t info = {vesk_format_r8g8b8a8_unorm, vesk_image_resource_transfer_source, kSide, kSide, 1, 1};
        vesk_resource_node_t* target = vesk_AddTransientImageResource(kShapeTarget, &info);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 0.0f);
        vesk_BeginRenderPass("Draw Shape Preview");
        vesk_ConnectOutput(target);
        vesk_SetPassTask(DrawShapePreview, &preview);
        vesk_EndPass();
        test_kit::declare_copy_to_readback(target, &readback.image, CopyShapeTarget);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    };
    struct Case {
        float gradient;
        int red, blue; // the ramp's colour there, 0..255
    };
    for (const Case& c : {Case{0.0f, 255, 0}, Case{0.5f, 128, 128}, Case{1.0f, 0, 255}}) {
        SCOPED_TRACE(c.gradient);
        const std::vector<uint32_t> pixels = draw(c.gradient, true);
        ASSERT_EQ(pixels.size(), (size_t)kSide * kSide);
        for (uint32_t p : {pixels[0], pixels[kSide * kSide / 2 + kSide / 2], pixels.back()}) {
            EXPECT_NEAR((int)(p & 0xFF), c.red, 6);
            EXPECT_NEAR((int)(p >> 8 & 0xFF), 0, 6);
            EXPECT_NEAR((int)(p >> 16 & 0xFF), c.blue, 6);
            EXPECT_EQ(p >> 24, 255u) << "an opaque white shape covers the target";
        }
    }
    // With no shape named this frame the pass draws nothing: the target stays clear.
    for (uint32_t p : draw(0.5f, false)) EXPECT_EQ(p, 0u);
}

} // namespace
