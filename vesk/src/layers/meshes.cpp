// CPU meshes: the vertex block and index list, normals, and the primitive generators.

#include <math.h>
#include <stddef.h>
#include <string.h>

#include "context/context.h"
#include "core/objects.h"
#include "device/device.h"
#include "layers/meshes.h"
#include "memory/host_memory.h"

// Builds triangle meshes in host memory: one block of vertices of a size fixed per mesh, and a
// growing list of 32-bit indices. Pushed vertices go through next_vertex, and resize_block is the
// one place where the block is replaced, so pointers into it last only until it grows. The
// generators push bare positions and triangles, and most then derive normals from the index list.
// Later operations such as moving, measuring, grouping and merging work in place on the finished
// block. Pushes report no failure: without memory the vertex or index is left out.
#define VESK__FIRST_VERTEX_CAPACITY 8 // a full empty block grows to this many vertices, then doubles
#define VESK__FIRST_INDEX_CAPACITY 8

static constexpr float kPi = 3.14159265358979323846f;

// The allocator is reached through the mesh's context each time, so context and device must
// outlive the mesh, its freeing included.
static yorp_allocator* mesh_allocator(const vesk_mesh_t* mesh) { return vesk__device_allocator(mesh->context->device); }

// Starts with no block and no index list; both are made at the first push. A vertex size of 0 is
// refused because later code divides by it.
vesk_mesh_t* vesk_NewMesh(vesk_context_t* context, uint64_t vertex_size) {
    if (!context || vertex_size == 0) return nullptr;
    auto* mesh = (vesk_mesh_t*)vesk__allocate(vesk__device_allocator(context->device), sizeof(vesk_mesh_t));
    if (!mesh) return nullptr;
    memset(mesh, 0, sizeof(*mesh));
    mesh->header = vesk__object_word(vesk_struct_type_mesh);
    mesh->context = context;
    mesh->vertex_size = vertex_size;
    return mesh;
}

vesk_mesh_t* vesk_NewStandardMesh(vesk_context_t* context) { return vesk_NewMesh(context, sizeof(vesk_mesh_vertex_t)); }

void vesk_FreeMesh(vesk_mesh_t* mesh) {
    if (!mesh) return;
    // Fetched first, since it is reached through the mesh that is about to go.
    yorp_allocator* allocator = mesh_allocator(mesh);
    if (mesh->vertices) yorp_Free(allocator, mesh->vertices);
    vesk__vec_free(allocator, mesh->indices);
    vesk__clear_object_header(mesh);
    yorp_Free(allocator, mesh);
}

// Replaces the block by one of exactly capacity vertices, the vertices kept; false without memory.
static bool resize_block(vesk_mesh_t* mesh, uint32_t capacity) {
    yorp_allocator* allocator = mesh_allocator(mesh);
    void* block = vesk__allocate(allocator, (uint64_t)capacity * mesh->vertex_size);
    // Leaving here keeps the old block, count and capacity, so a mesh that could not grow is still
    // usable.
    if (!block) return false;
    if (mesh->vertices) {
        // Copies as many vertices as are in use, so capacity must not be below the vertex count;
        // the callers ask only for more than the present capacity.
        memcpy(block, mesh->vertices, (uint64_t)mesh->vertex_count * mesh->vertex_size);
        yorp_Free(allocator, mesh->vertices);
    }
    mesh->vertices = block;
    mesh->vertex_capacity = capacity;
    return true;
}

// Never shrinks the block. A failure is not reported, but later pushes still try to grow by
// themselves.
void vesk_ReserveMeshVertices(vesk_mesh_t* mesh, uint32_t count) {
    if (mesh->vertex_capacity < count) resize_block(mesh, count);
}

