// A library to build small trees in, for the tests of the effect model. Descriptors are made and
// attached by hand (slots, graph lists, parent, sibling indexes, paths) the way the loader and the
// tree-editing operations leave them.
#pragma once

#include <string.h>

#include "vyr/test_support.h"

#include "vyrelight.h"

namespace vyr_test {

// Gives `descriptor` the slots its type owns in `library`: an effect its particle-emitter and
// shared records, global and transform lists and the three settings records; an emitter its
// particle, shared and GPU records and lists; a ribbon its ribbon and shared records, lists and a
// path; a folder nothing.
inline void TakeDescriptorSlots(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    vyr_common_state_properties_s* common = &descriptor->common;
    descriptor->library = library;
    switch (descriptor->type) {
    case vyr_type_effect:
        common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
        common->shared_properties = vyr__allocate_library_shared_properties(library);
        common->graph_list = vyr__add_library_graphs(library, vyr_type_effect);
        common->transform_graph_list = vyr__add_library_transform_graphs(library);
        vyr__add_library_sprite_sheet_settings(library, descriptor);
        vyr__add_library_sprite_data_settings(library, descriptor);
        vyr__add_library_preview_camera_settings_effect(library, descriptor);
        break;
    case vyr_type_emitter:
        common->emitter_properties = vyr__allocate_library_particle_emitter_properties(library);
        common->shared_properties = vyr__allocate_library_shared_properties(library);
        common->gpu_particle_properties = vyr__allocate_library_particle_gpu_properties(library);
        common->graph_list = vyr__add_library_graphs(library, vyr_type_emitter);
        common->transform_graph_list = vyr__add_library_transform_graphs(library);
        break;
    case vyr_type_ribbon_emitter:
        common->emitter_properties = vyr__allocate_library_ribbon_emitter_properties(library);
        common->shared_properties = vyr__allocate_library_shared_properties(library);
        common->graph_list = vyr__add_library_graphs(library, vyr_type_ribbon_emitter);
        common->transform_graph_list = vyr__add_library_transform_graphs(library);
        common->path = vyr__allocate_library_path(library);
        break;
    default:
        break;
    }
}

// Every test runs in a fresh context with one empty library, freed (and checked for leaks) after it.
class LibraryTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        library = vyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
    }
    void TearDown() override {
        vyr_FreeLibrary(library);
        // The registry keeps its arrays once it has held a library; they are the context's, not a leak.
        if (vyrCurrentContext->libraries.size() == 0) vyrCurrentContext->libraries.free();
        ContextTest::TearDown();
    }

    // A new root of `type` (effect or folder) named `name`, attached, with the paths rebuilt.
    vyr_effect_descriptor_s* AddRoot(uint32_t type, const char* name) {
        vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(type);
        vyr__set_effect_name(descriptor, name);
        TakeDescriptorSlots(library, descriptor);
        descriptor->uid = ++library->uid;
        library->effects.push_back(descriptor);
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        return descriptor;
    }

    // A new child of `type` under `parent`, attached, with the paths rebuilt.
    vyr_effect_descriptor_s* AddChild(vyr_effect_descriptor_s* parent, uint32_t type, const char* name) {
        vyr_effect_descriptor_s* descriptor = vyr_CreateEffectDescriptor(type);
        vyr__set_effect_name(descriptor, name);
        TakeDescriptorSlots(parent->library, descriptor);
        descriptor->parent = parent;
        descriptor->uid = ++library->uid;
        parent->children.push_back(descriptor);
        vyr__reindex_library(library);
        vyr__update_library_effect_paths(library);
        return descriptor;
    }

    vyr_library_s* library = nullptr;
};

} // namespace vyr_test
