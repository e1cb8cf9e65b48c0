// GPU sprite-data playback on lavapipe with the validation layer on. The shipped sample library's
// effects are recorded into one animation manager by the particle library, played as instances
// placed and scaled at a table of times, and each frame's billboards made by the playback compute
// ("sprite_data_playback.comp.spv" of the resource package) are read back and compared with the
// library's own rows of that frame (the manager's visible rows and totals): without interpolation
// every word but the placed position is exact and the position within a float's rounding; with
// interpolation each linked row lies on the way from its row of the frame before by the instance's
// fraction into the frame. The frame drawn from the compute's billboards and the frame drawn from
// the same rows fed on the CPU come out the same, also through the sprite-data view's road in the
// editor. A recording coloured by its colour ramps plays from the compute in the ramps' colours. A
// recording is sent once while unchanged and again after each writing of its rows. Recorded
// rows sent anew every frame for 20 frames in flight keep their old storage indexes handed out until
// their slot comes round. Frames played one after another, sprites and ribbons, make no new device
// memory pool once the first frames have run.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "editor.h"
#include "preview/preview.h"
#include "render/render_resources.h"
#include "render/render_shaders.h"
#include "export/sprite_export.h"
#include "preview/playback_ribbons.h"
#include "preview/sprite_playback.h"
#include "support/editor/forward_camera.h"
#include "support/editor/render_set.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"

using namespace vyr_editor;

namespace {

const char* const kSamples = VYR_EDITOR_TEST_SOURCE_DIR "/../../editor/samples/Sample Effects";
constexpr uint32_t kSize = 96;
// A placed position is row x scale + place, summed in floats on both sides; lavapipe's sums may round
// differently in the last place.
constexpr float kPositionTolerance = 2e-5f;

class SpritePlaybackOnGpu : public test_kit::RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        LoadPackageShaders(shaders);
        if (HasFatalFailure()) return;
        MakeSet(shaders);
        SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        library = vesk_vyr_LoadLibrary(context, &resources, kSamples);
        ASSERT_NE(library, nullptr);
        vyr_stage_info_s info;
        stage = vyr_CreateStage(*vyr_CreateStageInfo(&info, 0));
        ASSERT_NE(stage, nullptr);
        manager = vyr_CreateAnimationManager(64, 200000);
        ASSERT_NE(manager, nullptr);
        shapes = vyr_CreateGPUShapesList();
        ASSERT_NE(shapes, nullptr);
        ASSERT_TRUE(PrepareSpritePlayback(context, &playback)) << gpu.log_text();
    }
    void TearDown() override {
        ReleaseSpritePlayback(&playback);
        if (manager) vyr_FreeAnimationManager(manager);
        if (shapes) vyr_FreeGPUShapesList(shapes);
        if (stage) vyr_FreeStage(stage);
        if (library) vyr_FreeLibrary(library);
        vesk_vyr_FreeVyrelightRenderResources(&resources);
        for (vesk_shader_handle shader : shaders) vesk_FreeShader(shader);
        CloseResourcePackage();
        RenderSetTest::TearDown();
    }

    vyr_effect_descriptor_s* Effect(const char* name) {
        for (uint32_t i = 0; i < library->effects.size; ++i) {
            if (std::string(library->effects.data[i]->name.text) == name) return library->effects.data[i];
        }
        return nullptr;
    }
    // Records the named sample effects into the manager.
    void Record(std::initializer_list<const char*> names) {
        const float camera[3] = {0.0f, 0.0f, -10.0f};
        for (const char* name : names) {
            vyr_effect_descriptor_s* effect = Effect(name);
            ASSERT_NE(effect, nullptr) << name;
            vyr__enable_all_emitters(effect);
            vyr_AddSpriteData(manager, effect, stage, camera, nullptr);
            vyr_AddEffectShapes(manager, effect);
            ASSERT_NE(manager->sprite_data.GetIndex(effect->path_hash), VYR_NONE) << name << " was recorded";
        }
    }
    // The manager's frame played by the compute, read back.
    std::vector<vyr_instance_s> PlayOnGpu(const PlaybackFrame& frame, uint32_t interpolation, uint32_t slot = 0) {
        std::vector<vyr_instance_s> rows;
        EXPECT_TRUE(PlayFrameNow(&playback, frame, interpolation, slot)) << gpu.log_text();
        if (frame.sprites) {
            EXPECT_TRUE(ReadBackPlaybackBillboards(&playback, slot, frame.sprites, &rows)) << gpu.log_text();
        }
        return rows;
    }

    // The set's layer drawn into a kSize square cleared to opaque black and read back: the compute's
    // billboards (the playback's drawn slot) when `from_compute`, else `cpu_rows` fed into the layer.
    std::vector<uint32_t> DrawPicture(bool from_compute, const std::vector<vyr_instance_s>& cpu_rows) {
        struct Drawn {
            vyr_library_render_resources_s* set;
            SpritePlayback* playback;
        } drawn = {&resources, &playback};
        vesk_layer_t* layer = vesk_GetLayer(resources.layer);
        vesk_ResetInstanceLayer(layer);
        vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);
        if (!from_compute) vesk_vyr_RenderInstances(&resources, cpu_rows.data(), (uint32_t)cpu_rows.size());
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Playback frame", nullptr);
        vesk_pass_task_t task = from_compute ? (vesk_pass_task_t)[](vesk_command_list_t* list, void* user) {
            Drawn* d = (Drawn*)user;
            DrawPlaybackBillboards(list, d->set, *d->playback);
        }
                                             : (vesk_pass_task_t)vesk_vyr_DrawParticleLayer;
        void* user = from_compute ? (void*)&drawn : (void*)&resources;
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(layer, task, kSize, kSize, vesk_image_resource_transfer_source, 0, user);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
        test_kit::declare_copy_to_readback(target, &readback.image);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    }

    vesk_shader_handle shaders[RenderShader_Count] = {};
    vyr_library_s* library = nullptr;
    vyr_stage_s* stage = nullptr;
    vyr_animation_manager_s* manager = nullptr;
    vyr_gpu_shapes_s* shapes = nullptr;
    SpritePlayback playback;
};

