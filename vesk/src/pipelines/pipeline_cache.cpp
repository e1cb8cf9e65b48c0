// The per-context pipeline cache: vesk_GetPipeline looks a template's pipeline up by the key of the
// pass's rendering description and builds it on a miss; flushing the cache, and dropping one
// template's pipelines when a shader of it reloads or it is freed.

#include <string.h>

#include "commands/command_list.h"
#include "context/context.h"
#include "core/log.h"
#include "core/platform.h"
#include "device/device.h"
#include "memory/vector.h"
#include "pipelines/pipelines.h"
#include "resources/pipeline_layouts.h"
#include "resources/shaders.h"

#define VESK__PIPELINE_WORD vesk__object_word(vesk_struct_type_pipeline)
#define VESK__PIPELINE_ALIGNMENT 16
#define VESK__NO_PIPELINE_INDEX 0xFFFFFFFFu

#define VESK__NO_LAYOUT_MESSAGE                                                                                          \
    "ERROR: You're trying to build a pipeline (%s) that has no pipeline layout configured. You can add descriptor "     \
    "layouts when building the pipeline with vesk_SetPipelineLayout.\n"
#define VESK__BUILD_FAILED_MESSAGE \
    "ERROR: Unable to build and cache pipeline [%s]. Check the log and validation errors for the most recent errors.\n"

static_assert(sizeof(vesk_rendering_description_t) == 64, "the key covers the whole rendering description");

static const char* or_empty(const char* text) { return text ? text : ""; }

uint64_t vesk__pipeline_key(const vesk_pipeline_template_t* pipeline_template, const void* rendering_description) {
    return vesk_Hash(rendering_description, sizeof(vesk_rendering_description_t), (uint64_t)(uintptr_t)pipeline_template);
}

// The first pair whose key is not below key (the count when there is none).
static uint32_t lower_bound(const vesk_pipeline_pair_t* pairs, uint64_t key) {
    uint32_t low = 0, high = vesk__vec_count(pairs);
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (pairs[middle].key < key) low = middle + 1;
        else high = middle;
    }
    return low;
}

// The backend pipeline destroyed, the header cleared and the record given back to the context.
static void destroy_pipeline(vesk_pipeline_t* pipeline) {
    vesk_context_t* context = pipeline->context;
    context->device->platform->cleanup_pipeline_backend(pipeline);
    vesk__clear_object_header(pipeline);
    yorp_Free(vesk__context_allocator(context), pipeline);
}

// ------------------------------------------------------------------------------------------------
// Building and storing
// ------------------------------------------------------------------------------------------------

// A pipeline record built for the list's rendering description; null when the build failed.
static vesk_pipeline_t* build_pipeline(vesk_pipeline_template_t* pipeline_template, vesk_command_list_t* list) {
    vesk_context_t* context = list->context;
    auto* pipeline = (vesk_pipeline_t*)vesk__allocate_aligned(vesk__context_allocator(context), sizeof(vesk_pipeline_t),
                                                              VESK__PIPELINE_ALIGNMENT);
    if (!pipeline) return nullptr;
    memset(pipeline, 0, sizeof(*pipeline));
    pipeline->header = VESK__PIPELINE_WORD;
    pipeline->context = context;
    pipeline->pipeline_template = pipeline_template;
    pipeline->layout = pipeline_template->layout;
    vesk_platform_t* platform = context->device->platform;
    pipeline->backend = platform->new_pipeline_backend(context);
    if (pipeline->backend && platform->build_pipeline(pipeline, list)) return pipeline;
    destroy_pipeline(pipeline);
    return nullptr;
}

// A pipeline index for a new pipeline: a free one (the last first), or a new one at the end.
static bool take_pipeline_index(vesk_context_t* context, vesk_pipeline_t* pipeline, uint32_t* index) {
    vesk_pipeline_cache_t* cache = &context->pipeline_cache;
    uint32_t free_count = vesk__vec_count(cache->free_indexes);
    if (free_count > 0) {
        *index = cache->free_indexes[free_count - 1];
        vesk__vec_set_count(cache->free_indexes, free_count - 1);
        cache->pipelines[*index] = pipeline;
        return true;
    }
    *index = vesk__vec_count(cache->pipelines);
    return vesk__vec_push(vesk__context_allocator(context), cache->pipelines, pipeline) != nullptr;
}

// Stores a new pipeline under its key; false (nothing stored) when memory runs out.
static bool store_pipeline(vesk_context_t* context, uint64_t key, vesk_pipeline_t* pipeline) {
    vesk_pipeline_cache_t* cache = &context->pipeline_cache;
    yorp_allocator* allocator = vesk__context_allocator(context);
    uint32_t position = lower_bound(cache->pairs, key);
    if (position < vesk__vec_count(cache->pairs) && cache->pairs[position].key == key) {
        // The key was stored while this pipeline was built: the new pipeline takes its place.
        vesk_pipeline_pair_t& pair = cache->pairs[position];
        if (pair.index != VESK__NO_PIPELINE_INDEX) {
            vesk_pipeline_t* old = cache->pipelines[pair.index];
            cache->pipelines[pair.index] = pipeline;
            if (old) destroy_pipeline(old);
            return true;
        }
        if (!take_pipeline_index(context, pipeline, &pair.index)) return false;
        cache->last_index = pair.index;
        return true;
    }
    // Room for the pair first, so a pipeline index is never taken without its pair.
    if (!vesk__vec_make_room(allocator, cache->pairs)) return false;
    uint32_t index;
    if (!take_pipeline_index(context, pipeline, &index)) return false;
    cache->last_index = index;
    vesk__vec_insert(allocator, cache->pairs, position, vesk_pipeline_pair_t{key, index});
    return true;
}