// Room for one more vertex: 8 when empty, else twice the capacity.
static void* next_vertex(vesk_mesh_t* mesh) {
    // Pushing one vertex at a time gives capacities of 8, 16, 32 and so on; the 9th push is the
    // first that has to move vertices.
    if (mesh->vertex_count == mesh->vertex_capacity &&
        !resize_block(mesh, mesh->vertex_capacity ? mesh->vertex_capacity * 2 : VESK__FIRST_VERTEX_CAPACITY)) {
        return nullptr;
    }
    // The vertex is counted before its bytes are written, so the caller must fill the returned
    // slot.
    return (uint8_t*)mesh->vertices + (uint64_t)mesh->vertex_count++ * mesh->vertex_size;
}

// Reads vertex_size bytes from vertex. The source must not lie in this mesh's own block, because
// growing frees that block before the copy.
void vesk_PushMeshVertexData(vesk_mesh_t* mesh, const void* vertex) {
    void* slot = next_vertex(mesh);
    if (slot) memcpy(slot, vertex, mesh->vertex_size);
}

// Builds a standard vertex and copies the mesh's vertex size out of it, so the mesh's vertices
// must not be larger than vesk_mesh_vertex_t. The tangent's bytes are taken as they are, without
// conversion.
void vesk_PushMeshVertex(vesk_mesh_t* mesh, const vesk_vec3* position, const vesk_vec3* normal, const vesk_vec2* uv, uint64_t tangent,
                         uint32_t colour, uint32_t group_id) {
    vesk_mesh_vertex_t vertex = {};
    memcpy(vertex.position, position, sizeof(vertex.position));
    memcpy(vertex.normal, normal, sizeof(vertex.normal));
    memcpy(vertex.uv, uv, sizeof(vertex.uv));
    memcpy(vertex.tangent, &tangent, sizeof(vertex.tangent));
    vertex.colour = colour;
    vertex.group_id = group_id;
    vesk_PushMeshVertexData(mesh, &vertex);
}

// Fields not given stay zero, normals included; the generators rely on vesk_CalculateNormals to
// fill those in afterwards.
void vesk_PushVertexPositionOnly(vesk_mesh_t* mesh, float x, float y, float z, uint32_t colour) {
    vesk_mesh_vertex_t vertex = {};
    vertex.position[0] = x;
    vertex.position[1] = y;
    vertex.position[2] = z;
    vertex.colour = colour;
    vesk_PushMeshVertexData(mesh, &vertex);
}

void vesk_PushMeshIndex(vesk_mesh_t* mesh, uint32_t index) {
    yorp_allocator* allocator = mesh_allocator(mesh);
    if (!mesh->indices && !vesk__vec_reserve_to(allocator, mesh->indices, VESK__FIRST_INDEX_CAPACITY)) return;
    vesk__vec_push(allocator, mesh->indices, index);
}

// The order of the corners decides the facing: vesk_CalculateNormals takes the normal as (b - a) x
// (c - a).
void vesk_PushMeshTriangle(vesk_mesh_t* mesh, uint32_t a, uint32_t b, uint32_t c) {
    vesk_PushMeshIndex(mesh, a);
    vesk_PushMeshIndex(mesh, b);
    vesk_PushMeshIndex(mesh, c);
}

// Keeps the block, its capacity and the index list. Old indices may then name vertices that are
// gone until new ones are pushed; vesk_CalculateNormals skips such triangles.
void vesk_ClearMeshVertices(vesk_mesh_t* mesh) { mesh->vertex_count = 0; }
uint32_t vesk_MeshVertexCount(const vesk_mesh_t* mesh) { return mesh->vertex_count; }
uint32_t vesk_MeshIndexCount(const vesk_mesh_t* mesh) { return vesk__vec_count(mesh->indices); }
uint64_t vesk_MeshVertexDataSize(const vesk_mesh_t* mesh) { return (uint64_t)mesh->vertex_count * mesh->vertex_size; }
uint64_t vesk_MeshIndexDataSize(const vesk_mesh_t* mesh) { return (uint64_t)vesk_MeshIndexCount(mesh) * sizeof(uint32_t); }
void* vesk_MeshVertexData(vesk_mesh_t* mesh) { return mesh->vertices; }
uint32_t* vesk_MeshIndexData(vesk_mesh_t* mesh) { return mesh->indices; }
// No range check: the index must be below the vertex count, and the pointer is good until the
// block is next replaced.
void* vesk_GetMeshVertex(vesk_mesh_t* mesh, uint32_t index) { return (uint8_t*)mesh->vertices + (uint64_t)index * mesh->vertex_size; }

