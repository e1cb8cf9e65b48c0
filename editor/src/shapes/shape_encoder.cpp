// The background shape encoder: the queue, the worker thread and the jobs it runs, and the list of
// shapes whose files the loaders could not read.
#include "shapes/shape_encoder.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/crash_handler.h"
#include "shape_files/block_codec.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_image_reads.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

// The one encoder, shared by the main thread and the worker. Its mutex guards the pending and
// finished queues, the running job and the stop and held flags. The lists of conversions, analyses
// and imports are used without the lock and belong to the main thread, while the count of jobs in
// flight is atomic. A job goes from QueueShapeEncode through the worker to
// TakeFinishedShapeEncode.
ShapeEncoder shape_encoder;

// This lock covers only the list below and is separate from the encoder's, so noting a shape does
// not wait for the job queue.
static std::mutex unreadable_shapes_lock;
static std::vector<UnreadableShape> unreadable_shapes; // shapes whose files the loaders could not read, since the last take

void NoteUnreadableShape(const char* name, uint64_t key) {
    std::lock_guard<std::mutex> lock(unreadable_shapes_lock);
    unreadable_shapes.push_back(UnreadableShape{name ? name : "", key});
}

std::vector<UnreadableShape> TakeUnreadableShapes() {
    std::lock_guard<std::mutex> lock(unreadable_shapes_lock);
    std::vector<UnreadableShape> taken;
    // The swap empties the shared list under the lock, so an entry is handed out once.
    taken.swap(unreadable_shapes);
    return taken;
}

// Counting uses the entries up: a later TakeUnreadableShapes does not return them.
uint32_t TakeUnreadableShapeCount() { return (uint32_t)TakeUnreadableShapes().size(); }

// ------------------------------------------------------------------------------------------------
// [SECTION] Jobs
// ------------------------------------------------------------------------------------------------

ShapeEncodeJob* NewShapeEncodeJob() { return new (std::nothrow) ShapeEncodeJob(); }

// Gives back a bitmap's pixels and empties it.
static void release_encoder_bitmap(vesk_bitmap_t* bitmap) {
    // An empty bitmap is fine here, as freeing null does nothing. Emptying it afterwards makes a
    // second release harmless.
    free(bitmap->data);
    *bitmap = {};
}

// The job owns its three bitmaps and two byte vectors. Code that moves one of them out has to
// empty the job's field, or the memory is freed under its new owner.
void FreeShapeEncodeJob(ShapeEncodeJob* job) {
    if (!job) return;
    release_encoder_bitmap(&job->input);
    release_encoder_bitmap(&job->result);
    release_encoder_bitmap(&job->thumbnail);
    job->result_bytes.free();
    job->source_bytes.free();
    delete job;
}

// The shape's pixels decoded from the job's copy of its file; false when they do not decode.
static bool decode_job_source(const ShapeEncodeJob* job, vesk_bitmap_t* pixels) {
    // A job made from a shape without file bytes fails here, before the decoder is called.
    if (job->source_format > 9 || job->source_bytes.size == 0) return false;
    return DecodeShapePixels(job->source_bytes.data, job->source_bytes.size, job->source_format,
                             (uint32_t)job->source_frame_size[0], (uint32_t)job->source_frame_size[1], pixels);
}

