// Loading a large library: 500 effects of 4 emitters each, with every property, path, force, graph
// node and graph setting line a saved library carries, and 50 shapes of 1 MiB. Reports the load time,
// lines per second, and the library's memory: the peak during the load (sampled from the allocator's
// statistics in the shape loader and the UV lookup, which run with the package still open) and what
// the loaded library keeps. A second pair of benchmarks opens the same package file once (as the
// loader does) and the way of reading it three times over (whole file, file again into the package,
// then every entry copied out), to show what reading in place saves.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vyr/context.h"
#include "vyr/gpu_properties.h"
#include "vyr/graph.h"
#include "vyr/library_loader.h"
#include "vyr/name_tables.h"
#include "vyr/package.h"

namespace {

bool started = [] {
    if (!vyr_InitialiseVyrelightMemory(512u << 20, nullptr)) return false;
    vyr__initialise_dictionary(&vyrCurrentContext->data_types);
    vyr__initialise_graph_indexes();
    return true;
}();

const int effect_count = 500;
const int emitters_per_effect = 4;
const int shape_count = 50;
const size_t shape_size = 1u << 20;

uint64_t used_bytes(void) {
    vyr_allocator* allocator = vyrGetAllocator();
    return allocator->total_pool_size - allocator->total_free_size;
}

// Property lines of an emitter as the writer lays them out (values of the right kind).
const char* const emitter_lines[] = {
    "image_play_once=0", "image_reverse_animation=0", "image_animate=128", "image_random_start_frame=0",
    "spawn_location_source=0", "use_color_hint=0", "relative_position=2", "run_on_gpu=0", "single=0", "spawn_on_grid=0",
    "grid_spawn_clockwise=16", "fill_area=0", "grid_spawn_random=0", "uniform_distribution=0",
    "emitter_handle_auto_center=64", "random_color=0", "exclude_from_global_hue=0", nullptr /* image_hash */,
    "image_start_frame=0.000000", "image_end_frame=0.000000", "image_frame_rate=30.000000", "paired_emitter_hash=0",
    "spawn_amount=40", "spawn_amount_variation=0", "emission_type=1", "emission_direction=1", "noise_algorithm=0",
    "grid_rows=1.000000", "grid_columns=1.000000", "grid_depth=1.000000", "delay_spawning=0.000000",
    "loop_length=0.000000", "drag_half_life=0.000000", "noise_speed_bias=0.000000", "base_noise_step_x=0.000000",
    "base_noise_step_y=0.000000", "base_noise_step_z=0.000000", "noise_offset_variation=0.000000",
    "spawn_impulse=0.000000", "spawn_impulse_variation=0.000000", "spawn_distance_spacing=0.000000",
    "spawn_distance_max_rate=200.000000", "drag_variation=0.000000", "emission_distribution=0", "emission_divisions=12",
    "emission_jitter=0.000000", "emission_steps_restart=0", "emission_layout=0", "roll_distribution=0",
    "roll_divisions=12", "roll_jitter=0.000000", "roll_steps_restart=0", "emitter_handle_x=0.000000",
    "emitter_handle_y=0.000000", "emitter_handle_z=0.000000", "single_shot_limit=0", "single_decay_amount=0",
    "single_decay_time=0.000000", "single_decay_shape=0.000000", "layer=0", "image_handle_x=0.500000",
    "image_handle_y=0.500000", "end_behaviour=0", "angle_setting=194", "angle_offset=6.283190",
    "angle_offset_pitch=0.000000", "angle_offset_yaw=0.000000", "billboard_option=0", "vector_align_type=0",
    "relative_angle=0", "match_amount_to_grid_points=0", "wrap_single_sprite=0", "area_open_ends=0",
    "edge_traversal=0", "base_uniform_size=16", "lifetime_uniform_size=32", "use_spawn_ratio=0",
    "alt_velocity_lifetime_sampling=0", "alt_color_lifetime_sampling=0", "alt_size_lifetime_sampling=0",
    "use_path_as_trajectory=0", "orient_to_camera=0", "color_interpolation_mode=0",
    // path
    "path_mode_origin=0", "path_mode_node=4", "path_extrusion_type=0", "path_rotation_range=0.000000",
    "path_rotation_pitch=0.000000", "path_rotation_yaw=0.000000", "path_rotation_lifetime=0.000000",
    "maximum_active_paths=1", "maximum_path_cycles=1", "path_node_count=4", "path_rotation_stagger=0.000000",
    "path_rotation_range_yaw_only=0", "path_rotation_steps_restart=0", "path_rotation_distribution=0",
    "path_rotation_divisions=12", "path_rotation_jitter=0.000000", "path_reverse_direction=0",
    "path_handle_x=0.000000", "path_handle_y=0.000000", "path_handle_z=0.000000",
};

const char* const effect_lines[] = {
    "draw_order_by_age=0", "draw_order_by_depth=0", "guaranteed_draw_order=0", "include_in_sprite_data_export=32",
    "user_spawn_locations=0", "sort_passes=1", "noise_base_offset_range=0.000000", "loop_length=0.000000",
    "warmup_time=0.000000", "version=3", "emitter_handle_x=0.000000", "emitter_handle_y=0.000000",
    "emitter_handle_z=0.000000", "global_uniform_size=64",
};

const char* const sprite_lines[] = {
    "frames=32", "export_frame_count=32", "current_frame=0", "frame_offset=0", "extra_frames_count=0",
    "position_x=0.000000", "position_y=0.000000", "position_z=0.000000", "animation_offset_into_camera=0.000000",
    "frame_width=256.000000", "frame_height=256.000000", "animation_flags=5", "animation_view_mode=1", "seed=0",
    "zoom=1.000000", "scale=1.000000", "playback_speed=1.000000", "color_option=0", "export_option=0",
    "camera_position_x=0.000000", "camera_position_y=0.000000", "camera_position_z=10.000000", "camera_fov=1.000000",
    "camera_hide_floor=0", "camera_floor_height=0.000000", "camera_pitch=0.000000", "camera_yaw=0.000000",
    "camera_isometric_scale=5.000000", "camera_isometric=0", "sprite_data_seed=0", "sprite_data_flags=4",
    "sprite_data_frames=60", "sprite_data_frame_offset=0", "sprite_data_extra_frames_count=0",
    "sprite_data_playback_speed=1.000000", "sprite_data_recording_frame_rate=60.000000",
};

const char* const camera_lines[] = {
    "preview_camera_position_x=0.000000", "preview_camera_position_y=0.000000", "preview_camera_position_z=10.000000",
    "preview_camera_fov=1.000000", "preview_camera_hide_floor=0", "preview_camera_floor_height=0.000000",
    "preview_camera_pitch=0.000000", "preview_camera_yaw=0.000000", "preview_camera_isometric_scale=5.000000",
    "preview_camera_isometric=0", "preview_effect_z_offset=0.000000", "preview_camera_speed=1.000000",
    "preview_attach_effect_to_camera=0", "preview_camera_view_mode=1",
};

struct text_builder_s {
    std::string text;
    size_t lines = 0;
    void line(const std::string& value) {
        text += value;
        text += '\n';
        lines++;
    }
};

std::string setting_line(const std::string& name) {
    return name + ",easing_type=16,use_bezier_sampling=0,multi_node=0,enable_oscillator=0,oscillator_type=0,"
                  "oscillator_frequency=0.000000,oscillator_amplitude=0.000000,oscillator_offset_x=0.000000,oscillator_offset_y=0.000000";
}

// Node lines (two per graph) of every graph of a list kind, and its setting lines.
void graph_lines(text_builder_s* out, uint32_t kind, uint32_t count, bool settings, const char* suffix = "") {
    char line[256];
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t type = vyr__graph_type_of_list_index(kind, i);
        const std::string name = std::string(vyr__graph_type_to_property_string(type).c_str()) + suffix;
        if (settings) {
            out->line(setting_line(name));
            continue;
        }
        const float second = vyr__is_lerp_graph_type(type) ? 1.0f : 0.5f;
        snprintf(line, sizeof(line), "%s,0.000000,1.000000,0,0.000000,1.000000,0.000000,1.000000", name.c_str());
        out->line(line);
        snprintf(line, sizeof(line), "%s,%f,0.500000,0,%f,0.500000,%f,0.500000", name.c_str(), (double)second, (double)second, (double)second);
        out->line(line);
    }
}

