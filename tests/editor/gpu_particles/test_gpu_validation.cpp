// The compare of the GPU-versus-CPU check on pools built by hand: the straggler allowance (1 below
// 10,000 GPU particles, count / 10,000 from there), a missing or extra twin failing whatever the
// errors, position errors absolute near the origin and relative beyond 1, skipped slots, rings
// wrapping round their range, NaN from the GPU, slots past the read back, and the overall verdict.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "gpu_particles/gpu_validation.h"

using namespace vyr_editor;

namespace {

// A pool of `slots` slots with the id region right behind the particle records.
struct Pool {
    explicit Pool(uint32_t slots) : slots(slots), bytes((size_t)slots * (kGPUPoolParticleBytes + kGPUPoolIdRecordBytes), 0) {}
    uint64_t id_offset() const { return (uint64_t)slots * kGPUPoolParticleBytes; }
    void Set(uint32_t slot, uint32_t id, const GPUValidationParticle& p, uint32_t flags = 0) {
        float record[8] = {p.position[0], p.position[1], p.position[2], 0.0f, p.velocity[0], p.velocity[1], p.velocity[2], p.age_ms};
        memcpy(&record[3], &flags, sizeof(flags));
        memcpy(&bytes[(size_t)slot * kGPUPoolParticleBytes], record, sizeof(record));
        memcpy(&bytes[id_offset() + (size_t)slot * kGPUPoolIdRecordBytes], &id, sizeof(id));
    }
    uint32_t slots;
    std::vector<uint8_t> bytes;
};

GPUValidationParticle At(float x, float y, float z, float age = 100.0f) { return {{x, y, z}, {1.0f, 2.0f, 0.5f}, age}; }

// A ring of `count` particles from slot `base`, each twin equal to its GPU particle, id = 1000 + k.
GPUValidationRing MatchedRing(Pool* pool, uint32_t base, uint32_t capacity, uint32_t start, uint32_t count) {
    GPUValidationRing ring;
    ring.base = base;
    ring.capacity = capacity;
    ring.start = start;
    ring.count = count;
    for (uint32_t k = 0; k < count; k++) {
        const GPUValidationParticle p = At(0.01f * k, 1.0f, -0.5f, 10.0f + k);
        pool->Set(base + (start + k) % capacity, 1000 + k, p);
        ring.twins[1000 + k] = p;
    }
    return ring;
}

// Moves the GPU copy of ring element k far off its twin.
void Stray(Pool* pool, const GPUValidationRing& ring, uint32_t k) {
    const uint32_t slot = ring.base + (ring.start + k) % ring.capacity;
    float x;
    memcpy(&x, &pool->bytes[(size_t)slot * kGPUPoolParticleBytes], sizeof(x));
    x += 0.5f;
    memcpy(&pool->bytes[(size_t)slot * kGPUPoolParticleBytes], &x, sizeof(x));
}

int32_t Compare(const std::vector<GPUValidationRing>& rings, const Pool& pool, std::vector<GPUValidationResult>* results) {
    return CompareGPUValidationRings(rings, pool.bytes.data(), pool.bytes.size(), pool.id_offset(), results);
}

TEST(GpuValidationCompare, StragglerAllowanceGrowsWithTheRing) {
    struct Case {
        uint32_t count, strays;
        int32_t verdict;
    };
    const Case cases[] = {
        {500, 0, kGPUValidationPassed},       {500, 1, kGPUValidationStragglers}, {500, 2, 0},
        {25000, 2, kGPUValidationStragglers}, {25000, 3, 0},                      {9999, 1, kGPUValidationStragglers},
        {10000, 1, kGPUValidationStragglers}, {10000, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " particles, " << c.strays << " over tolerance");
        Pool pool(c.count);
        std::vector<GPUValidationRing> rings;
        rings.push_back(MatchedRing(&pool, 0, c.count, 0, c.count));
        for (uint32_t s = 0; s < c.strays; s++) Stray(&pool, rings[0], s * 7);
        std::vector<GPUValidationResult> results;
        EXPECT_EQ(Compare(rings, pool, &results), c.verdict);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].verdict, c.verdict);
        EXPECT_EQ(results[0].gpu_count, c.count);
        EXPECT_EQ(results[0].cpu_count, c.count);
        EXPECT_EQ(results[0].matched_count, c.count);
        EXPECT_EQ(results[0].over_tolerance_count, c.strays);
    }
}

TEST(GpuValidationCompare, AMissingOrExtraTwinFailsWhateverTheErrors) {
    Pool pool(64);
    std::vector<GPUValidationRing> rings;
    rings.push_back(MatchedRing(&pool, 0, 64, 0, 20));
    std::vector<GPUValidationResult> results;
    ASSERT_EQ(Compare(rings, pool, &results), kGPUValidationPassed);

    rings[0].twins.erase(1005); // a GPU particle without a CPU twin
    EXPECT_EQ(Compare(rings, pool, &results), 0);
    EXPECT_EQ(results[0].gpu_count, 20u);
    EXPECT_EQ(results[0].cpu_count, 19u);
    EXPECT_EQ(results[0].matched_count, 19u);
    EXPECT_EQ(results[0].over_tolerance_count, 0u);

    rings[0].twins[1005] = At(0.05f, 1.0f, -0.5f, 15.0f);
    rings[0].twins[77] = At(0, 0, 0); // one CPU particle too many
    EXPECT_EQ(Compare(rings, pool, &results), 0);
    EXPECT_EQ(results[0].cpu_count, 21u);
    EXPECT_EQ(results[0].matched_count, 20u);
}