// Runs one job to its end on the calling thread. Success is told by `done`; a conversion or import
// that fails leaves a text in `error`. `cancel` may be null, as it is when QueueShapeEncode runs
// the job itself. The local `pixels` has to be released or moved into the job on every way out.
void RunShapeEncodeJob(ShapeEncodeJob* job, const std::atomic<bool>* cancel) {
    vesk_bitmap_t pixels = {};
    if (job->kind == ShapeEncode_Read) return ReadImageForImport(job, cancel);
    if (job->kind == ShapeEncode_Analysis) {
        // A failed decode leaves `done` false and the flags at their initial values, without an
        // error text.
        if (decode_job_source(job, &pixels)) {
            job->analysis = AnalyseShapePixels(&pixels);
            job->done = true;
        }
        release_encoder_bitmap(&pixels);
        return;
    }
    if (job->kind == ShapeEncode_Conversion) {
        if (!decode_job_source(job, &pixels)) {
            // The release is correct whether or not the decoder allocated anything, because
            // `pixels` started out empty.
            release_encoder_bitmap(&pixels);
            job->error = "The image of '" + job->name + "' could not be decoded.";
            return;
        }
    } else {
        pixels = job->input; // moved: the job's input is left empty
        job->input = {};
    }
    // The pixels are reduced to the target format's channels first, so the preview, the encoded
    // file and the analysis all work from the same data.
    ConvertShapePixels(&pixels, job->format);
    if (job->kind == ShapeEncode_Preview) {
        PreviewShapeCompression(&pixels, job->format, cancel);
        // A cancelled preview ends with `done` false and no picture.
        if (cancel && cancel->load()) {
            release_encoder_bitmap(&pixels);
            return;
        }
        // The dialog draws the compressed look at the size of its picture, never the whole image.
        const bool made = MakeImportThumbnail(pixels, &job->result);
        release_encoder_bitmap(&pixels);
        job->done = made;
        return;
    }
    // The test is on the whole sheet, not on one frame, so many small frames can exceed the limit
    // together. Block-compressed formats are exempt.
    if (!ShapeFormatIsBlockCompressed(job->format) && (pixels.width > kShapeMaxSide || pixels.height > kShapeMaxSide)) {
        // A PNG shape keeps its frames in one sheet, within the side limit every shape image has.
        job->error = "'" + job->name + "' can't be stored as a PNG: its frames make a sheet of " + std::to_string(pixels.width) + " x " +
                     std::to_string(pixels.height) + " pixels, and a shape image is at most " + std::to_string(kShapeMaxSide) +
                     " pixels on a side. A block-compressed format keeps each frame apart.";
        release_encoder_bitmap(&pixels);
        return;
    }
    if (!EncodeShapePixels(&pixels, job->format, job->frame_count, job->frame_width, job->frame_height, job->supercompress,
                           &job->result_bytes, cancel)) {
        release_encoder_bitmap(&pixels);
        job->error = "The image of '" + job->name + "' could not be encoded.";
        return;
    }
    vyr_hasher_s hasher;
    // The key is a hash of the encoded file, so two shapes that encode to identical bytes get the
    // same key. That is how ApplyShapeConversion notices a duplicate.
    job->result_key = vyr_Hash(&hasher, job->result_bytes.data, job->result_bytes.size, 0);
    job->analysis = AnalyseShapePixels(&pixels); // the format's channels, before any block compression
    // The pixels now belong to the job, which is why this path has no release.
    job->result = pixels;
    job->done = true;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] The worker
// ------------------------------------------------------------------------------------------------

static void* shape_encoder_loop(void*) {
    ProtectThreadStack(); // a crash on this thread, an overflow too, is reported
    ShapeEncoder& encoder = shape_encoder;
    // The lock is held for the whole loop except while waiting and while a job runs.
    std::unique_lock<std::mutex> lock(encoder.mutex);
    for (;;) {
        // Stop wins over pending work; spurious wakes find nothing to do and wait again.
        if (encoder.stop) break;
        // While the encoder is held, pending jobs stay in their queue; a job already running is
        // not affected.
        if (encoder.pending.empty() || encoder.held) {
            encoder.wake.wait(lock);
            continue;
        }
        ShapeEncodeJob* job = encoder.pending.front();
        encoder.pending.pop_front();
        encoder.running_job.store(job->id);
        // From here until it is cleared, the job is in neither queue, and this pointer is how
        // cancelling and progress queries reach it.
        encoder.running = job;
        if (encoder.cancel.load()) job->progress.cancel.store(true);
        // Running without the lock lets the main thread queue, cancel and query during a long
        // encode.
        lock.unlock();
        RunShapeEncodeJob(job, &job->progress.cancel); // set by a stop or by CancelShapeEncode
        lock.lock();
        encoder.running_job.store(0);
        // Cleared under the lock before the job is freed or handed on, so nobody can reach it
        // through this pointer afterwards.
        encoder.running = nullptr;
        if (encoder.cancel.load()) {
            // The count of jobs in flight is not lowered here; StopShapeEncoder resets it as a
            // whole.
            FreeShapeEncodeJob(job); // cut short by a stop: its outcome means nothing
        } else {
            // A job cancelled on its own still goes to the finished list, so that taking it clears
            // its records and lowers the count.
            encoder.finished.push_back(job);
        }
    }
    return nullptr;
}

