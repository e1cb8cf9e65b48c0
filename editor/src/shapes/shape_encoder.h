// The shape encoder: one long-lived background thread that reads image files for import, imports,
// converts, previews and analyses shape images, so that the interface keeps drawing while an image
// is decoded or a shape is block-compressed. The main
// thread fills a job, queues it, and takes the finished job back once per interface frame to apply
// it; the worker never touches the editor, the library or the GPU, only the job it holds.
//
// A job belongs to one thread at a time: the main thread before queueing and after taking it back,
// the worker while it runs. One mutex guards the pending and finished queues and the stop flag; the
// heavy work runs without it. Stopping cancels the running job between its blocks, mip levels or
// rows, so quitting during a long encode ends promptly; one job can be cancelled the same way. A
// read job's progress (its rows, its image's size) is the one thing two threads see of a running job:
// atomics, read by the main thread through ShapeReadProgress.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "shape_files/shape_files.h"
#include "shapes/shapes.h"
#include "vesk/vesk.h"
#include "vyrelight_editing.h"

namespace vyr_editor {

// What a job does.
enum ShapeEncodeKind : uint32_t {
    ShapeEncode_Import = 0,     // encodes the dialog's image as a new shape
    ShapeEncode_Conversion = 1, // re-encodes a library shape in another format
    ShapeEncode_Preview = 2,    // the compressed look of the dialog's image
    ShapeEncode_Analysis = 3,   // the pixel flags of a library shape
    ShapeEncode_Read = 4,       // reads and decodes an image file for the Import Shape dialog
};

// One job of the encoder, made with NewShapeEncodeJob and released with FreeShapeEncodeJob.
struct ShapeEncodeJob {
    uint32_t kind = ShapeEncode_Import;
    uint32_t id = 0;              // given by QueueShapeEncode
    uint32_t generation = 0;      // the editor's shape generation when the job was made
    uint32_t preview_id = 0;      // previews: the dialog's preview request the job answers
    uint32_t format = 0;          // the target format
    uint32_t frame_count = 1;     // frames of the sheet to encode
    uint32_t frame_width = 0;     // one frame for the file writer; 0 takes the bitmap's width
    uint32_t frame_height = 0;
    bool supercompress = false;   // zstd supercompression of a block-compressed file
    bool assign_to_emitter = false; // imports: the new shape goes to the edited emitter
    std::string name;             // imports: the new shape's name; conversions and analyses: the shape's
    float frame_size[2] = {};     // imports: one frame's width and height
    uint64_t key = 0;             // conversions and analyses: the shape worked on
    uint32_t source_format = 0;   // its stored format when the job was made
    float source_frame_size[2] = {}; // its frame size (decodes raw RGBA bytes)
    vyr_vector_t<uint8_t> source_bytes = {}; // a copy of its file's bytes
    vesk_bitmap_t input = {};     // imports and previews: the RGBA pixels (malloc), owned by the job
    bool done = false;            // the job succeeded
    std::string error;            // imports and conversions: what went wrong when not done
    vesk_bitmap_t result = {};    // the converted pixels, or their compressed look (malloc), owned until applied
    vyr_vector_t<uint8_t> result_bytes = {}; // imports and conversions: the encoded shape file
    uint64_t result_key = 0;      // XXH64 of result_bytes: the key the shape is kept under
    ShapePixelAnalysis analysis;  // of the result, or of the shape for an analysis
    // Reads: the file, what the import may take from memory, and what reading it gave.
    std::string path;             // the image file
    uint64_t memory_budget = UINT64_MAX; // bytes the import may plan on (ImportMemoryBudget)
    uint64_t memory_available = 0; // bytes the system had available when it was asked, 0: not known
    vesk_bitmap_t thumbnail = {};  // the decoded image at most kImportThumbnailSide on its longest side (malloc)
    // Written by the worker while the job runs, read by the main thread: the rows decoded, the
    // image's size once its header is read, and the request to stop (any kind of job).
    ImageDecodeProgress progress;
    std::atomic<uint32_t> image_width{0}, image_height{0};
};

// An import on its way, for the Shapes window's placeholder.
struct ShapeImportInFlight {
    uint32_t job_id;
    std::string name;
    uint32_t format;
};

// The encoder's state. `conversions`, `imports`, `analyses` and `next_job_id` belong to the main thread.
struct ShapeEncoder {
    pthread_t thread = {};
    bool thread_running = false;   // `thread` is started and not yet joined
    std::mutex mutex;              // guards pending, finished, stop and the start of the thread
    std::condition_variable wake;
    std::deque<ShapeEncodeJob*> pending;
    std::deque<ShapeEncodeJob*> finished;
    bool stop = false;
    bool held = false;             // the worker takes no new job (tests look at the queue meanwhile)
    std::atomic<bool> cancel{false};       // the running job stops between its blocks and levels
    std::atomic<uint32_t> in_flight{0};    // queued and not yet taken back or dropped
    std::atomic<uint32_t> running_job{0};  // id of the job the worker holds; 0 for none
    ShapeEncodeJob* running = nullptr;     // that job, guarded by `mutex`
    vyr_vector_t<ShapeConversion> conversions = {};
    std::deque<ShapeImportInFlight> imports;
    vyr_vector_t<uint64_t> analyses = {};
    uint32_t next_job_id = 1;
};

extern ShapeEncoder shape_encoder; // the one encoder

ShapeEncodeJob* NewShapeEncodeJob();        // a job with its defaults; null on no memory
void FreeShapeEncodeJob(ShapeEncodeJob* job); // releases the job's pixels, bytes and the job
// Takes a filled job, numbers it, records it in flight and hands it to the worker (started on the
// first job). When the thread cannot be started the job runs here and is finished at once.
void QueueShapeEncode(ShapeEncodeJob* job);
// The oldest finished job, its in-flight record removed; null when none. The caller frees it.
ShapeEncodeJob* TakeFinishedShapeEncode();
// Drops the previews that have not started and stops a running one; a finished one is recognised as
// stale later.
void CancelPendingShapePreviews();
// Cancels one job: dropped when it has not started, stopped between its rows or blocks when it runs
// (it comes back not done); a finished job is left for its taker, who knows it is not wanted.
void CancelShapeEncode(uint32_t id);
// What a job of `id` shows of its progress while it waits or runs: false once it has finished (or
// when there is none).
struct ShapeReadProgress {
    uint64_t rows_done = 0, rows = 0;      // rows decoded and in all; 0 of 0 until known
    uint32_t width = 0, height = 0;        // the image's size once its header is read
};
bool GetShapeReadProgress(uint32_t id, ShapeReadProgress* progress);
// Stops the worker (its running job cancelled), drops every pending and finished job and every
// in-flight record; the number of jobs that were in flight. The next job starts a new worker.
uint32_t StopShapeEncoder();
// Holds the worker before its next job, or lets it go on; a running job is not touched.
void HoldShapeEncoder(bool held);
// Jobs waiting to run and jobs finished and not yet taken back.
uint32_t PendingShapeEncodeCount();
uint32_t FinishedShapeEncodeCount();
bool ShapeEncodingBusy();                                      // jobs are in flight
uint32_t ShapeEncodeCount();                                   // jobs in flight
bool ShapeConversionInFlight(uint64_t key, uint32_t* format);  // a conversion of the key is in flight; its target written out
bool ShapeIsConverting(uint64_t key);                          // a conversion of the key is in flight
bool ShapeIsBeingAnalysed(uint64_t key);                       // an analysis of the key is in flight
const std::deque<ShapeImportInFlight>& PendingShapeImports();  // the imports in flight, in queue order
// Does a job's work and leaves the outcome in it; `cancel`, when given and set, ends a block encode
// early with the job not done, as the job's own progress.cancel does. The worker's body; tests call
// it directly.
void RunShapeEncodeJob(ShapeEncodeJob* job, const std::atomic<bool>* cancel);

} // namespace vyr_editor
