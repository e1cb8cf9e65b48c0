// Sprite export through the editor's own paths, on lavapipe (validation off) without a window:
// - BM_RecordSpriteDataThread: 64 frames of an effect of about 10,000 live particles (two Point
//   emitters of 10,000 particles a second, each living 500 ms) recorded by the recording thread,
//   the main thread serving its request for the stage as the interface frame does.
// - BM_ExportSpriteSheet: the sheet recording of that effect exported as an 8 x 8 sheet of 256-pixel
//   frames (a 2048 x 2048 PNG): each frame drawn with the preview's particle shaders, read back,
//   corrected and the sheet written through the safe save; argument 1 with the post-processing
//   (bloom and tone mapping of every frame, as the editor exports), 0 without.
// - BM_BoundingBoxes/0 and /1: the 64 recorded frames' boxes and spheres of the sheet recording of
//   that effect, on the CPU (0) and through the bounding-box compute on lavapipe (1), the manager's
//   rows uploaded each time.
// Counters: peak_rss_mb (the process's peak resident memory after the run) and, for the recording,
// recorded_rows.
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/composition.h"
#include "editor.h"
#include "render/pipelines.h"
#include "support/temporary_folder.h"
#include "support/vesk/test_device.h"
#include "support/vyr/library_builder.h"

using namespace vyr_editor;

namespace {

constexpr float kRate = 10000.0f;  // particles a second per emitter
constexpr float kLifeMs = 500.0f;
constexpr uint32_t kFrames = 64;

double peak_rss_mb() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_maxrss / 1024.0;
}

// An editor with a library holding the two-emitter fountain and a preview stage for it.
struct Scene {
    std::unique_ptr<Editor> editor = std::make_unique<Editor>();
    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_stage_s* stage = nullptr;
    bool Start() {
        if (!vyr_InitialiseVyrelightMemory(1024u << 20, nullptr)) return false;
        library = vyr_CreateLibrary();
        effect = test_kit::Fountain(library, "Fountain", 2, kRate, kLifeMs, 3.0f);
        vyr__update_library_effect_paths(library);
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_particles = 40000;
        stage = vyr_CreateStage(info);
        editor->preview.preview_stage = stage;
        editor->sprite_export.exported_effect = effect;
        return stage != nullptr;
    }
    ~Scene() {
        ReleaseSpriteExport(&editor->sprite_export, &editor->jobs);
        vyr_CleanupEditorMemory(editor.get());
        if (stage) vyr_FreeStage(stage);
        if (library) vyr_FreeLibrary(library);
        editor.reset();
        vyr__release_context_memory(false);
    }
};

