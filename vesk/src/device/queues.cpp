// Device queue records, lending queues without a lock, and the context queue records.

#include "device/queues.h"

#include <sched.h>
#include <string.h>

#include "context/context.h"
#include "core/log.h"
#include "device/device.h"
#include "memory/vector.h"

// Lends device queues to threads and contexts without a lock. At start-up each usable family gets
// one record per queue and joins a list that is found by kind mask. Borrowing has two steps: first
// a unit of the family's available count is reserved, then a queue whose in_use flag is clear is
// claimed. Release goes the other way, flag first and count second, and the scan for a free queue
// relies on that order. Contexts keep their own records on top, which remember the last device
// queue used and hold command pools that are reset once per frame.
static const char* const ignored_family_name = "Ignored";

// Since no token is 0, a holder of 0 means that nobody has signed for the queue.
uint64_t vesk__thread_token(void) {
    // The address of a thread-local object: distinct for every live thread, and never 0.
    static thread_local char token;
    return (uint64_t)(uintptr_t)&token;
}

void vesk__initialise_timeline_record(vesk_execution_timeline_t* timeline, vesk_device_t* device) {
    // Wipes whatever the record held, so it is meant for new memory. The zeroed backend also tells
    // vesk__release_device_queues that there is nothing to clean up yet.
    memset(timeline, 0, sizeof(*timeline));
    timeline->header = vesk__object_word(vesk_struct_type_execution_timeline);
    timeline->device = device;
}

// ------------------------------------------------------------------------------------------------
// Device queue records
// ------------------------------------------------------------------------------------------------

static vesk_queue_family_t* new_family(vesk_device_t* device, uint32_t family_index, uint32_t kinds, uint32_t queue_count) {
    yorp_allocator* allocator = vesk__device_allocator(device);
    vesk_queue_family_t* family = (vesk_queue_family_t*)vesk__allocate(allocator, sizeof(vesk_queue_family_t));
    if (!family) return nullptr;
    memset(family, 0, sizeof(*family));
    family->family_index = family_index;
    family->kinds = kinds;
    family->queue_count = queue_count;
    // Starts equal to the number of queues, matching the in_use flags cleared below. From then on
    // a unit may be counted here only when a queue stands free for it.
    family->available = (int32_t)queue_count;
    // Room for every queue is reserved at once because pointers into this array are lent out;
    // growing it later could move the records under their holders.
    if (!vesk__vec_reserve_to(allocator, family->queues, queue_count)) {
        yorp_Free(allocator, family);
        return nullptr;
    }
    memset(family->queues, 0, sizeof(vesk_queue_t) * queue_count);
    vesk__vec_set_count(family->queues, queue_count);
    for (uint32_t i = 0; i < queue_count; ++i) {
        vesk_queue_t* queue = &family->queues[i];
        queue->magic = vesk__object_word(vesk_struct_type_queue);
        vesk__initialise_timeline_record(&queue->timeline, device);
        queue->queue_index = i;
        queue->family_index = family_index;
        queue->device = device;
        queue->family = family;
    }
    return family;
}

// The list of families with exactly this kind mask, made when new.
static vesk_queue_family_list_t* list_of_mask(vesk_device_t* device, uint32_t mask) {
    vesk_device_queues_t* queues = &device->queues;
    yorp_allocator* allocator = vesk__device_allocator(device);
    for (uint32_t i = 0; i < vesk__vec_count(queues->lists); ++i) {
        vesk_queue_family_list_t* list = queues->lists[i];
        // All families in a list share one mask, so the first one speaks for the list. A list that
        // is still empty has no mask to compare and is passed over.
        if (vesk__vec_count(list->families) > 0 && list->families[0]->kinds == mask) return list;
    }
    vesk_queue_family_list_t* list = (vesk_queue_family_list_t*)vesk__allocate(allocator, sizeof(vesk_queue_family_list_t));
    if (!list) return nullptr;
    list->families = nullptr;
    // The new list goes into the device's array while still empty. If the caller then fails to add
    // its family, vesk__free_queue_families still finds the list and frees it.
    if (!vesk__vec_push(allocator, queues->lists, list)) {
        yorp_Free(allocator, list);
        return nullptr;
    }
    return list;
}

