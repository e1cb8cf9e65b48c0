// Where a curved graph node's handles sit by default: at a third and two thirds of the span between
// the node and its neighbour.
#pragma once

// The fraction of the span at which a handle sits beside its own node.
inline constexpr float vyr__handle_third = 0.33333334f;
// The fraction of the span at which the neighbour's facing handle sits.
inline constexpr float vyr__handle_two_thirds = 0.6666667f;
