// BC7 block encoding. Sections:
//   [SECTION] Parameters and tables: the search settings and the quantisation tables, filled once
//   [SECTION] Endpoint fitting: principal-axis endpoints, p-bit choice, index assignment and
//             least-squares refinement for the texels of one subset
//   [SECTION] Partition estimates: which partitions of a two- or three-subset mode look best
//   [SECTION] Modes: a candidate block for each mode, the best one packed into 128 bits
//
// Everything here is integer arithmetic except the principal axis and the least-squares solve,
// which use float without fused operations (the file is built with -ffp-contract=off), so a block
// encodes to the same bytes on every run and build.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "shape_files/bc7_tables.h"
#include "shape_files/block_codec.h"

namespace vyr_editor {

// ------------------------------------------------------------------------------------------------
// [SECTION] Parameters and tables
// ------------------------------------------------------------------------------------------------

Bc7EncoderParams bc7_encoder_params = {};
std::once_flag bc7_encoder_initialised;

namespace {

constexpr uint32_t kModeBit(uint32_t mode) { return 1u << mode; }
constexpr uint64_t kNoError = ~0ull;
constexpr uint32_t kMaxPartitions = 64;

// P-bit states of a quantised component: p-bit 0, p-bit 1, or no p-bit.
enum PbitState : uint32_t { kPbitZero = 0, kPbitOne = 1, kPbitNone = 2 };
// How a mode stores p-bits.
// kPbitsOne keeps every p-bit 1, so an alpha code of 127 decodes to 255 (opaque blocks in mode 6).
enum PbitKind : uint32_t { kPbitsNone = 0, kPbitsPerEndpoint = 1, kPbitsShared = 2, kPbitsOne = 3 };

// The nearest code of `bits` bits (with a p-bit state) to every 8-bit value, and what it decodes to.
struct QuantisationTables {
    uint8_t code[9][3][256];
    uint8_t value[9][3][256];
};
QuantisationTables quantisation;

// Mode 5 endpoints (7-bit codes) whose index-1 palette entry is exactly each 8-bit value.
struct SingleColourEndpoints {
    uint8_t low, high;
};
SingleColourEndpoints single_colour[256];

// The index whose weight is nearest to each weight 0 to 64, for 2-, 3- and 4-bit indices.
uint8_t nearest_index[5][65];

uint32_t DecodedComponent(uint32_t code, uint32_t bits, uint32_t state) {
    if (state == kPbitNone) return Bc7Expand(code, bits);
    return Bc7Expand((code << 1) | state, bits + 1);
}

void FillQuantisationTables() {
    for (uint32_t bits = 4; bits <= 8; ++bits) {
        for (uint32_t state = 0; state < 3; ++state) {
            if (bits == 8 && state != kPbitNone) continue;
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t best_code = 0, best_difference = 256;
                for (uint32_t code = 0; code < (1u << bits); ++code) {
                    const int32_t decoded = (int32_t)DecodedComponent(code, bits, state);
                    const uint32_t difference = (uint32_t)abs(decoded - (int32_t)v);
                    if (difference < best_difference) best_difference = difference, best_code = code;
                }
                quantisation.code[bits][state][v] = (uint8_t)best_code;
                quantisation.value[bits][state][v] = (uint8_t)DecodedComponent(best_code, bits, state);
            }
        }
    }
}

void FillSingleColourTable() {
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t best = 256;
        for (uint32_t low = 0; low < 128 && best; ++low) {
            for (uint32_t high = 0; high < 128 && best; ++high) {
                const int32_t decoded = (int32_t)Bc7Interpolate(Bc7Expand(low, 7), Bc7Expand(high, 7), kBc7Weights2[1]);
                const uint32_t difference = (uint32_t)abs(decoded - (int32_t)v);
                if (difference < best) best = difference, single_colour[v] = {(uint8_t)low, (uint8_t)high};
            }
        }
    }
}

void FillNearestIndexTable() {
    for (uint32_t bits = 2; bits <= 4; ++bits) {
        const uint8_t* weights = Bc7Weights(bits);
        for (uint32_t w = 0; w <= 64; ++w) {
            uint32_t best = 0;
            for (uint32_t k = 1; k < (1u << bits); ++k) {
                if (abs((int32_t)weights[k] - (int32_t)w) < abs((int32_t)weights[best] - (int32_t)w)) best = k;
            }
            nearest_index[bits][w] = (uint8_t)best;
        }
    }
}

} // namespace

void InitialiseBc7Encoder() {
    Bc7EncoderParams params = {};
    params.opaque_modes = kModeBit(1) | kModeBit(5) | kModeBit(6);
    params.alpha_modes = kModeBit(4) | kModeBit(5) | kModeBit(6) | kModeBit(7);
    params.partitions_tried = 4;
    params.refinement_passes = 1;
    params.good_enough_error = 32;
    params.all_rotations = true;
    params.both_index_selections = true;
    for (uint32_t& weight : params.channel_weights) weight = 1;
    bc7_encoder_params = params;
    FillQuantisationTables();
    FillSingleColourTable();
    FillNearestIndexTable();
}