// Removes the first entry equal to `value` from a vector of the main thread's records.
template <typename T, typename Same>
static void remove_first_record(vyr_vector_t<T>* records, Same same) {
    // The later entries move down one place, which keeps their order: removing B from A, B, C
    // copies C into the second place and sets the size to 2. Only one entry goes, as each queued
    // job added one.
    for (uint32_t i = 0; i < records->size; ++i) {
        if (!same(records->data[i])) continue;
        for (uint32_t j = i + 1; j < records->size; ++j) records->data[j - 1] = records->data[j];
        records->size--;
        return;
    }
}

// Takes ownership of the job, and a null one is ignored. The main thread's records and the count
// are updated before the job can run, so queries see it as in flight at once.
void QueueShapeEncode(ShapeEncodeJob* job) {
    if (!job) return;
    ShapeEncoder& encoder = shape_encoder;
    job->id = encoder.next_job_id++;
    if (job->kind == ShapeEncode_Conversion) encoder.conversions.push_back(ShapeConversion{job->key, job->format});
    if (job->kind == ShapeEncode_Import) encoder.imports.push_back(ShapeImportInFlight{job->id, job->name, job->format});
    if (job->kind == ShapeEncode_Analysis) encoder.analyses.push_back(job->key);
    encoder.in_flight.fetch_add(1);
    std::lock_guard<std::mutex> lock(encoder.mutex);
    // The thread starts with the first job, and again with the first one after StopShapeEncoder,
    // which is why the stop and cancel flags are reset here. A new thread waits for the mutex
    // until the job has been queued.
    if (!encoder.thread_running) {
        encoder.stop = false;
        encoder.cancel.store(false);
        encoder.thread_running = pthread_create(&encoder.thread, nullptr, shape_encoder_loop, nullptr) == 0;
    }
    if (!encoder.thread_running) {
        // No thread to be had: the job runs here, so it still finishes and is applied.
        RunShapeEncodeJob(job, nullptr);
        encoder.finished.push_back(job);
        return;
    }
    encoder.pending.push_back(job);
    encoder.wake.notify_one();
}

// Hands the oldest finished job to the caller, who has to free it; null means none is ready. The
// job's records go here and not when the worker finishes, so a shape still counts as converting
// until its result is about to be applied.
ShapeEncodeJob* TakeFinishedShapeEncode() {
    ShapeEncoder& encoder = shape_encoder;
    ShapeEncodeJob* job = nullptr;
    {
        std::lock_guard<std::mutex> lock(encoder.mutex);
        if (encoder.finished.empty()) return nullptr;
        job = encoder.finished.front();
        encoder.finished.pop_front();
    }
    if (job->kind == ShapeEncode_Conversion) remove_first_record(&encoder.conversions, [&](const ShapeConversion& c) { return c.key == job->key; });
    if (job->kind == ShapeEncode_Analysis) remove_first_record(&encoder.analyses, [&](uint64_t key) { return key == job->key; });
    if (job->kind == ShapeEncode_Import) {
        // Imports are found by job id, since their records carry no shape key. The loop ends right
        // after the erase, which invalidates the iterator.
        for (auto it = encoder.imports.begin(); it != encoder.imports.end(); ++it) {
            if (it->job_id != job->id) continue;
            encoder.imports.erase(it);
            break;
        }
    }
    encoder.in_flight.fetch_sub(1);
    return job;
}

void CancelPendingShapePreviews() {
    ShapeEncoder& encoder = shape_encoder;
    std::lock_guard<std::mutex> lock(encoder.mutex);
    // The worker is using this job, so it is only told to stop. It still arrives in the finished
    // list and is counted down when taken.
    if (encoder.running && encoder.running->kind == ShapeEncode_Preview) encoder.running->progress.cancel.store(true);
    for (auto it = encoder.pending.begin(); it != encoder.pending.end();) {
        if ((*it)->kind != ShapeEncode_Preview) {
            ++it;
            continue;
        }
        FreeShapeEncodeJob(*it);
        it = encoder.pending.erase(it);
        // A job dropped from the queue is never taken, so the count is lowered here instead.
        encoder.in_flight.fetch_sub(1);
    }
}