void BM_RecordSpriteDataThread(benchmark::State& state) {
    Scene scene;
    if (!scene.Start()) {
        state.SkipWithError("no stage");
        return;
    }
    Editor* e = scene.editor.get();
    vyr_sprite_data_settings_s* settings = SpriteDataSettingsOf(scene.effect);
    double rows = 0;
    for (auto _ : state) {
        settings->frames = kFrames;
        settings->frames_after_compression = kFrames;
        settings->playback_speed = 1.0f;
        settings->recording_frame_rate = 60.0f;
        settings->seed = 7;
        if (!StartSpriteRecording(&e->sprite_export, &e->jobs, e->preview.preview_stage)) {
            state.SkipWithError("the recording did not start");
            break;
        }
        while (!CollectSpriteRecording(&e->sprite_export, &e->jobs)) {
            ProcessRequests(e);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const vyr_sprite_data_s* record = vyr__library_sprite_data(scene.library, scene.effect->path_hash, false);
        rows = record ? (double)record->recorded_sprites.size : 0.0;
    }
    state.counters["recorded_rows"] = rows;
    state.counters["peak_rss_mb"] = peak_rss_mb();
}
BENCHMARK(BM_RecordSpriteDataThread)->Unit(benchmark::kSecond)->Iterations(3);

void BM_ExportSpriteSheet(benchmark::State& state) {
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    if (!gpu.device) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    vesk_create_context_info_t context_info = {};
    context_info.context_memory_size = 2u << 20;
    vesk_context_t* context = vesk_CreateHeadlessContext(gpu.device, &context_info);
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    const bool post = state.range(0) != 0;
    {
        // The package is read into the scene's library memory: the shaders and pipelines are made
        // once it is there (before, nothing could be read and the frames were drawn without them).
        Scene scene;
        vyr_library_render_resources_s resources = {};
        vesk_shader_handle shaders[RenderShader_Count] = {};
        PreviewPipelines pipelines = {};
        bool made = context && scene.Start();
        for (uint32_t i = 0; made && i < RenderShader_Count; ++i) {
            shaders[i] = LoadShaderFromPackage(gpu.device, kRenderShaderEntries[i].name, kRenderShaderEntries[i].type);
            made = vesk_IsValidHandle(shaders[i]);
        }
        if (made && post) {
            ConfigurePreviewPipelines(&pipelines, gpu.device, nullptr); // without a GUI template only its copy is missing
            made = vesk_IsValidHandle(pipelines.shaders[PipelineShader_Tonemap]) && vesk_GetCompute(pipelines.bloom.computes[BloomShader_Upsample]);
        }
        if (!made) {
            state.SkipWithError("no context, stage or shaders");
        } else {
            vesk_vyr_InitVyrelightRenderResources(context, &resources, shaders[0], shaders[1], shaders[2], shaders[3], shaders[4]);
            vesk__vyr_build_color_ramps_texture(&resources, scene.library);
            vesk_vyr_UpdateVyrelightParticleProperties(context, &resources, scene.library);
            Editor* e = scene.editor.get();
            vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(scene.effect);
            *sheet = vyr__default_sprite_sheet_settings();
            sheet->frames = kFrames;
            sheet->export_frame_count = kFrames;
            sheet->frame_width = sheet->frame_height = 256.0f;
            e->sprite_export.frame_size_edit[0] = e->sprite_export.frame_size_edit[1] = 256.0f;
            SheetCameraFromSettings(*sheet, &e->sprite_export.sheet_camera);
            RecordFrames(&e->sprite_export, &e->app.update_rate, scene.stage);
            test_kit::temporary_folder folder;
            const std::string path = folder.at("sheet.png");
            for (auto _ : state) {
                const SheetRenderer renderer = {context, &resources, post ? &pipelines : nullptr, post};
                if (ExportSpriteSheet(SpriteExportContextOf(e), renderer, path.c_str()) != SheetExportResult_Written) {
                    state.SkipWithError("the export failed");
                    break;
                }
            }
            state.counters["sheet_side"] = e->sprite_export.sheet_image_size.width;
            state.counters["peak_rss_mb"] = peak_rss_mb();
        }
        vesk_vyr_FreeVyrelightRenderResources(&resources);
        ReleasePipelines(&pipelines);
        for (vesk_shader_handle shader : shaders) {
            if (vesk_IsValidHandle(shader)) vesk_FreeShader(shader);
        }
        CloseResourcePackage();
    }
    if (context) vesk_DestroyContext(context);
    vesk_WaitForIdleDevice(gpu.device);
}
BENCHMARK(BM_ExportSpriteSheet)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3);

void BM_BoundingBoxes(benchmark::State& state) {
    const bool on_gpu = state.range(0) != 0;
    test_kit::test_device gpu(test_kit::lavapipe_for_benchmarks());
    if (!gpu.device) {
        state.SkipWithError("no lavapipe device");
        return;
    }
    SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
    {
        Scene scene;
        GpuSpriteBounds bounds;
        if (!scene.Start() || (on_gpu && !PrepareGpuSpriteBounds(gpu.device, &bounds))) {
            state.SkipWithError("no stage or no compute");
        } else {
            Editor* e = scene.editor.get();
            vyr_sprite_sheet_settings_s* sheet = SpriteSheetSettingsOf(scene.effect);
            *sheet = vyr__default_sprite_sheet_settings();
            sheet->frames = kFrames;
            RecordFrames(&e->sprite_export, &e->app.update_rate, scene.stage);
            AddSpriteDataToAnimationManager(SpriteExportContextOf(e), scene.effect, &e->sprite_export.sheet_sprite_data, kFrames);
            vyr_animation_manager_s* manager = e->sprite_export.manager;
            for (auto _ : state) {
                const bool done = on_gpu ? CalculateRecordBoundingBoxesOnGpu(&bounds, manager, scene.effect->path_hash, kFrames)
                                         : CalculateRecordBoundingBoxes(manager, scene.effect->path_hash, kFrames);
                if (!done) {
                    state.SkipWithError("no boxes");
                    break;
                }
            }
            state.counters["sprite_rows"] = manager ? (double)manager->sprite_rows.size : 0.0;
        }
        ReleaseGpuSpriteBounds(&bounds);
        CloseResourcePackage(); // opened in the scene's memory, which goes with it
    }
    vesk_WaitForIdleDevice(gpu.device);
}
BENCHMARK(BM_BoundingBoxes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