// The words of two billboards equal, the position within the tolerance.
void ExpectSameBillboard(const vyr_instance_s& gpu_row, const vyr_instance_s& cpu_row, const std::string& where) {
    for (int c = 0; c < 3; ++c) {
        const float scale = fmaxf(1.0f, fabsf(cpu_row.position[c]));
        ASSERT_NEAR(gpu_row.position[c], cpu_row.position[c], kPositionTolerance * scale) << where << " axis " << c;
    }
    ASSERT_EQ(memcmp((const uint8_t*)&gpu_row + 12, (const uint8_t*)&cpu_row + 12, sizeof(vyr_instance_s) - 12), 0) << where;
}

// ---- The library's frames, played on the GPU ------------------------------------------------------

struct PlayCase {
    const char* name;
    float place[3];
    float scale;
    float step_ms;  // each update of the manager
    uint32_t updates;
};
const PlayCase kPlays[] = {
    {"at the origin, a frame a step", {0.0f, 0.0f, 0.0f}, 1.0f, 1000.0f / 60.0f, 12},
    {"moved and doubled, steps between frames", {1.5f, -2.0f, 0.25f}, 2.0f, 7.3f, 25},
    {"halved, long steps that wrap", {-3.0f, 0.5f, 4.0f}, 0.5f, 190.0f, 9},
};

// Every instance of three recorded effects (one started twice, a frame apart) played from the
// manager's own frame: the compute's billboards are the manager's rows of that frame, placed and
// scaled, and the CPU's billboards are the same.
TEST_F(SpritePlaybackOnGpu, TheComputeGivesTheManagersFramesAtATableOfTimes) {
    Record({"Fire", "Smoke", "Sparks"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager)) << gpu.log_text();
    for (const PlayCase& c : kPlays) {
        vyr_ClearAllAnimationInstances(manager);
        std::vector<int32_t> started;
        for (const char* name : {"Fire", "Smoke", "Sparks", "Fire"}) {
            const int32_t id = vyr_AddAnimationInstanceByKey(manager, Effect(name)->path_hash, started.size() == 3 ? 1 : 0);
            ASSERT_GE(id, 0) << name;
            vyr_SetAnimationPosition(manager, id, vyr_vec3_t{c.place[0] + (float)started.size(), c.place[1], c.place[2]});
            vyr_SetAnimationScale(manager, id, c.scale);
            started.push_back(id);
        }
        uint32_t compared = 0;
        for (uint32_t update = 0; update < c.updates; ++update) {
            vyr_UpdateAnimationManager(manager, c.step_ms);
            PlaybackFrame frame;
            PlaybackFrameOfManager(manager, &frame);
            ASSERT_EQ(frame.sprites, manager->buffer_metrics.total_sprites_to_draw);
            const std::vector<vyr_instance_s> gpu_rows = PlayOnGpu(frame, kPlaybackNoInterpolation);
            ASSERT_EQ(gpu_rows.size(), frame.sprites) << c.name;
            std::vector<vyr_instance_s> cpu_rows;
            PlaybackRowsOnCPU(manager->sprite_rows.data, manager->sprite_rows.size, frame, kPlaybackNoInterpolation, &cpu_rows);
            // The library's rows of each instance's frame, placed and scaled by hand.
            uint32_t item = 0;
            for (uint32_t k = 0; k < manager->visible_instances.size; ++k) {
                const vyr_animation_instance_s& instance = manager->visible_instances.data[k];
                for (uint32_t i = 0; i < instance.sprite_count; ++i, ++item) {
                    const std::string where = std::string(c.name) + ", update " + std::to_string(update) + ", instance " +
                                              std::to_string(k) + ", sprite " + std::to_string(i);
                    vyr_instance_s expected = manager->sprite_rows.data[instance.sprite_start + i];
                    for (int a = 0; a < 3; ++a) expected.position[a] = expected.position[a] * c.scale + instance.position[a];
                    if (c.scale != 1.0f) {
                        const int32_t w = (int32_t)((float)(int16_t)(expected.size & 0xFFFFu) * c.scale);
                        const int32_t h = (int32_t)((float)(int16_t)(expected.size >> 16) * c.scale);
                        expected.size = (uint32_t)(uint16_t)w | ((uint32_t)(uint16_t)h << 16);
                    }
                    ExpectSameBillboard(gpu_rows[item], expected, where);
                    ExpectSameBillboard(cpu_rows[item], expected, where + " (CPU)");
                    compared++;
                }
            }
            ASSERT_EQ(item, frame.sprites);
        }
        EXPECT_GT(compared, 100u) << c.name << ": the frames had sprites";
    }
}