Bc7EncoderParams Bc7ThoroughParams() {
    Bc7EncoderParams params = {};
    params.opaque_modes = 0xFF;
    params.alpha_modes = kModeBit(4) | kModeBit(5) | kModeBit(6) | kModeBit(7);
    params.partitions_tried = kMaxPartitions;
    params.refinement_passes = 4;
    for (uint32_t& weight : params.channel_weights) weight = 1;
    params.all_rotations = true;
    params.both_index_selections = true;
    return params;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Endpoint fitting
// ------------------------------------------------------------------------------------------------

namespace {

// How the endpoints of one subset (or of mode 4 and 5's colour or alpha part) are stored.
struct FitSettings {
    uint32_t dims;            // components: 1 (a scalar), 3 (RGB) or 4 (RGBA)
    uint32_t bits[4];         // code bits of each component, p-bit excluded
    uint32_t pbits;           // PbitKind
    uint32_t index_bits;      // 2, 3 or 4
    uint32_t passes;          // least-squares refinements after the first fit
    uint32_t weights[4];      // error weight of each component
};

// One subset's quantised endpoints and the index of each of its texels.
struct EndpointFit {
    uint8_t code[2][4];
    uint8_t pbit[2];
    uint8_t index[kBlockTexels];
    uint64_t error;
};

// The texels of one subset, as `dims` components each.
struct SubsetTexels {
    int32_t value[kBlockTexels][4];
    uint32_t count;
};

// Decodes candidate endpoints, assigns each texel its nearest palette entry and returns the error
// (kNoError once it reaches `give_up`). Dims is the component count, fixed so the loops unroll.
template <uint32_t Dims>
uint64_t AssignIndices(const SubsetTexels& texels, const FitSettings& settings, const int32_t e0[4], const int32_t e1[4],
                         uint8_t* indices, uint64_t give_up) {
    const uint32_t levels = 1u << settings.index_bits;
    const uint8_t* weights = Bc7Weights(settings.index_bits);
    int32_t palette[16][4];
    for (uint32_t k = 0; k < levels; ++k) {
        for (uint32_t c = 0; c < Dims; ++c) palette[k][c] = (int32_t)Bc7Interpolate(e0[c], e1[c], weights[k]);
    }
    int64_t direction_length = 0;
    int32_t direction[4];
    for (uint32_t c = 0; c < Dims; ++c) {
        direction[c] = e1[c] - e0[c];
        direction_length += (int64_t)direction[c] * direction[c];
    }
    // The weight of a texel's projection on the endpoints' line, in 16.16 fixed point (one
    // division per call instead of one per texel).
    const int64_t scale = direction_length > 0 ? ((int64_t)64 << 16) / direction_length : 0;
    const uint8_t* nearest_of = nearest_index[settings.index_bits];
    uint64_t error = 0;
    for (uint32_t t = 0; t < texels.count; ++t) {
        const int32_t* p = texels.value[t];
        int32_t projection = 0;
        for (uint32_t c = 0; c < Dims; ++c) projection += (p[c] - e0[c]) * direction[c];
        int64_t w = ((int64_t)projection * scale + (1 << 15)) >> 16;
        w = w < 0 ? 0 : w > 64 ? 64 : w;
        const uint32_t guess = nearest_of[w];
        const uint32_t first = guess > 0 ? guess - 1 : 0;
        const uint32_t last = guess + 1 < levels ? guess + 1 : levels - 1;
        uint32_t nearest_error = 0xFFFFFFFFu;
        uint32_t nearest = first;
        for (uint32_t k = first; k <= last; ++k) {
            uint32_t e = 0;
            for (uint32_t c = 0; c < Dims; ++c) {
                const int32_t d = p[c] - palette[k][c];
                e += (uint32_t)(d * d) * settings.weights[c];
            }
            if (e < nearest_error) nearest_error = e, nearest = k;
        }
        indices[t] = (uint8_t)nearest;
        error += nearest_error;
        if (error >= give_up) return kNoError;
    }
    return error;
}

// Quantises float endpoints with one p-bit choice and keeps the fit when it beats `best`.
template <uint32_t Dims>
void TryEndpoints(const SubsetTexels& texels, const FitSettings& settings, const float a[4], const float b[4],
                  uint32_t p0, uint32_t p1, EndpointFit* best) {
    EndpointFit fit;
    int32_t e[2][4] = {};
    const float* ends[2] = {a, b};
    const uint32_t states[2] = {p0, p1};
    for (uint32_t end = 0; end < 2; ++end) {
        for (uint32_t c = 0; c < Dims; ++c) {
            float v = ends[end][c] + 0.5f;
            const int32_t target = v < 0.0f ? 0 : v > 255.0f ? 255 : (int32_t)v;
            fit.code[end][c] = quantisation.code[settings.bits[c]][states[end]][target];
            e[end][c] = quantisation.value[settings.bits[c]][states[end]][target];
        }
        fit.pbit[end] = (uint8_t)(states[end] == kPbitOne);
    }
    fit.error = AssignIndices<Dims>(texels, settings, e[0], e[1], fit.index, best->error);
    if (fit.error < best->error) *best = fit;
}

// Tries every p-bit choice the mode allows for a pair of float endpoints.
template <uint32_t Dims>
void TryPbitChoices(const SubsetTexels& texels, const FitSettings& settings, const float a[4], const float b[4],
                    EndpointFit* best) {
    switch (settings.pbits) {
        case kPbitsNone: TryEndpoints<Dims>(texels, settings, a, b, kPbitNone, kPbitNone, best); break;
        case kPbitsOne: TryEndpoints<Dims>(texels, settings, a, b, kPbitOne, kPbitOne, best); break;
        case kPbitsShared:
            for (uint32_t p = 0; p < 2; ++p) TryEndpoints<Dims>(texels, settings, a, b, p, p, best);
            break;
        default:
            for (uint32_t p = 0; p < 4; ++p) TryEndpoints<Dims>(texels, settings, a, b, p & 1u, p >> 1, best);
            break;
    }
}

// The p-bit of each endpoint whose quantised components lie nearest to it (a shared p-bit: nearest
// for both endpoints together).
template <uint32_t Dims>
void NearestPbits(const FitSettings& settings, const float a[4], const float b[4], uint32_t* p0, uint32_t* p1) {
    if (settings.pbits == kPbitsNone || settings.pbits == kPbitsOne) {
        *p0 = *p1 = settings.pbits == kPbitsOne ? kPbitOne : kPbitNone;
        return;
    }
    float error[2][2] = {};
    const float* ends[2] = {a, b};
    for (uint32_t end = 0; end < 2; ++end) {
        for (uint32_t state = 0; state < 2; ++state) {
            for (uint32_t c = 0; c < Dims; ++c) {
                const float v = ends[end][c] + 0.5f;
                const int32_t target = v < 0.0f ? 0 : v > 255.0f ? 255 : (int32_t)v;
                const float d = (float)quantisation.value[settings.bits[c]][state][target] - ends[end][c];
                error[end][state] += d * d * (float)settings.weights[c];
            }
        }
    }
    if (settings.pbits == kPbitsShared) {
        *p0 = *p1 = error[0][1] + error[1][1] < error[0][0] + error[1][0] ? 1u : 0u;
    } else {
        *p0 = error[0][1] < error[0][0] ? 1u : 0u;
        *p1 = error[1][1] < error[1][0] ? 1u : 0u;
    }
}

// The endpoints that minimise the squared error for fixed indices; false when the indices do not
// pin two endpoints down (all the same).
template <uint32_t Dims>
bool LeastSquaresEndpoints(const SubsetTexels& texels, const FitSettings& settings, const uint8_t* indices, float a[4],
                           float b[4]) {
    const uint8_t* weights = Bc7Weights(settings.index_bits);
    float aa = 0.0f, ab = 0.0f, bb = 0.0f;
    float xa[4] = {}, xb[4] = {};
    for (uint32_t t = 0; t < texels.count; ++t) {
        const float w = (float)weights[indices[t]] * (1.0f / 64.0f);
        const float v = 1.0f - w;
        aa += v * v;
        ab += v * w;
        bb += w * w;
        for (uint32_t c = 0; c < Dims; ++c) {
            xa[c] += v * (float)texels.value[t][c];
            xb[c] += w * (float)texels.value[t][c];
        }
    }
    const float determinant = aa * bb - ab * ab;
    if (fabsf(determinant) < 1e-6f) return false;
    const float inverse = 1.0f / determinant;
    for (uint32_t c = 0; c < Dims; ++c) {
        a[c] = (bb * xa[c] - ab * xb[c]) * inverse;
        b[c] = (aa * xb[c] - ab * xa[c]) * inverse;
    }
    return true;
}

// The principal axis of the texels around their mean (power iteration), and the extreme texels'
// projections on it as the first endpoints.
template <uint32_t Dims>
void PrincipalEndpoints(const SubsetTexels& texels, float a[4], float b[4]) {
    float mean[4] = {};
    for (uint32_t t = 0; t < texels.count; ++t) {
        for (uint32_t c = 0; c < Dims; ++c) mean[c] += (float)texels.value[t][c];
    }
    for (uint32_t c = 0; c < Dims; ++c) mean[c] /= (float)texels.count;
    float covariance[4][4] = {};
    int32_t low[4] = {255, 255, 255, 255}, high[4] = {};
    for (uint32_t t = 0; t < texels.count; ++t) {
        float d[4];
        for (uint32_t c = 0; c < Dims; ++c) {
            d[c] = (float)texels.value[t][c] - mean[c];
            if (texels.value[t][c] < low[c]) low[c] = texels.value[t][c];
            if (texels.value[t][c] > high[c]) high[c] = texels.value[t][c];
        }
        for (uint32_t i = 0; i < Dims; ++i) {
            for (uint32_t j = 0; j < Dims; ++j) covariance[i][j] += d[i] * d[j];
        }
    }
    float axis[4] = {};
    for (uint32_t c = 0; c < Dims; ++c) axis[c] = (float)(high[c] - low[c]);
    for (uint32_t iteration = 0; iteration < 6; ++iteration) {
        float next[4] = {};
        float length = 0.0f;
        for (uint32_t i = 0; i < Dims; ++i) {
            for (uint32_t j = 0; j < Dims; ++j) next[i] += covariance[i][j] * axis[j];
            length += next[i] * next[i];
        }
        if (length < 1e-12f) break;
        const float scale = 1.0f / sqrtf(length);
        for (uint32_t c = 0; c < Dims; ++c) axis[c] = next[c] * scale;
    }
    float length = 0.0f;
    for (uint32_t c = 0; c < Dims; ++c) length += axis[c] * axis[c];
    if (length < 1e-12f) {
        for (uint32_t c = 0; c < Dims; ++c) a[c] = b[c] = mean[c];
        return;
    }
    const float scale = 1.0f / sqrtf(length);
    for (uint32_t c = 0; c < Dims; ++c) axis[c] *= scale;
    float t_low = 0.0f, t_high = 0.0f;
    for (uint32_t t = 0; t < texels.count; ++t) {
        float projection = 0.0f;
        for (uint32_t c = 0; c < Dims; ++c) projection += ((float)texels.value[t][c] - mean[c]) * axis[c];
        if (projection < t_low) t_low = projection;
        if (projection > t_high) t_high = projection;
    }
    for (uint32_t c = 0; c < Dims; ++c) {
        a[c] = mean[c] + axis[c] * t_low;
        b[c] = mean[c] + axis[c] * t_high;
    }
}

// The best quantised endpoints and indices for one subset's texels.
template <uint32_t Dims>
EndpointFit FitEndpointsOf(const SubsetTexels& texels, const FitSettings& settings) {
    EndpointFit best;
    memset(&best, 0, sizeof(best));
    best.error = kNoError;
    float a[4] = {}, b[4] = {};
    PrincipalEndpoints<Dims>(texels, a, b);
    TryPbitChoices<Dims>(texels, settings, a, b, &best);
    // Refinements keep to the nearest p-bits: every choice was tried on the first fit.
    for (uint32_t pass = 0; pass < settings.passes && best.error != 0; ++pass) {
        if (!LeastSquaresEndpoints<Dims>(texels, settings, best.index, a, b)) break;
        const uint64_t before = best.error;
        uint32_t p0, p1;
        NearestPbits<Dims>(settings, a, b, &p0, &p1);
        TryEndpoints<Dims>(texels, settings, a, b, p0, p1, &best);
        if (best.error == before) break;
    }
    return best;
}

// The best quantised endpoints and indices for one subset's texels.
EndpointFit FitEndpoints(const SubsetTexels& texels, const FitSettings& settings) {
    switch (settings.dims) {
        case 1: return FitEndpointsOf<1>(texels, settings);
        case 3: return FitEndpointsOf<3>(texels, settings);
        default: return FitEndpointsOf<4>(texels, settings);
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Partition estimates
// ------------------------------------------------------------------------------------------------

// The moments of a group of texels, from which its scatter around the best-fitting line follows:
// the count, the sums of each component and the sums of each product of two components (exact
// integers; 16 of them so the sums vectorise).
constexpr uint32_t kMoments = 16;
constexpr uint8_t kProductFirst[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
constexpr uint8_t kProductSecond[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};

struct alignas(16) Moments {
    int32_t value[kMoments];
};

Moments TexelMoments(const int32_t* texel) {
    Moments moments = {};
    moments.value[0] = 1;
    for (uint32_t c = 0; c < 4; ++c) moments.value[1 + c] = texel[c];
    for (uint32_t k = 0; k < 10; ++k) moments.value[5 + k] = texel[kProductFirst[k]] * texel[kProductSecond[k]];
    return moments;
}

void AddMoments(Moments* sum, const Moments& other) {
    for (uint32_t m = 0; m < kMoments; ++m) sum->value[m] += other.value[m];
}

// The scatter matrix of a group around its mean.
template <uint32_t Dims>
void Scatter(const Moments& moments, float scatter[4][4]) {
    const float inverse = 1.0f / (float)moments.value[0];
    float sum[4];
    for (uint32_t c = 0; c < Dims; ++c) sum[c] = (float)moments.value[1 + c];
    uint32_t k = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = i; j < 4; ++j, ++k) {
            if (i < Dims && j < Dims) scatter[i][j] = scatter[j][i] = (float)moments.value[5 + k] - sum[i] * sum[j] * inverse;
        }
    }
}

// The scatter matrix times an axis.
template <uint32_t Dims>
void Transform(const float scatter[4][4], const float axis[4], float out[4]) {
    for (uint32_t i = 0; i < Dims; ++i) {
        float row = 0.0f;
        for (uint32_t j = 0; j < Dims; ++j) row += scatter[i][j] * axis[j];
        out[i] = row;
    }
}

// The squared distance of a group's texels from their principal line: the scatter's trace less its
// largest eigenvalue, estimated by the Rayleigh quotient after two power iterations from the
// whole block's principal axis.
template <uint32_t Dims>
float LineResidual(const Moments& moments, const float block_axis[4]) {
    if (moments.value[0] < 2) return 0.0f;
    float scatter[4][4];
    Scatter<Dims>(moments, scatter);
    float trace = 0.0f;
    for (uint32_t i = 0; i < Dims; ++i) trace += scatter[i][i];
    float once[4], twice[4], thrice[4];
    Transform<Dims>(scatter, block_axis, once);
    Transform<Dims>(scatter, once, twice);
    Transform<Dims>(scatter, twice, thrice);
    float numerator = 0.0f, denominator = 0.0f;
    for (uint32_t c = 0; c < Dims; ++c) numerator += twice[c] * thrice[c], denominator += twice[c] * twice[c];
    if (denominator < 1e-12f) return trace;
    const float residual = trace - numerator / denominator;
    return residual > 0.0f ? residual : 0.0f;
}

// The principal axis of a scatter matrix by power iteration (normalised); false when it is zero.
template <uint32_t Dims>
bool PrincipalAxis(const float scatter[4][4], uint32_t iterations, float axis[4]) {
    for (uint32_t iteration = 0; iteration < iterations; ++iteration) {
        float next[4];
        Transform<Dims>(scatter, axis, next);
        float length = 0.0f;
        for (uint32_t c = 0; c < Dims; ++c) length += next[c] * next[c];
        if (length < 1e-12f) return false;
        const float scale = 1.0f / sqrtf(length);
        for (uint32_t c = 0; c < Dims; ++c) axis[c] = next[c] * scale;
    }
    return true;
}

// The texels of each subset but the first, as bit masks.
void SubsetMasks(uint32_t subsets, uint32_t partition, uint32_t masks[3]) {
    masks[1] = masks[2] = 0;
    if (subsets == 2) {
        masks[1] = kBc7Partitions2[partition];
        return;
    }
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        const uint32_t subset = Bc7Subset(subsets, partition, t);
        if (subset) masks[subset] |= 1u << t;
    }
}

// The partitions of a mode ordered by their estimated error (ties by number); returns how many.
template <uint32_t Dims>
uint32_t RankPartitionsOf(const int32_t texels[kBlockTexels][4], uint32_t subsets, uint32_t partition_count, uint32_t keep,
                          uint8_t* ranked) {
    Moments texel_moments[kBlockTexels];
    Moments all = {};
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        texel_moments[t] = TexelMoments(texels[t]);
        AddMoments(&all, texel_moments[t]);
    }
    float block_scatter[4][4];
    Scatter<Dims>(all, block_scatter);
    float block_axis[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!PrincipalAxis<Dims>(block_scatter, 4, block_axis)) block_axis[0] = block_axis[1] = block_axis[2] = block_axis[3] = 0.5f;
    float estimate[kMaxPartitions];
    for (uint32_t partition = 0; partition < partition_count; ++partition) {
        uint32_t masks[3];
        SubsetMasks(subsets, partition, masks);
        Moments groups[3] = {};
        for (uint32_t s = 1; s < subsets; ++s) {
            for (uint32_t mask = masks[s]; mask; mask &= mask - 1) AddMoments(&groups[s], texel_moments[__builtin_ctz(mask)]);
        }
        for (uint32_t m = 0; m < kMoments; ++m) groups[0].value[m] = all.value[m] - groups[1].value[m] - groups[2].value[m];
        estimate[partition] = 0.0f;
        for (uint32_t s = 0; s < subsets; ++s) estimate[partition] += LineResidual<Dims>(groups[s], block_axis);
    }
    if (keep > partition_count) keep = partition_count;
    uint32_t kept = 0;
    for (uint32_t partition = 0; partition < partition_count; ++partition) {
        // Insertion into the short list of the best `keep` so far.
        uint32_t position = kept;
        while (position > 0 && estimate[ranked[position - 1]] > estimate[partition]) --position;
        if (position >= keep) continue;
        const uint32_t last = kept < keep ? kept : keep - 1;
        for (uint32_t i = last; i > position; --i) ranked[i] = ranked[i - 1];
        ranked[position] = (uint8_t)partition;
        if (kept < keep) ++kept;
    }
    return kept;
}

uint32_t RankPartitions(const int32_t texels[kBlockTexels][4], uint32_t subsets, uint32_t partition_count, uint32_t dims,
                        uint32_t keep, uint8_t* ranked) {
    return dims == 3 ? RankPartitionsOf<3>(texels, subsets, partition_count, keep, ranked)
                     : RankPartitionsOf<4>(texels, subsets, partition_count, keep, ranked);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Modes
// ------------------------------------------------------------------------------------------------

// A whole block in one mode: endpoints per subset, colour and alpha indices.
struct BlockCandidate {
    uint32_t mode;
    uint32_t partition;
    uint32_t rotation;
    uint32_t selection;
    uint8_t code[6][4];
    uint8_t pbit[6];
    uint8_t color_index[kBlockTexels];
    uint8_t alpha_index[kBlockTexels];
    uint64_t error;
};

// The block's texels as the encoder reads them.
struct BlockTexels {
    int32_t value[kBlockTexels][4];
    bool opaque;
};

// Writes bits from the lowest up.
struct BitWriter {
    uint8_t* bytes;
    uint32_t position;

    void Write(uint32_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++position) {
            if ((value >> i) & 1u) bytes[position >> 3] |= (uint8_t)(1u << (position & 7));
        }
    }
};

// Swaps a subset's endpoints (and p-bits) and mirrors its indices, which decodes the same.
void MirrorSubset(BlockCandidate* candidate, uint32_t subset, uint32_t first_component, uint32_t component_count,
                  uint8_t* indices, uint32_t index_bits, bool swap_pbits) {
    const Bc7ModeLayout& layout = kBc7Modes[candidate->mode];
    for (uint32_t c = first_component; c < first_component + component_count; ++c) {
        const uint8_t held = candidate->code[2 * subset][c];
        candidate->code[2 * subset][c] = candidate->code[2 * subset + 1][c];
        candidate->code[2 * subset + 1][c] = held;
    }
    if (swap_pbits) {
        const uint8_t held = candidate->pbit[2 * subset];
        candidate->pbit[2 * subset] = candidate->pbit[2 * subset + 1];
        candidate->pbit[2 * subset + 1] = held;
    }
    const uint32_t top = (1u << index_bits) - 1;
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        if (Bc7Subset(layout.subsets, candidate->partition, t) == subset) indices[t] = (uint8_t)(top - indices[t]);
    }
}

