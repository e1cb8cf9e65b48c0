// A test whose byte vectors come from the particle library's allocator: a fresh library context for
// each test, released afterwards.
//
//   class ShapeFiles : public editor_test::LibraryMemoryTest {};
#pragma once

#include <gtest/gtest.h>

#include "vyrelight.h"

namespace editor_test {

class LibraryMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(vyr_InitialiseVyrelightMemory(64 << 20, nullptr), nullptr); }
    void TearDown() override { vyr__release_context_memory(false); }
};

} // namespace editor_test
