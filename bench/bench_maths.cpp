// 4-wide maths against four scalar calls on the same inputs: sines and cosines, rotation by one
// quaternion, rotation by packed quaternions and Euler angles to packed quaternions. Each pass runs
// over a few thousand inputs and stores every result, so nothing folds away. The counter
// "per_4_lanes" is the time per four lanes (one wide call, or four scalar calls).

#include <benchmark/benchmark.h>

#include "support/vyr/bench_support.h"

#include <math.h>
#include <stdint.h>

#include "vyrelight.h"
#include "maths/wide_maths.h"

namespace {

// Times wide maths kernels and their scalar counterparts over one shared set of random inputs.
// inputs() builds the arrays on its first call and outputs() supplies the arrays that the passes
// store into. Each benchmark hands test_kit::TimeLanes a lambda that takes a lane index: wide
// lambdas handle lanes i to i + 3, scalar ones lane i alone. The packed quaternions that the
// rotation passes read come from the wide Euler conversion, which is itself timed further down.
// Results are stored but not compared.
constexpr uint32_t kLanes = 4096;
// 4096 / 4 = 1024 groups. kLanes has to stay a multiple of 4, or the packing loop in inputs()
// would leave the last lanes of first and second unset.
constexpr uint32_t kGroups = kLanes / 4;

// The aligned loads need each array to start on a 16-byte boundary. The struct is aligned and each
// array takes 4096 * 4 = 16384 bytes, a multiple of 16, so the arrays after the first are aligned
// too.
struct alignas(16) Inputs {
    float angles[kLanes];
    float x[kLanes], y[kLanes], z[kLanes];
    uint32_t first[kLanes], second[kLanes]; // packed quaternions, the reader's layout
    float a[kLanes], b[kLanes], c[kLanes];  // Euler angles
};

// Shared by the whole file, each pass overwriting what the last one left. The sine and cosine
// passes use x for sines and y for cosines.
struct alignas(16) Outputs {
    float x[kLanes], y[kLanes], z[kLanes];
    uint32_t first[kLanes], second[kLanes];
};

// The static's initialiser runs once, so later calls cost only the return of a reference, and the
// object is never deleted. The fixed seed gives the same inputs on each run; reordering the draws
// would change them.
const Inputs& inputs() {
    static Inputs* in = [] {
        Inputs* p = new Inputs;
        vyr_random_s random = vyr_CreateRandom(42);
        for (uint32_t i = 0; i < kLanes; ++i) {
            p->angles[i] = vyr_RandomRangeFromTo(&random, -20.0f, 20.0f);
            p->x[i] = vyr_RandomRangeFromTo(&random, -10.0f, 10.0f);
            p->y[i] = vyr_RandomRangeFromTo(&random, -10.0f, 10.0f);
            p->z[i] = vyr_RandomRangeFromTo(&random, -10.0f, 10.0f);
            p->a[i] = vyr_RandomRangeFromTo(&random, -7.0f, 7.0f);
            p->b[i] = vyr_RandomRangeFromTo(&random, -7.0f, 7.0f);
            p->c[i] = vyr_RandomRangeFromTo(&random, -7.0f, 7.0f);
        }
        // Runs after the fill loop because each call reads four Euler angles per axis at once: g =
        // 3 reads lanes 12 to 15.
        for (uint32_t g = 0; g < kGroups; ++g) {
            __m128i first, second;
            vyr__wide_euler_to_packed_quaternion(_mm_load_ps(p->a + 4 * g), _mm_load_ps(p->b + 4 * g),
                                                 _mm_load_ps(p->c + 4 * g), &first, &second);
            _mm_store_si128((__m128i*)(p->first + 4 * g), first);
            _mm_store_si128((__m128i*)(p->second + 4 * g), second);
        }
        return p;
    }();
    return *in;
}

Outputs& outputs() {
    static Outputs* out = new Outputs;
    return *out;
}

// The wide and scalar passes both rotate by this one value, so their times compare the same work.
const vyr_quaternion_t kRotation = vyr__euler_to_quaternion(0.7f, -1.3f, 2.1f);

// ------------------------------------------------------------------------------------------------
// Sines and cosines
// ------------------------------------------------------------------------------------------------
void BM_WideSinCos(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 4, [&](uint32_t i) {
        __m128 s, c;
        // Aligned load: i must be a multiple of 4, which the step of 4 given to TimeLanes is there
        // to provide.
        vyrWideSinCos(_mm_load_ps(in.angles + i), &s, &c);
        _mm_store_ps(out.x + i, s);
        _mm_store_ps(out.y + i, c);
    });
}
BENCHMARK(BM_WideSinCos);

void BM_ScalarSinCos(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 1, [&](uint32_t i) { sincosf(in.angles[i], out.x + i, out.y + i); });
}
BENCHMARK(BM_ScalarSinCos);

