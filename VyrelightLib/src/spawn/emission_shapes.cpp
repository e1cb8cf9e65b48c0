// Emission shapes: placing new particles on an Area (box), Ellipse (ellipsoid), Disc or Cylinder.
//
// Sections:
//   [SECTION] Common frame: placement at the anchor, grid counts, low-discrepancy points
//   [SECTION] Area
//   [SECTION] Ellipse
//   [SECTION] Disc
//   [SECTION] Cylinder
//
// Grid cursors live in the emitter state as floats holding whole coordinates; the walks work on
// them as integers and write them back. Grid counts are whole numbers of at least 1, so a count
// setting below 1 (or NaN) in a library cannot drive a cursor negative or a walk into a loop.

#include <math.h>

#include "vyrelight.h"
#include "maths/gpu_packing.h"
#include "spawn/emission_shapes.h"
#include "spawn/spawn_anchor.h"
#include "spawn/spawn_sequences.h"

// ------------------------------------------------------------------------------------------------
// [SECTION] Common frame: placement at the anchor, grid counts, low-discrepancy points
// ------------------------------------------------------------------------------------------------

void vyr__place_spawn_point(vyr_spawn_work_entry_s* entry, const vyr_particle_emitter_state_s& emitter, vyr_particle_soa_s* particles, uint32_t j,
                            uint32_t row, double t, vyr_vec3_t point) {
    if (!(emitter.common.state_flags & VYR_STATE_RELATIVE_POSITION)) {
        // The anchor may move the entry on to another user spawn location, which changes its rotation
        // and size multipliers: read them after it.
        const vyr_vec3_t anchor = vyr__spawn_anchor(entry, emitter, j, (float)t);
        const vyr_vec3_t local = {point.x * entry->size_multipliers[0] + emitter.handle.x, point.y * entry->size_multipliers[1] + emitter.handle.y,
                                  point.z * entry->size_multipliers[2] + emitter.handle.z};
        const vyr_vec3_t turned = vyr__rotate_vector_quaternion(entry->rotation, local);
        const float g = entry->overall_scale;
        point = {turned.x * g + anchor.x, turned.y * g + anchor.y, turned.z * g + anchor.z};
    }
    particles->position_x[row] = point.x;
    particles->position_y[row] = point.y;
    particles->position_z[row] = point.z;
}

float vyr__halton(uint32_t k, uint32_t base) {
    const float factor = 1.0f / (float)base;
    float value = 0.0f;
    float f = factor;
    while (k > 0) {
        value += (float)(k % base) * f;
        k /= base;
        f *= factor;
    }
    return value;
}

namespace {

// A sequence value shifted by a per-job amount and wrapped back into [0, 1).
float shifted(float value, float shift) {
    const float r = value + shift;
    return r >= 1.0f ? r - 1.0f : r;
}

int32_t cursor_value(float c) {
    return vyr__random_trunc_i32(c != c ? 0.0f : c);
}

// A stored cursor coordinate on a grid axis of `count` points. The cursor outlives changes to the
// grid counts (and a switch from an emission type that keeps other numbers in it), so a coordinate
// past the axis is brought back onto it; the walks then carry on from the grid's edge.
int32_t grid_cursor(float c, int32_t count) {
    const int32_t value = cursor_value(c);
    return value < 0 ? 0 : (value >= count ? count - 1 : value);
}

// A draw times a count, truncated: a grid coordinate. A draw rounds up to exactly 1 about once in
// 2^25, which would give the count itself, a point one step past the grid: it takes the last point.
int32_t cell_of_draw(float draw, int32_t count) {
    const int32_t cell = (int32_t)vyr__random_trunc_u32(draw * (float)count);
    return cell < count ? cell : count - 1;
}

int32_t draw_cell(vyr_random_s* random, int32_t count) {
    return cell_of_draw(vyr_GenerateRandom(random), count);
}

// Spacing of a grid axis: the size over count - 1 gaps, or the whole size for one or two points.
float grid_spacing(float size, int32_t count) {
    return (float)(count - 1) > 1.0f ? size / (float)(count - 1) : size;
}

} // namespace