// With interpolation, a row linked to its particle's row of the frame before lies on the way from
// there by the instance's fraction into the frame: at a step that lands a quarter into a frame the
// billboard is a quarter of the way; unlinked rows (sparks born in the frame) stay where they were
// recorded.
TEST_F(SpritePlaybackOnGpu, InterpolationMovesLinkedRowsFromTheFrameBefore) {
    Record({"Sparks"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager)) << gpu.log_text();
    const int32_t id = vyr_AddAnimationInstanceByKey(manager, Effect("Sparks")->path_hash, 0);
    ASSERT_GE(id, 0);
    const vyr_animation_instance_s* instance = vyr_GetAnimationInstance(manager, id);
    const float frame_ms = instance->animation_length / (float)instance->frame_count;
    uint32_t linked = 0, unlinked = 0;
    for (const float into : {0.25f, 0.5f, 0.75f}) {
        for (uint32_t frame_number = 3; frame_number < 9; frame_number += 2) {
            vyr_ClearAllAnimationInstances(manager);
            ASSERT_GE(vyr_AddAnimationInstanceByKey(manager, Effect("Sparks")->path_hash, 0), 0);
            vyr_UpdateAnimationManager(manager, ((float)frame_number + into) * frame_ms);
            PlaybackFrame frame;
            PlaybackFrameOfManager(manager, &frame);
            ASSERT_EQ(frame.instances.size(), 1u);
            const std::vector<vyr_instance_s> gpu_rows = PlayOnGpu(frame, kPlaybackGPUInterpolation);
            std::vector<vyr_instance_s> cpu_rows;
            PlaybackRowsOnCPU(manager->sprite_rows.data, manager->sprite_rows.size, frame, kPlaybackGPUInterpolation, &cpu_rows);
            ASSERT_EQ(gpu_rows.size(), cpu_rows.size());
            const vyr_animation_instance_s& shown = frame.instances[0];
            const float position = shown.current_time / shown.animation_length * (float)shown.frame_count;
            const float t = position - floorf(position);
            EXPECT_NEAR(t, into, 1e-3f) << "the step lands " << into << " into the frame";
            for (uint32_t i = 0; i < shown.sprite_count; ++i) {
                const std::string where = std::to_string(into) + " into frame " + std::to_string(frame_number) + ", sprite " + std::to_string(i);
                const vyr_instance_s& row = manager->sprite_rows.data[shown.sprite_start + i];
                vyr_instance_s expected = row;
                if (row.captured_index != 0xFFFFFFFFu) {
                    const vyr_instance_s& earlier = manager->sprite_rows.data[row.captured_index & 0x3FFFFFFFu];
                    for (int a = 0; a < 3; ++a) expected.position[a] = earlier.position[a] + (row.position[a] - earlier.position[a]) * t;
                    linked++;
                } else {
                    unlinked++;
                }
                ExpectSameBillboard(gpu_rows[i], cpu_rows[i], where);
                ExpectSameBillboard(gpu_rows[i], expected, where + " against the rows");
            }
        }
    }
    EXPECT_GT(linked, 20u) << "most sparks live on from the frame before";
}

