// Start and end of the particle library: the context's memory, the worker threads, and at the end
// the release of everything the context owns with the leak report.

#include "vyr/context.h"
#include "vyr/name_tables.h"
#include "vyr/work_queue.h"

vyr_storage_s* vyr_BeginVyrelight(uint32_t thread_count, size_t memory_size, const vyr_host_allocator_s* host) {
    // An incomplete host record is refused before anything is built, so a refusal leaves no
    // context behind.
    if (host && (!host->allocate || !host->deallocate)) {
        return nullptr;
    }
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) {
        context = vyr_InitialiseVyrelightMemory(memory_size ? memory_size : VYR_DEFAULT_MEMORY_SIZE, host);
        if (!context) {
            return nullptr;
        }
    }
    if (!context->threads_stopped) {
        return nullptr;
    }
    if (host) {
        context->host = *host;
    }

    // The calling thread runs jobs too while it waits, so one processor stays free of workers. A
    // processor count that cannot be read counts as one.
    uint32_t threads = thread_count > 1 ? thread_count : 1;
    uint32_t processors = vyr_HardwareConcurrencySafe();
    if (threads > processors) {
        threads = processors;
    }
    uint32_t workers = threads - 1;
    context->requested_worker_count = workers > VYR_MAX_WORKER_THREADS ? VYR_MAX_WORKER_THREADS : workers;
    vyr_ResumeVyrelight();

    // Filled once the workers run and before anything can read it; only read afterwards. The
    // context's end frees it with the context's other maps.
    vyr__initialise_graph_indexes();
    return context;
}

void vyr_EndVyrelight(void) {
    if (!vyrCurrentContext) {
        return;
    }
    vyr_SuspendVyrelight();
    vyr__release_context_memory(true);
}