uint32_t vyr__spawn_grid_count(float count) {
    if (!(count >= 1.0f)) return 1;
    if (count >= 1048576.0f) return 1048576;
    return (uint32_t)count;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Area
// ------------------------------------------------------------------------------------------------

namespace {

const vyr_vec3_t area_face_normals[6] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                                         {0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};

// -1 at the first coordinate, 1 at the last, else 0 (the first wins on a one-point axis).
float edge_component(int32_t c, int32_t count) {
    return c == 0 ? -1.0f : (c == count - 1 ? 1.0f : 0.0f);
}

// The box an Area emitter spawns in, its grid, and the grid walk's cursor.
struct area_box_s {
    float hw, hh, hd;          // half sizes
    int32_t gx, gy, gz;        // grid points per axis
    float sx, sy, sz;          // grid spacing per axis
    uint32_t faces;            // 4 with open ends, else 6
    bool open_ends;
    bool random_points;        // grid points drawn, not walked
    bool clockwise;            // the walk's direction
    int32_t cx, cy, cz;        // the walk's cursor
};

vyr_vec3_t lattice_point(const area_box_s& box) {
    return {box.cx * box.sx - box.hw, box.cy * box.sy - box.hh, box.cz * box.sz - box.hd};
}

// A point of the whole lattice: drawn, or the walk's next, forwards or backwards.
vyr_vec3_t filled_grid_point(area_box_s* box, vyr_random_s* random) {
    if (box->random_points) {
        box->cx = draw_cell(random, box->gx);
        box->cy = draw_cell(random, box->gy);
        box->cz = draw_cell(random, box->gz);
        return lattice_point(*box);
    }
    if (box->clockwise) {
        const vyr_vec3_t point = lattice_point(*box);
        if (++box->cx >= box->gx) {
            box->cx = 0;
            if (++box->cy >= box->gy) {
                box->cy = 0;
                if (++box->cz >= box->gz) box->cz = 0;
            }
        }
        return point;
    }
    if (--box->cx < 0) {
        box->cx = box->gx - 1;
        if (--box->cy < 0) {
            box->cy = box->gy - 1;
            if (--box->cz < 0) box->cz = box->gz - 1;
        }
    }
    return lattice_point(*box);
}

// A point of the lattice's surface (and its face's normal): on a drawn face, or the walk's next.
// Inner rows of middle layers hold only their two end points: the walk jumps across. A one-point
// row still steps by one, so the walk cannot stall there.
vyr_vec3_t surface_grid_point(area_box_s* box, vyr_random_s* random, vyr_vec3_t* normal) {
    if (box->random_points) {
        const uint32_t face = vyr__random_trunc_u32(vyr_GenerateRandom(random) * (float)box->faces);
        const float r2 = vyr_GenerateRandom(random);
        const float r3 = vyr_GenerateRandom(random);
        if (face < box->faces) {
            if (face < 2) {
                box->cx = face == 0 ? 0 : box->gx - 1;
                box->cy = cell_of_draw(r2, box->gy);
                box->cz = cell_of_draw(r3, box->gz);
            } else if (face < 4) {
                box->cy = face == 2 ? 0 : box->gy - 1;
                box->cx = cell_of_draw(r2, box->gx);
                box->cz = cell_of_draw(r3, box->gz);
            } else {
                box->cz = face == 4 ? box->gz - 1 : 0;
                box->cx = cell_of_draw(r2, box->gx);
                box->cy = cell_of_draw(r3, box->gy);
            }
            *normal = area_face_normals[face];
        }
        return lattice_point(*box);
    }
    const bool inner = box->cy > 0 && box->cy < box->gy - 1 && ((box->cz > 0 && box->cz < box->gz - 1) || box->open_ends);
    const int32_t row_step = inner && box->gx > 2 ? box->gx - 1 : 1;
    if (box->clockwise) {
        const vyr_vec3_t point = lattice_point(*box);
        *normal = {edge_component(box->cx, box->gx), edge_component(box->cy, box->gy), edge_component(box->cz, box->gz)};
        box->cx += row_step;
        if (box->cx >= box->gx) {
            box->cx = 0;
            if (++box->cy >= box->gy) {
                box->cy = 0;
                if (++box->cz >= box->gz) box->cz = 0;
            }
        }
        return point;
    }
    box->cx -= row_step;
    if (box->cx < 0) {
        box->cx = box->gx - 1;
        if (--box->cy < 0) {
            box->cy = box->gy - 1;
            if (--box->cz < 0) box->cz = box->gz - 1;
        }
    }
    *normal = {edge_component(box->cx, box->gx), edge_component(box->cy, box->gy), edge_component(box->cz, box->gz)};
    return lattice_point(*box);
}

// A point drawn uniformly in the box.
vyr_vec3_t filled_point(const area_box_s& box, vyr_random_s* random) {
    const float r1 = vyr_GenerateRandom(random);
    const float r2 = vyr_GenerateRandom(random);
    const float r3 = vyr_GenerateRandom(random);
    return {box.hw - r1 * 2.0f * box.hw, box.hh - r2 * 2.0f * box.hh, box.hd - r3 * 2.0f * box.hd};
}

// A point drawn on a face of the box (and the face's normal).
vyr_vec3_t surface_point(const area_box_s& box, vyr_random_s* random, vyr_vec3_t* normal) {
    const uint32_t face = vyr__random_trunc_u32(vyr_GenerateRandom(random) * (float)box.faces);
    const float r2 = vyr_GenerateRandom(random);
    const float r3 = vyr_GenerateRandom(random);
    vyr_vec3_t point = {0.0f, 0.0f, 0.0f};
    if (face < 2) {
        point = {face == 0 ? -box.hw : box.hw, box.hh - r2 * 2.0f * box.hh, box.hd - r3 * 2.0f * box.hd};
    } else if (face < 4) {
        point = {box.hw - r2 * 2.0f * box.hw, face == 2 ? -box.hh : box.hh, box.hd - r3 * 2.0f * box.hd};
    } else if (face < box.faces) {
        point = {box.hw - r2 * 2.0f * box.hw, box.hh - r3 * 2.0f * box.hh, face == 4 ? box.hd : -box.hd};
    }
    if (face < box.faces) *normal = area_face_normals[face];
    return point;
}

} // namespace

void vyr__spawn_particle_area(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const uint32_t a = emitter.common.state_flags;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_area);
    const float width = emitter.emitter_size[0], height = emitter.emitter_size[1], depth = emitter.emitter_size[2];
    const vyr_shared_emitter_properties_s* shared = entry->shared_properties;
    area_box_s box;
    box.hw = width * 0.5f;
    box.hh = height * 0.5f;
    box.hd = depth * 0.5f;
    box.gx = (int32_t)vyr__spawn_grid_count(shared->grid_rows);
    box.gy = (int32_t)vyr__spawn_grid_count(shared->grid_columns);
    box.gz = (int32_t)vyr__spawn_grid_count(shared->grid_depth);
    box.sx = grid_spacing(width, box.gx);
    box.sy = grid_spacing(height, box.gy);
    box.sz = grid_spacing(depth, box.gz);
    box.open_ends = (emitter.common.property_flags & VYR_PROPERTY_AREA_OPEN_ENDS) != 0;
    box.faces = box.open_ends ? 4 : 6;
    box.random_points = (a & VYR_STATE_GRID_SPAWN_RANDOM) != 0;
    box.clockwise = (a & VYR_STATE_GRID_SPAWN_CLOCKWISE) != 0;
    box.cx = grid_cursor(emitter.cursor[0], box.gx);
    box.cy = grid_cursor(emitter.cursor[1], box.gy);
    box.cz = grid_cursor(emitter.cursor[2], box.gz);
    const bool grid = (a & VYR_STATE_SPAWN_ON_GRID) != 0;
    const bool fill = (a & VYR_STATE_FILL_AREA) != 0;

    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        vyr_vec3_t normal = {0.0f, 0.0f, 0.0f};
        vyr_vec3_t point;
        if (grid && fill) point = filled_grid_point(&box, &random);
        else if (grid) point = surface_grid_point(&box, &random, &normal);
        else if (fill) point = filled_point(box, &random);
        else point = surface_point(box, &random, &normal);
        vyr__place_spawn_point(entry, emitter, job.particles, j, row, t, point);
        if (!fill) job.particles->velocity_normal[row] = vyr__pack10bit_unsigned(normal);
        t += entry->spawn_interval;
    }
    if (grid) {
        emitter.cursor[0] = (float)box.cx;
        emitter.cursor[1] = (float)box.cy;
        emitter.cursor[2] = (float)box.cz;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Ellipse
// ------------------------------------------------------------------------------------------------

void vyr__ellipse_band(float arc_size, float arc_offset, float* cos_end, float* cos_start) {
    float start = arc_offset;
    float c;
    if (start < 0.0f) {
        c = 1.0f;
        start = 0.0f;
    } else if (start > VYR_PI) {
        c = -1.0f;
        start = VYR_PI;
    } else {
        c = cosf(start);
    }
    const float end = arc_offset + arc_size;
    *cos_start = c;
    *cos_end = start > end ? c : (end > VYR_PI ? -1.0f : cosf(end));
}

void vyr__spawn_particle_ellipsoid(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const uint32_t a = emitter.common.state_flags;
    const bool fill = (a & VYR_STATE_FILL_AREA) != 0;
    const bool uniform = (a & VYR_STATE_UNIFORM_DISTRIBUTION) != 0;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_ellipse);

    const float arc_size = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_size, entry->emitter_age);
    const float arc_offset = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_offset, entry->emitter_age);
    float cos_end, cos_start;
    vyr__ellipse_band(arc_size, arc_offset, &cos_end, &cos_start);

    float shifts[3] = {0.0f, 0.0f, 0.0f};
    if (uniform) {
        vyr_random_s shift_random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_ellipse_shifts);
        for (float& shift : shifts) shift = vyr_GenerateRandom(&shift_random);
    }
    const float hw = emitter.emitter_size[0] * 0.5f, hh = emitter.emitter_size[1] * 0.5f, hd = emitter.emitter_size[2] * 0.5f;

    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        float theta, c, rho = 1.0f;
        if (uniform) {
            const uint32_t k = j + entry->uid_counter + 1;
            theta = shifted(vyr__halton(k, 2), shifts[0]) * VYR_TWO_PI;
            c = shifted(vyr__halton(k, 3), shifts[1]) * (cos_start - cos_end) + cos_end;
            if (fill) rho = powf(shifted(vyr__halton(k, 5), shifts[2]), 0.33333334f);
        } else {
            theta = vyr_GenerateRandom(&random) * VYR_TWO_PI;
            c = cos_start - vyr_GenerateRandom(&random) * (cos_start - cos_end);
            if (fill) rho = powf(vyr_GenerateRandom(&random), 0.33333334f);
        }
        const float s2 = 1.0f - c * c;
        const float s = s2 < 0.0f ? 0.0f : sqrtf(s2);
        const vyr_vec3_t point = {hw * rho * s * cosf(theta), hh * rho * c, hd * rho * s * sinf(theta)};
        vyr__place_spawn_point(entry, emitter, job.particles, j, row, t, point);
        t += entry->spawn_interval;
    }
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Disc
// ------------------------------------------------------------------------------------------------