// Makes every anchor texel's index fit in one bit less, as the format stores it.
void FixAnchors(BlockCandidate* candidate) {
    const Bc7ModeLayout& layout = kBc7Modes[candidate->mode];
    if (layout.index_bits2) {
        const uint32_t color_bits = candidate->selection ? layout.index_bits2 : layout.index_bits;
        const uint32_t alpha_bits = candidate->selection ? layout.index_bits : layout.index_bits2;
        if (candidate->color_index[0] >> (color_bits - 1)) MirrorSubset(candidate, 0, 0, 3, candidate->color_index, color_bits, false);
        if (candidate->alpha_index[0] >> (alpha_bits - 1)) MirrorSubset(candidate, 0, 3, 1, candidate->alpha_index, alpha_bits, false);
        return;
    }
    for (uint32_t s = 0; s < layout.subsets; ++s) {
        const uint32_t anchor = Bc7Anchor(layout.subsets, candidate->partition, s);
        if (candidate->color_index[anchor] >> (layout.index_bits - 1)) {
            MirrorSubset(candidate, s, 0, 4, candidate->color_index, layout.index_bits, true);
        }
    }
}

void PackBlock(BlockCandidate candidate, uint8_t block[kBc7BlockBytes]) {
    FixAnchors(&candidate);
    const Bc7ModeLayout& layout = kBc7Modes[candidate.mode];
    memset(block, 0, kBc7BlockBytes);
    BitWriter writer = {block, 0};
    writer.Write(1u << candidate.mode, candidate.mode + 1);
    writer.Write(candidate.partition, layout.partition_bits);
    writer.Write(candidate.rotation, layout.rotation_bits);
    writer.Write(candidate.selection, layout.selection_bits);
    const uint32_t endpoints = layout.subsets * 2u;
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t e = 0; e < endpoints; ++e) writer.Write(candidate.code[e][c], layout.color_bits);
    }
    for (uint32_t e = 0; e < endpoints; ++e) writer.Write(candidate.code[e][3], layout.alpha_bits);
    if (layout.endpoint_pbits) {
        for (uint32_t e = 0; e < endpoints; ++e) writer.Write(candidate.pbit[e], 1);
    } else if (layout.shared_pbits) {
        for (uint32_t s = 0; s < layout.subsets; ++s) writer.Write(candidate.pbit[2 * s], 1);
    }
    bool anchor[kBlockTexels] = {};
    for (uint32_t s = 0; s < layout.subsets; ++s) anchor[Bc7Anchor(layout.subsets, candidate.partition, s)] = true;
    const uint8_t* primary = candidate.selection ? candidate.alpha_index : candidate.color_index;
    const uint8_t* secondary = candidate.selection ? candidate.color_index : candidate.alpha_index;
    for (uint32_t t = 0; t < kBlockTexels; ++t) writer.Write(primary[t], layout.index_bits - (anchor[t] ? 1u : 0u));
    if (layout.index_bits2) {
        for (uint32_t t = 0; t < kBlockTexels; ++t) writer.Write(secondary[t], layout.index_bits2 - (t == 0 ? 1u : 0u));
    }
}

