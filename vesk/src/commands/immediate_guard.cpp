// When immediate commands must not wait for a queue (see immediate_guard.h).

#include "commands/immediate_guard.h"

#include "context/context.h"
#include "core/log.h"
#include "device/device.h"
#include "device/queues.h"
#include "memory/vector.h"

// Keeps two kinds of mark: a thread-local context for a running pass task, and atomic counts of
// the queues that frames hold. The frame side sets a bit in its context and adjusts the count of
// that queue's family. Taking an immediate queue reads both marks and refuses, or goes on to a
// wait with a time limit.
static thread_local vesk_context_t* t_pass_task_context = nullptr;

void vesk__enter_pass_task(vesk_context_t* context) { t_pass_task_context = context; }
// Marks do not nest: leaving clears the mark instead of restoring an earlier context.
void vesk__leave_pass_task(void) { t_pass_task_context = nullptr; }
vesk_context_t* vesk__current_pass_task_context(void) { return t_pass_task_context; }

void vesk__set_frame_queue_held(vesk_context_t* context, uint32_t queue_index, bool held) {
    vesk_context_queue_t* record = vesk__context_queue(context, queue_index);
    if (!record || !record->family) return;
    uint32_t bit = 1u << queue_index;
    uint32_t before = held ? __atomic_fetch_or(&context->frame_held_queues, bit, __ATOMIC_ACQ_REL)
                           : __atomic_fetch_and(&context->frame_held_queues, ~bit, __ATOMIC_ACQ_REL);
    // The old mask shows whether this call changed the bit, so a repeat leaves the family count
    // alone. For index 1 the bit is 2: holding with an old mask of 1 counts, with 3 it returns.
    if (((before & bit) != 0) == held) return; // already so
    __atomic_add_fetch(&record->family->frame_holds, held ? 1 : -1, __ATOMIC_ACQ_REL);
}

// Must run while the queue records still exist, since each hold is taken off the family through
// its record.
void vesk__clear_frame_queue_holds(vesk_context_t* context) {
    for (uint32_t index = 0; index < VESK_QUEUE_INDEX_COUNT; ++index) vesk__set_frame_queue_held(context, index, false);
}

// True when frames hold every queue of every family serving the kind.
static bool frames_hold_every_queue(vesk_device_t* device, uint32_t queue_kind) {
    vesk_queue_family_list_t* list = queue_kind < VESK_QUEUE_KIND_MASK_COUNT ? device->queues.kinds[queue_kind] : nullptr;
    if (!list || vesk__vec_count(list->families) == 0) return false;
    for (uint32_t i = 0; i < vesk__vec_count(list->families); ++i) {
        vesk_queue_family_t* family = list->families[i];
        // One family with a queue to spare is enough: 1 hold against 2 queues answers false.
        if (__atomic_load_n(&family->frame_holds, __ATOMIC_ACQUIRE) < (int32_t)family->queue_count) return false;
    }
    return true;
}

static void refuse(vesk_device_t* device, const char* why) {
    vesk__print_warning("Vesk: an immediate command was refused: it was asked for %s, where waiting for a queue would never "
                        "end. Record the work in a pass, or do it before or after the frame.\n",
                        why);
    vesk__log(device, "Immediate command refused: asked for %s.\n", why);
}

vesk_queue_t* vesk__take_immediate_queue(vesk_device_t* device, uint32_t queue_kind) {
    if (!device || queue_kind >= VESK_QUEUE_KIND_MASK_COUNT || !device->queues.kinds[queue_kind]) return nullptr;
    if (vesk__current_pass_task_context()) {
        refuse(device, "inside a pass task of a frame graph");
        return nullptr;
    }
    if (frames_hold_every_queue(device, queue_kind)) {
        refuse(device, "while a frame holds every queue of its kind");
        return nullptr;
    }
    // A frame may still take the last queue after the check above, so the wait keeps its limit.
    return vesk__wait_for_queue(device, queue_kind, VESK_QUEUE_WAIT_LIMIT_MICROSECONDS);
}

void vesk__give_back_immediate_queue(vesk_queue_t* queue) {
    if (!queue) return;
    queue->bound_compute = nullptr;
    vesk__release_queue(queue);
}
