// The shape encoder's queue and thread: jobs numbered and finished in queue order, previews that
// have not started dropped, a stop that drops pending and finished jobs and cuts a long block encode
// short, and the jobs' outcomes (undecodable bytes, analyses, conversions keyed by their file).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "jobs/jobs.h"
#include "shape_files/shape_files.h"
#include "shapes/shape_encoder.h"
#include "shapes/shape_store.h"
#include "support/editor/ktx2_files.h"
#include "support/editor/shape_images.h"
#include "support/editor/shape_records.h"

using namespace vyr_editor;

namespace {

class ShapeEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr);
        StopShapeEncoder();
        HoldShapeEncoder(false);
    }
    void TearDown() override {
        HoldShapeEncoder(false);
        StopShapeEncoder();
    }
    // A job of `kind` on a width x height generated image (malloc pixels the job owns).
    static ShapeEncodeJob* ImageJob(uint32_t kind, uint32_t format, uint32_t width, uint32_t height, const char* name = "glow.png") {
        ShapeEncodeJob* job = NewShapeEncodeJob();
        job->kind = kind;
        job->format = format;
        job->name = name;
        std::vector<uint8_t> rgba = shape_test::MakeImage(shape_test::kGlow, width, height);
        vesk_bitmap_t bitmap = ktx2_test::WrapRgba(rgba, width, height);
        EXPECT_TRUE(CopyShapePixels(&bitmap, &job->input));
        return job;
    }
    // A job of `kind` on a shape whose file is `bytes` stored in `format`.
    static ShapeEncodeJob* ShapeJob(uint32_t kind, uint32_t format, const std::string& bytes, uint32_t source_format, uint64_t key) {
        ShapeEncodeJob* job = NewShapeEncodeJob();
        job->kind = kind;
        job->format = format;
        job->name = "smoke.png";
        job->key = key;
        job->source_format = source_format;
        job->source_frame_size[0] = job->source_frame_size[1] = 8.0f;
        job->source_bytes.resize((uint32_t)bytes.size());
        if (!bytes.empty()) memcpy(job->source_bytes.data, bytes.data(), bytes.size());
        return job;
    }
    // Waits (at most a minute) until `count` jobs are finished.
    static bool WaitForFinished(uint32_t count) {
        for (int i = 0; i < 6000 && FinishedShapeEncodeCount() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return FinishedShapeEncodeCount() >= count;
    }
};

// Ids follow the queue, previews take numbers too and cancelled ones leave gaps; the rest finish
// and come back in queue order, their in-flight records going as they are taken back.
TEST_F(ShapeEncoderTest, JobsFinishInQueueOrderLessCancelledPreviews) {
    const std::string png = test_kit::PngBytes(8, 8, 200);
    HoldShapeEncoder(true);
    ShapeEncodeJob* import = ImageJob(ShapeEncode_Import, 1, 8, 8, "new.png");
    ShapeEncodeJob* preview = ImageJob(ShapeEncode_Preview, 9, 8, 8);
    ShapeEncodeJob* conversion = ShapeJob(ShapeEncode_Conversion, 4, png, 1, 77);
    ShapeEncodeJob* second_preview = ImageJob(ShapeEncode_Preview, 6, 8, 8);
    for (ShapeEncodeJob* job : {import, preview, conversion, second_preview}) QueueShapeEncode(job);
    EXPECT_EQ(preview->id, import->id + 1);
    EXPECT_EQ(conversion->id, import->id + 2);
    EXPECT_EQ(second_preview->id, import->id + 3);
    const uint32_t first_id = import->id, conversion_id = conversion->id;
    EXPECT_EQ(ShapeEncodeCount(), 4u);
    ASSERT_EQ(PendingShapeImports().size(), 1u);
    EXPECT_EQ(PendingShapeImports()[0].name, "new.png");
    uint32_t target = 0;
    EXPECT_TRUE(ShapeConversionInFlight(77, &target));
    EXPECT_EQ(target, 4u);
    target = 123;
    EXPECT_FALSE(ShapeConversionInFlight(78, &target));
    EXPECT_EQ(target, 123u); // left as it was

    CancelPendingShapePreviews();
    EXPECT_EQ(ShapeEncodeCount(), 2u);
    EXPECT_EQ(PendingShapeEncodeCount(), 2u);
    HoldShapeEncoder(false);
    ASSERT_TRUE(WaitForFinished(2));
    ShapeEncodeJob* first = TakeFinishedShapeEncode();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, first_id);
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(PendingShapeImports().empty());
    EXPECT_TRUE(ShapeIsConverting(77));
    ShapeEncodeJob* second = TakeFinishedShapeEncode();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id, conversion_id);
    EXPECT_TRUE(second->done);
    EXPECT_FALSE(ShapeIsConverting(77));
    EXPECT_EQ(TakeFinishedShapeEncode(), nullptr);
    EXPECT_FALSE(ShapeEncodingBusy());
    FreeShapeEncodeJob(first);
    FreeShapeEncodeJob(second);
    // The next job after a cancelled preview keeps counting.
    ShapeEncodeJob* next = ImageJob(ShapeEncode_Analysis, 0, 4, 4);
    QueueShapeEncode(next);
    EXPECT_EQ(next->id, first_id + 4);
}

