// The emission grid: which emitters spawn on one and how (the grid mode flags), how many points it
// has, and the walk from a running point number to grid coordinates.

#include "vyrelight.h"
#include "spawn/icospheres.h"
#include "spawn/spawn_sequences.h"

namespace {

// Emission types that have a grid.

// A grid count setting as a whole number of points: its truncation, 1 when it is not above 1
// (NaN included), saturating at the largest u32.
uint32_t grid_count(float value) {
    if (!(value > 1.0f)) return 1;
    return vyr__random_trunc_u32(value);
}

// A grid count setting as a float of at least 1 (NaN gives 1).
float at_least_one(float value) {
    return value > 1.0f ? value : 1.0f;
}

// Position o of a ring around an X x Y face, Y > 1: the bottom row, then the two sides alternating
// left and right and rising one row every two points, then the top row.
void ring_point(uint64_t o, uint64_t X, uint64_t Y, uint64_t L, uint64_t* x, uint64_t* y) {
    if (o < X) {
        *x = o;
        *y = 0;
    } else if (o < L - X) {
        *x = ((o - X) & 1) ? X - 1 : 0;
        *y = (o - X) / 2 + 1;
    } else {
        *x = X + o - L;
        *y = Y - 1;
    }
}

} // namespace

uint32_t vyr__generated_grid_setup(uint32_t emission_type, uint32_t state_flags, uint32_t property_flags,
                                   const vyr_shared_emitter_properties_s* shared, uint32_t* dims) {
    if (!shared || !(state_flags & VYR_STATE_SPAWN_ON_GRID)) return 0;
    const bool round = emission_type == vyr_emission_cylinder || emission_type == vyr_emission_disc;
    const bool eligible = emission_type == vyr_emission_area || emission_type == vyr_emission_line || (round && !(state_flags & VYR_STATE_FILL_AREA));
    if (!eligible) return 0;

    dims[0] = grid_count(shared->grid_rows);
    dims[1] = grid_count(shared->grid_columns);
    dims[2] = grid_count(shared->grid_depth);
    if (state_flags & VYR_STATE_GRID_SPAWN_RANDOM) return VYR_GRID_MODE_ON | VYR_GRID_MODE_RANDOM;

    uint32_t flags = VYR_GRID_MODE_ON;
    if (property_flags & VYR_PROPERTY_AREA_OPEN_ENDS) flags |= VYR_GRID_MODE_OPEN_ENDS;
    if (state_flags & VYR_STATE_FILL_AREA) flags |= VYR_GRID_MODE_FILL_AREA;
    const bool clockwise = (state_flags & VYR_STATE_GRID_SPAWN_CLOCKWISE) != 0;
    if (round ? clockwise : !clockwise) flags |= VYR_GRID_MODE_REVERSE;
    return flags;
}

uint32_t vyr__icosphere_set_for_rows(float rows) {
    if (!(rows > 0.0f)) return 0;
    if (rows >= (float)(VYR_ICOSPHERE_COUNT - 1)) return VYR_ICOSPHERE_COUNT - 1;
    return (uint32_t)rows;
}

float vyr__grid_points_spawn_amount(const vyr_common_state_properties_s& common, const vyr_shared_emitter_properties_s* shared,
                                    float amount) {
    const float X = at_least_one(shared->grid_rows);
    const float Y = at_least_one(shared->grid_columns);
    const float Z = at_least_one(shared->grid_depth);
    switch (shared->emission_type) {
    case vyr_emission_area:
        // A lattice one point thin is all surface: every point counts once, as the grid walk visits it.
        if (common.state_flags & VYR_STATE_FILL_AREA) return X * Y * Z;
        if (common.property_flags & VYR_PROPERTY_AREA_OPEN_ENDS) {
            if (Y < 2.0f) return X * Y * Z;
            return 2.0f * Y * Z + 2.0f * X * Z - 4.0f * Z;
        }
        if (Y < 2.0f || Z < 2.0f) return X * Y * Z;
        return (2.0f * X + 2.0f * Z - 4.0f) * (Y - 2.0f) + 2.0f * X * Z;
    case vyr_emission_line:
        return Y;
    case vyr_emission_ellipse:
    case vyr_emission_disc:
        return X;
    case vyr_emission_cylinder:
        return X * Y;
    case vyr_emission_icosphere:
        return (float)vyr__icosphere_point_count(vyr__icosphere_set_for_rows(X));
    default:
        return amount;
    }
}