// ------------------------------------------------------------------------------------------------
// Normals
// ------------------------------------------------------------------------------------------------

// The operations below read and write the standard vertex's fields (position, normal, group id) at
// their standard offsets, stepping by the mesh's own vertex size: a mesh of other vertices must
// begin each one with those fields. A field its vertices are too small to hold is left alone.
static uint8_t* vertex_at(vesk_mesh_t* mesh, uint32_t index) { return (uint8_t*)mesh->vertices + (uint64_t)index * mesh->vertex_size; }
// Compares the mesh's vertex size with the end of the field, so a field counts as held only when
// all its bytes fit.
static bool holds(const vesk_mesh_t* mesh, size_t offset, size_t size) { return mesh->vertex_size >= offset + size; }
static bool holds_positions(const vesk_mesh_t* mesh) { return holds(mesh, offsetof(vesk_mesh_vertex_t, position), sizeof(float) * 3); }
// Positions are required too, because normals are computed from them.
static bool holds_normals(const vesk_mesh_t* mesh) {
    return holds_positions(mesh) && holds(mesh, offsetof(vesk_mesh_vertex_t, normal), sizeof(float) * 3);
}
static bool holds_group_ids(const vesk_mesh_t* mesh) { return holds(mesh, offsetof(vesk_mesh_vertex_t, group_id), sizeof(uint32_t)); }
static float* position_of(vesk_mesh_t* mesh, uint32_t index) { return (float*)(vertex_at(mesh, index) + offsetof(vesk_mesh_vertex_t, position)); }
static float* normal_of(vesk_mesh_t* mesh, uint32_t index) { return (float*)(vertex_at(mesh, index) + offsetof(vesk_mesh_vertex_t, normal)); }

// Scales v to unit length; a zero-length vector stays zero (instead of becoming NaN).
static void normalise(float v[3]) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 0.0f) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// Sums the unit normals of the triangles around each vertex and scales the sum to length 1. Faces
// weigh the same whatever their area. Vertices shared by faces are therefore shaded smoothly,
// while faces with vertices of their own stay flat, which is why the generators repeat some
// positions.
void vesk_CalculateNormals(vesk_mesh_t* mesh) {
    if (!holds_normals(mesh)) return;
    // The sums start from zero; otherwise normals from an earlier call would be mixed into the
    // result.
    for (uint32_t v = 0; v < mesh->vertex_count; ++v) memset(normal_of(mesh, v), 0, sizeof(float) * 3);
    uint32_t count = vesk_MeshIndexCount(mesh);
    // One or two indices left over at the end form no triangle: with 7 indices only those at 0 to
    // 5 are used.
    for (uint32_t i = 0; i + 2 < count; i += 3) {
        uint32_t corners[3] = {mesh->indices[i], mesh->indices[i + 1], mesh->indices[i + 2]};
        // Indices are not checked when they are pushed, so a triangle naming a missing vertex is
        // passed over here before its position is read.
        if (corners[0] >= mesh->vertex_count || corners[1] >= mesh->vertex_count || corners[2] >= mesh->vertex_count) continue;
        const float* a = position_of(mesh, corners[0]);
        const float* b = position_of(mesh, corners[1]);
        const float* c = position_of(mesh, corners[2]);
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product u x w. For a = (0,0,0), b = (1,0,0), c = (0,1,0) it is (0,0,1). A
        // triangle with no area gives zero and adds nothing to its corners.
        float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        normalise(n);
        for (uint32_t corner : corners) {
            float* normal = normal_of(mesh, corner);
            for (int k = 0; k < 3; ++k) normal[k] += n[k];
        }
    }
    // A vertex that no triangle uses keeps a zero normal.
    for (uint32_t v = 0; v < mesh->vertex_count; ++v) normalise(normal_of(mesh, v));
}