FitSettings SettingsFor(const Bc7EncoderParams& params, uint32_t dims, uint32_t bits, uint32_t pbits, uint32_t index_bits,
                        const uint32_t* weights) {
    FitSettings settings = {};
    settings.dims = dims;
    for (uint32_t c = 0; c < 4; ++c) settings.bits[c] = bits;
    settings.pbits = pbits;
    settings.index_bits = index_bits;
    settings.passes = params.refinement_passes;
    for (uint32_t c = 0; c < dims; ++c) settings.weights[c] = weights[c];
    return settings;
}

// Error of the alpha channel when a mode without alpha decodes it as 255.
uint64_t MissingAlphaError(const BlockTexels& texels, uint32_t weight) {
    uint64_t error = 0;
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        const int32_t d = 255 - texels.value[t][3];
        error += (uint64_t)(d * d) * weight;
    }
    return error;
}

// Modes 0 to 3, 6 and 7: colour (and alpha in 6 and 7) endpoints per subset with one index set.
void TrySubsetMode(const Bc7EncoderParams& params, const BlockTexels& texels, uint32_t mode, BlockCandidate* best) {
    const Bc7ModeLayout& layout = kBc7Modes[mode];
    const bool with_alpha = layout.alpha_bits != 0;
    const uint32_t dims = with_alpha ? 4 : 3;
    uint32_t pbits = layout.endpoint_pbits ? kPbitsPerEndpoint : layout.shared_pbits ? kPbitsShared : kPbitsNone;
    // An opaque block stays opaque: its alpha endpoints must decode to 255.
    if (with_alpha && texels.opaque) pbits = kPbitsOne;
    const FitSettings settings = SettingsFor(params, dims, layout.color_bits, pbits, layout.index_bits, params.channel_weights);
    const uint64_t alpha_error = with_alpha ? 0 : MissingAlphaError(texels, params.channel_weights[3]);
    if (alpha_error >= best->error) return;

    uint8_t ranked[kMaxPartitions] = {};
    uint32_t partitions = 1;
    if (layout.subsets > 1) {
        partitions = RankPartitions(texels.value, layout.subsets, 1u << layout.partition_bits, dims,
                                    params.partitions_tried ? params.partitions_tried : 1, ranked);
    }
    for (uint32_t r = 0; r < partitions; ++r) {
        BlockCandidate candidate;
        memset(&candidate, 0, sizeof(candidate));
        candidate.mode = mode;
        candidate.partition = ranked[r];
        candidate.error = alpha_error;
        for (uint32_t s = 0; s < layout.subsets && candidate.error < best->error; ++s) {
            SubsetTexels subset = {};
            uint8_t members[kBlockTexels];
            for (uint32_t t = 0; t < kBlockTexels; ++t) {
                if (Bc7Subset(layout.subsets, candidate.partition, t) != s) continue;
                members[subset.count] = (uint8_t)t;
                memcpy(subset.value[subset.count++], texels.value[t], sizeof(int32_t) * 4);
            }
            const EndpointFit fit = FitEndpoints(subset, settings);
            if (fit.error == kNoError) {
                candidate.error = kNoError;
                break;
            }
            candidate.error += fit.error;
            for (uint32_t end = 0; end < 2; ++end) {
                for (uint32_t c = 0; c < 4; ++c) candidate.code[2 * s + end][c] = c < dims ? fit.code[end][c] : 0;
                candidate.pbit[2 * s + end] = fit.pbit[end];
            }
            for (uint32_t i = 0; i < subset.count; ++i) candidate.color_index[members[i]] = fit.index[i];
        }
        if (candidate.error < best->error) *best = candidate;
    }
}

