// Reads arbitrary bytes as pasted path text and checks that:
// - a refused text leaves a message, no nodes and the path exactly as it was;
// - an accepted text gives 4 to 1,024 nodes, every coordinate finite, and the path takes them;
// - the accepted path's JSON export reads back to the same text after one more round;
// - no block is left behind.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "editor.h"

[[noreturn]] static void fail(const char* what) {
    fprintf(stderr, "path text fuzz: %s\n", what);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = vyr_InitialiseVyrelightMemory(64 << 20, nullptr) != nullptr;
    if (!ready) abort();
    const int32_t blocks_before = vyrGetAllocator()->blocks_in_use;

    vyr_emitter_path_s path;
    memset((void*)&path, 0, sizeof(path));
    vyr__initialise_path(&path);
    path.points.resize(6);
    for (uint32_t i = 0; i < 6; i++) path.points.data[i] = {(float)i, 1.0f, -1.0f};
    vyr__build_path_nodes(&path);
    const std::vector<vyr_vec3_t> before(path.points.data, path.points.data + path.points.size);

    std::string text, message, error;
    if (size) text.assign((const char*)data, size);
    const bool imported = vyr_editor::ImportPathText(text, &path, &message);
    std::vector<vyr_vec3_t> nodes;
    if (vyr_editor::ValidatePathImportJSON(text, nodes, error) != imported) fail("two reads disagree");
    if (!imported) {
        if (message.empty() || message != error || !nodes.empty()) fail("a refusal without a message, or with nodes");
        if (path.points.size != before.size() || memcmp(path.points.data, before.data(), before.size() * sizeof(vyr_vec3_t)) != 0) {
            fail("a refused text changed the path");
        }
    } else {
        const uint32_t n = path.points.size;
        if (n < 4 || n > vyr_editor::kMaxPathControlPoints || n != nodes.size() || path.path_node_count != n) fail("node count out of range");
        if (memcmp(path.points.data, nodes.data(), (size_t)n * sizeof(vyr_vec3_t)) != 0) fail("the path differs from the text");
        for (uint32_t i = 0; i < n; i++) {
            const vyr_vec3_t p = path.points.data[i];
            if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(p.z)) fail("a non-finite coordinate got in");
        }
        std::string first, second;
        vyr_editor::PathExportText(&path, vyr_editor::vyr_editor_path_export_json, &first);
        if (!vyr_editor::ImportPathText(first, &path, &message)) fail("an export does not read back");
        vyr_editor::PathExportText(&path, vyr_editor::vyr_editor_path_export_json, &second);
        if (first != second) fail("export, import and export differ");
    }
    vyr__free_path_memory(&path);
    if (vyrGetAllocator()->blocks_in_use != blocks_before) fail("a block leaked");
    return 0;
}