// ------------------------------------------------------------------------------------------------
// Generators
// ------------------------------------------------------------------------------------------------

static vesk_mesh_t* with_normals(vesk_mesh_t* mesh) {
    // Null passes through, so a generator can end here even when its mesh could not be made.
    if (mesh) vesk_CalculateNormals(mesh);
    return mesh;
}

// A cylinder around the y axis, centred on the origin. With s sides, vertices 0 to s-1 are the top
// ring and s to 2s-1 the bottom one; caps add a second top ring from 2s and a second bottom ring
// from 3s, so that cap normals are not averaged with those of the wall. With no sides the mesh
// comes back empty.
vesk_mesh_t* vesk_CreateCylinder(vesk_context_t* context, int32_t sides, uint32_t colour, int32_t caps, float radius, float height) {
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    if (!mesh || sides <= 0) return with_normals(mesh);
    uint32_t s = (uint32_t)sides;
    float step = 2.0f * kPi / (float)s;
    uint32_t rings = caps ? 4 : 2; // top, bottom, and with caps their repeats
    for (uint32_t ring = 0; ring < rings; ++ring) {
        float y = ring % 2 == 0 ? height / 2.0f : -height / 2.0f;
        for (uint32_t j = 0; j < s; ++j) {
            vesk_PushVertexPositionOnly(mesh, radius * cosf((float)j * step), y, radius * sinf((float)j * step), colour);
        }
    }
    for (uint32_t g = 0; g < s; ++g) {
        // Wraps the last side round to the first vertex. With 4 sides and g = 3, o is 0 and the
        // two triangles are (3,0,7) and (7,0,4).
        uint32_t o = (g + 1) % s;
        vesk_PushMeshTriangle(mesh, g, o, s + g);
        vesk_PushMeshTriangle(mesh, s + g, o, s + o);
    }
    if (caps && s >= 3) {
        // Each cap is a fan from its ring's first vertex, s - 2 triangles in all: 4 for 6 sides.
        // The top and bottom fans run in opposite orders so that one faces up and the other down.
        for (uint32_t k = 0; k + 2 < s; ++k) vesk_PushMeshTriangle(mesh, 2 * s, 2 * s + k + 2, 2 * s + k + 1);
        for (uint32_t k = 0; k + 2 < s; ++k) vesk_PushMeshTriangle(mesh, 3 * s, 3 * s + k + 1, 3 * s + k + 2);
    }
    return with_normals(mesh);
}

// Stands on the plane y = 0 with its apex at height, unlike the cylinder, which is centred. The
// base has a ring of its own, from vertex s + 2, so that its flat normals stay apart from those of
// the slope.
vesk_mesh_t* vesk_CreateCone(vesk_context_t* context, int32_t sides, uint32_t colour, float radius, float height) {
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    if (!mesh || sides <= 0) return with_normals(mesh);
    uint32_t s = (uint32_t)sides;
    float step = 2.0f * kPi / (float)s;
    for (uint32_t j = 0; j < s; ++j) vesk_PushVertexPositionOnly(mesh, radius * cosf((float)j * step), 0.0f, radius * sinf((float)j * step), colour);
    vesk_PushVertexPositionOnly(mesh, 0.0f, height, 0.0f, colour); // apex, vertex s
    vesk_PushVertexPositionOnly(mesh, 0.0f, 0.0f, 0.0f, colour);   // base centre, vertex s + 1
    for (uint32_t m = 0; m < s; ++m) {
        // Starting at s + 2 steps is a full turn plus two places, so this ring covers the same
        // points as the first one, begun two places on. With 4 sides the first angle is 540
        // degrees, the same point as vertex 2. The fan depends only on the order around the ring,
        // which is unchanged.
        float angle = (float)(s + 2 + m) * step;
        vesk_PushVertexPositionOnly(mesh, radius * cosf(angle), 0.0f, radius * sinf(angle), colour);
    }
    for (uint32_t k = 0; k < s; ++k) vesk_PushMeshTriangle(mesh, k, s, (k + 1) % s);
    for (uint32_t m = 0; m < s; ++m) vesk_PushMeshTriangle(mesh, s + 1, s + 2 + m, s + 2 + (m + 1) % s);
    return with_normals(mesh);
}

