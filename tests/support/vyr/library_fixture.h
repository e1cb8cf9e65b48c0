// A library to build small trees in, for the tests of the effect model, with the kit's library
// builder (library_builder.h).
#pragma once

#include <string.h>

#include <vector>

#include "support/vyr/library_builder.h"
#include "support/vyr/test_support.h"

#include "vyrelight.h"

namespace test_kit {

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
    vyr_effect_descriptor_s* AddRoot(uint32_t type, const char* name) { return NewDescriptor(library, nullptr, type, name); }

    // A new child of `type` under `parent`, attached, with the paths rebuilt.
    vyr_effect_descriptor_s* AddChild(vyr_effect_descriptor_s* parent, uint32_t type, const char* name) {
        return NewDescriptor(library, parent, type, name);
    }

    vyr_library_s* library = nullptr;
};

// A library test that keeps the stages it makes and frees them, and the context's stage list,
// before the library.
class StagesTest : public LibraryTest {
protected:
    void TearDown() override {
        FreeStages();
        vyrCurrentContext->stages.free();
        LibraryTest::TearDown();
    }

    // Frees every kept stage.
    void FreeStages() {
        for (vyr_stage_s* s : stages) vyr_FreeStage(s);
        stages.clear();
    }

    // A stage of the given settings, freed with the fixture's others.
    vyr_stage_s* KeptStage(const vyr_stage_info_s& info) {
        vyr_stage_s* created = vyr_CreateStage(info);
        stages.push_back(created);
        return created;
    }

    std::vector<vyr_stage_s*> stages;
};

} // namespace test_kit