struct library_files_s {
    std::string text;
    size_t lines;
    std::vector<std::pair<std::string, std::string>> shapes;
    std::string image; // the package
};

const library_files_s& library_files(void) {
    static library_files_s files = [] {
        library_files_s f;
        std::vector<uint64_t> keys;
        for (int s = 0; s < shape_count; s++) {
            std::string bytes(shape_size, '\0');
            memcpy(&bytes[0], "\x89PNG\r\n\x1a\n", 8);
            uint64_t x = 0x9E3779B97F4A7C15ull * (uint64_t)(s + 1);
            for (size_t i = 8; i < shape_size; i++) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                bytes[i] = (char)x;
            }
            vyr_hasher_s hasher;
            keys.push_back(vyr_Hash(&hasher, bytes.data(), bytes.size(), 0));
            f.shapes.push_back({"shape_" + std::to_string(s) + ".png", bytes});
        }
        text_builder_s out;
        char line[256];
        out.line("library_version=1");
        out.line("file_version=6");
        out.line("16776966");
        for (int s = 0; s < shape_count; s++) {
            snprintf(line, sizeof(line), "shape_%d,0,1,256,256,1,%llu,shape_%d.png", s, (unsigned long long)keys[s], s);
            out.line(line);
        }
        out.line("16776967");
        for (int e = 0; e < effect_count; e++) {
            out.line("16776960");
            out.line("name=Effect " + std::to_string(e));
            for (const char* l : effect_lines) out.line(l);
            out.line("16777003");
            out.line("bookmark,0,500.000000,1,start");
            out.line("16777004");
            out.line("16776964");
            graph_lines(&out, vyr_type_transform, VYR_TRANSFORM_GRAPH_COUNT, false);
            graph_lines(&out, vyr_type_effect, VYR_EFFECT_GRAPH_COUNT, false);
            out.line("16776965");
            out.line("16776987");
            graph_lines(&out, vyr_type_effect, VYR_EFFECT_GRAPH_COUNT, true);
            out.line("16776988");
            out.line("16776968");
            for (const char* l : sprite_lines) out.line(l);
            out.line("16776969");
            out.line("16776975");
            for (const char* l : camera_lines) out.line(l);
            out.line("16776976");
            for (int m = 0; m < emitters_per_effect; m++) {
                out.line("16776962");
                out.line("name=Emitter " + std::to_string(m));
                for (const char* l : emitter_lines) {
                    if (l) {
                        out.line(l);
                        continue;
                    }
                    snprintf(line, sizeof(line), "image_hash=%llu", (unsigned long long)keys[(e * emitters_per_effect + m) % shape_count]);
                    out.line(line);
                }
                out.line("16776989");
                for (int p = 0; p < 4; p++) out.line(std::to_string(p) + ".0,0.5,0.25");
                out.line("16776990");
                out.line("16776995");
                out.line("force3,0,0,2,1,1.000000,0.000000,1.000000,0.000000,0.000000");
                out.line("force3,1,2,2,1,5.000000,0.000000,0.000000,0.000000,0.000000,5.000000,0.000000,1.000000,0.000000,0.000000,"
                         "0.000000,0.000000,0.500000,3,0");
                out.line("16776996");
                out.line("16776997");
                graph_lines(&out, vyr_type_force, 1, false, "_0");
                graph_lines(&out, vyr_type_force, 1, false, "_1");
                out.line("16776998");
                out.line("16776999");
                graph_lines(&out, vyr_type_force, 1, true, "_0");
                graph_lines(&out, vyr_type_force, 1, true, "_1");
                out.line("16777000");
                out.line("16776964");
                graph_lines(&out, vyr_type_transform, VYR_TRANSFORM_GRAPH_COUNT, false);
                graph_lines(&out, vyr_type_emitter, VYR_EMITTER_GRAPH_COUNT, false);
                out.line("16776965");
                out.line("16776987");
                graph_lines(&out, vyr_type_emitter, VYR_EMITTER_GRAPH_COUNT, true);
                graph_lines(&out, vyr_type_transform, VYR_TRANSFORM_GRAPH_COUNT, true);
                out.line("16776988");
                out.line("16776963");
            }
            out.line("16776961");
        }
        out.line("16776972");
        f.text = out.text;
        f.lines = out.lines;

        vyr_package_s* package = vyr__create_package("");
        auto add = [package](const std::string& name, const std::string& bytes) {
            vyr_package_entry_info_t entry;
            memset((void*)&entry, 0, sizeof(entry));
            memcpy(entry.name, name.c_str(), name.size() + 1);
            entry.name_length = (uint32_t)name.size() + 1;
            vyr__copy_data_to_stream(&entry.data, bytes.data(), bytes.size());
            vyr__add_entry_to_package(package, entry);
        };
        add("data.txt", f.text);
        for (const auto& shape : f.shapes) add(shape.first, shape.second);
        vyr_stream_s* image = vyr__save_package_memory(package);
        f.image.assign(image->data, image->size);
        vyr__free_stream(image);
        vyr__free_package(package);
        return f;
    }();
    return files;
}

