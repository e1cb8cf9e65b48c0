// The property editor's tables as the editor state holds them: the sections, groups and rows of the
// Properties panel, tooltip texts and the index entry of one property. The property subsystem fills
// them.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

// One row of the Properties panel.
struct PropertyRow {
    uint64_t property_key;
    uint32_t graph_index;
    uint32_t flags;
};

// A group of rows under one heading.
struct PropertyGroup {
    vyr_str_t<64> name;
    vyr_vector_t<PropertyRow> rows;
};

// A section of the Properties panel: its groups.
struct PropertySection {
    vyr_str_t<64> name;
    vyr_vector_t<PropertyGroup> groups;
};

// One tooltip text, picked by its number.
struct ToolTipEntry {
    uint32_t id;
    const char* text;
};

// Where a property sits in the Properties panel.
struct PropertyIndexEntry {
    uint32_t section;
    uint32_t group;
    uint32_t row;
    uint32_t flags;
};

// A property the Properties panel brings into view and highlights.
struct HighlightedProperty {
    PropertyIndexEntry index;
    double start_time;
    double elapsed;
    vyr_str_t<256> key;
    bool active;
    bool scroll_pending;
    bool open_group;
    bool pulse;
};

// Names of a property with the descriptor kinds it applies to.
struct PropertyNameEntry {
    const char* name;
    vyr_vector_t<uint32_t> descriptor_kinds;
};

} // namespace vyr_editor