// ------------------------------------------------------------------------------------------------
// Rotation by one quaternion
// ------------------------------------------------------------------------------------------------
void BM_WideTransformQuaternion(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 4, [&](uint32_t i) {
        // Copies in locals, because the call rotates x, y and z in place; the shared inputs stay
        // as they were for the next pass.
        __m128 x = _mm_load_ps(in.x + i), y = _mm_load_ps(in.y + i), z = _mm_load_ps(in.z + i);
        vyr__wide_transform_quaternion_vec3(kRotation, &x, &y, &z);
        test_kit::StoreWide3(out.x, out.y, out.z, i, x, y, z);
    });
}
BENCHMARK(BM_WideTransformQuaternion);

void BM_ScalarTransformQuaternion(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 1, [&](uint32_t i) {
        const vyr_vec3_t r = vyr__rotate_vector_quaternion(kRotation, {in.x[i], in.y[i], in.z[i]});
        out.x[i] = r.x;
        out.y[i] = r.y;
        out.z[i] = r.z;
    });
}
BENCHMARK(BM_ScalarTransformQuaternion);

// ------------------------------------------------------------------------------------------------
// Rotation by packed quaternions
// ------------------------------------------------------------------------------------------------
void BM_WideTransformPackedQuaternion(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 4, [&](uint32_t i) {
        __m128 x = _mm_load_ps(in.x + i), y = _mm_load_ps(in.y + i), z = _mm_load_ps(in.z + i);
        // Unlike the pass above, each lane here has its own rotation, so the cost of unpacking the
        // quaternions is part of the time.
        vyr__wide_transform_packed_quaternion_vec3(_mm_load_si128((const __m128i*)(in.first + i)),
                                                   _mm_load_si128((const __m128i*)(in.second + i)), &x, &y, &z);
        test_kit::StoreWide3(out.x, out.y, out.z, i, x, y, z);
    });
}
BENCHMARK(BM_WideTransformPackedQuaternion);

void BM_ScalarTransformPackedQuaternion(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 1, [&](uint32_t i) {
        // The int16_t casts bring back the sign of each 16-bit half: 0x8001 becomes -32767, and
        // dividing by 32767 gives -1. Unpacking stays inside the timed lambda because the wide
        // call also starts from packed words.
        const vyr_quaternion_t q = {(int16_t)(in.second[i] >> 16) / 32767.0f, (int16_t)(in.first[i] & 0xFFFF) / 32767.0f,
                                    (int16_t)(in.first[i] >> 16) / 32767.0f, (int16_t)(in.second[i] & 0xFFFF) / 32767.0f};
        const vyr_vec3_t r = vyr__rotate_vector_quaternion(q, {in.x[i], in.y[i], in.z[i]});
        out.x[i] = r.x;
        out.y[i] = r.y;
        out.z[i] = r.z;
    });
}
BENCHMARK(BM_ScalarTransformPackedQuaternion);

// ------------------------------------------------------------------------------------------------
// Euler angles to packed quaternions
// ------------------------------------------------------------------------------------------------
void BM_WideEulerToPackedQuaternion(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 4, [&](uint32_t i) {
        __m128i first, second;
        vyr__wide_euler_to_packed_quaternion(_mm_load_ps(in.a + i), _mm_load_ps(in.b + i), _mm_load_ps(in.c + i), &first,
                                             &second);
        _mm_store_si128((__m128i*)(out.first + i), first);
        _mm_store_si128((__m128i*)(out.second + i), second);
    });
}
BENCHMARK(BM_WideEulerToPackedQuaternion);

// Scales two values in -1 to 1 to signed 16-bit integers, truncating towards zero, and joins them
// in one word. With low = 0.5 and high = -1 the halves are 0x3FFF and 0x8001, giving 0x80013FFF.
// The mask on low matters for negatives, whose sign bits would otherwise fill the upper half; the
// shift drops those of high.
uint32_t pack_pair(float low, float high) {
    return ((uint32_t)(int32_t)(low * 32767.0f) & 0xFFFFu) | ((uint32_t)(int32_t)(high * 32767.0f) << 16);
}

void BM_ScalarEulerToPackedQuaternion(benchmark::State& state) {
    const Inputs& in = inputs();
    Outputs& out = outputs();
    test_kit::TimeLanes(state, kLanes, 1, [&](uint32_t i) {
        // Conversion and packing are timed together, as the wide function does both in one call.
        const vyr_quaternion_t q = vyr__euler_to_quaternion(in.a[i], in.b[i], in.c[i]);
        out.first[i] = pack_pair(q.y, q.z);
        out.second[i] = pack_pair(q.x, q.w);
    });
}
BENCHMARK(BM_ScalarEulerToPackedQuaternion);

} // namespace
