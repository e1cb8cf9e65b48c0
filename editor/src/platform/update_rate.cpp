// The update rate and its intervals (see update_rate.h).
#include "platform/update_rate.h"

#include <math.h>

namespace vyr_editor {

bool SetUpdateFrequency(UpdateRate* rate, float f) {
    if (!isfinite(f) || f <= 0.0f) return false; // no interval follows from it; the old rate stays
    rate->update_frequency = f;
    rate->update_interval_ms = 1000.0f / f;
    rate->update_interval_seconds = 1.0f / f;
    rate->update_interval_us = 1000.0f * (1000.0f / f);
    return true;
}

} // namespace vyr_editor