// Modes 4 and 5: one subset whose colour and alpha (after a rotation) have separate indices.
void TrySeparateAlphaMode(const Bc7EncoderParams& params, const BlockTexels& texels, uint32_t mode, BlockCandidate* best) {
    const Bc7ModeLayout& layout = kBc7Modes[mode];
    // An opaque block's alpha needs no channel of its own: mode 6 beats mode 5 without a rotation.
    const uint32_t first_rotation = params.all_rotations && texels.opaque ? 1 : 0;
    const uint32_t rotations = params.all_rotations ? 4 : 1;
    const uint32_t selections = layout.selection_bits && params.both_index_selections ? 2 : 1;
    for (uint32_t rotation = first_rotation; rotation < rotations; ++rotation) {
        uint32_t weights[4] = {params.channel_weights[0], params.channel_weights[1], params.channel_weights[2],
                               params.channel_weights[3]};
        SubsetTexels color = {}, alpha = {};
        color.count = alpha.count = kBlockTexels;
        for (uint32_t t = 0; t < kBlockTexels; ++t) {
            int32_t value[4];
            memcpy(value, texels.value[t], sizeof(value));
            if (rotation) {
                const int32_t held = value[3];
                value[3] = value[rotation - 1];
                value[rotation - 1] = held;
            }
            memcpy(color.value[t], value, sizeof(int32_t) * 3);
            alpha.value[t][0] = value[3];
        }
        if (rotation) {
            const uint32_t held = weights[3];
            weights[3] = weights[rotation - 1];
            weights[rotation - 1] = held;
        }
        for (uint32_t selection = 0; selection < selections; ++selection) {
            const uint32_t color_index_bits = selection ? layout.index_bits2 : layout.index_bits;
            const uint32_t alpha_index_bits = selection ? layout.index_bits : layout.index_bits2;
            const FitSettings color_settings = SettingsFor(params, 3, layout.color_bits, kPbitsNone, color_index_bits, weights);
            const FitSettings alpha_settings = SettingsFor(params, 1, layout.alpha_bits, kPbitsNone, alpha_index_bits, weights + 3);
            const EndpointFit color_fit = FitEndpoints(color, color_settings);
            if (color_fit.error >= best->error) continue;
            const EndpointFit alpha_fit = FitEndpoints(alpha, alpha_settings);
            if (alpha_fit.error == kNoError || color_fit.error + alpha_fit.error >= best->error) continue;
            BlockCandidate candidate;
            memset(&candidate, 0, sizeof(candidate));
            candidate.mode = mode;
            candidate.rotation = rotation;
            candidate.selection = selection;
            candidate.error = color_fit.error + alpha_fit.error;
            for (uint32_t end = 0; end < 2; ++end) {
                for (uint32_t c = 0; c < 3; ++c) candidate.code[end][c] = color_fit.code[end][c];
                candidate.code[end][3] = alpha_fit.code[end][0];
            }
            memcpy(candidate.color_index, color_fit.index, kBlockTexels);
            memcpy(candidate.alpha_index, alpha_fit.index, kBlockTexels);
            *best = candidate;
        }
    }
}

