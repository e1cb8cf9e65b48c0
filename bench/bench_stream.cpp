// Building a library-sized text line by line with AddLine, reading it back with ReadLine, and
// splitting lines at a delimiter.

#include <benchmark/benchmark.h>

#include <string.h>

#include "vyrelight.h"

namespace {

// Initialised before main runs, so the library has its 256 << 20 bytes (256 MiB) before a
// benchmark body builds a stream or vector.
bool started = vyr_InitialiseVyrelightMemory(256 << 20, nullptr) != nullptr;

// The caller owns the returned stream and must Free it. Line i holds i * 0.25: i = 3 appends
// "emitter_spawn_amount=0.750000".
vyr_stream_s build_text(int64_t lines) {
    vyr_stream_s stream;
    memset((void*)&stream, 0, sizeof(stream));
    for (int64_t i = 0; i < lines; i++) stream.AddLine("%s=%f", "emitter_spawn_amount", (double)i * 0.25);
    return stream;
}

void BM_AddLine(benchmark::State& state) {
    for (auto _ : state) {
        vyr_stream_s stream = build_text(state.range(0));
        benchmark::DoNotOptimize(stream.data);
        // Freed inside the loop, so the timing covers the release as well as the build, and texts
        // don't pile up over the iterations.
        stream.Free();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddLine)->Arg(1000)->Arg(100000);

void BM_ReadLine(benchmark::State& state) {
    vyr_stream_s stream = build_text(state.range(0));
    for (auto _ : state) {
        // Reading moves the position on, so each pass has to rewind; a line with a null start ends
        // it.
        stream.position = 0;
        uint64_t total = 0;
        for (vyr_line_t line = stream.ReadLine(); line.start; line = stream.ReadLine()) total += line.length;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)stream.size);
    stream.Free();
}
BENCHMARK(BM_ReadLine)->Arg(100000);

void BM_SplitLine(benchmark::State& state) {
    const char line[] = "16776962,3,0.250000,1.500000,0.000000,0.000000,1,0";
    vyr_vector_t<vyr_str_t<256>> pieces;
    memset((void*)&pieces, 0, sizeof(pieces));
    for (auto _ : state) {
        pieces.clear();
        // sizeof counts the terminating zero, so one is taken off; the seven commas separate eight
        // fields.
        vyr__split_string_stack(line, sizeof(line) - 1, &pieces, ',');
        benchmark::DoNotOptimize(pieces.data);
    }
    pieces.free();
}
BENCHMARK(BM_SplitLine);

} // namespace
