// A test whose byte vectors come from the particle library's allocator: a fresh library context for
// each test, released afterwards.
//
//   class ShapeFiles : public test_kit::LibraryMemoryTest {};
#pragma once

#include <gtest/gtest.h>

#include "vyrelight.h"

namespace test_kit {

class LibraryMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr); }
    void TearDown() override { vyr__release_context_memory(false); }
};

} // namespace test_kit