// Lays out a grid of (stacks + 1) x (sectors + 1) vertices with the poles on the z axis. The last
// column repeats the positions of the first, so the index loop needs no wrap. Zero stacks or
// sectors leave vertices but no triangles.
vesk_mesh_t* vesk_CreateSphere(vesk_context_t* context, int32_t stacks, int32_t sectors, uint32_t colour, float radius) {
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    if (!mesh || stacks < 0 || sectors < 0) return mesh;
    uint32_t n = (uint32_t)stacks, m = (uint32_t)sectors;
    for (uint32_t i = 0; i <= n; ++i) {
        // Runs from +90 degrees down to -90: with 2 stacks the rows lie at 90, 0 and -90. The
        // divisor is kept from being 0 when there are no stacks.
        float phi = kPi / 2.0f - (float)i * kPi / (float)(n ? n : 1);
        for (uint32_t j = 0; j <= m; ++j) {
            float theta = (float)j * 2.0f * kPi / (float)(m ? m : 1);
            vesk_PushVertexPositionOnly(mesh, radius * cosf(phi) * cosf(theta), radius * cosf(phi) * sinf(theta), radius * sinf(phi), colour);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        // k1 walks along one row and k2 along the row below it, each row being m + 1 vertices
        // long.
        uint32_t k1 = i * (m + 1);
        uint32_t k2 = k1 + m + 1;
        for (uint32_t j = 0; j < m; ++j, ++k1, ++k2) {
            // All vertices of the first and last rows coincide at a pole, so one triangle of each
            // square there has no area and is left out. With 2 stacks and 4 sectors this leaves 8
            // triangles rather than 16.
            if (i != 0) vesk_PushMeshTriangle(mesh, k1, k2, k1 + 1);
            if (i != n - 1) vesk_PushMeshTriangle(mesh, k1 + 1, k2, k2 + 1);
        }
    }
    return with_normals(mesh);
}

// Uses 24 vertices rather than 8 so that each face has its own corners and the computed normals
// keep the edges sharp.
vesk_mesh_t* vesk_CreateCube(vesk_context_t* context, uint32_t colour, float size) {
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    if (!mesh) return nullptr;
    float q = size / 2.0f;
    // Four corners per face, in the order of the faces -z, +z, -x, +x, -y, +y.
    const float corners[24][3] = {
        {-q, -q, -q}, {q, -q, -q}, {q, q, -q},   {-q, q, -q},  {-q, -q, q}, {-q, q, q}, {q, q, q},   {q, -q, q},
        {-q, -q, -q}, {-q, q, -q}, {-q, q, q},   {-q, -q, q},  {q, -q, -q}, {q, -q, q}, {q, q, q},   {q, q, -q},
        {-q, -q, -q}, {-q, -q, q}, {q, -q, q},   {q, -q, -q},  {-q, q, -q}, {q, q, -q}, {q, q, q},   {-q, q, q},
    };
    for (const auto& c : corners) vesk_PushVertexPositionOnly(mesh, c[0], c[1], c[2], colour);
    for (uint32_t f = 0; f < 24; f += 4) {
        // Corners are taken backwards so that the faces point outwards: the first face gives
        // (2,1,0) and (0,3,2), whose normal is along -z. Six faces make 36 indices.
        vesk_PushMeshTriangle(mesh, f + 2, f + 1, f);
        vesk_PushMeshTriangle(mesh, f, f + 3, f + 2);
    }
    return with_normals(mesh);
}

// A flat shape in the plane z = 0, drawn as a fan around a centre vertex. Its normals are left at
// zero, as no pass computes them; with both sides present, opposite triangles on the same vertices
// would cancel out anyway.
vesk_mesh_t* vesk_CreateRoundedRectangle(vesk_context_t* context, int32_t segments, int32_t both_sides, uint32_t colour, float width,
                                         float height, float radius) {
    vesk_mesh_t* mesh = vesk_NewStandardMesh(context);
    if (!mesh || segments <= 0) return mesh;
    uint32_t k = (uint32_t)segments;
    // The arcs' centres stay at least one radius apart. Width 10 with radius 2 gives 6, so the
    // edges lie at 3 + 2 = 5 on either side; a width under three radii comes out as three radii.
    float inner_width = width - 2.0f * radius > radius ? width - 2.0f * radius : radius;
    float inner_height = height - 2.0f * radius > radius ? height - 2.0f * radius : radius;
    float w = inner_width / 2.0f, h = inner_height / 2.0f;
    float step = (kPi / 2.0f) / (float)k;
    vesk_PushVertexPositionOnly(mesh, 0.0f, 0.0f, 0.0f, colour);
    // The four corner arcs, each of k + 1 vertices: signs of x and y, and whether j runs down.
    const struct {
        float sx, sy;
        bool down;
    } arcs[4] = {{-1, -1, false}, {1, -1, true}, {1, 1, false}, {-1, 1, true}};
    for (const auto& arc : arcs) {
        for (uint32_t n = 0; n <= k; ++n) {
            // Reversing every second arc makes the outline run once round without crossing itself:
            // each arc ends on the side where the next begins.
            uint32_t j = arc.down ? k - n : n;
            float c = radius * cosf((float)j * step), s = radius * sinf((float)j * step);
            vesk_PushVertexPositionOnly(mesh, arc.sx * (w + c), arc.sy * (h + s), 0.0f, colour);
        }
    }
    // The outline is vertices 1 to last, the centre being 0. With 4 segments there are 4 x 5 = 20
    // outline vertices, so last is 20.
    uint32_t last = mesh->vertex_count - 1;
    for (uint32_t j = 1; j < last; ++j) vesk_PushMeshTriangle(mesh, 0, j, j + 1);
    // Closes the fan between the last outline vertex and the first, which the loop does not reach.
    vesk_PushMeshTriangle(mesh, 0, last, 1);
    if (both_sides) {
        // The back uses the same vertices with the corner order reversed.
        for (uint32_t j = 1; j < last; ++j) vesk_PushMeshTriangle(mesh, 0, j + 1, j);
        vesk_PushMeshTriangle(mesh, 0, 1, last);
    }
    return mesh;
}

// ------------------------------------------------------------------------------------------------
// Copies, walking and sizes
// ------------------------------------------------------------------------------------------------

void vesk_CopyMeshVertexData(vesk_mesh_t* mesh, const void* data, uint64_t bytes) {
    uint64_t count = bytes / mesh->vertex_size; // whole vertices only: a partial one is not copied
    // A count beyond 32 bits or a failed allocation leaves the old vertices and their count as
    // they were.
    if (count > UINT32_MAX || (mesh->vertex_capacity < count && !resize_block(mesh, (uint32_t)count))) return;
    if (count) memcpy(mesh->vertices, data, count * mesh->vertex_size);
    mesh->vertex_count = (uint32_t)count;
}

// Replaces the whole index list. The count is set last, after room is made and the data copied, so
// a failed reservation leaves the old list in place.
void vesk_CopyMeshIndexData(vesk_mesh_t* mesh, const uint32_t* indices, uint32_t count) {
    yorp_allocator* allocator = mesh_allocator(mesh);
    if (!vesk__vec_reserve_to(allocator, mesh->indices, count == 1 ? VESK__FIRST_INDEX_CAPACITY : count)) return;
    if (count) memcpy(mesh->indices, indices, (uint64_t)count * sizeof(uint32_t));
    vesk__vec_set_count(mesh->indices, count);
}

// Steps from one vertex to the next and returns null after the last. The current pointer must come
// from this mesh's present block, so nothing may be pushed that could grow it during a walk.
void* vesk_NextMeshVertex(vesk_mesh_t* mesh, void* current) {
    uint8_t* start = (uint8_t*)mesh->vertices;
    uint8_t* next = (uint8_t*)current + mesh->vertex_size;
    uint8_t* end = start + (uint64_t)mesh->vertex_count * mesh->vertex_size;
    return start && next > start && next < end ? next : nullptr;
}

// Null means that there is no block, not that there are no vertices: a mesh that was cleared or
// only reserved still returns its block, so check the count before a walk.
void* vesk_FirstMeshVertex(vesk_mesh_t* mesh) { return mesh->vertices; }

// Adds up the same sizes that vesk_AddMeshToLayer charges per mesh, so the totals are enough room
// for an instanced-mesh layer that takes each of these meshes once.
void vesk_MeshDataSizes(vesk_mesh_t** meshes, uint32_t count, uint64_t* vertex_bytes, uint64_t* index_bytes) {
    *vertex_bytes = 0;
    *index_bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        *vertex_bytes += vesk_MeshVertexDataSize(meshes[i]);
        *index_bytes += vesk_MeshIndexDataSize(meshes[i]);
    }
}