vesk_pipeline_t* vesk_GetPipeline(vesk_pipeline_template_t* pipeline_template, vesk_command_list_t* list) {
    vesk_pipeline_layout_t* layout = pipeline_template->layout;
    if (!layout || layout->header != vesk__object_word(vesk_struct_type_pipeline_layout)) {
        vesk__print_warning(VESK__NO_LAYOUT_MESSAGE, or_empty(pipeline_template->name));
        return nullptr;
    }
    if (pipeline_template->flags & vesk_pipeline_template_flag_build_failed) return nullptr;

    vesk_context_t* context = list->context;
    vesk_pipeline_cache_t* cache = &context->pipeline_cache;
    uint64_t key = vesk__pipeline_key(pipeline_template, &list->rendering);
    uint32_t position = lower_bound(cache->pairs, key);
    if (position < vesk__vec_count(cache->pairs) && cache->pairs[position].key == key &&
        cache->pairs[position].index != VESK__NO_PIPELINE_INDEX) {
        return cache->pipelines[cache->pairs[position].index];
    }

    vesk_pipeline_t* pipeline = build_pipeline(pipeline_template, list);
    if (pipeline && store_pipeline(context, key, pipeline)) return pipeline;
    if (pipeline) destroy_pipeline(pipeline); // built, but there is no room to keep it
    pipeline_template->flags |= vesk_pipeline_template_flag_build_failed;
    vesk__print_warning(VESK__BUILD_FAILED_MESSAGE, or_empty(pipeline_template->name));
    return nullptr;
}

vesk_pipeline_layout_t* vesk_GetPipelineLayout(vesk_pipeline_t* pipeline) { return pipeline ? pipeline->layout : nullptr; }

// ------------------------------------------------------------------------------------------------
// Flushing and dropping
// ------------------------------------------------------------------------------------------------

void vesk__flush_pipeline_cache(vesk_context_t* context) {
    vesk_pipeline_cache_t* cache = &context->pipeline_cache;
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t i = 0; i < vesk__vec_count(cache->pipelines); ++i) {
        if (cache->pipelines[i]) destroy_pipeline(cache->pipelines[i]);
    }
    vesk__vec_free(allocator, cache->pairs);
    vesk__vec_free(allocator, cache->pipelines);
    vesk__vec_free(allocator, cache->free_indexes);
    cache->last_index = 0;
}

uint32_t vesk__drop_template_pipelines(vesk_context_t* context, const vesk_pipeline_template_t* pipeline_template) {
    vesk_pipeline_cache_t* cache = &context->pipeline_cache;
    uint32_t dropped = 0;
    for (uint32_t i = vesk__vec_count(cache->pairs); i-- > 0;) {
        uint32_t index = cache->pairs[i].index;
        if (index == VESK__NO_PIPELINE_INDEX) continue;
        vesk_pipeline_t* pipeline = cache->pipelines[index];
        if (!pipeline || pipeline->pipeline_template != pipeline_template) continue;
        vesk__vec_remove(cache->pairs, i);
        cache->pipelines[index] = nullptr;
        // A free index that cannot be listed is only lost for reuse; the slot stays empty.
        vesk__vec_push(vesk__context_allocator(context), cache->free_indexes, index);
        destroy_pipeline(pipeline);
        dropped++;
    }
    return dropped;
}

uint32_t vesk__count_template_pipelines(const vesk_pipeline_template_t* pipeline_template) {
    vesk_device_t* device = pipeline_template->device;
    uint32_t count = 0;
    for (uint32_t c = 0; c < vesk__vec_count(device->contexts); ++c) {
        const vesk_pipeline_cache_t* cache = &device->contexts[c]->pipeline_cache;
        for (uint32_t i = 0; i < vesk__vec_count(cache->pipelines); ++i) {
            if (cache->pipelines[i] && cache->pipelines[i]->pipeline_template == pipeline_template) count++;
        }
    }
    return count;
}

// A shader of the template reloaded (the device is idle): its pipelines go from every context and
// it may be built again.
void vesk__release_reloaded_template(vesk_device_t* device, vesk_pipeline_template_t* pipeline_template) {
    for (uint32_t i = 0; i < vesk__vec_count(device->contexts); ++i) vesk__drop_template_pipelines(device->contexts[i], pipeline_template);
    pipeline_template->flags &= ~vesk_pipeline_template_flag_build_failed;
}