// A frame with nothing to draw plays as an empty frame; a frame of one sprite and one of 129 (two
// groups) are whole.
TEST_F(SpritePlaybackOnGpu, EmptyAndGroupEdgeFramesPlayWhole) {
    std::vector<vyr_instance_s> rows(300);
    for (uint32_t i = 0; i < rows.size(); ++i) {
        rows[i].position[0] = (float)i;
        rows[i].size = 0x00100010u;
        rows[i].frame = i;
        rows[i].captured_index = 0xFFFFFFFFu;
    }
    ASSERT_TRUE(UploadPlaybackRows(&playback, rows.data(), (uint32_t)rows.size(), &rows, 7));
    for (const uint32_t sprites : {0u, 1u, 128u, 129u, 300u}) {
        PlaybackFrame frame;
        vyr_animation_instance_s instance = {};
        instance.scale = 1.0f;
        instance.sprite_count = sprites;
        frame.instances.push_back(instance);
        frame.totals.push_back(sprites);
        frame.sprites = sprites;
        const std::vector<vyr_instance_s> gpu_rows = PlayOnGpu(frame, kPlaybackNoInterpolation);
        ASSERT_EQ(gpu_rows.size(), sprites);
        for (uint32_t i = 0; i < sprites; ++i) ASSERT_EQ(memcmp(&gpu_rows[i], &rows[i], sizeof(vyr_instance_s)), 0) << sprites << " sprite " << i;
        EXPECT_EQ(playback.drawn_slot, 0u);
    }
    // The same rows again are not sent again; other rows are.
    EXPECT_TRUE(UploadPlaybackRows(&playback, rows.data(), (uint32_t)rows.size(), &rows, 7));
    EXPECT_EQ(playback.uploads, 1u);
    EXPECT_TRUE(UploadPlaybackRows(&playback, rows.data(), 10, &rows, 8));
    EXPECT_EQ(playback.uploads, 2u);
}

// ---- Drawn -------------------------------------------------------------------------------------

// The fire a third of a second in, drawn once from the compute's billboards and once from the same
// rows fed into the set's layer on the CPU: the two pictures are the same and show the fire.
TEST_F(SpritePlaybackOnGpu, TheComputesFrameDrawsAsTheCPUsRows) {
    Record({"Fire"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vesk_vyr_FinaliseSpriteData(context, &resources, manager, shapes)) << gpu.log_text();
    resources.particle_properties_index = resources.emitter_properties_index; // the manager's rows name its own properties
    test_kit::look_along_minus_z(&resources.camera, {0.0f, 1.0f, 6.0f});
    vesk_vyr_UpdateUniformBuffer(context, &resources);
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager));
    ASSERT_GE(vyr_AddAnimationInstanceByKey(manager, Effect("Fire")->path_hash, 0), 0);
    vyr_UpdateAnimationManager(manager, 333.0f);
    PlaybackFrame frame;
    PlaybackFrameOfManager(manager, &frame);
    ASSERT_GT(frame.sprites, 10u);
    ASSERT_TRUE(PlayFrameNow(&playback, frame, kPlaybackNoInterpolation, 0)) << gpu.log_text();

    std::vector<vyr_instance_s> rows;
    PlaybackRowsOnCPU(manager->sprite_rows.data, manager->sprite_rows.size, frame, kPlaybackNoInterpolation, &rows);
    const std::vector<uint32_t> cpu_picture = DrawPicture(false, rows);
    const std::vector<uint32_t> gpu_picture = DrawPicture(true, {});
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < cpu_picture.size(); ++i) {
        lit += (cpu_picture[i] & 0x00FFFFFFu) != 0;
        differing += cpu_picture[i] != gpu_picture[i];
    }
    EXPECT_GT(lit, 50u) << "the fire is drawn";
    EXPECT_EQ(differing, 0u) << "the two roads draw the same picture";
}

// A recording whose colours come from colour ramps, played as the Export window plays it (a whole
// recorded frame of the library's record, placed by one instance row): the fire's emitters made red
// over their whole lives, its billboards drawn from the compute are red as the ramps say, and the
// same picture as its rows fed on the CPU (both read the library's properties and colour ramps,
// which the recorded rows name).
TEST_F(SpritePlaybackOnGpu, ARecordingColouredByItsRampsPlaysInTheRampsColours) {
    vyr_effect_descriptor_s* fire = Effect("Fire");
    ASSERT_NE(fire, nullptr);
    uint32_t recoloured = 0;
    for (vyr_effect_descriptor_s* emitter : fire->children) {
        if (emitter->type != vyr_type_emitter) continue;
        for (uint32_t g : {(uint32_t)vyr_emitter_graph_overtime_green, (uint32_t)vyr_emitter_graph_overtime_blue}) {
            vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, g);
            for (uint32_t k = 0; k < vyr__graph_node_count(graph); ++k) vyr__graph_node(graph, k)->value = 0.0f;
        }
        vyr__update_library_color_graphs(library, emitter->common.graph_list);
        vyr__update_emitter_gpu_properties(emitter);
        recoloured++;
    }
    ASSERT_GT(recoloured, 0u);
    Record({"Fire"});
    if (HasFatalFailure()) return;
    const vyr_sprite_data_s* record = SpriteDataOf(fire);
    ASSERT_NE(record, nullptr);
    vesk_vyr_FinaliseLibrary(context, &resources, library);
    test_kit::look_along_minus_z(&resources.camera, {0.0f, 1.0f, 6.0f});
    vesk_vyr_UpdateUniformBuffer(context, &resources);

    ASSERT_TRUE(UploadPlaybackRecordRows(&playback, *record)) << gpu.log_text();
    PlaybackFrame frame;
    PlaybackFrameOfRecord(*record, record->compressed.frames.size / 2, 0.0f, vyr_vec3_t{0.0f, 0.0f, 0.0f}, 1.0f, &frame);
    ASSERT_GT(frame.sprites, 10u);
    ASSERT_TRUE(PlayFrameNow(&playback, frame, kPlaybackNoInterpolation, 0)) << gpu.log_text();
    std::vector<vyr_instance_s> rows;
    PlaybackRowsOnCPU(record->compressed_sprite_arrays.instances, record->compressed_sprites.size, frame, kPlaybackNoInterpolation, &rows);
    const std::vector<uint32_t> cpu_picture = DrawPicture(false, rows);
    const std::vector<uint32_t> gpu_picture = DrawPicture(true, {});
    // Red is byte 0 or byte 2 of a pixel, as the target's format orders it; green is byte 1.
    size_t lit = 0, differing = 0, coloured_otherwise = 0, in_byte0 = 0, in_byte2 = 0;
    for (size_t i = 0; i < gpu_picture.size(); ++i) {
        const uint32_t p = gpu_picture[i];
        differing += p != cpu_picture[i];
        if (!(p & 0x00FFFFFFu)) continue;
        lit++;
        in_byte0 += (p & 0xFFu) != 0;
        in_byte2 += (p >> 16 & 0xFFu) != 0;
        coloured_otherwise += (p >> 8 & 0xFFu) != 0 || ((p & 0xFFu) != 0 && (p >> 16 & 0xFFu) != 0);
    }
    EXPECT_GT(lit, 50u) << "the fire is drawn";
    EXPECT_EQ(differing, 0u) << "the two roads draw the same picture";
    EXPECT_EQ(coloured_otherwise, 0u) << "every lit pixel is the ramps' red alone";
    EXPECT_TRUE(in_byte0 == lit || in_byte2 == lit);
}

