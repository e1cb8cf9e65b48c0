// The glTF document layer's glue to tinygltf: the one place that calls it.
//
// tinygltf is built with exceptions and can throw out of its loaders (a GLB buffer of byteLength 0
// makes it call vector::at(0) on an empty vector, allocation failures throw std::bad_alloc), while
// the renderer builds without them. gltf_import.cpp alone is compiled with exceptions and catches
// everything at its boundary, so no exception reaches the rest of the renderer.
//
// tinygltf reads external files only through callbacks of ours: a path must lie inside the
// document's folder (no absolute path, no ".." component, no control character), be a regular file
// and stay within vesk__gltf_max_file_bytes. It decodes no image: its image callback keeps the
// encoded bytes of data-URI images and ignores the rest.
#pragma once

#include <stddef.h>

#include "assets/gltf_document.h"

// Parses a .gltf's JSON (glb false) or a checked .glb container (glb true, `size` its stated length)
// with tinygltf into `document`, whose arrays it allocates. References, offsets and counts are copied
// as the file gives them (a negative index becomes an index past every array) for the
// document's checks to judge. External files resolve inside `base_dir`; none load when it is
// null. Returns vesk__gltf_ok, or a failure status with `error` filled.
vesk__gltf_status vesk__gltf_import(const void* data, size_t size, bool glb, const char* base_dir,
                                    vesk__gltf_document_t* document, vesk__gltf_error_t* error);

// Fills `error` (when given) with the status and a formatted message; returns the status.
vesk__gltf_status vesk__gltf_set_error(vesk__gltf_error_t* error, vesk__gltf_status status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
