// Recording 64 frames of an effect of about 5,000 live particles (two Point emitters of 5,000
// particles a second, each living 500 ms) into sprite data, at 60 frames a second, and compressing
// it. Arguments: playback speed in percent (100: no compression, 50: compressed to half the frames)
// and the worker count. Each iteration is one whole recording (two simulated passes, linking,
// stretch baking, compression and its link jobs) into a record freed before the next.
//
// Counters: rows (recorded sprite rows), compressed_rows, frames, and block_bytes (the bytes of the
// record's row blocks, recorded plus compressed when it has its own: the record's peak memory).

#include <benchmark/benchmark.h>

#include <string.h>

#include "vyrelight.h"
#include "stage/stage_effects.h"

#include "support/vyr/bench_fountain.h"

namespace {

const uint32_t kEmitters = 2;
const float kRate = 5000.0f; // particles a second per emitter
const float kLifeMs = 500.0f;
const float kSpeed = 30.0f;
const uint32_t kFrames = 64;

void BM_RecordSpriteData(benchmark::State& state) {
    const float speed = (float)state.range(0) / 100.0f;
    const uint32_t workers = (uint32_t)state.range(1);
    test_kit::FountainRun run;
    if (!run.Start(512u << 20, workers, kEmitters, kRate, kLifeMs, kSpeed, 20000)) {
        state.SkipWithError("no library memory");
        return;
    }
    vyr_stage_s* stage = run.stage;
    vyr_sprite_data_s record;
    memset((void*)&record, 0, sizeof(record));
    vyr__free_sprite_data(&record);
    if (!stage) {
        state.SkipWithError("no stage");
    } else {
        double rows = 0, compressed_rows = 0, frames = 0, block_bytes = 0;
        for (auto _ : state) {
            vyr_sprite_data_settings_s settings = vyr__default_sprite_data_settings();
            settings.frames = kFrames;
            settings.flags = 0;
            settings.seed = 7;
            settings.playback_speed = speed;
            vyr__record_sprite_data(stage, run.effect, &settings, &record, 60.0f, nullptr, nullptr);
            rows = record.recorded_sprites.size;
            compressed_rows = record.compressed_sprites.size;
            frames = record.recorded.frame_count;
            block_bytes = (double)record.recorded_sprites.block_bytes +
                          (vyr__sprite_data_compressed(&record) ? (double)record.compressed_sprites.block_bytes : 0.0);
            state.PauseTiming();
            vyr__free_sprite_data(&record);
            state.ResumeTiming();
        }
        state.counters["rows"] = rows;
        state.counters["compressed_rows"] = compressed_rows;
        state.counters["frames"] = frames;
        state.counters["block_bytes"] = block_bytes;
    }
    vyr__free_sprite_data(&record);
    run.Stop();
}

} // namespace

BENCHMARK(BM_RecordSpriteData)->Args({100, 0})->Args({50, 0})->Args({100, 2})->Args({50, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
