// Emitter path fuzz target: the input is a path as an importer could hand it over: a flags byte
// (reverse direction), two selection indexes and then control points as raw floats (any bit
// pattern: NaN, infinities, huge values). The path is built, spaced over the given selection and
// over the whole path, and rebuilt with fewer points; ASan checks every read and write, and the
// built path must agree with its control points:
// - the node count equals the number of control points (4 when there are none) and the node
//   buffer holds it, with the node view bound to the buffer's arrays;
// - there are 16 arc-length samples per segment plus one, or none for three nodes or fewer;
// - spacing keeps the number of control points;
// - no block is left behind.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vyrelight.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "path fuzz: %s\n", what);
    abort();
}

static void check_built(const vyr_emitter_path_s* path) {
    const uint32_t n = path->points.size;
    if (path->path_node_count != n || n < 1) fail("node count differs from the control points");
    if (path->node_buffer.capacity < n) fail("node buffer smaller than the nodes");
    if (path->node_buffer.arrays.size != 4 || path->node_buffer.arrays.data[0].pointer != path->nodes.x ||
        path->node_buffer.arrays.data[3].pointer != path->nodes.w) {
        fail("node view not bound to the buffer");
    }
    const uint32_t expected = n > 3 ? 16 * (n - 3) + 1 : 0;
    if (path->arc_lengths.size != expected) fail("wrong number of arc-length samples");
    for (uint32_t i = 0; i < n; i++) {
        if (path->nodes.w[i] != 0.0f) fail("w of a node is not 0");
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    if (!ready) abort();
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    const int32_t first = (int8_t)data[1], last = (int8_t)data[2];
    data += 3;
    size -= 3;
    uint32_t count = (uint32_t)(size / sizeof(vyr_vec3_t));
    if (count > 4096) count = 4096;

    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;
    vyr_emitter_path_s path;
    memset((void*)&path, 0, sizeof(path));
    vyr__initialise_path(&path);
    if (flags & 1) path.flags |= VYR_PATH_REVERSE_DIRECTION;
    if (flags & 2) path.offset = {1.5f, -2.0f, 1e30f};
    path.points.resize(count);
    if (count) memcpy((void*)path.points.data, data, (size_t)count * sizeof(vyr_vec3_t));

    vyr__build_path_nodes(&path);
    check_built(&path);
    const uint32_t n = path.points.size;
    vyr__space_path_nodes_evenly(&path, first, last);
    if (path.points.size != n) fail("spacing changed the number of control points");
    if (n >= 4) check_built(&path);
    vyr__space_path_nodes_evenly(&path, -1, -1);
    if (n >= 4) check_built(&path);

    // Fewer points after more: the buffer keeps its size and the nodes are rebuilt.
    path.points.size = n / 2;
    vyr__build_path_nodes(&path);
    check_built(&path);

    vyr__free_path_memory(&path);
    if (vyrGetAllocator()->blocks_in_use != blocks_before) fail("a block leaked");
    return 0;
}