// Returns 0 on failure and leaves what was built in place. Each record is linked into the device
// as soon as it exists, so vesk__free_queue_families can clear a half-built set.
int vesk__create_queue_families(vesk_device_t* device, const vesk_queue_family_description_t* families, uint32_t count) {
    vesk_device_queues_t* queues = &device->queues;
    yorp_allocator* allocator = vesk__device_allocator(device);
    if (!vesk__vec_reserve_to(allocator, queues->families, count > 0 ? count : 1)) return 0;
    // The cleared entries are what vesk__queue_family returns for skipped families. Room for one
    // entry is reserved even when count is 0.
    memset(queues->families, 0, sizeof(vesk_queue_family_t*) * (count > 0 ? count : 1));
    vesk__vec_set_count(queues->families, count);

    for (uint32_t index = 0; index < count; ++index) {
        uint32_t mask = families[index].flags & vesk_queue_kind_all;
        // A skipped family keeps its empty slot, so a position in the array remains the Vulkan
        // family index.
        if (mask == 0 || families[index].queue_count == 0) continue;
        vesk_queue_family_t* family = new_family(device, index, mask, families[index].queue_count);
        if (!family) return 0;
        queues->families[index] = family;
        vesk_queue_family_list_t* list = list_of_mask(device, mask);
        if (!list || !vesk__vec_push(allocator, list->families, family)) return 0;
        queues->kinds[mask] = list;
        // Also files the list under each single kind it offers, and later families replace earlier
        // ones. With mask 3 at index 0 and mask 2 at index 1, kinds[3] and kinds[1] lead to the
        // first family and kinds[2] to the second. In the opposite order kinds[2] would end at the
        // family with mask 3.
        for (uint32_t bit = 1; bit <= vesk_queue_kind_transfer; bit <<= 1) {
            if (mask & bit) queues->kinds[bit] = list;
        }
    }
    return vesk__map_insert(allocator, &queues->family_names, VESK_IGNORED_QUEUE_FAMILY, (void*)ignored_family_name);
}

void vesk__free_queue_families(vesk_device_t* device) {
    vesk_device_queues_t* queues = &device->queues;
    yorp_allocator* allocator = vesk__device_allocator(device);
    for (uint32_t i = 0; i < vesk__vec_count(queues->families); ++i) {
        vesk_queue_family_t* family = queues->families[i];
        if (!family) continue;
        for (uint32_t q = 0; q < vesk__vec_count(family->queues); ++q) vesk__clear_object_header(&family->queues[q]);
        vesk__vec_free(allocator, family->queues);
        yorp_Free(allocator, family);
    }
    vesk__vec_free(allocator, queues->families);
    for (uint32_t i = 0; i < vesk__vec_count(queues->lists); ++i) {
        // Only the array goes here: the families it points to were freed in the loop above, where
        // each appears once.
        vesk__vec_free(allocator, queues->lists[i]->families);
        yorp_Free(allocator, queues->lists[i]);
    }
    vesk__vec_free(allocator, queues->lists);
    // With the table cleared, vesk__acquire_queue finds no list and returns null instead of
    // following a freed one.
    memset(queues->kinds, 0, sizeof(queues->kinds));
    vesk__map_free(allocator, &queues->family_names);
}

void vesk__release_device_queues(vesk_device_t* device) {
    vesk_platform_t* platform = device->platform;
    // Backends go before the records, because the records hold the only pointers to them used
    // here. The null checks let this run on queues whose backends were never made.
    vesk__for_each_queue(&device->queues, [&](vesk_queue_t* queue) {
        vesk__untrack_submission_timeline(device, &queue->timeline);
        if (queue->timeline.backend) platform->cleanup_execution_timeline_backend(&queue->timeline);
        if (queue->backend) platform->cleanup_queue_backend(device, queue);
    });
    vesk__free_queue_families(device);
}

vesk_queue_family_t* vesk__queue_family(vesk_device_t* device, uint32_t family_index) {
    // Null covers two cases: an index past the last family, and a family skipped at creation for
    // having no usable kind or no queues.
    if (family_index >= vesk__vec_count(device->queues.families)) return nullptr;
    return device->queues.families[family_index];
}

// ------------------------------------------------------------------------------------------------
// Lending device queues
// ------------------------------------------------------------------------------------------------

// Reserves one unit of the family's available count; false when none is left.
static bool reserve_unit(vesk_queue_family_t* family) {
    int32_t available = __atomic_load_n(&family->available, __ATOMIC_ACQUIRE);
    while (available > 0) {
        // A failed exchange reloads available, so the loop condition tests the fresh value. If two
        // threads both see 1, one writes 0 and the other reads that 0 and returns false; the count
        // cannot drop below 0.
        if (__atomic_compare_exchange_n(&family->available, &available, available - 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_ACQUIRE)) {
            return true;
        }
    }
    return false;
}

