// Device queues and execution timelines.
//
// The logical device is made with every queue of every family that offers graphics, compute or
// transfer. The device keeps, per queue-kind mask (1 graphics, 2 compute, 4 transfer, and their
// combinations), a list of the families that serve it; each family holds its queues. Queues are
// shared by every thread and context of the device and lent out without a lock: a family's
// available count is reserved first, then one queue's in-use flag is taken, both by
// compare-and-swap; giving a queue back runs the same steps in reverse, so the count never exceeds
// the number of free queues.
//
// A waiting lender never waits for a queue that only it could give back: when every queue of the
// family is held by the calling thread (a single-queue GPU whose one queue the caller already
// holds), the wait fails at once with a log line instead of spinning forever. Waits also have a
// time limit, after which they fail with a report.
//
// A context keeps context queue records: one default record per queue kind it uses, and one record
// per (frame graph name, queue index), each with its own command pools per frame in flight.
//
// An execution timeline is a timeline semaphore with the last value signalled or scheduled on it.
#pragma once

#include <stdint.h>

#include "memory/containers.h"
#include "vesk/vesk.h"

// Queue kinds are the masks of vesk_queue_kind (vesk.h).
#define VESK_QUEUE_KIND_MASK_COUNT 8        // kind-mask entries of the device: 0 to 7
#define VESK_QUEUE_INDEX_COUNT 3            // per-queue state of a context: 0 graphics, 1 compute, 2 transfer
#define VESK_IGNORED_QUEUE_FAMILY 0xFFFFFFFFu // the family-name key of "Ignored"
#define VESK_QUEUE_WAIT_LIMIT_MICROSECONDS 30000000ull // how long a lender waits for a queue before giving up with a report

struct vesk_queue_family_t;
struct vesk_compute_t;

struct vesk_execution_timeline_t {
    uint32_t header;                        // 0x184E57
    vesk_device_t* device;                  // owning device
    void* backend;                          // the timeline semaphore (a block of the device allocator), null before creation
    uint64_t value;                         // last value signalled or scheduled; written by submitters, read atomically
    uint32_t free_requested;                // 1 once vesk_FreeExecutionTimeline queued it: a second free is ignored
};

struct vesk_queue_t {
    uint32_t magic;                         // 0x174E57
    void* backend;                          // the Vulkan queue, its command pool, the command buffer being recorded
    vesk_execution_timeline_t timeline;     // signalled by the immediate submissions on this queue
    uint32_t queue_index;                   // within the family
    uint32_t family_index;
    vesk_device_t* device;
    vesk_queue_family_t* family;
    uint32_t in_use;                        // atomic: 0 free, 1 taken
    uint64_t holder;                        // atomic: the thread holding it (vesk__thread_token), 0 when free
    vesk_compute_t* bound_compute;          // the compute pipeline immediate recording bound last
};

struct vesk_queue_family_t {
    uint32_t family_index;
    uint32_t kinds;                         // the family's own graphics, compute and transfer bits
    vesk_queue_t* queues;                   // renderer vector of the family's queues (addresses stable once made)
    uint32_t queue_count;
    int32_t available;                      // atomic: queues of the family not taken
};

// The families sharing one kind mask.
struct vesk_queue_family_list_t {
    vesk_queue_family_t** families;         // renderer vector, in family index order
};

// What the device keeps for its queues.
struct vesk_device_queues_t {
    vesk_queue_family_list_t* kinds[VESK_QUEUE_KIND_MASK_COUNT]; // by kind mask; a later family replaces an earlier one for shared kinds
    vesk_queue_family_list_t** lists;       // renderer vector of every list made, for release
    vesk_queue_family_t** families;         // renderer vector by family index, null for unused families
    vesk_map family_names;                  // family index -> display name (const char*), holds 0xFFFFFFFF -> "Ignored"
};

// One family as the driver describes it: what building the device's queue records needs.
typedef struct vesk_queue_family_description_t {
    uint32_t flags;                         // Vulkan queue flags (graphics 1, compute 2, transfer 4, ...)
    uint32_t queue_count;
} vesk_queue_family_description_t;

// A context's record for submitting to one kind of queue.
struct vesk_context_queue_t {
    uint32_t next_command_buffer;           // next command buffer to hand out in the current slot; 0 after a pool reset
    uint32_t reset_mark;                    // the frame update mark at the last command pool reset
    vesk_queue_family_t* family;            // where its device queues come from
    vesk_queue_t* device_queue;             // the device queue held now, null when none
    void* backend;                          // command pools and command buffers per frame in flight
};

// The calling thread's token: non-zero and unique among live threads.
uint64_t vesk__thread_token(void);

// ------------------------------------------------------------------------------------------------
// Device queue records
// ------------------------------------------------------------------------------------------------

