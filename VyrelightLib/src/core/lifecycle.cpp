// Start and end of the particle library and switching to another context: the context's memory and
// the worker threads at the start; at the end every thread stopped, every registered object freed,
// leftover objects swept up, the leak report and the memory given back.

#include <string.h>

#include "vyrelight.h"

// ------------------------------------------------------------------------------------------------
// Start
// ------------------------------------------------------------------------------------------------

uint32_t vyr__worker_count_for(uint32_t thread_count, uint32_t processors) {
    // The calling thread runs jobs too while it waits, so one processor stays free of workers. A
    // processor count that cannot be read (0) counts as one, and there are 64 worker slots.
    uint32_t threads = thread_count > 1 ? thread_count : 1;
    if (processors == 0) processors = 1;
    if (threads > processors) threads = processors;
    uint32_t workers = threads - 1;
    return workers > VYR_MAX_WORKER_THREADS ? VYR_MAX_WORKER_THREADS : workers;
}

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

    context->requested_worker_count = vyr__worker_count_for(thread_count, vyr_HardwareConcurrency());
    vyr_ResumeVyrelight();

    // Filled once the workers run and before anything can read it; only read afterwards. The
    // context's end frees it with the context's other maps.
    vyr__initialise_graph_indexes();
    return context;
}

// ------------------------------------------------------------------------------------------------
// End
// ------------------------------------------------------------------------------------------------

// Frees the registered objects, the last first, until the registry is empty, then its arrays. Each
// free takes its object out of the registry; an entry whose free does not (not a live object of its
// kind) is dropped here so the loop ends, and whatever it pointed at is left to the leak report.
template <typename T>
static void vyr__free_registered(vyr_storage_map_t<T*>* registry, void (*free_object)(T*)) {
    while (registry->data.size) {
        uint32_t count = registry->data.size;
        T* object = registry->data.data[count - 1];
        free_object(object);
        if (registry->data.size < count) continue;
        registry->Remove((uint64_t)(uintptr_t)object);
        if (registry->data.size >= count) registry->data.size = count - 1;
    }
    registry->free();
}

void vyr_EndVyrelight(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) {
        return;
    }
    vyr_SuspendVyrelight();

    vyr__free_registered(&context->stages, vyr_FreeStage);
    vyr__free_registered(&context->animation_managers, vyr_FreeAnimationManager);
    vyr__free_registered(&context->libraries, vyr_FreeLibrary);

    // Every library thread has been joined, so a held allocator lock can only be one a thread left
    // behind; the host must have joined its own threads before ending the library.
    __atomic_store_n(&context->allocator->lock, 0u, __ATOMIC_RELEASE);
    vyr__free_context_tables();

    // Streams, GPU shapes lists and templates the host did not free go silently; packages stay and
    // are reported.
    vyr__free_leftover_objects();
    vyr__release_context_memory(true);
}

// ------------------------------------------------------------------------------------------------
// Switching contexts
// ------------------------------------------------------------------------------------------------

// Callbacks a context holds point into the module that set them. After a switch (another module
// built the context) they are reset to this library's own or cleared, and the host sets its own
// again.
static void vyr__clear_descriptor_update_callbacks(vyr_library_s* library) {
    vyr_vector_t<vyr_effect_descriptor_s*> stack;
    memset((void*)&stack, 0, sizeof(stack));
    for (uint32_t i = 0; i < library->effects.size; i++) {
        if (library->effects.data[i]) stack.push_back(library->effects.data[i]);
    }
    while (stack.size) {
        vyr_effect_descriptor_s* descriptor = stack.data[--stack.size];
        descriptor->update_callback = nullptr;
        for (uint32_t i = 0; i < descriptor->children.size; i++) {
            if (descriptor->children.data[i]) stack.push_back(descriptor->children.data[i]);
        }
    }
    stack.free();
}

bool vyr_SetContext(vyr_storage_s* context, const vyr_host_allocator_s* host) {
    if (!context) return false;
    if (host && (!host->allocate || !host->deallocate)) return false;
    if (host) context->host = *host;
    vyrCurrentContext = context;

    vyr_allocator* allocator = context->allocator;
    vyr__set_default_allocator_callbacks(allocator);

    for (uint32_t i = 0; i < context->stages.data.size; i++) vyr__stage_adopt_resize_callbacks(context->stages.data.data[i]);
    for (uint32_t i = 0; i < context->libraries.data.size; i++) {
        vyr_library_s* library = context->libraries.data.data[i];
        if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) continue;
        library->uv_lookup = nullptr;
        vyr__clear_descriptor_update_callbacks(library);
    }
    for (uint32_t i = 0; i < context->animation_managers.data.size; i++) {
        vyr__animation_manager_clear_instance_callback(context->animation_managers.data.data[i]);
    }
    vyr__clear_template_host_callbacks();
    return true;
}
