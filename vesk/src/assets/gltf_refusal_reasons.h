// Reasons for the refusals tinygltf makes without giving one. tinygltf 2.7 refuses a skin whose
// "joints" is missing, not an array or holds a non-integer without a word, and throws (a vector
// range check) on a .glb buffer stored in the BIN chunk with byteLength 0. A small read-only walk
// over the document's JSON finds the entry that breaks such a rule, in the order tinygltf reads
// them, so the refusal can say which one and why.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Writes into reason[capacity] why tinygltf refused the JSON (of a .glb when glb is true) without
// a reason of its own: the first entry that breaks a rule it enforces silently ("skin 1 has no
// joints"). False, with reason untouched, when the text breaks none of them.
bool vesk__gltf_silent_refusal_reason(const char* json, size_t size, bool glb, char* reason, size_t capacity);
