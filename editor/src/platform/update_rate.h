// The update rate: how many update ticks the main loop runs a second, with the interval of one tick
// in milliseconds, seconds and microseconds, always set together; and the range the
// "updates_per_second" setting is held to.
#pragma once

namespace vyr_editor {

constexpr float kMinUpdatesPerSecond = 1.0f;    // slower rates are raised to this
constexpr float kMaxUpdatesPerSecond = 1000.0f; // faster rates are lowered to this

// Update ticks per second and the intervals derived from it; SetUpdateFrequency stores them.
struct UpdateRate {
    float update_frequency = 0.0f;        // update ticks per second
    float update_interval_ms = 0.0f;      // 1000 / update_frequency
    float update_interval_seconds = 0.0f; // 1 / update_frequency
    float update_interval_us = 0.0f;      // 1000 x (1000 / update_frequency)
};

// Stores f and the three intervals derived from it: 1000 / f ms, 1 / f s, 1000 x (1000 / f) us.
// A rate of 0 or less, or not finite, is refused (false) and the old rate stays.
bool SetUpdateFrequency(UpdateRate* rate, float f);

} // namespace vyr_editor