// The sprite-data view's road in the editor: with the setting's default the edited effect's recording
// at the view's time is played by the compute (interpolated) and the preview pass draws its
// billboards; the picture is the one the same interpolated rows give when fed on the CPU.
TEST_F(SpritePlaybackOnGpu, TheSpriteDataViewPlaysOnTheGpuAsTheCPUsInterpolatedRowsDraw) {
    Record({"Fire"});
    if (HasFatalFailure()) return;
    vyr_effect_descriptor_s* fire = Effect("Fire");
    const vyr_sprite_data_s* record = SpriteDataOf(fire);
    ASSERT_NE(record, nullptr) << "the library keeps the recording";
    vesk_vyr_FinaliseLibrary(context, &resources, library); // the library's rows name its own properties and shapes
    test_kit::look_along_minus_z(&resources.camera, {0.0f, 1.0f, 6.0f});
    vesk_vyr_UpdateUniformBuffer(context, &resources);

    auto editor = std::make_unique<Editor>();
    Preview& preview = editor->preview;
    memcpy((void*)&preview.render.library_render_resources, (const void*)&resources, sizeof(resources));
    preview.preview_visible = true;
    preview.render.frame_graph_sizes.preview_width = preview.render.frame_graph_sizes.preview_height = kSize;
    editor->selection.edited_effect = fire;
    const float time_ms = 0.4f * record->compressed.animation_length_in_time + 3.0f; // between two frames
    editor->sprite_export.sprite_data_time_ms = time_ms;
    SpriteDataViewSource view_source{&editor->sprite_export, &preview, &editor->selection, &editor->settings};

    // The CPU's rows of the same frame and time, as the view's instance source.
    struct Source {
        std::vector<vyr_instance_s> rows;
    } source;
    PlaybackFrame frame;
    PlaybackFrameOfRecord(*record, SpriteDataFrameAtTime(*record, time_ms), time_ms, vyr_vec3_t{0.0f, 0.0f, 0.0f}, 1.0f, &frame);
    PlaybackRowsOnCPU(record->compressed_sprite_arrays.instances, record->compressed_sprites.size, frame, kPlaybackGPUInterpolation, &source.rows);
    ASSERT_GT(source.rows.size(), 10u);
    preview.render.instance_source = [](void* user, const void** instances, uint32_t* count) {
        const Source* s = (const Source*)user;
        *instances = s->rows.data();
        *count = (uint32_t)s->rows.size();
    };
    preview.render.instance_source_user = &source;

    auto draw = [&]() {
        FeedPreviewParticles(&preview, context);
        test_kit::raw_image readback(gpu.device, kSize, kSize, test_kit::raw_image::host_readable);
        EXPECT_TRUE(readback.ok);
        vesk_BeginCommandGraph(context, "Sprite-data view", nullptr);
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(vesk_GetLayer(resources.layer), DrawPreviewScene, kSize, kSize,
                                                                         vesk_image_resource_transfer_source, 0, &preview);
        vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
        test_kit::declare_copy_to_readback(target, &readback.image);
        EXPECT_EQ(vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph()), (uint32_t)vesk_flush_done) << gpu.log_text();
        return readback.pixels();
    };
    const std::vector<uint32_t> cpu_picture = draw();
    EXPECT_EQ(preview.sprite_playback.drawn_slot, 0xFFFFFFFFu) << "without the view's road the rows are fed";
    preview.render.gpu_playback = PlaySpriteDataViewOnGPU;
    preview.render.gpu_playback_user = &view_source;
    const std::vector<uint32_t> gpu_picture = draw();
    EXPECT_LT(preview.sprite_playback.drawn_slot, kGPUInstanceFrames) << "the compute played the frame";
    EXPECT_EQ(preview.render.layer_instance_counts[0], (uint32_t)source.rows.size());
    EXPECT_EQ(preview.sprite_playback.billboards[preview.sprite_playback.drawn_slot].count, (uint32_t)source.rows.size());
    size_t lit = 0, differing = 0;
    for (size_t i = 0; i < cpu_picture.size(); ++i) {
        lit += (cpu_picture[i] & 0x00FFFFFFu) != 0;
        differing += cpu_picture[i] != gpu_picture[i];
    }
    EXPECT_GT(lit, 50u) << "the fire is drawn";
    EXPECT_EQ(differing, 0u);

    // Nothing recorded for the edited effect: the view's road gives the frame back to the CPU.
    editor->selection.edited_effect = nullptr;
    EXPECT_FALSE(PlaySpriteDataViewOnGPU(&view_source));
    EXPECT_EQ(preview.sprite_playback.drawn_slot, 0xFFFFFFFFu);

    ReleaseSpritePlayback(&preview.sprite_playback);
    vesk_vyr_FreeRibbonRenderer(&preview.render.ribbons);
    vesk_vyr_FreeGlobalBuffers(context, &preview.render.graph_lookups);
    memset((void*)&preview.render.library_render_resources, 0, sizeof(preview.render.library_render_resources)); // the fixture's set
}

