// glTF models: what the model loaders (LoadGLTF, LoadGLTFScene) build from an open document.
#pragma once

#include <stdint.h>

#include "assets/gltf_document.h"

// Builds standard meshes in the context's device allocator from every primitive of every node that
// carries a mesh: by material slot (slot_count = vesk__gltf_material_slot_count, each mesh's group id
// its slot) or, without by_material, all into slot 0 (group id 0), positions times scale. Returns the
// slot array (calloc'd, slot_count entries, null where no primitive lands), or null when memory runs
// out or a slot would hold more vertices or indexes than a mesh counts.
vesk_mesh_t** vesk__gltf_build_meshes(const vesk__gltf_document_t* document, vesk_context_t* context, bool by_material,
                                      float scale, uint32_t slot_count);
// Frees the meshes of a slot array and the array; null is ignored.
void vesk__gltf_free_meshes(vesk_mesh_t** meshes, uint32_t slot_count);
