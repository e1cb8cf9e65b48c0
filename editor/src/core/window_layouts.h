// A window layout: its name and the GUI settings text that restores it.
#pragma once

#include "vyrelight.h"

namespace vyr_editor {

struct WindowLayout {
    vyr_str_t<32> name;
    vyr_stream_s settings; // the GUI's ini text, owned, without a NUL
};

} // namespace vyr_editor