void vyr__spawn_particle_disc(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const uint32_t a = emitter.common.state_flags;
    const bool fill = (a & VYR_STATE_FILL_AREA) != 0;
    const bool uniform = (a & VYR_STATE_UNIFORM_DISTRIBUTION) != 0;
    const bool grid = (a & (VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA)) == VYR_STATE_SPAWN_ON_GRID;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_disc);

    const float arc_size = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_size, entry->emitter_age);
    const float arc_offset = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_offset, entry->emitter_age);
    const float arc = arc_size < 0.0f ? 0.0f : (arc_size > VYR_TWO_PI ? VYR_TWO_PI : arc_size); // NaN stays NaN, as in a plain clamp
    float shifts[2] = {0.0f, 0.0f};
    if (uniform && !grid) {
        vyr_random_s shift_random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_disc_shifts);
        for (float& shift : shifts) shift = vyr_GenerateRandom(&shift_random);
    }
    const int32_t rows = (int32_t)vyr__spawn_grid_count(entry->shared_properties->grid_rows);
    const float step = rows > 1 ? arc / (float)rows : arc;
    int32_t m = grid_cursor(emitter.cursor[0], rows);
    const float hw = emitter.emitter_size[0] * 0.5f, hd = emitter.emitter_size[2] * 0.5f;

    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        float phi, rho = 1.0f;
        if (grid) {
            if (a & VYR_STATE_GRID_SPAWN_RANDOM) {
                m = draw_cell(&random, rows);
                phi = step * (float)m + arc_offset;
            } else if (a & VYR_STATE_GRID_SPAWN_CLOCKWISE) {
                if (--m < 0) m = rows - 1;
                phi = step * (float)m + arc_offset;
            } else {
                phi = step * (float)m + arc_offset;
                if (++m >= rows) m = 0;
            }
        } else if (uniform) {
            const uint32_t k = j + entry->uid_counter + 1;
            phi = shifted(vyr__halton(k, 2), shifts[0]) * arc + arc_offset;
            if (fill) rho = sqrtf(shifted(vyr__halton(k, 3), shifts[1]));
        } else {
            phi = vyr_GenerateRandom(&random) * arc + arc_offset;
            if (fill) rho = sqrtf(vyr_GenerateRandom(&random));
        }
        const vyr_vec3_t point = {hw * rho * cosf(phi), 0.0f, -hd * rho * sinf(phi)};
        vyr__place_spawn_point(entry, emitter, job.particles, j, row, t, point);
        t += entry->spawn_interval;
    }
    if (grid) emitter.cursor[0] = (float)m;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Cylinder