// A stop drops two pending jobs and a finished one: three were in flight, nothing is left.
TEST_F(ShapeEncoderTest, StopDropsPendingAndFinishedJobs) {
    const std::string png = test_kit::PngBytes(8, 8, 90);
    QueueShapeEncode(ShapeJob(ShapeEncode_Analysis, 0, png, 1, 5));
    ASSERT_TRUE(WaitForFinished(1));
    HoldShapeEncoder(true);
    QueueShapeEncode(ImageJob(ShapeEncode_Import, 1, 8, 8, "a.png"));
    QueueShapeEncode(ShapeJob(ShapeEncode_Conversion, 7, png, 1, 6));
    EXPECT_TRUE(ShapeIsBeingAnalysed(5));
    EXPECT_EQ(StopShapeEncoder(), 3u);
    EXPECT_FALSE(ShapeEncodingBusy());
    EXPECT_TRUE(PendingShapeImports().empty());
    EXPECT_FALSE(ShapeIsConverting(6));
    EXPECT_FALSE(ShapeIsBeingAnalysed(5));
    EXPECT_EQ(TakeFinishedShapeEncode(), nullptr);
    // A new job starts a new worker.
    HoldShapeEncoder(false);
    QueueShapeEncode(ShapeJob(ShapeEncode_Analysis, 0, png, 1, 5));
    ASSERT_TRUE(WaitForFinished(1));
    ShapeEncodeJob* job = TakeFinishedShapeEncode();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->done);
    FreeShapeEncodeJob(job);
}