void vyr__grid_march_point(uint32_t type, uint32_t grid_flags, const uint32_t* dims, uint32_t n, uint32_t* out) {
    // 64-bit products: X x Y of two large counts must not wrap to 0 and divide by it.
    const uint64_t X = dims[0] ? dims[0] : 1;
    const uint64_t Y = dims[1] ? dims[1] : 1;
    const uint64_t Z = dims[2] ? dims[2] : 1;
    uint64_t x = 0, y = 0, z = 0;

    if (type == vyr_emission_line) {
        y = n;
    } else if (type != vyr_emission_area && type != vyr_emission_cylinder) {
        x = n;
    } else if (type == vyr_emission_cylinder) {
        x = n % X;
        y = n / X;
    } else if (grid_flags & VYR_GRID_MODE_FILL_AREA) {
        x = n % X;
        y = (n / X) % Y;
        z = n / (X * Y);
    } else if (grid_flags & VYR_GRID_MODE_OPEN_ENDS) {
        // One ring around the box per z layer.
        if (Y == 1) {
            x = n % X;
            z = n / X;
        } else {
            const uint64_t L = 2 * Y + 2 * X - 4;
            z = n / L;
            ring_point(n % L, X, Y, L, &x, &y);
        }
    } else {
        // The closed surface: the first z face, the middle rings, the last z face.
        const uint64_t face = X * Y;
        if (Z == 1 || n < face) {
            x = n % X;
            y = n / X;
        } else {
            const uint64_t L = 2 * Y + 2 * X - 4;
            const uint64_t M = Y == 1 ? X : L;
            const uint64_t middle = (Z - 2) * M;
            const uint64_t k = n - face;
            if (k < middle) {
                z = k / M + 1;
                if (Y == 1) x = k % M;
                else ring_point(k % M, X, Y, L, &x, &y);
            } else {
                const uint64_t m = k - middle;
                z = Z - 1;
                x = m % X;
                y = m / X;
            }
        }
    }
    out[0] = (uint32_t)x;
    out[1] = (uint32_t)y;
    out[2] = (uint32_t)z;
}

uint32_t vyr__generated_grid_setup(const vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, uint32_t* dims) {
    return vyr__generated_grid_setup(entry->emission_type, emitter.common.state_flags, emitter.common.property_flags, entry->shared_properties, dims);
}

uint32_t vyr__grid_pass_points(uint32_t type, uint32_t grid_flags, const uint32_t* dims) {
    const uint64_t X = dims[0] ? dims[0] : 1;
    const uint64_t Y = dims[1] ? dims[1] : 1;
    const uint64_t Z = dims[2] ? dims[2] : 1;
    uint64_t n;
    if (type == vyr_emission_line) {
        n = Y;
    } else if (type == vyr_emission_cylinder) {
        n = X * Y;
    } else if (type == vyr_emission_area) {
        const uint64_t per = Y == 1 ? X : 2 * X + 2 * Y - 4;
        if (grid_flags & VYR_GRID_MODE_FILL_AREA) n = X * Y * Z;
        else if (grid_flags & VYR_GRID_MODE_OPEN_ENDS) n = per * Z;
        else if (Z == 1) n = X * Y;
        else n = 2 * X * Y + per * (Z - 2);
    } else {
        n = X;
    }
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)n;
}

// The position on a ring around an X x Y face (Y > 1) of the point (x, y); points inside the face
// go to the nearer side.
static uint64_t vyr__ring_index(uint64_t x, uint64_t y, uint64_t X, uint64_t Y, uint64_t L) {
    if (y == 0) return x;
    if (y == Y - 1) return L - X + x;
    const uint64_t right = (X > 1 && 2 * x >= X) ? 1 : 0;
    return X + 2 * (y - 1) + right;
}

uint32_t vyr__grid_walk_index(uint32_t type, uint32_t grid_flags, const uint32_t* dims, const uint32_t* point) {
    const uint64_t X = dims[0] ? dims[0] : 1;
    const uint64_t Y = dims[1] ? dims[1] : 1;
    const uint64_t Z = dims[2] ? dims[2] : 1;
    const uint64_t x = point[0] < X ? point[0] : X - 1;
    const uint64_t y = point[1] < Y ? point[1] : Y - 1;
    const uint64_t z = point[2] < Z ? point[2] : Z - 1;
    uint64_t n;
    if (type == vyr_emission_line) {
        n = y;
    } else if (type == vyr_emission_cylinder) {
        n = y * X + x;
    } else if (type != vyr_emission_area) {
        n = x;
    } else if (grid_flags & VYR_GRID_MODE_FILL_AREA) {
        n = (z * Y + y) * X + x;
    } else if (grid_flags & VYR_GRID_MODE_OPEN_ENDS) {
        if (Y == 1) n = z * X + x;
        else n = z * (2 * Y + 2 * X - 4) + vyr__ring_index(x, y, X, Y, 2 * Y + 2 * X - 4);
    } else {
        const uint64_t face = X * Y;
        const uint64_t L = 2 * Y + 2 * X - 4;
        const uint64_t M = Y == 1 ? X : L;
        if (Z == 1 || z == 0) n = y * X + x;
        else if (z == Z - 1) n = face + (Z - 2) * M + y * X + x;
        else n = face + (z - 1) * M + (Y == 1 ? x : vyr__ring_index(x, y, X, Y, L));
    }
    return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)n;
}
