// The editor's wall clock: milliseconds in 32 bits, as notifications, recovery saving and the file
// operations time themselves. The records that read it keep a pointer to it that tests replace.
#pragma once

#include <stdint.h>

namespace vyr_editor {

// Milliseconds of the realtime clock in 32 bits (seconds x 1000 + nanoseconds / 1,000,000).
uint32_t RealtimeMs();

// Whether the 32-bit millisecond time `now` lies after `moment`; read as a signed difference so that
// the counter's wrap every 49.7 days does not expire or keep anything for ever.
inline bool TimeIsPast(uint32_t now, uint32_t moment) { return (int32_t)(now - moment) > 0; }

} // namespace vyr_editor