// Quitting while a large sheet is block-compressed with its mips does not wait for the encode: the
// running job is cut short between rows of blocks and dropped.
TEST_F(ShapeEncoderTest, StopCutsALongEncodeShort) {
    // 2048 x 2048 in BC7 with every mip level: far longer to encode than to stop.
    ShapeEncodeJob* job = ImageJob(ShapeEncode_Import, 9, 2048, 2048);
    QueueShapeEncode(job);
    const uint32_t id = job->id;
    for (int i = 0; i < 6000 && shape_encoder.running_job.load() != id; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(shape_encoder.running_job.load(), id);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(StopShapeEncoder(), 1u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("stop_seconds", std::to_string(seconds));
    EXPECT_EQ(shape_encoder.running_job.load(), 0u);
    EXPECT_EQ(TakeFinishedShapeEncode(), nullptr);
}

// A close does not wait for the encoder (a stop cuts it short), but the frames go on while it works,
// so its finished jobs are applied without input.
TEST_F(ShapeEncoderTest, ACloseDoesNotWaitForTheEncoder) {
    vyr_editor::Jobs jobs;
    EXPECT_FALSE(EditorWorkPending(jobs));
    HoldShapeEncoder(true);
    QueueShapeEncode(ImageJob(ShapeEncode_Preview, 9, 8, 8));
    EXPECT_FALSE(BackgroundWorkRunning(jobs));
    EXPECT_TRUE(EditorWorkPending(jobs));
    EXPECT_EQ(StopShapeEncoder(), 1u);
    EXPECT_FALSE(EditorWorkPending(jobs));
}

// A set cancel flag ends an encode with nothing written.
TEST_F(ShapeEncoderTest, CancelledEncodeWritesNothing) {
    std::vector<uint8_t> rgba = shape_test::MakeImage(shape_test::kGlow, 64, 64);
    vesk_bitmap_t bitmap = ktx2_test::WrapRgba(rgba, 64, 64);
    const std::atomic<bool> cancel{true};
    vyr_vector_t<uint8_t> output = {};
    EXPECT_FALSE(EncodeShapePixels(&bitmap, 9, 1, 0, 0, false, &output, &cancel));
    EXPECT_EQ(output.size, 0u);
    EXPECT_TRUE(EncodeShapePixels(&bitmap, 1, 1, 0, 0, false, &output, &cancel)); // PNG has no blocks to cut short
    output.free();
    ShapeEncodeJob* job = ImageJob(ShapeEncode_Import, 8, 64, 64, "cut.png");
    RunShapeEncodeJob(job, &cancel);
    EXPECT_FALSE(job->done);
    EXPECT_EQ(job->error, "The image of 'cut.png' could not be encoded.");
    EXPECT_EQ(job->result.data, nullptr);
    FreeShapeEncodeJob(job);
}

// What each kind of job leaves in itself.
TEST_F(ShapeEncoderTest, JobOutcomes) {
    const std::string grey_png = test_kit::PngBytes(8, 8, 200); // every byte 200: grey, not opaque
    const std::string junk = "not an image at all";
    // Three frames of 16384 x 4 in one KTX2 file: as a PNG they would make a 32768 x 8 sheet.
    const std::vector<uint8_t> wide_frames = ktx2_test::ShapeFile(7, 16384, 4, 3, false);
    const std::string wide(wide_frames.begin(), wide_frames.end());
    struct Case {
        const char* name;
        uint32_t kind, format, source_format;
        std::string bytes;
        bool done;
        const char* error;
        ShapePixelAnalysis analysis;
    };
    const Case cases[] = {
        {"conversion of bytes that do not decode", ShapeEncode_Conversion, 7, 1, junk, false, "The image of 'smoke.png' could not be decoded.", {true, true, true}},
        {"conversion of a shape of an unknown format", ShapeEncode_Conversion, 7, 10, grey_png, false, "The image of 'smoke.png' could not be decoded.", {true, true, true}},
        {"analysis of bytes that do not decode", ShapeEncode_Analysis, 0, 1, junk, false, "", {true, true, true}},
        {"analysis of a shape of an unknown format", ShapeEncode_Analysis, 0, 10, grey_png, false, "", {true, true, true}},
        {"analysis of a grey shape", ShapeEncode_Analysis, 0, 1, grey_png, true, "", {true, false, false}},
        {"conversion to Luminance (BC4)", ShapeEncode_Conversion, 7, 1, grey_png, true, "", {true, true, false}},
        {"conversion to Alpha", ShapeEncode_Conversion, 4, 1, grey_png, true, "", {true, false, true}},
        {"conversion of frames too wide for one sheet to PNG", ShapeEncode_Conversion, 3, 7, wide, false,
         "'smoke.png' can't be stored as a PNG: its frames make a sheet of 32768 x 8 pixels, and a shape image is at most 16384 pixels on "
         "a side. A block-compressed format keeps each frame apart.",
         {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeEncodeJob* job = ShapeJob(c.kind, c.format, c.bytes, c.source_format, 9);
        RunShapeEncodeJob(job, nullptr);
        EXPECT_EQ(job->done, c.done);
        EXPECT_EQ(job->error, c.error);
        EXPECT_EQ(job->analysis.grey, c.analysis.grey);
        EXPECT_EQ(job->analysis.opaque, c.analysis.opaque);
        EXPECT_EQ(job->analysis.white, c.analysis.white);
        if (c.kind == ShapeEncode_Conversion && c.done) {
            ASSERT_GT(job->result_bytes.size, 0u);
            vyr_hasher_s hasher;
            EXPECT_EQ(job->result_key, vyr_Hash(&hasher, job->result_bytes.data, job->result_bytes.size, 0));
            vesk_bitmap_t decoded = {};
            ASSERT_TRUE(DecodeShapePixels(job->result_bytes.data, job->result_bytes.size, c.format, 0, 0, &decoded));
            EXPECT_EQ(decoded.width, 8u);
            EXPECT_EQ(decoded.height, 8u);
            free(decoded.data);
            EXPECT_NE(job->result.data, nullptr);
        } else {
            EXPECT_EQ(job->result_bytes.size, 0u);
            EXPECT_EQ(job->result_key, 0u);
        }
        FreeShapeEncodeJob(job);
    }
}

// A preview leaves the compressed look of its input; the input moves into the result.
TEST_F(ShapeEncoderTest, PreviewLeavesTheCompressedLook) {
    ShapeEncodeJob* job = ImageJob(ShapeEncode_Preview, 9, 16, 16);
    std::vector<uint8_t> expected(job->input.data, job->input.data + job->input.size);
    vesk_bitmap_t look = ktx2_test::WrapRgba(expected, 16, 16);
    PreviewShapeCompression(&look, 9);
    RunShapeEncodeJob(job, nullptr);
    EXPECT_TRUE(job->done);
    EXPECT_EQ(job->input.data, nullptr);
    ASSERT_NE(job->result.data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(job->result.data, job->result.data + job->result.size), expected);
    FreeShapeEncodeJob(job);
}

// The unreadable shapes are taken whole, by name and key in the order noted, then the list starts
// again empty.
TEST_F(ShapeEncoderTest, UnreadableShapesAreListedUntilTaken) {
    TakeUnreadableShapes();
    std::thread loader([] {
        for (int i = 0; i < 3; ++i) NoteUnreadableShape(("shape " + std::to_string(i)).c_str(), 10u + (uint64_t)i);
    });
    loader.join();
    const std::vector<UnreadableShape> taken = TakeUnreadableShapes();
    ASSERT_EQ(taken.size(), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(taken[i].name, "shape " + std::to_string(i));
        EXPECT_EQ(taken[i].key, 10u + i);
    }
    EXPECT_EQ(TakeUnreadableShapeCount(), 0u);
}

} // namespace