// ---- Sent once per writing ------------------------------------------------------------------------

// The views' recordings are sent to the GPU under their record and its generation: an unchanged
// recording shown over many frames is sent once; recording it again (into the same record, also with
// the same seed and bytes), compressing it, recording the Export window's sheet again into the same
// record, and loading a manager's rows each send the rows anew, and the compute plays the new rows.
TEST_F(SpritePlaybackOnGpu, ARecordingIsSentAgainOnlyWhenItsRowsWereWritten) {
    Record({"Fire"});
    if (HasFatalFailure()) return;
    vyr_effect_descriptor_s* fire = Effect("Fire");
    vyr_sprite_data_settings_s* settings = vyr_GetEffectSpriteDataSettings(library, fire);
    ASSERT_NE(settings, nullptr);
    auto editor = std::make_unique<Editor>();
    Preview& preview = editor->preview;
    preview.render.library_render_resources.context = context;
    editor->selection.edited_effect = fire;
    SpritePlayback& view = preview.sprite_playback;
    SpriteDataViewSource view_source{&editor->sprite_export, &preview, &editor->selection, &editor->settings};

    // The view's frame at a time between frames, against the CPU's rows of the record as it is now.
    auto play_view = [&](float fraction, const char* when) {
        SCOPED_TRACE(when);
        const vyr_sprite_data_s* record = SpriteDataOf(fire);
        ASSERT_NE(record, nullptr);
        const float time_ms = fraction * record->compressed.animation_length_in_time;
        editor->sprite_export.sprite_data_time_ms = time_ms;
        ASSERT_TRUE(PlaySpriteDataViewOnGPU(&view_source)) << gpu.log_text();
        PlaybackFrame frame;
        PlaybackFrameOfRecord(*record, SpriteDataFrameAtTime(*record, time_ms), time_ms, vyr_vec3_t{0.0f, 0.0f, 0.0f}, 1.0f, &frame);
        std::vector<vyr_instance_s> cpu_rows, gpu_rows;
        PlaybackRowsOnCPU(record->compressed_sprite_arrays.instances, record->compressed_sprites.size, frame, kPlaybackGPUInterpolation, &cpu_rows);
        ASSERT_GT(cpu_rows.size(), 0u);
        ASSERT_TRUE(ReadBackPlaybackBillboards(&view, view.drawn_slot, frame.sprites, &gpu_rows)) << gpu.log_text();
        ASSERT_EQ(gpu_rows.size(), cpu_rows.size());
        for (size_t i = 0; i < cpu_rows.size(); ++i) {
            ExpectSameBillboard(gpu_rows[i], cpu_rows[i], std::string(when) + " sprite " + std::to_string(i));
            if (HasFatalFailure()) return;
        }
    };
    for (uint32_t f = 0; f < 30; ++f) {
        play_view(0.1f + 0.025f * (float)f, "unchanged");
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(view.uploads, 1u) << "an unchanged recording is sent once";

    // Recorded again with the same seed: the same bytes, most likely in the same blocks; sent again.
    const float camera[3] = {0.0f, 0.0f, -10.0f};
    vyr__record_sprite_data(stage, fire, settings, nullptr, settings->recording_frame_rate, camera, nullptr);
    play_view(0.4f, "recorded again");
    EXPECT_EQ(view.uploads, 2u);
    play_view(0.6f, "recorded again, shown again");
    EXPECT_EQ(view.uploads, 2u);
    // Another seed: other rows, and the compute plays those.
    settings->seed += 1;
    vyr__record_sprite_data(stage, fire, settings, nullptr, settings->recording_frame_rate, camera, nullptr);
    play_view(0.4f, "recorded with another seed");
    EXPECT_EQ(view.uploads, 3u);
    // Compressed in place.
    vyr_sprite_data_settings_s half = *settings;
    half.playback_speed = 0.5f;
    vyr__compress_sprite_record(SpriteDataOf(fire), &half, nullptr, 1000.0f / settings->recording_frame_rate, nullptr);
    play_view(0.4f, "compressed");
    EXPECT_EQ(view.uploads, 4u);
    play_view(0.7f, "compressed, shown again");
    EXPECT_EQ(view.uploads, 4u);
    // Cleared: nothing to play, nothing sent.
    vyr__free_sprite_data(SpriteDataOf(fire));
    EXPECT_FALSE(PlaySpriteDataViewOnGPU(&view_source));
    EXPECT_EQ(view.uploads, 4u);

    // The Export window's sheet recording: freed, zeroed and recorded again into the same record.
    SpriteExport& sprite_export = editor->sprite_export;
    sprite_export.frame_set.context = context;
    for (uint32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        FreeAnimationData(&sprite_export);
        vyr_sprite_data_settings_s sheet = *settings;
        sheet.frames = 8;
        sheet.playback_speed = 1.0f;
        vyr_RecordEffect(fire, &sheet, &sprite_export.sheet_sprite_data, stage, nullptr, sheet.recording_frame_rate);
        sprite_export.sheet_sprite_data_made = true;
        for (uint32_t shown = 0; shown < 8; ++shown) {
            const vyr_vec3_t origin = {0.0f, 0.0f, 0.0f};
            ASSERT_TRUE(PlaySheetFrameOnGPU(&sprite_export, editor->settings, sprite_export.sheet_sprite_data, shown, origin, 1.0f)) << gpu.log_text();
        }
        EXPECT_EQ(sprite_export.sheet_playback.uploads, round + 1);
    }

    // A manager's rows: sent once while unchanged, again after a load (of the same bytes).
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager)) << gpu.log_text();
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager));
    EXPECT_EQ(playback.uploads, 1u);
    vyr_sprite_data_save_info_s info = {};
    vyr_stream_s* package = vyr_BuildSpriteDataPackage(manager, &info);
    ASSERT_NE(package, nullptr);
    const std::vector<vyr_instance_s> before(manager->sprite_rows.data, manager->sprite_rows.data + manager->sprite_rows.size);
    vyr_LoadSpriteDataFromMemory(package->data, package->size, manager, nullptr, nullptr);
    vyr__free_stream(package);
    ASSERT_EQ(manager->sprite_rows.size, (uint32_t)before.size());
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager));
    EXPECT_EQ(playback.uploads, 2u);

    ReleaseSpritePlayback(&view);
    ReleaseSpritePlayback(&sprite_export.sheet_playback);
    FreeAnimationData(&sprite_export);
    sprite_export.frame_set.context = nullptr;
    preview.render.library_render_resources.context = nullptr;
}

