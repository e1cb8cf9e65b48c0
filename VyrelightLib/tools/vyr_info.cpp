// Starts the particle library, shows what it can do so far and ends it: version, processors,
// worker threads, a batch of jobs through a work queue, the memory report and the shutdown check.
#include <stdio.h>

#include "vyrelight.h"

// Takes the library through one start-to-shutdown pass with a self-checking batch of jobs. The
// main thread queues numbers as job payloads and sums them in expected, while the jobs add the
// same numbers to g_job_total. The two totals are compared only after the queue is completed, and
// the exit code is 0 only when they agree.
static uint32_t g_job_total;

static void count_job(vyr_work_queue_s*, void* data) {
    // The payload is the number itself carried in the pointer, not an address. Jobs may run on
    // several workers at once, so a plain add could lose counts.
    __atomic_add_fetch(&g_job_total, (uint32_t)(uintptr_t)data, __ATOMIC_RELAXED);
}

int main() {
    vyr_storage_s* context = vyr_BeginVyrelight(vyr_GetDefaultThreadCount(), VYR_DEFAULT_MEMORY_SIZE, nullptr);
    if (!context) {
        fprintf(stderr, "Could not start the particle library.\n");
        return 1;
    }
    vyr_version_s version = {};
    vyr_GetVersion(&version);
    printf("Vyrelight %s (%s %u.%u.%u.%u)\n", vyrStringVersion, version.label, version.major, version.minor,
           version.patch, version.build);
    printf("Processors: %u, worker threads: %u\n", vyr_HardwareConcurrencySafe(), context->worker_count);

    vyr_work_queue_s* queue = (vyr_work_queue_s*)vyrAllocateAligned(sizeof(vyr_work_queue_s), 64);
    memset(queue, 0, sizeof(*queue));
    uint32_t expected = 0;
    for (uint32_t i = 1; i <= 10000; ++i) {
        vyr__add_work_queue_entry(queue, (void*)(uintptr_t)(i & 7), count_job);
        // Payloads cycle through 1 to 7 and 0, so 1,250 cycles of 28 make 35,000.
        expected += i & 7;
    }
    vyr__complete_work_queue(queue);
    printf("Jobs: 10000 run, total %u (expected %u)\n", g_job_total, expected);
    vyr__purge_work_queue(queue);
    vyr_Free(vyrGetAllocator(), queue);

    vyr_hasher_s hasher;
    printf("XXH64(\"Vyrelight\") = %016llx\n", (unsigned long long)vyr__hash_name(&hasher, "Vyrelight"));

    vyr_allocator* allocator = vyrGetAllocator();
    printf("Memory: %llu bytes in %u pool(s), %llu free, %d blocks in use\n",
           (unsigned long long)allocator->total_pool_size, context->memory_pool_count,
           (unsigned long long)allocator->total_free_size, allocator->blocks_in_use);
    vyr_EndVyrelight();
    return g_job_total == expected ? 0 : 1;
}
