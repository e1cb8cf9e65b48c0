// The property editor's release.
#include "properties/properties.h"
#include "properties/row_widgets.h"

namespace vyr_editor {

// Frees the containers held by the property editor's state, leaving the Properties struct itself
// to the caller, who must pass non-null.
void ReleaseProperties(Properties* properties) {
    properties->property_index_map.free();
    properties->property_alias_map.free();
    ReleasePropertyTables(properties);
    ReleaseForceRows(&properties->force_rows);
    properties->drop_items.free();
}

} // namespace vyr_editor