// Builds the family records, family lists and kind entries from the driver's families, in index
// order: families with none of graphics, compute or transfer are skipped; each used family gets a
// record with its queue records (zeroed but for magic, indexes, device and family) and joins the
// list of its exact kind mask; the entries of its mask and of each single bit of it point at that
// list. Adds the "Ignored" family name. 0 when memory runs out (what was made stays for
// vesk__free_queue_families). Logs nothing.
int vesk__create_queue_families(vesk_device_t* device, const vesk_queue_family_description_t* families, uint32_t count);
// Frees the queue vectors, family records, family lists and the family-name map; clears the kind
// entries. Queue backends and timelines must be released first.
void vesk__free_queue_families(vesk_device_t* device);
// Releases every queue's timeline (untracked first) and backend through the backend table, then
// frees the queue records with vesk__free_queue_families. The device must be idle.
void vesk__release_device_queues(vesk_device_t* device);
// The family record of a family index, null when unused.
vesk_queue_family_t* vesk__queue_family(vesk_device_t* device, uint32_t family_index);
// Calls visit(queue) for every queue of every used family, in family index order.
template <typename Visit>
inline void vesk__for_each_queue(const vesk_device_queues_t* queues, Visit visit) {
    for (uint32_t f = 0; f < vesk__vec_count(queues->families); ++f) {
        vesk_queue_family_t* family = queues->families[f];
        if (!family) continue;
        for (uint32_t q = 0; q < vesk__vec_count(family->queues); ++q) visit(&family->queues[q]);
    }
}

// ------------------------------------------------------------------------------------------------
// Lending device queues
// ------------------------------------------------------------------------------------------------

// A free queue of the kind mask, taken for the calling thread; null at once when every queue of
// every family of that kind is taken (or the device has none).
vesk_queue_t* vesk__acquire_queue(vesk_device_t* device, uint32_t kind_mask);
// Waits (yielding) for a free queue of the kind mask. Null when the device has no queue of the
// kind, at once when every queue of the kind is held by the calling thread (a wait that could
// never end), and after limit_microseconds; the last two log why.
vesk_queue_t* vesk__wait_for_queue(vesk_device_t* device, uint32_t kind_mask, uint64_t limit_microseconds);
// Gives a taken queue back: its in-use flag, then its family's available count. Nothing for null
// or a queue not taken.
void vesk__release_queue(vesk_queue_t* queue);

// ------------------------------------------------------------------------------------------------
// Context queue records
// ------------------------------------------------------------------------------------------------

// Results of vesk__acquire_context_queue.
enum vesk_context_queue_acquire : int32_t {
    vesk_context_queue_same = 0,            // the device queue taken is the one taken last for this queue index (or the first)
    vesk_context_queue_changed = 1,         // a different device queue than last time: order against the previous one
    vesk_context_queue_unavailable = -1,    // none can be had: the caller holds them all, or the wait ran past its limit
};

// Takes a device queue of the record's family into the record, waiting (yielding) while none is
// free. The record must hold none.
int32_t vesk__acquire_context_queue(vesk_context_t* context, vesk_context_queue_t* record, uint32_t queue_index);
// As vesk__acquire_context_queue with a wait limit of its own.
int32_t vesk__acquire_context_queue_within(vesk_context_t* context, vesk_context_queue_t* record, uint32_t queue_index,
                                           uint64_t limit_microseconds);
// A new context queue record on a family, with its backend (command pools and command buffers per
// frame in flight) made; null, with nothing left, when memory or the backend fails.
vesk_context_queue_t* vesk__make_context_queue(vesk_context_t* context, vesk_queue_family_t* family);
// Gives back every device queue the context's default and named records hold. Harmless to repeat.
void vesk__release_context_queues(vesk_context_t* context);
// The context queue record for a frame graph name and queue index, made on first use (on the
// family of the context's default record for that index); its command pool is reset once per
// frame update mark. A null name keys as "". Null when the context has no record for that index or
// memory runs out.
vesk_context_queue_t* vesk__get_frame_graph_queue(vesk_context_t* context, const char* graph_name, uint32_t queue_index);
// Releases the backends of the context's named records and frees them with their maps (context
// clean-up). Device queues must have been given back.
void vesk__free_frame_graph_queues(vesk_context_t* context);

// ------------------------------------------------------------------------------------------------
// Execution timelines
// ------------------------------------------------------------------------------------------------

// Sets up an embedded timeline record (no backend yet).
void vesk__initialise_timeline_record(vesk_execution_timeline_t* timeline, vesk_device_t* device);
// The last value signalled or scheduled on a timeline, read atomically.
inline uint64_t vesk__timeline_value(const vesk_execution_timeline_t* timeline) {
    return __atomic_load_n(&timeline->value, __ATOMIC_ACQUIRE);
}
