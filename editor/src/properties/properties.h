// The property editor: the Properties panel's index of where each property sits, the property it
// brings into view and highlights, and its tooltips. The panel and its rows are not built yet; a
// notification can already ask for a property to be shown.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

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
    vyr_str_t<256> key;
    bool active;
    bool scroll_pending;
};

struct Properties {
    vyr_storage_map_t<PropertyIndexEntry> property_index_map = {}; // a property's place in the panel, by its key
    HighlightedProperty highlighted_property = {};
};

// Shows the tooltip `id` for the last item while it is hovered.
void ShowToolTip(uint32_t id, const char* text);
// Gives back the panel's index.
void ReleaseProperties(Properties* properties);

} // namespace vyr_editor
