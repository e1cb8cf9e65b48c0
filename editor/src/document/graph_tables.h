// The tables start-up builds once and everything reads afterwards: how much of the running preview
// an edit of each property key rebuilds (its change tier), each graph type's place in the graph lists
// of an effect, an emitter and a ribbon emitter, and the graph types emitters and ribbons share.
#pragma once

#include <stdint.h>

#include "vyrelight_editing.h"

namespace vyr_editor {

// The descriptor kinds that have graph lists, indexing the graph-type tables.
enum GraphListKind : uint32_t {
    GraphListKind_Effect = 0,
    GraphListKind_Emitter = 1,
    GraphListKind_Ribbon = 2,
    GraphListKind_Count = 3,
};
constexpr uint32_t kGraphSlotCount = 101;     // one curve-editor slot per graph type 0 to 100
constexpr uint32_t kGraphTypeTableSize = 102; // graph types 0 to 101

// Built once by start-up, read-only afterwards.
struct GraphTables {
    vyr_storage_map_t<vyr_change_tier> change_tiers = {};                // by the XXH64 of a property key
    vyr_vector_t<uint32_t> graph_type_indexes[GraphListKind_Count] = {}; // a graph type's place in each kind's list; VYR_NONE where the kind lacks it
    vyr_vector_t<uint8_t> shared_graphs = {};                            // 1 for a graph type emitters and ribbons share
};

// Builds every table.
void InitGraphTables(GraphTables* tables);
// Gives back what the tables hold.
void ReleaseGraphTables(GraphTables* tables);

// ---- Change tiers (change_tiers.cpp) ------------------------------------------------------------------
// Fills the property change-tier map.
void InitPropertyChangeTiers(GraphTables* tables);
// The change tier of a property key; vyr_change_tier_restart_when_single for a key the map does not hold.
vyr_change_tier GetPropertyChangeTier(const GraphTables* tables, const char* key);

// ---- Graph-type tables (graph_tables.cpp) ----------------------------------------------------------------
// Fills the three graph-type to list-index tables.
void SetGraphTypeToIndexes(GraphTables* tables);
// Fills the shared-graph table.
void SetSharedGraphs(GraphTables* tables);
// Whether emitters and ribbon emitters both have graph type `type` and may copy it to each other.
bool GraphsAreShared(const GraphTables* tables, uint32_t type);
// The descriptor's graph of graph type `type`; null when its kind has no such graph.
vyr_graph_s* FindDescriptorGraph(const GraphTables* tables, vyr_effect_descriptor_s* descriptor, uint32_t type);

} // namespace vyr_editor
