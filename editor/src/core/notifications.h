// The notification record: a short-lived message shown at the right edge of the window.
#pragma once

#include <stdint.h>

#include "vyrelight.h"

namespace vyr_editor {

struct Notification {
    uint32_t id;
    uint32_t icon;
    uint32_t created_ms;
    uint32_t lifetime_ms;
    uint64_t unique_key;
    vyr_str_t<64> title;
    vyr_stream_s message; // owned text
    bool has_ok_button;
};

} // namespace vyr_editor