TEST(GpuValidationCompare, PositionErrorIsAbsoluteNearTheOriginAndRelativeBeyondOne) {
    struct Case {
        float cpu_z, gpu_z;
        int32_t verdict; // of a ring of one
    };
    const Case cases[] = {
        {0.5f, 0.5009f, kGPUValidationPassed},  // 0.0009 absolute
        {10.0f, 10.009f, kGPUValidationPassed}, // 0.0009 relative
        {0.5f, 0.5011f, kGPUValidationStragglers},
        {10.0f, 10.011f, kGPUValidationStragglers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cpu_z << " against " << c.gpu_z);
        Pool pool(64);
        std::vector<GPUValidationRing> rings(1);
        rings[0].capacity = 64;
        rings[0].count = 1;
        rings[0].twins[9] = At(0, 0, c.cpu_z);
        pool.Set(0, 9, At(0, 0, c.gpu_z));
        std::vector<GPUValidationResult> results;
        EXPECT_EQ(Compare(rings, pool, &results), c.verdict);
        EXPECT_NEAR(results[0].worst_position_error, c.cpu_z > 1.0f ? (c.gpu_z - c.cpu_z) / c.cpu_z : c.gpu_z - c.cpu_z, 1e-6f);
    }
}

TEST(GpuValidationCompare, SkippedSlotsAreNeitherCountedNorCompared) {
    Pool pool(64);
    std::vector<GPUValidationRing> rings;
    rings.push_back(MatchedRing(&pool, 0, 64, 0, 10));
    // Slot 3 is marked skipped and holds garbage: its twin leaves the CPU side too.
    pool.Set(3, 0xDEAD, At(99, 99, 99), kGPUPoolSkipFlag);
    rings[0].twins.erase(1003);
    std::vector<GPUValidationResult> results;
    EXPECT_EQ(Compare(rings, pool, &results), kGPUValidationPassed);
    EXPECT_EQ(results[0].gpu_count, 9u);
    EXPECT_EQ(results[0].matched_count, 9u);
}

TEST(GpuValidationCompare, RingsWrapRoundTheirRangeAndTheWorstVerdictWins) {
    Pool pool(256);
    std::vector<GPUValidationRing> rings;
    rings.push_back(MatchedRing(&pool, 64, 64, 50, 30)); // slots 114..127 then 64..79
    rings.push_back(MatchedRing(&pool, 128, 128, 0, 5));
    for (auto& twin : rings[1].twins) twin.second.age_ms += 0.5f; // every age 0.5 ms off
    rings[0].descriptor = nullptr;
    std::vector<GPUValidationResult> results;
    EXPECT_EQ(Compare(rings, pool, &results), 0);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].verdict, kGPUValidationPassed);
    EXPECT_EQ(results[0].matched_count, 30u);
    EXPECT_EQ(results[1].verdict, 0);
    EXPECT_FLOAT_EQ(results[1].worst_age_error_ms, 0.5f);
    EXPECT_EQ(results[1].over_tolerance_count, 5u);
    EXPECT_STREQ(GPUValidationStatusText(0), "Failed, see below.");
    EXPECT_STREQ(GPUValidationStatusText(kGPUValidationStragglers), "Matched, with a few rounding stragglers over tolerance, see below.");
    EXPECT_STREQ(GPUValidationStatusText(kGPUValidationPassed), "Passed: the GPU matches the CPU.");
}

TEST(GpuValidationCompare, NaNAndSlotsPastTheReadBackNeverPass) {
    Pool pool(64);
    std::vector<GPUValidationRing> rings;
    rings.push_back(MatchedRing(&pool, 0, 64, 0, 4));
    const float nan = __builtin_nanf("");
    pool.Set(2, 1002, At(nan, 1.0f, -0.5f, 12.0f));
    std::vector<GPUValidationResult> results;
    EXPECT_EQ(Compare(rings, pool, &results), kGPUValidationStragglers);
    EXPECT_EQ(results[0].over_tolerance_count, 1u);

    // A read back too short for the ring: its slots count on the GPU side but never match.
    pool.Set(2, 1002, rings[0].twins[1002]);
    EXPECT_EQ(CompareGPUValidationRings(rings, pool.bytes.data(), 2 * kGPUPoolParticleBytes, pool.id_offset(), &results), 0);
    EXPECT_EQ(results[0].gpu_count, 4u);
    EXPECT_EQ(results[0].matched_count, 0u);
}

TEST(GpuValidationCompare, NoRingsPass) {
    std::vector<GPUValidationResult> results(3);
    EXPECT_EQ(CompareGPUValidationRings({}, nullptr, 0, 0, &results), kGPUValidationPassed);
    EXPECT_TRUE(results.empty());
}

} // namespace
