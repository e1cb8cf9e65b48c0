// A library, a stage and an animation manager for the editor's tests of recorded sprite data on
// lavapipe: effects are recorded at 60 frames a second and added to the manager, whose record of
// an effect the tests then read. Freed in order at the end, with the resource package.
//
//   class MyTest : public test_kit::RecordingSceneTest {};
#pragma once

#include "editor.h"
#include "support/editor/render_set.h"

namespace test_kit {

class RecordingSceneTest : public RenderSetTest {
protected:
    void SetUp() override {
        RenderSetTest::SetUp();
        vyr_editor::SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        library = vyr_CreateLibrary();
        vyr_stage_info_s info;
        vyr_CreateStageInfo(&info, 0);
        info.max_effects = 4;
        info.max_emitters = 8;
        info.max_particles = 20000;
        stage = vyr_CreateStage(info);
        ASSERT_NE(stage, nullptr);
        manager = vyr_CreateAnimationManager(10, 200000);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        if (manager) vyr_FreeAnimationManager(manager);
        if (stage) vyr_FreeStage(stage);
        if (library) vyr_FreeLibrary(library);
        vyrCurrentContext->stages.free();
        vyrCurrentContext->animation_managers.free();
        vyr_editor::CloseResourcePackage();
        RenderSetTest::TearDown();
    }
    // Records `effect` for `frames` frames into `record` and adds it, with its shapes, to the manager.
    void RecordInto(vyr_effect_descriptor_s* effect, uint32_t frames, vyr_sprite_data_s* record) {
        vyr__update_library_effect_paths(library);
        vyr_sprite_data_settings_s settings = {};
        settings.frames = frames;
        settings.playback_speed = 1.0f;
        settings.recording_frame_rate = 60.0f;
        vyr_RecordEffect(effect, &settings, record, stage, nullptr, 60.0f);
        vyr_AddEffectShapes(manager, effect);
        vyr_AddSpriteData(manager, effect, stage, nullptr, record);
    }
    // The manager's record of `effect`; null when it holds none.
    vyr_sprite_data_metrics_s* RecordOf(const vyr_effect_descriptor_s* effect) {
        const uint32_t index = manager->sprite_data.GetIndex(effect->path_hash);
        return index == VYR_NONE ? nullptr : &manager->sprite_data.data.data[index];
    }

    vyr_library_s* library = nullptr;
    vyr_stage_s* stage = nullptr;
    vyr_animation_manager_s* manager = nullptr;
};

} // namespace test_kit