// ------------------------------------------------------------------------------------------------
// Transforms, bounds, groups and merging
// ------------------------------------------------------------------------------------------------

void vesk_PositionMesh(vesk_mesh_t* mesh, vesk_vec3 offset) {
    // Moving a mesh leaves its normals valid, so only positions are touched.
    if (!holds_positions(mesh)) return;
    for (uint32_t v = 0; v < mesh->vertex_count; ++v) {
        float* p = position_of(mesh, v);
        p[0] += offset.x;
        p[1] += offset.y;
        p[2] += offset.z;
    }
}

// Columns c0..c3 of a matrix.
static vesk_matrix4 columns(vesk_vec4 c0, vesk_vec4 c1, vesk_vec4 c2, vesk_vec4 c3) {
    vesk_matrix4 m;
    m.v[0] = c0;
    m.v[1] = c1;
    m.v[2] = c2;
    m.v[3] = c3;
    return m;
}

// Rz(z) x (Rx(x) x Ry(y)).
static vesk_matrix4 rotation(float x, float y, float z) {
    // Each brace is a column, which fixes the direction of turning: with x at 90 degrees, the
    // point (0,1,0) goes to (0,0,-1).
    vesk_matrix4 rx = columns({1, 0, 0, 0}, {0, cosf(x), -sinf(x), 0}, {0, sinf(x), cosf(x), 0}, {0, 0, 0, 1});
    vesk_matrix4 ry = columns({cosf(y), 0, sinf(y), 0}, {0, 1, 0, 0}, {-sinf(y), 0, cosf(y), 0}, {0, 0, 0, 1});
    vesk_matrix4 rz = columns({cosf(z), -sinf(z), 0, 0}, {sinf(z), cosf(z), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    vesk_matrix4 xy = vesk_MatrixTransform(&rx, &ry);
    return vesk_MatrixTransform(&rz, &xy);
}

// Multiplies the matrix by each position as a column with w = 1. The matrix's w components are not
// read and nothing is divided by w. Normals are not turned along; vesk_CalculateNormals derives
// them again from the new positions.
static void transform_positions(vesk_mesh_t* mesh, const vesk_matrix4& m) {
    if (!holds_positions(mesh)) return;
    for (uint32_t v = 0; v < mesh->vertex_count; ++v) {
        float* p = position_of(mesh, v);
        // All three are saved first, since each new coordinate depends on all the old ones.
        float x = p[0], y = p[1], z = p[2];
        p[0] = m.v[0].x * x + m.v[1].x * y + m.v[2].x * z + m.v[3].x;
        p[1] = m.v[0].y * x + m.v[1].y * y + m.v[2].y * z + m.v[3].y;
        p[2] = m.v[0].z * x + m.v[1].z * y + m.v[2].z * z + m.v[3].z;
    }
}

vesk_matrix4* vesk_RotateMesh(vesk_matrix4* out, vesk_mesh_t* mesh, float x_angle, float y_angle, float z_angle) {
    *out = rotation(x_angle, y_angle, z_angle);
    transform_positions(mesh, *out);
    return out;
}

vesk_matrix4* vesk_TransformMesh(vesk_matrix4* out, vesk_mesh_t* mesh, float x_angle, float y_angle, float z_angle, float a, float b,
                                 float c, float tx, float ty, float tz) {
    vesk_matrix4 m = rotation(x_angle, y_angle, z_angle);
    // These three reach the caller through out but do not affect the vertices, as
    // transform_positions leaves the w components aside.
    m.v[0].w = a;
    m.v[1].w = b;
    m.v[2].w = c;
    // The translation is the fourth column, added after the rotation: the mesh turns about the
    // origin first and is then moved.
    m.v[3].x = tx;
    m.v[3].y = ty;
    m.v[3].z = tz;
    *out = m;
    transform_positions(mesh, m);
    return out;
}

// The minima start above the maxima, so a box that took in no vertex can be told by min_x being
// greater than max_x.
vesk_bounding_box_t* vesk_NewBoundingBox(vesk_bounding_box_t* out) {
    *out = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -9999999.0f, -9999999.0f, -9999999.0f};
    return out;
}

vesk_bounding_box_t* vesk_GetMeshBoundingBox(vesk_bounding_box_t* out, vesk_mesh_t* mesh) {
    vesk_NewBoundingBox(out);
    // A mesh too small to hold positions gives the same inverted box as one with no vertices.
    if (!holds_positions(mesh)) return out;
    for (uint32_t v = 0; v < mesh->vertex_count; ++v) {
        const float* p = position_of(mesh, v);
        // fminf and fmaxf return the other operand when one is NaN, so a NaN coordinate does not
        // spoil the box.
        out->min_x = fminf(out->min_x, p[0]);
        out->min_y = fminf(out->min_y, p[1]);
        out->min_z = fminf(out->min_z, p[2]);
        out->max_x = fmaxf(out->max_x, p[0]);
        out->max_y = fmaxf(out->max_y, p[1]);
        out->max_z = fmaxf(out->max_z, p[2]);
    }
    return out;
}

void vesk_SetMeshGroupID(vesk_mesh_t* mesh, uint32_t id) {
    if (!holds_group_ids(mesh)) return;
    // memcpy is used because the mesh's vertex size need not keep this field aligned.
    for (uint32_t v = 0; v < mesh->vertex_count; ++v) memcpy(vertex_at(mesh, v) + offsetof(vesk_mesh_vertex_t, group_id), &id, sizeof(id));
}

// Appends the source's vertices and then its indices, each shifted by the destination's old vertex
// count: merged into a mesh of 24 vertices, index 5 becomes 29.
void vesk_AddMeshToMesh(vesk_mesh_t* destination, const vesk_mesh_t* source) {
    // The source's counts are taken before anything grows: a mesh merged into itself is the source
    // as it was, added once.
    uint32_t n = destination->vertex_count;
    uint32_t source_vertices = source->vertex_count;
    uint32_t source_indices = vesk__vec_count(source->indices);
    // Added in 64 bits so that a sum too large for the 32-bit count is seen and refused before
    // anything changes.
    uint64_t total = (uint64_t)n + source_vertices;
    if (total > UINT32_MAX) return;
    if (destination->vertex_capacity < total && !resize_block(destination, (uint32_t)total)) return;
    // Vertices of another size would be cut or overrun: the smaller of the two sizes is copied per vertex.
    uint64_t size = source->vertex_size < destination->vertex_size ? source->vertex_size : destination->vertex_size;
    for (uint32_t v = 0; v < source_vertices; ++v) {
        // Both block pointers are read inside the loop, after any resize, so a mesh merged into
        // itself reads from its new block.
        memcpy((uint8_t*)destination->vertices + (uint64_t)(n + v) * destination->vertex_size,
               (const uint8_t*)source->vertices + (uint64_t)v * source->vertex_size, size);
    }
    destination->vertex_count = (uint32_t)total;
    // The source's index list is read afresh at each step: when it is the destination's, it may move as it grows.
    for (uint32_t i = 0; i < source_indices; ++i) vesk_PushMeshIndex(destination, source->indices[i] + n);
}
