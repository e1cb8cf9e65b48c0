// The graph-type tables: every graph type's place in the graph lists of each descriptor kind, and
// the graph types emitters and ribbons share.
#include "document/graph_tables.h"

namespace vyr_editor {

void InitGraphTables(GraphTables* tables) {
    SetGraphTypeToIndexes(tables);
    InitPropertyChangeTiers(tables);
    SetSharedGraphs(tables);
}

void ReleaseGraphTables(GraphTables* tables) {
    tables->change_tiers.free();
    for (vyr_vector_t<uint32_t>& table : tables->graph_type_indexes) table.free();
    tables->shared_graphs.free();
}

// Makes a table hold exactly kGraphTypeTableSize entries, every one `fill`.
template <typename T>
static void size_table(vyr_vector_t<T>* table, T fill) {
    if (table->capacity < kGraphTypeTableSize) {
        const uint32_t grown = table->capacity + table->capacity / 2;
        table->grow_to(grown > kGraphTypeTableSize ? grown : kGraphTypeTableSize);
    }
    table->size = kGraphTypeTableSize;
    for (T& entry : *table) entry = fill;
}

// Every graph type's place in the lists an effect, an emitter and a ribbon emitter open, read from the
// library's own list tables: its kind's list, else the transform list, else (emitters) a force's own list.
void SetGraphTypeToIndexes(GraphTables* tables) {
    static_assert((uint32_t)GraphListKind_Effect == vyr_type_effect && (uint32_t)GraphListKind_Emitter == vyr_type_emitter &&
                      (uint32_t)GraphListKind_Ribbon == vyr_type_ribbon_emitter,
                  "a descriptor's type picks its table");
    for (uint32_t kind = 0; kind < GraphListKind_Count; kind++) {
        vyr_vector_t<uint32_t>* table = &tables->graph_type_indexes[kind];
        size_table(table, VYR_NONE);
        for (uint32_t type = 0; type < kGraphTypeTableSize; type++) {
            uint32_t index = vyr_GraphListIndexOfType(kind, type);
            if (index == VYR_NONE) index = vyr_GraphListIndexOfType(vyr_type_transform, type);
            if (index == VYR_NONE && kind == vyr_type_emitter) index = vyr_GraphListIndexOfType(vyr_type_force, type);
            table->data[type] = index;
        }
    }
}

// Graph types that emitters and ribbons both have and may copy between them. Extrusion and the
// arc graphs (24 to 26) are left out although both kinds have them.
constexpr uint32_t kSharedGraphTypes[] = {20, 21, 22, 23, 27, 28, 30, 36, 37, 39, 48, 49, 50, 51, 52,
                                          55, 56, 57, 58, 60, 94, 95, 96, 97, 98, 99};

void SetSharedGraphs(GraphTables* tables) {
    size_table(&tables->shared_graphs, (uint8_t)0);
    for (uint32_t type : kSharedGraphTypes) tables->shared_graphs.data[type] = 1;
}

bool GraphsAreShared(const GraphTables* tables, uint32_t type) {
    return type < tables->shared_graphs.size && tables->shared_graphs.data[type] != 0;
}

vyr_graph_s* FindDescriptorGraph(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, uint32_t type) {
    if (!descriptor || descriptor->type >= GraphListKind_Count) return nullptr;
    const vyr_vector_t<uint32_t>& table = tables->graph_type_indexes[descriptor->type];
    if (type >= table.size || table.data[type] == VYR_NONE) return nullptr;
    return vyr_IsTransformGraphType(type) ? vyr_GetEffectTransformGraph(descriptor, table.data[type])
                                              : vyr_GetEffectGraph(descriptor, table.data[type]);
}

} // namespace vyr_editor
