// The interface record's own upkeep: the debug values the debug window lists, and the release of
// what the record owns.
#include "interface/interface.h"

namespace vyr_editor {

void SetDebugValue(Interface* ui, const char* name, float value) {
    DebugValue record;
    record.name = vyr_str_t<32>(name);
    record.value = value;
    ui->debug_values.Insert(name, record);
}

void ReleaseInterface(Interface* ui) {
    ui->debug_values.free();
    ReleaseInterfaceFonts(&ui->fonts);
    ReleaseToolTips(&ui->tooltips);
}

} // namespace vyr_editor