// The largest allocator use seen while the loader's callbacks run.
struct peak_probe_s {
    uint64_t peak = 0;
    void sample() {
        uint64_t used = used_bytes();
        if (used > peak) peak = used;
    }
};

void probe_shape(const char* name, vyr_image_data_s* image, const void* data, int size, void* user_data) {
    ((peak_probe_s*)user_data)->sample();
    vyr_SetImagePointer(image, user_data);
}

peak_probe_s* uv_probe = nullptr;
void probe_uv(void* image, vyr_gpu_image_data_s* row, int frame) {
    if (uv_probe && frame == 0) uv_probe->sample();
}

char package_file[] = "/tmp/vyr_bench_library_XXXXXX";

void remove_package_file(void) {
    unlink(package_file);
}

// The package written to a temporary file once, removed when the program ends.
std::string package_path(void) {
    static std::string path = [] {
        const int fd = mkstemp(package_file);
        const std::string& image = library_files().image;
        if (fd < 0 || write(fd, image.data(), image.size()) != (ssize_t)image.size()) abort();
        close(fd);
        atexit(remove_package_file);
        return std::string(package_file);
    }();
    return path;
}

void report(benchmark::State& state, uint64_t before, uint64_t peak, uint64_t retained) {
    const double mib = 1024.0 * 1024.0;
    state.counters["lines_per_s"] = benchmark::Counter((double)library_files().lines, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lines"] = (double)library_files().lines;
    state.counters["text_MiB"] = (double)library_files().text.size() / mib;
    state.counters["file_MiB"] = (double)library_files().image.size() / mib;
    state.counters["peak_MiB"] = (double)(peak - before) / mib;
    state.counters["retained_MiB"] = (double)(retained - before) / mib;
}

void BM_LoadLibraryFromMemory(benchmark::State& state) {
    const std::string& image = library_files().image;
    const uint64_t before = used_bytes();
    peak_probe_s probe;
    uv_probe = &probe;
    uint64_t retained = 0;
    for (auto _ : state) {
        vyr_library_s* library = vyr_LoadEffectLibraryFromMemory(image.data(), (uint32_t)image.size(), probe_shape, probe_uv, &probe);
        probe.sample();
        retained = used_bytes();
        if (vyr_GetLibraryErrorStatus(library) != 0) state.SkipWithError("the library did not load cleanly");
        state.PauseTiming();
        vyr_FreeLibrary(library);
        vyr__free_graph_lookups();
        state.ResumeTiming();
    }
    uv_probe = nullptr;
    report(state, before, probe.peak, retained);
}
BENCHMARK(BM_LoadLibraryFromMemory)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadLibraryFromFile(benchmark::State& state) {
    const std::string path = package_path();
    const uint64_t before = used_bytes();
    peak_probe_s probe;
    uv_probe = &probe;
    uint64_t retained = 0;
    for (auto _ : state) {
        vyr_library_s* library = vyr_LoadEffectLibrary(path.c_str(), probe_shape, probe_uv, &probe);
        probe.sample();
        retained = used_bytes();
        if (vyr_GetLibraryErrorStatus(library) != 0) state.SkipWithError("the library did not load cleanly");
        state.PauseTiming();
        vyr_FreeLibrary(library);
        vyr__free_graph_lookups();
        state.ResumeTiming();
    }
    uv_probe = nullptr;
    report(state, before, probe.peak, retained);
}
BENCHMARK(BM_LoadLibraryFromFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening the package and reaching every entry's bytes: once, in place (the loader's way).
void BM_OpenPackageOnce(benchmark::State& state) {
    const std::string path = package_path();
    const uint64_t before = used_bytes();
    uint64_t peak = 0;
    for (auto _ : state) {
        vyr_package_s* package = vyr__create_package("");
        vyr__read_regular_file(path.c_str(), package->image, true);
        vyr__load_package_stream(package->image, package);
        uint64_t total = 0;
        for (uint32_t i = 0; i < package->entries.size(); i++) {
            const char* bytes = nullptr;
            uint64_t size = 0;
            if (vyr__package_entry_bytes(package, package->entries.data[i].name, &bytes, &size)) total += size;
        }
        benchmark::DoNotOptimize(total);
        peak = used_bytes();
        vyr__free_package(package);
    }
    state.counters["peak_MiB"] = (double)(peak - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenPackageOnce)->Unit(benchmark::kMillisecond);

// The same the long way: the whole file into a stream, the file again into the package, then every
// entry copied out of the package's image.
void BM_OpenPackageThreeReads(benchmark::State& state) {
    const std::string path = package_path();
    const uint64_t before = used_bytes();
    uint64_t peak = 0;
    for (auto _ : state) {
        vyr_stream_s whole;
        memset((void*)&whole, 0, sizeof(whole));
        vyr__read_entire_file(path.c_str(), &whole, false);
        vyr_package_s* package = vyr__create_package("");
        vyr__load_package_file(path.c_str(), package);
        uint64_t total = 0;
        for (uint32_t i = 0; i < package->entries.size(); i++) {
            vyr_package_entry_info_t* entry = vyr__get_package_file(package, package->entries.data[i].name);
            if (entry) total += entry->data.size;
        }
        benchmark::DoNotOptimize(total);
        peak = used_bytes();
        vyr__free_package(package);
        whole.Free();
    }
    state.counters["peak_MiB"] = (double)(peak - before) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenPackageThreeReads)->Unit(benchmark::kMillisecond);

} // namespace