static bool try_take(vesk_queue_t* queue) {
    uint32_t expected = 0;
    if (!__atomic_compare_exchange_n(&queue->in_use, &expected, 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) return false;
    // For a moment the queue is in use with a holder of 0. held_by_caller then sees a token other
    // than its own and answers false, which only means another round of waiting.
    __atomic_store_n(&queue->holder, vesk__thread_token(), __ATOMIC_RELEASE);
    return true;
}

// After a reservation: takes a free queue, scanning cyclically from start in the direction given
// (+1 upwards, -1 downwards), whole cycles until one is free. One is bound to be, since the
// reservation guarantees a queue not taken by anyone else.
static vesk_queue_t* take_reserved(vesk_queue_family_t* family, uint32_t start, int32_t direction) {
    uint32_t count = family->queue_count;
    // One pass may find nothing although a queue is free, since another thread can release one
    // behind the scan and take the one ahead of it. The caller must hold a reservation, or this
    // loop might never end.
    for (;;) {
        for (uint32_t step = 0; step < count; ++step) {
            // The remainder of a negative number is negative in C++, hence the added count and
            // second remainder. With four queues, start 1 and direction -1, step 2 gives -1, which
            // becomes 3, so the order is 1, 0, 3, 2.
            uint32_t index = (uint32_t)(((int64_t)start + direction * (int64_t)step) % (int64_t)count + count) % count;
            if (try_take(&family->queues[index])) return &family->queues[index];
        }
    }
}

vesk_queue_t* vesk__acquire_queue(vesk_device_t* device, uint32_t kind_mask) {
    if (kind_mask >= VESK_QUEUE_KIND_MASK_COUNT) return nullptr;
    vesk_queue_family_list_t* list = device->queues.kinds[kind_mask];
    if (!list) return nullptr;
    for (uint32_t i = 0; i < vesk__vec_count(list->families); ++i) {
        vesk_queue_family_t* family = list->families[i];
        // Starts at the highest index and goes down, while context queues search upwards from
        // their last one, which tends to keep the two kinds of borrower on different queues. This
        // function never waits: a family with no unit left is passed over.
        if (reserve_unit(family)) return take_reserved(family, family->queue_count - 1, -1);
    }
    return nullptr;
}

void vesk__release_queue(vesk_queue_t* queue) {
    if (!queue) return;
    // The holder is forgotten first: once the flag is clear another thread may take the queue and
    // write its own token.
    __atomic_store_n(&queue->holder, 0, __ATOMIC_RELEASE);
    uint32_t expected = 1;
    // Only the call that turns the flag from 1 to 0 gives a unit back, so releasing a queue that
    // is already free does not push available above queue_count.
    if (__atomic_compare_exchange_n(&queue->in_use, &expected, 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
        // The unit is returned after the flag is clear. In the opposite order a thread could
        // reserve it and scan for a queue that still looked taken.
        __atomic_add_fetch(&queue->family->available, 1, __ATOMIC_SEQ_CST);
    }
}

// True when every queue of the family is held by the calling thread: waiting for one of them could
// never end.
static bool held_by_caller(const vesk_queue_family_t* family) {
    uint64_t me = vesk__thread_token();
    for (uint32_t i = 0; i < family->queue_count; ++i) {
        const vesk_queue_t* queue = &family->queues[i];
        // A single queue that is free or held by another thread is enough to make waiting
        // worthwhile.
        if (!__atomic_load_n(&queue->in_use, __ATOMIC_ACQUIRE) || __atomic_load_n(&queue->holder, __ATOMIC_ACQUIRE) != me) {
            return false;
        }
    }
    return true;
}

static void report_self_wait(vesk_device_t* device, uint32_t family_index) {
    vesk__print_warning("Vesk: a queue of family %u was asked for by the thread that holds every queue of it; waiting "
                        "would never end, so the request fails.\n",
                        family_index);
    vesk__log(device, "Queue request refused: every queue of family %u is held by the calling thread.\n", family_index);
}

static void report_wait_limit(vesk_device_t* device, uint32_t family_index, uint64_t limit_microseconds) {
    // The limit is shown in whole milliseconds: 2500000 microseconds print as 2500, and anything
    // under 1000 prints as 0.
    vesk__print_warning("Vesk: no queue of family %u became free within %llu ms; the request fails.\n", family_index,
                        (unsigned long long)(limit_microseconds / 1000));
    vesk__log(device, "Queue request timed out: no queue of family %u became free within %llu ms.\n", family_index,
              (unsigned long long)(limit_microseconds / 1000));
}

// Yields until a unit of one of the families can be reserved. Returns the family, or null when the
// caller holds every queue of every family (at once) or the limit passed (each logged).
template <typename Families>
static vesk_queue_family_t* wait_for_unit(vesk_device_t* device, const Families& families, uint32_t count,
                                          uint64_t limit_microseconds) {
    uint64_t start = vesk_Microsecs();
    for (;;) {
        // Worked out afresh in each round, because other threads take and release queues in
        // between.
        bool all_held_by_caller = true;
        for (uint32_t i = 0; i < count; ++i) {
            // Tried before the limit is looked at, so even a limit of 0 gets one attempt. The
            // caller now owns the unit and must follow up with take_reserved, or the family stays
            // one queue short.
            if (reserve_unit(families[i])) return families[i];
            if (!held_by_caller(families[i])) all_held_by_caller = false;
        }
        // With a count of 0 this would be true at once and families[0] would be read, so callers
        // must pass at least one family. If the thread holds all of one family but another family
        // has a queue held elsewhere, the wait goes on.
        if (all_held_by_caller) {
            report_self_wait(device, families[0]->family_index);
            return nullptr;
        }
        if (vesk_Microsecs() - start >= limit_microseconds) {
            report_wait_limit(device, families[0]->family_index, limit_microseconds);
            return nullptr;
        }
        sched_yield();
    }
}

vesk_queue_t* vesk__wait_for_queue(vesk_device_t* device, uint32_t kind_mask, uint64_t limit_microseconds) {
    // A kind that no family offers gives null without a log line; a refused or timed-out wait is
    // logged by wait_for_unit.
    if (kind_mask >= VESK_QUEUE_KIND_MASK_COUNT || !device->queues.kinds[kind_mask]) return nullptr;
    vesk_queue_family_list_t* list = device->queues.kinds[kind_mask];
    uint32_t count = vesk__vec_count(list->families);
    if (count == 0) return nullptr;
    vesk_queue_family_t* family = wait_for_unit(device, list->families, count, limit_microseconds);
    return family ? take_reserved(family, family->queue_count - 1, -1) : nullptr;
}

// ------------------------------------------------------------------------------------------------
// Context queue records
// ------------------------------------------------------------------------------------------------

int32_t vesk__acquire_context_queue_within(vesk_context_t* context, vesk_context_queue_t* record, uint32_t queue_index,
                                           uint64_t limit_microseconds) {
    vesk_queue_family_t* family = record->family;
    if (!family || family->queue_count == 0 || queue_index >= VESK_QUEUE_INDEX_COUNT) return vesk_context_queue_unavailable;
    vesk_queue_family_t* families[1] = {family};
    // Wraps the single family in an array so that the wait is shared with vesk__wait_for_queue. On
    // success the result must be this family, so only null matters.
    if (!wait_for_unit(context->device, families, 1, limit_microseconds)) return vesk_context_queue_unavailable;
    // Tries the queue used last time first, then moves upwards. The remembered index may come from
    // a record of a larger family, so it is reduced to fit: 5 in a family of four starts at 1 and
    // goes on to 2, 3 and 0.
    vesk_queue_t* queue = take_reserved(family, context->last_device_queue[queue_index] % family->queue_count, +1);
    // Must be worked out before the remembered index is overwritten below. The first acquisition
    // has nothing to compare with and counts as the same; after that, a last index of 2 and a new
    // one of 3 count as changed.
    int32_t result = context->device_queue_taken[queue_index] && queue->queue_index != context->last_device_queue[queue_index]
                         ? vesk_context_queue_changed
                         : vesk_context_queue_same;
    context->last_device_queue[queue_index] = queue->queue_index;
    context->device_queue_taken[queue_index] = 1;
    // Replaces the pointer without releasing an earlier queue, so the record should hold none on
    // entry.
    record->device_queue = queue;
    return result;
}

int32_t vesk__acquire_context_queue(vesk_context_t* context, vesk_context_queue_t* record, uint32_t queue_index) {
    return vesk__acquire_context_queue_within(context, record, queue_index, VESK_QUEUE_WAIT_LIMIT_MICROSECONDS);
}

static void release_record(vesk_context_queue_t* record) {
    if (!record || !record->device_queue) return;
    vesk__release_queue(record->device_queue);
    // Clearing the pointer makes a second release of the record do nothing, even if another thread
    // has borrowed the queue since.
    record->device_queue = nullptr;
}

void vesk__release_context_queues(vesk_context_t* context) {
    for (uint32_t kind = 0; kind < VESK_QUEUE_INDEX_COUNT; ++kind) {
        release_record(vesk__context_queue(context, kind));
        // Records made for named frame graphs borrow device queues of their own, so they are
        // released along with the context's main record.
        vesk_map* named = &context->graph_queues[kind];
        for (uint32_t i = 0; i < vesk__vec_count(named->values); ++i) release_record((vesk_context_queue_t*)named->values[i]);
    }
}

// Resets a record's command pool for the current slot, once per frame update mark.
static void reset_once_per_frame(vesk_context_t* context, vesk_context_queue_t* record) {
    // A graph may ask for its queue several times in one frame. Only the first request resets the
    // pool; a later reset would discard command buffers already recorded in that frame.
    if (record->reset_mark == context->frame_update_mark) return;
    context->device->platform->reset_queue_command_pool(context, record, 0);
    record->next_command_buffer = 0;
    record->reset_mark = context->frame_update_mark;
}

vesk_context_queue_t* vesk__make_context_queue(vesk_context_t* context, vesk_queue_family_t* family) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    vesk_platform_t* platform = context->device->platform;
    vesk_context_queue_t* record = (vesk_context_queue_t*)vesk__allocate(allocator, sizeof(vesk_context_queue_t));
    if (!record) return nullptr;
    memset(record, 0, sizeof(*record));
    record->family = family;
    // A new pool has nothing to reset, so the record is marked as already reset for this frame.
    record->reset_mark = context->frame_update_mark;
    // The backend is attached to the record before it is initialised, since the platform call
    // receives only the record. If initialising fails, cleanup runs on a partly built backend; if
    // none was made, only the record is freed.
    record->backend = platform->new_context_queue_backend(context);
    if (!record->backend || !platform->initialise_context_queue_backend(context, record)) {
        if (record->backend) platform->cleanup_context_queue_backend(context, record);
        yorp_Free(allocator, record);
        return nullptr;
    }
    return record;
}

vesk_context_queue_t* vesk__get_frame_graph_queue(vesk_context_t* context, const char* graph_name, uint32_t queue_index) {
    if (queue_index >= VESK_QUEUE_INDEX_COUNT) return nullptr;
    vesk_map* named = &context->graph_queues[queue_index];
    if (!graph_name) graph_name = ""; // an unnamed graph keys as the empty name, as its own name hash does
    // The hash is the whole key and the name itself is not stored, so requests for the same name
    // and queue index reach the same record.
    uint64_t key = vesk_Hash(graph_name, strlen(graph_name), VESK_HASH_SEED);
    vesk_context_queue_t* known = (vesk_context_queue_t*)vesk__map_get(named, key);
    if (known) {
        reset_once_per_frame(context, known);
        return known;
    }
    vesk_context_queue_t* fallback = vesk__context_queue(context, queue_index);
    if (!fallback || !fallback->family) return nullptr;
    // The new record shares the main record's family but has its own backend. It holds no device
    // queue until vesk__acquire_context_queue is called on it.
    vesk_context_queue_t* record = vesk__make_context_queue(context, fallback->family);
    if (!record) return nullptr;
    // Until the insert succeeds the map does not know the record, so it has to be taken apart here
    // or it would leak.
    if (!vesk__map_insert(vesk__context_allocator(context), named, key, record)) {
        context->device->platform->cleanup_context_queue_backend(context, record);
        yorp_Free(vesk__context_allocator(context), record);
        return nullptr;
    }
    return record;
}

void vesk__free_frame_graph_queues(vesk_context_t* context) {
    yorp_allocator* allocator = vesk__context_allocator(context);
    for (uint32_t kind = 0; kind < VESK_QUEUE_INDEX_COUNT; ++kind) {
        vesk_map* named = &context->graph_queues[kind];
        for (uint32_t i = 0; i < vesk__vec_count(named->values); ++i) {
            vesk_context_queue_t* record = (vesk_context_queue_t*)named->values[i];
            if (!record) continue;
            // This loop does not hand back device queues itself, so vesk__release_context_queues
            // should have run first. The backend goes before the record that points to it, and the
            // map last, because its values are what the loop walks.
            context->device->platform->cleanup_context_queue_backend(context, record);
            yorp_Free(allocator, record);
        }
        vesk__map_free(allocator, named);
    }
}
