// The particle library's one context, carved from its first host allocation behind the block
// allocator, and the context-level allocation functions every other file and the editor's
// containers use. Memory is never returned to the host before vyr_EndVyrelight.
#pragma once

#ifndef VYRELIGHT_H_INSIDE
#error "a part of vyrelight.h: include vyrelight.h"
#endif

#include <pthread.h>

#include "vyr/allocator.h"
#include "vyr/containers.h"
#include "vyr/data_file.h"
#include "vyr/hash.h"
#include "vyr/types.h"
#include "vyr/work_queue.h"

#define VYR_MAX_MEMORY_POOLS 32
#define VYR_DEFAULT_MEMORY_SIZE (128ull * 1024 * 1024)
#define VYR_ICOSPHERE_COUNT 6

struct vyr_stage_s;
struct vyr_library_s;
struct vyr_animation_manager_s;

// The host's memory callbacks; accepted only with both functions set.
struct vyr_host_allocator_s {
    void* user_data;
    void* (*allocate)(void* user_data, size_t size, size_t alignment);
    void (*deallocate)(void* user_data, void* pointer, size_t size, size_t alignment);
};

// The context-wide GPU graph-lookup buffer: 48-byte compute-node rows, 16-byte aligned.
struct vyr_gpu_graph_lookups_s {
    uint32_t count;
    uint32_t capacity;
    uint32_t row_size;
    uint32_t alignment;
    void* rows;
    void** owners; // per row, the emitter descriptor the last full rebuild wrote it for; null when none
    uint64_t generation; // changes whenever rows are written or freed: a reader that saw the same value holds the same rows
};

// Totals the all-stage ribbon-buffer query sums.
struct vyr_ribbon_totals_s {
    uint32_t ribbons;
    uint32_t segments;
    uint32_t emitters;
    uint32_t reserved;
};

struct vyr_storage_s {
    uint32_t pool_lock;                          // spin lock taken while host pools are added
    uint32_t memory_pool_count;                  // 1 after start, at most 32
    uint64_t default_pool_size;                  // size of the first host allocation
    uint64_t pool_sizes[VYR_MAX_MEMORY_POOLS];
    void* pools[VYR_MAX_MEMORY_POOLS];           // entry 0: the first host allocation's pool
    vyr_data_types_dictionary_s data_types;      // the data-type dictionary
    uint32_t color_ramp_format;
    vyr_worker_pool_s work_pool;
    vyr_storage_map_t<vyr_stage_s*> stages;      // keyed by the stage's address
    uint32_t stage_cursor;                       // walk position of the ribbon-buffer query
    vyr_storage_map_t<vyr_library_s*> libraries;
    vyr_storage_map_t<vyr_animation_manager_s*> animation_managers;
    vyr_storage_map_t<uint32_t> graph_indexes;   // graph name -> index in its graph list
    vyr_gpu_graph_lookups_s graph_lookups;
    vyr_ribbon_totals_s* ribbon_totals;
    pthread_t worker_threads[VYR_MAX_WORKER_THREADS];
    uint32_t worker_count;                       // workers actually created
    vyr_allocator* allocator;
    vyr_host_allocator_s host;
    uint32_t requested_worker_count;
    uint8_t threads_stopped;
    uint32_t next_stage_id;                      // atomic fetch-and-add
    uint32_t next_library_id;                    // atomic fetch-and-add
    vyr_vector_t<vyr_vec3_t> icospheres[VYR_ICOSPHERE_COUNT]; // set k: 10 x 4^(k+1) + 2 unit vectors (icospheres.h)
    uint32_t icosphere_lock;                     // spin lock held while the icosphere sets are built
    uint32_t dictionary_lock;                    // spin lock held while the data-type dictionary is filled
    uint64_t serial;                             // which context of the process this is: 1 for the first, never reused
};

// The version record filled by vyr_GetVersion.
struct vyr_version_s {
    const char* label;
    uint32_t major;
    uint32_t minor;
    uint32_t patch;
    uint32_t build;
};

extern vyr_storage_s* vyrCurrentContext;
// The current context's serial, 0 without one. A host that keeps something in the library's memory
// across calls can tell by it whether that memory is still the one it was put in (a context
// released and made again may sit at the same address).
uint64_t vyr__context_serial(void);
extern const char* vyrStringVersion;        // "Alpha 38"

void vyr__context_free(void* pointer);                   // vyr_Free on the context allocator
void* vyr__default_memory_allocate(void* user_data, size_t size, size_t alignment);            // malloc(size); alignment ignored
void vyr__default_memory_deallocate(void* user_data, void* pointer, size_t size, size_t alignment); // free(pointer)
// The last step of the library's end, after every thread has stopped: frees the context's own
// arrays and the context, prints the leak report when asked (the first pool's blocks, and those of
// any later pool that still holds one), clears vyrCurrentContext and gives every host pool back (the
// later ones last-first, then the first).
void vyr__release_context_memory(bool report_leaks);
void vyr__free_context_tables(void); // the registries' arrays, graph index table, dictionary map, GPU graph lookups, ribbon totals, icospheres

uint32_t vyr__worker_count_for(uint32_t thread_count, uint32_t processors); // max(threads, 1) clamped to the processors (0 counts as 1), minus 1, at most 64
// Streams, GPU shapes lists and effect templates still allocated, found by tag among the blocks in
// use and checked to be whole objects (leftover_objects.cpp).
void vyr__free_leftover_objects(void);          // frees them without a word
void vyr__clear_template_host_callbacks(void);  // clears each template's copy-root update callback and update-callback overrides

// Stage services the thread code calls; the stage module provides them.
void vyr__stage_wait_until_idle(vyr_stage_s* stage);     // waits while another thread holds it, then while it updates
void vyr__stage_stop_update_thread(vyr_stage_s* stage);  // stops and joins its update thread when one was created