void CancelShapeEncode(uint32_t id) {
    ShapeEncoder& encoder = shape_encoder;
    std::lock_guard<std::mutex> lock(encoder.mutex);
    if (encoder.running && encoder.running->id == id) {
        // This only asks: the running job ends when its code next looks at the flag.
        encoder.running->progress.cancel.store(true);
        return;
    }
    for (auto it = encoder.pending.begin(); it != encoder.pending.end(); ++it) {
        if ((*it)->id != id) continue;
        FreeShapeEncodeJob(*it);
        encoder.pending.erase(it);
        encoder.in_flight.fetch_sub(1);
        return;
    }
}

// A running job reports its live counters, and a waiting one returns true with all of them zero.
// False means the id is in neither place, which includes a job that has finished but has not been
// taken.
bool GetShapeReadProgress(uint32_t id, ShapeReadProgress* progress) {
    ShapeEncoder& encoder = shape_encoder;
    std::lock_guard<std::mutex> lock(encoder.mutex);
    *progress = {};
    if (encoder.running && encoder.running->id == id) {
        const ShapeEncodeJob& job = *encoder.running;
        progress->rows_done = job.progress.done.load();
        progress->rows = job.progress.total.load();
        progress->width = job.image_width.load();
        progress->height = job.image_height.load();
        return true;
    }
    for (const ShapeEncodeJob* job : encoder.pending)
        if (job->id == id) return true;
    return false;
}

// Cancels the running job, joins the thread and throws away waiting and finished work alike. The
// result is how many jobs were in flight, including one the worker freed itself. Queueing another
// job afterwards starts a new thread.
uint32_t StopShapeEncoder() {
    ShapeEncoder& encoder = shape_encoder;
    {
        std::lock_guard<std::mutex> lock(encoder.mutex);
        encoder.stop = true;
        encoder.cancel.store(true);
        if (encoder.running) encoder.running->progress.cancel.store(true);
        encoder.wake.notify_all();
    }
    // The join happens outside the lock, because the worker needs the mutex to finish its job and
    // see the stop flag.
    if (encoder.thread_running) {
        pthread_join(encoder.thread, nullptr);
        encoder.thread_running = false;
    }
    {
        std::lock_guard<std::mutex> lock(encoder.mutex);
        for (ShapeEncodeJob* job : encoder.pending) FreeShapeEncodeJob(job);
        for (ShapeEncodeJob* job : encoder.finished) FreeShapeEncodeJob(job);
        encoder.pending.clear();
        encoder.finished.clear();
    }
    encoder.conversions.free();
    encoder.analyses.free();
    encoder.imports.clear();
    return encoder.in_flight.exchange(0);
}

void HoldShapeEncoder(bool held) {
    std::lock_guard<std::mutex> lock(shape_encoder.mutex);
    shape_encoder.held = held;
    // The wake matters when the hold ends: a worker asleep over a filled queue would otherwise
    // sleep on until the next job.
    shape_encoder.wake.notify_all();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Queries of the main thread
// ------------------------------------------------------------------------------------------------

uint32_t PendingShapeEncodeCount() {
    // The running job has already left this queue and is not included.
    std::lock_guard<std::mutex> lock(shape_encoder.mutex);
    return (uint32_t)shape_encoder.pending.size();
}

uint32_t FinishedShapeEncodeCount() {
    std::lock_guard<std::mutex> lock(shape_encoder.mutex);
    return (uint32_t)shape_encoder.finished.size();
}

// Covers a job's whole way from being queued to being taken, so this stays true while finished
// results wait to be applied.
bool ShapeEncodingBusy() { return shape_encoder.in_flight.load() != 0; }

uint32_t ShapeEncodeCount() { return shape_encoder.in_flight.load(); }

// `format` may be null when only the answer matters, and it is left untouched when no conversion
// of the key is in flight.
bool ShapeConversionInFlight(uint64_t key, uint32_t* format) {
    for (const ShapeConversion& conversion : shape_encoder.conversions) {
        if (conversion.key != key) continue;
        if (format) *format = conversion.format;
        return true;
    }
    return false;
}

bool ShapeIsConverting(uint64_t key) { return ShapeConversionInFlight(key, nullptr); }

bool ShapeIsBeingAnalysed(uint64_t key) {
    for (uint64_t analysed : shape_encoder.analyses)
        if (analysed == key) return true;
    return false;
}

// This is the live list and not a copy: queueing or taking an import changes it, so iterators into
// it should not be kept across those calls.
const std::deque<ShapeImportInFlight>& PendingShapeImports() { return shape_encoder.imports; }

} // namespace vyr_editor