// ------------------------------------------------------------------------------------------------

void vyr__spawn_particle_cylinder(vyr_spawn_work_entry_s* entry) {
    const vyr_spawn_frame_s job = vyr__spawn_frame(entry);
    if (!job.count) return;
    vyr_particle_emitter_state_s& emitter = *job.emitter;
    const uint32_t a = emitter.common.state_flags;
    const bool fill = (a & VYR_STATE_FILL_AREA) != 0;
    const bool grid = (a & (VYR_STATE_SPAWN_ON_GRID | VYR_STATE_FILL_AREA)) == VYR_STATE_SPAWN_ON_GRID;
    vyr_random_s random = vyr__spawn_random(entry->random, emitter.emitter_index, vyr_salt_cylinder);

    const float arc_size = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_size, entry->emitter_age);
    const float arc_offset = vyr__sample_emitter_graph(emitter, vyr_emitter_graph_arc_offset, entry->emitter_age);
    const float width = emitter.emitter_size[0], h = emitter.emitter_size[1], depth = emitter.emitter_size[2];
    const float hw = width * 0.5f, hd = depth * 0.5f;
    const int32_t rows = (int32_t)vyr__spawn_grid_count(entry->shared_properties->grid_rows);
    const int32_t columns = (int32_t)vyr__spawn_grid_count(entry->shared_properties->grid_columns);
    const float angle_step = rows > 1 ? arc_size / (float)rows : arc_size;
    const float height_step = grid_spacing(h, columns);
    int32_t cx = grid_cursor(emitter.cursor[0], rows), cy = grid_cursor(emitter.cursor[1], columns);

    double t = entry->spawn_phase;
    for (uint32_t j = 0; j < job.count; j++) {
        const uint32_t row = vyr__spawn_row(job.bank, entry, j);
        vyr_vec3_t point;
        if (grid) {
            if (a & VYR_STATE_GRID_SPAWN_RANDOM) {
                cx = draw_cell(&random, rows);
                cy = draw_cell(&random, columns);
            } else if (a & VYR_STATE_GRID_SPAWN_CLOCKWISE) {
                if (--cx < 0) {
                    cx = rows - 1;
                    if (--cy < 0) cy = columns - 1;
                }
            }
            const float phi = (float)cx * angle_step + arc_offset;
            point = {hw * cosf(phi), (float)cy * height_step, -hd * sinf(phi)};
            if (!(a & (VYR_STATE_GRID_SPAWN_RANDOM | VYR_STATE_GRID_SPAWN_CLOCKWISE))) {
                if (++cx >= rows) {
                    cx = 0;
                    if (++cy >= columns) cy = 0;
                }
            }
        } else if (fill) {
            // Rejection sampling of the elliptical section; a zero radius makes the test NaN, which
            // ends the loop at once.
            float x = width - vyr_GenerateRandom(&random) * width;
            const float y = h - vyr_GenerateRandom(&random) * h;
            float z = depth - vyr_GenerateRandom(&random) * depth;
            while ((x - hw) * (x - hw) / (hw * hw) + (z - hd) * (z - hd) / (hd * hd) > 1.0f) {
                x = width - vyr_GenerateRandom(&random) * width;
                z = depth - vyr_GenerateRandom(&random) * depth;
            }
            point = {x - hw, y, z - hd};
        } else {
            const float phi = vyr_GenerateRandom(&random) * arc_size + arc_offset;
            const float y = vyr_GenerateRandom(&random) * h;
            point = {hw * cosf(phi), y, -hd * sinf(phi)};
        }
        vyr__place_spawn_point(entry, emitter, job.particles, j, row, t, point);
        t += entry->spawn_interval;
    }
    if (grid) {
        emitter.cursor[0] = (float)cx;
        emitter.cursor[1] = (float)cy;
    }
}