// A block of one colour: mode 5's single-colour endpoints give it exactly.
BlockCandidate SingleColourBlock(const BlockTexels& texels) {
    BlockCandidate candidate;
    memset(&candidate, 0, sizeof(candidate));
    candidate.mode = 5;
    for (uint32_t c = 0; c < 3; ++c) {
        const SingleColourEndpoints& ends = single_colour[texels.value[0][c]];
        candidate.code[0][c] = ends.low;
        candidate.code[1][c] = ends.high;
    }
    candidate.code[0][3] = candidate.code[1][3] = (uint8_t)texels.value[0][3];
    memset(candidate.color_index, 1, kBlockTexels);
    return candidate;
}

bool IsSingleColour(const uint8_t texels[kBlockTexels * 4]) {
    for (uint32_t t = 1; t < kBlockTexels; ++t) {
        if (memcmp(texels, texels + 4 * t, 4) != 0) return false;
    }
    return true;
}

} // namespace

void EncodeBc7BlockWith(const Bc7EncoderParams& params, const uint8_t texels[kBlockTexels * 4], uint8_t block[kBc7BlockBytes]) {
    std::call_once(bc7_encoder_initialised, InitialiseBc7Encoder);
    BlockTexels block_texels;
    block_texels.opaque = true;
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        for (uint32_t c = 0; c < 4; ++c) block_texels.value[t][c] = texels[4 * t + c];
        if (texels[4 * t + 3] != 255) block_texels.opaque = false;
    }
    if (IsSingleColour(texels)) {
        PackBlock(SingleColourBlock(block_texels), block);
        return;
    }
    BlockCandidate best;
    memset(&best, 0, sizeof(best));
    best.error = kNoError;
    const uint32_t modes = block_texels.opaque ? params.opaque_modes : params.alpha_modes;
    // Mode 6 first: its error bounds the partitioned searches that follow.
    static const uint8_t kOrder[kBc7ModeCount] = {6, 5, 4, 1, 3, 7, 0, 2};
    for (uint32_t mode : kOrder) {
        if (best.error <= params.good_enough_error) break;
        if (!(modes & kModeBit(mode))) continue;
        if (kBc7Modes[mode].index_bits2) {
            TrySeparateAlphaMode(params, block_texels, mode, &best);
        } else {
            TrySubsetMode(params, block_texels, mode, &best);
        }
    }
    if (best.error == kNoError) {
        // No mode was allowed: mode 6 always can encode the block.
        Bc7EncoderParams fallback = params;
        fallback.opaque_modes = fallback.alpha_modes = kModeBit(6);
        TrySubsetMode(fallback, block_texels, 6, &best);
    }
    PackBlock(best, block);
}

void EncodeBc7Block(const uint8_t texels[kBlockTexels * 4], uint8_t block[kBc7BlockBytes]) {
    std::call_once(bc7_encoder_initialised, InitialiseBc7Encoder);
    EncodeBc7BlockWith(bc7_encoder_params, texels, block);
}

} // namespace vyr_editor
