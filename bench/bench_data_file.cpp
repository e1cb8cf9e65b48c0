// Reading a settings-sized data file (every line typed through the dictionary) and writing it back
// into a stream.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "vyrelight.h"

namespace {

// Times the two directions of the text format separately: parsing generated settings text into a
// storage map, and writing a prepared map into a stream. Library memory is set up by this
// initialiser, before the benchmarks run. The parser also needs the type dictionary, which
// dictionary() builds on first use and then shares between iterations.
bool started = vyr_InitialiseVyrelightMemory(256 << 20, nullptr) != nullptr;

using store_t = vyr_storage_map_t<vyr_data_entry_s>;

vyr_data_types_dictionary_s* dictionary() {
    // The lambda runs once, so filling the dictionary is not repeated per parse. It is zeroed
    // before vyr__initialise_dictionary fills it.
    static vyr_data_types_dictionary_s types = [] {
        vyr_data_types_dictionary_s d;
        memset((void*)&d, 0, sizeof(d));
        vyr__initialise_dictionary(&d);
        return d;
    }();
    return &types;
}

// 160 lines over 16 keys of the kinds a data file carries; "config.cfg" holds about 70 lines.
std::string settings_text() {
    static const char* const lines[] = {
        "name=Fire burst with sparks", "blend_mode=2", "emission_type=1", "end_behaviour=0",
        "zoom=1.250000", "scale=0.500000", "camera_pitch=-12.500000", "camera_yaw=45.000000",
        "camera_fov=60.000000", "position_x=10.125000", "position_y=-3.000000", "loop=1",
        "seamless=0", "hidden=0", "camera_isometric=1", "resimulate_on_edit=1",
    };
    std::string text;
    // Ten rounds of the same 16 lines, so every key after the first round is a repeat.
    for (int i = 0; i < 10; i++) {
        for (const char* line : lines) text += std::string(line) + "\n";
    }
    return text;
}

void BM_ParseDataText(benchmark::State& state) {
    const std::string text = settings_text();
    store_t store;
    memset((void*)&store, 0, sizeof(store));
    for (auto _ : state) {
        // The store is kept across iterations and freed after the loop, so only the first pass is
        // handed a freshly zeroed map.
        vyr__parse_data_text(dictionary(), &store, text.data(), text.size());
        benchmark::DoNotOptimize(store.data.data);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
    store.free();
}
BENCHMARK(BM_ParseDataText);

void BM_WriteDataText(benchmark::State& state) {
    store_t store;
    memset((void*)&store, 0, sizeof(store));
    char key[32];
    for (int i = 0; i < 70; i++) {
        snprintf(key, sizeof(key), "setting_%d", i);
        // The remainder picks the type, giving 24 floats, 23 integers and 23 strings; setting_3 is
        // 0.375 and setting_4 is 28.
        if (i % 3 == 0) vyr__add_data_value_float(&store, key, (float)i * 0.125f);
        else if (i % 3 == 1) vyr__add_data_value_int(&store, key, i * 7);
        else vyr__add_data_value_str(&store, key, "/home/user/effects/Effects.vyr");
    }
    for (auto _ : state) {
        vyr_stream_s stream;
        // Each pass starts with an empty stream, so its allocation and release are part of the
        // measured time.
        memset((void*)&stream, 0, sizeof(stream));
        vyr__write_data_text(&store, &stream);
        benchmark::DoNotOptimize(stream.data);
        stream.Free();
    }
    state.SetItemsProcessed(state.iterations() * store.size());
    store.free();
}
BENCHMARK(BM_WriteDataText);

} // namespace
