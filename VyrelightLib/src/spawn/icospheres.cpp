// Building the icosphere point sets: an icosahedron whose faces are split in four, six times over,
// each new vertex the normalised midpoint of an edge. After each level the whole vertex list so far
// is copied into that level's set and sorted by descending y.

#include "spawn/icospheres.h"

#include <stdlib.h>

#include "vyrelight.h"

namespace {

struct face_s {
    uint32_t a, b, c;
};

// An edge split in the current level, filed under its smaller vertex index: the larger index and
// the midpoint vertex.
struct split_edge_s {
    uint32_t other;
    uint32_t midpoint;
};

// No vertex of a subdivided icosahedron has more than six neighbours.
constexpr uint32_t kMaxNeighbours = 6;

struct builder_s {
    vyr_vector_t<vyr_vec3_t> vertices;
    vyr_vector_t<face_s> faces;
    vyr_vector_t<face_s> next_faces;
    vyr_vector_t<split_edge_s> split_edges; // kMaxNeighbours per vertex of the level's input
    vyr_vector_t<uint8_t> split_counts;     // split edges filed under each vertex
};

// The vertex in the middle of edge (a, b): the one made earlier in this level, or a new one.
uint32_t midpoint(builder_s* builder, uint32_t a, uint32_t b) {
    const uint32_t low = a < b ? a : b;
    const uint32_t high = a < b ? b : a;
    split_edge_s* edges = builder->split_edges.data + (size_t)low * kMaxNeighbours;
    uint8_t& count = builder->split_counts[low];
    for (uint32_t i = 0; i < count; i++) {
        if (edges[i].other == high) return edges[i].midpoint;
    }

    const vyr_vec3_t va = builder->vertices[a];
    const vyr_vec3_t vb = builder->vertices[b];
    const uint32_t index = builder->vertices.size;
    builder->vertices.push_back(vyr__normalize_vec3({va.x + vb.x, va.y + vb.y, va.z + vb.z}));
    VYR_ASSERT(count < kMaxNeighbours);
    if (count < kMaxNeighbours) edges[count++] = {high, index};
    return index;
}

// Splits every face in four, in face order; the new faces keep the winding of the old.
void subdivide(builder_s* builder) {
    const uint32_t vertex_count = builder->vertices.size;
    builder->split_edges.resize(vertex_count * kMaxNeighbours);
    builder->split_counts.resize(vertex_count);
    memset(builder->split_counts.data, 0, vertex_count);

    builder->next_faces.clear();
    builder->next_faces.reserve(builder->faces.size * 4);
    for (uint32_t i = 0; i < builder->faces.size; i++) {
        const face_s f = builder->faces[i];
        const uint32_t ab = midpoint(builder, f.a, f.b);
        const uint32_t bc = midpoint(builder, f.b, f.c);
        const uint32_t ca = midpoint(builder, f.c, f.a);
        builder->next_faces.push_back({f.a, ab, ca});
        builder->next_faces.push_back({f.b, bc, ab});
        builder->next_faces.push_back({f.c, ca, bc});
        builder->next_faces.push_back({ab, bc, ca});
    }
    const vyr_vector_t<face_s> swap = builder->faces;
    builder->faces = builder->next_faces;
    builder->next_faces = swap;
}

} // namespace

uint32_t vyr__icosphere_point_count(uint32_t set) {
    if (set >= VYR_ICOSPHERE_COUNT) return 0;
    return 10u * (4u << (2 * set)) + 2u;
}

int vyr__sort_icosphere_points(const void* a, const void* b) {
    const float ya = ((const vyr_vec3_t*)a)->y;
    const float yb = ((const vyr_vec3_t*)b)->y;
    if (yb > ya) return 1;
    if (ya > yb) return -1;
    return 0;
}

void vyr__make_icospheres(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    // Two threads may load their first libraries at once: one builds, the other waits for the sets.
    vyr__spin_lock(&context->icosphere_lock);
    if (context->icospheres[0].size >= vyr__icosphere_point_count(0)) {
        vyr__spin_unlock(&context->icosphere_lock);
        return;
    }

    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++) {
        context->icospheres[set].clear();
        context->icospheres[set].reserve(vyr__icosphere_point_count(set));
    }

    const float X = 0.5257311f;
    const float Z = 0.8506508f;
    static const float corners[12][3] = {{-X, 0, Z}, {X, 0, Z}, {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                         {0, -Z, X}, {0, -Z, -X}, {Z, X, 0}, {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
    static const uint32_t faces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
                                          {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
                                          {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

    builder_s builder;
    memset((void*)&builder, 0, sizeof(builder));
    const uint32_t last = VYR_ICOSPHERE_COUNT - 1;
    builder.vertices.reserve(vyr__icosphere_point_count(last));
    builder.faces.reserve(20u << (2 * VYR_ICOSPHERE_COUNT));
    for (const float* c : corners) builder.vertices.push_back({c[0], c[1], c[2]});
    for (const uint32_t* f : faces) builder.faces.push_back({f[0], f[1], f[2]});

    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++) {
        subdivide(&builder);
        vyr_vector_t<vyr_vec3_t>& points = context->icospheres[set];
        points.resize(builder.vertices.size);
        memcpy((void*)points.data, builder.vertices.data, (size_t)builder.vertices.size * sizeof(vyr_vec3_t));
        qsort(points.data, points.size, sizeof(vyr_vec3_t), vyr__sort_icosphere_points);
    }

    builder.vertices.free();
    builder.faces.free();
    builder.next_faces.free();
    builder.split_edges.free();
    builder.split_counts.free();
    vyr__spin_unlock(&context->icosphere_lock);
}

void vyr__free_icospheres(void) {
    vyr_storage_s* context = vyrCurrentContext;
    if (!context) return;
    for (uint32_t set = 0; set < VYR_ICOSPHERE_COUNT; set++) context->icospheres[set].free();
}
