// When immediate commands must not wait for a queue. An immediate command takes a device queue and
// waits on the CPU for its work; on a GPU with one queue that wait can never end while the frame
// holds the queue, or when the caller is a pass task of the frame being executed. The frame code
// marks both states here, and immediate commands refuse at once (an error on standard output and a
// log line) instead of waiting:
//
//   vesk__enter_pass_task(context);   ... run the pass task ...   vesk__leave_pass_task();
//   vesk__set_frame_queue_held(context, queue_index, true);  ... submit, present ...  (false)
#pragma once

#include <stdint.h>

#include "vesk/vesk.h"

// The calling thread runs a pass task of the context's frame graph until vesk__leave_pass_task.
void vesk__enter_pass_task(vesk_context_t* context);
void vesk__leave_pass_task(void);
// The context running a pass task on the calling thread, null when none.
vesk_context_t* vesk__current_pass_task_context(void);
// The context's frame holds (or gives back) the device queue of a queue index. Repeats are ignored.
void vesk__set_frame_queue_held(vesk_context_t* context, uint32_t queue_index, bool held);
// Gives back every queue the context's frame is marked as holding (frame end, context clean-up).
void vesk__clear_frame_queue_holds(vesk_context_t* context);

// A free device queue of the kind for an immediate command, taken for the calling thread. Null at
// once, with an error and a log line, when the caller is inside a pass task or a frame holds every
// queue of the kind; null when the device has no queue of the kind; null after the queue wait limit.
vesk_queue_t* vesk__take_immediate_queue(vesk_device_t* device, uint32_t queue_kind);
// Gives an immediate command's queue back, forgetting its bound compute pipeline.
void vesk__give_back_immediate_queue(vesk_queue_t* queue);