// ---- Memory pools -----------------------------------------------------------------------------

// The device memory pools made so far, as the renderer's log counts them.
size_t PoolsMade(const std::string& log) {
    size_t pools = 0;
    for (size_t at = log.find("Allocating buffer memory pool"); at != std::string::npos; at = log.find("Allocating buffer memory pool", at + 1))
        pools++;
    return pools;
}

// The Export window and the sprite-data view play their recording every frame they are shown: each
// frame's instance rows and its ribbons go to the GPU through staging that the next frame takes
// again, so once the first frames have sized the buffers no frame makes a device memory pool (each
// made one of its own for every upload, thousands in a few minutes of a playing sheet).
TEST_F(SpritePlaybackOnGpu, FramesPlayedOneAfterAnotherMakeNoNewMemoryPool) {
    Record({"Sparks"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(UploadPlaybackManagerRows(&playback, manager)) << gpu.log_text();
    ASSERT_GE(vyr_AddAnimationInstanceByKey(manager, Effect("Sparks")->path_hash, 0), 0);
    vyr_effect_descriptor_s* trail = Effect("Ribbon Trail");
    ASSERT_NE(trail, nullptr);
    vyr__enable_all_emitters(trail);
    vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
    settings.frames = settings.frames_after_compression = 32;
    settings.playback_speed = 1.0f;
    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    const float camera[3] = {0.0f, 1.0f, 6.0f};
    vyr_RecordEffect(trail, &settings, &record, stage, camera, 60.0f);
    const uint32_t ribbon_frames = record.compressed.ribbon_frames.size;
    ASSERT_GT(ribbon_frames, 0u);
    PlaybackRibbons ribbons;
    PlaybackRibbonFrame ribbon_frame;
    auto play = [&](uint32_t f) {
        vyr_UpdateAnimationManager(manager, 1000.0f / 60.0f);
        PlaybackFrame frame;
        PlaybackFrameOfManager(manager, &frame);
        ASSERT_TRUE(PlayFrameNow(&playback, frame, kPlaybackGPUInterpolation, f % kGPUInstanceFrames)) << gpu.log_text();
        PlaybackRibbonFrameOfRecord(record, library, f % ribbon_frames, {0.0f, 0.0f, 0.0f}, 1.0f, &ribbon_frame);
        ASSERT_TRUE(PlayRibbonsNow(&ribbons, context, &resources, ribbon_frame, {camera[0], camera[1], camera[2]}, f % kGPUInstanceFrames))
            << gpu.log_text();
    };
    // The first frames size the buffers; the ribbon trail then plays its whole recording twice.
    for (uint32_t f = 0; f < ribbon_frames; ++f) play(f);
    if (HasFatalFailure()) return;
    const size_t pools = PoolsMade(gpu.log_text());
    for (uint32_t f = 0; f < 2 * ribbon_frames; ++f) play(f);
    EXPECT_EQ(PoolsMade(gpu.log_text()), pools);
    ReleasePlaybackRibbons(&ribbons);
    vyr__free_sprite_data(&record);
}

// ---- Frames in flight ------------------------------------------------------------------------

// Over 20 frames in flight the recorded rows are sent anew every frame and played into the frame's
// slot, whose draw reads them: each replaced buffer's storage index stays handed out while the frame
// that may read it is in flight and is given back when its slot comes round. Validation stays quiet.
TEST_F(SpritePlaybackOnGpu, RowsSentEveryFrameAreReleasedOnlyWhenNoFrameReadsThem) {
    Record({"Sparks"});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vesk_vyr_FinaliseSpriteData(context, &resources, manager, shapes)) << gpu.log_text();
    resources.particle_properties_index = resources.emitter_properties_index;
    test_kit::look_along_minus_z(&resources.camera, {0.0f, 1.0f, 6.0f});
    ASSERT_GE(vyr_AddAnimationInstanceByKey(manager, Effect("Sparks")->path_hash, 0), 0);
    uint32_t released[kGPUInstanceFrames] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t given_back = 0;
    struct Drawn {
        vyr_library_render_resources_s* set;
        SpritePlayback* playback;
    } drawn = {&resources, &playback};
    for (uint32_t f = 0; f < 20; ++f) {
        vesk_UpdateDevice(gpu.device);
        ASSERT_EQ(vesk_BeginFrame(context), 1) << f;
        const uint32_t slot = vesk_CurrentFIF(context) % kGPUInstanceFrames;
        if (released[slot] != 0xFFFFFFFFu) {
            EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, released[slot], 5)) << "frame " << f;
            given_back++;
        }
        const uint32_t before = playback.rows_index;
        // A new generation each frame: the rows count as written anew.
        ASSERT_TRUE(UploadPlaybackRows(&playback, manager->sprite_rows.data, manager->sprite_rows.size, manager,
                                       vyr__next_sprite_data_generation()))
            << gpu.log_text();
        EXPECT_NE(playback.rows_index, before);
        if (before != 0xFFFFFFFFu) {
            EXPECT_TRUE(vesk_IsBindlessIndexValid(gpu.device, before, 5)) << "still handed out, frame " << f;
        }
        released[slot] = before;
        vesk_vyr_UpdateUniformBuffer(context, &resources);
        vyr_UpdateAnimationManager(manager, 1000.0f / 60.0f);
        PlaybackFrame frame;
        PlaybackFrameOfManager(manager, &frame);
        ASSERT_TRUE(PlayFrameNow(&playback, frame, kPlaybackGPUInterpolation, slot)) << gpu.log_text();
        vesk_layer_t* layer = vesk_GetLayer(resources.layer);
        vesk_ResetInstanceLayer(layer);
        vesk_SetLayerViewPort(layer, 0, 0, kSize, kSize, (float)kSize, (float)kSize);
        vesk_BeginFrameGraph(context, "Playback frames", nullptr);
        vesk_resource_node_t* target = test_kit::declare_upload_and_draw(
            layer,
            [](vesk_command_list_t* list, void* user) {
                Drawn* d = (Drawn*)user;
                DrawPlaybackBillboards(list, d->set, *d->playback);
            },
            kSize, kSize, 0, 0, &drawn);
        vesk_FlagResourceAsEssential(target);
        vesk_EndFrame(context, vesk_EndFrameGraph());
    }
    EXPECT_GE(given_back, 16u);
    vesk_WaitForIdleDevice(gpu.device);
    EXPECT_EQ(playback.uploads, 20u);
}

} // namespace
