// The editing interface's tree operations that treat a root and a child alike: moving a descriptor
// among its siblings (the library's roots for a root), renaming it under the same refusals, and
// whether a name is taken where it would go.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/vyr/library_fixture.h"

#include "vyrelight_editing.h"

namespace {

class EditingTree : public test_kit::LibraryTest {
protected:
    // Copies the names out in list order, so one vector comparison checks both the order and the
    // count, and a mismatch prints the names rather than pointers.
    static std::vector<std::string> Names(const vyr_vector_t<vyr_effect_descriptor_s*>& list) {
        std::vector<std::string> names;
        for (const vyr_effect_descriptor_s* d : list) names.push_back(d->name.c_str());
        return names;
    }
};

TEST_F(EditingTree, MovesARootAmongTheRootsAndAChildAmongItsSiblings) {
    vyr_effect_descriptor_s* a = AddRoot(vyr_type_effect, "A");
    AddRoot(vyr_type_effect, "B");
    vyr_effect_descriptor_s* e0 = AddChild(a, vyr_type_emitter, "E0");
    vyr_effect_descriptor_s* e1 = AddChild(a, vyr_type_emitter, "E1");
    vyr_ReindexLibrary(library);

    // A move returns null when nothing moved, and a non-null result means the order changed.
    EXPECT_EQ(vyr_MoveDescriptorUp(library, a), nullptr); // already first
    EXPECT_NE(vyr_MoveDescriptorDown(library, a), nullptr);
    EXPECT_EQ(Names(library->effects), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(vyr_MoveDescriptorDown(library, a), nullptr); // already last

    // e1 is at index 1, so this move takes it to 0. The next one up is refused, and the move down
    // brings it back to index 1.
    EXPECT_NE(vyr_MoveDescriptorUp(library, e1), nullptr);
    EXPECT_EQ(Names(a->children), (std::vector<std::string>{"E1", "E0"}));
    EXPECT_EQ(Names(library->effects), (std::vector<std::string>{"B", "A"})); // the roots stay
    EXPECT_EQ(vyr_MoveDescriptorUp(library, e1), nullptr);
    EXPECT_NE(vyr_MoveDescriptorDown(library, e1), nullptr);
    EXPECT_EQ(a->children.data[1], e1);
    (void)e0;
    EXPECT_EQ(vyr_MoveDescriptorUp(library, nullptr), nullptr);
}

TEST_F(EditingTree, RenamesAndNameChecksLookAmongTheDescriptorsOwnSiblings) {
    vyr_effect_descriptor_s* a = AddRoot(vyr_type_effect, "A");
    AddRoot(vyr_type_effect, "B");
    vyr_effect_descriptor_s* e0 = AddChild(a, vyr_type_emitter, "E0");
    AddChild(a, vyr_type_emitter, "E1");
    vyr_ReindexLibrary(library);
    vyr_UpdateLibraryEffectPaths(library);

    struct Case {
        const char* name;
        vyr_effect_descriptor_s* descriptor;
        const char* new_name;
        bool renamed;
    };
    // The rows share one tree and run in order, and an accepted rename stays. After the second row
    // the roots are "E1" and "B"; after the fourth the children of a are "B" and "E1". The checks
    // below the loop rely on those final names.
    const Case cases[] = {
        {"root clashes with a root, ignoring case", a, "b", false},
        {"root may take a child's name", a, "E1", true},
        {"child clashes with a sibling", e0, "e1", false},
        {"child may take a root's name", e0, "B", true},
        {"empty name", e0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied before the call, because a refused rename must leave the descriptor's name
        // exactly as it was.
        const std::string before = c.descriptor->name.c_str();
        EXPECT_EQ(vyr_RenameDescriptor(library, c.descriptor, c.new_name), c.renamed);
        EXPECT_EQ(std::string(c.descriptor->name.c_str()), c.renamed ? std::string(c.new_name) : before);
    }
    // The second argument is the parent whose children are searched, and null means the roots. The
    // third is a descriptor to leave out, so that one keeping its own name does not clash with
    // itself.
    EXPECT_TRUE(vyr_DescriptorNameTaken(library, nullptr, nullptr, "e1")); // the root renamed "E1"
    EXPECT_FALSE(vyr_DescriptorNameTaken(library, nullptr, a, "E1"));     // its own name
    EXPECT_TRUE(vyr_DescriptorNameTaken(library, a, nullptr, "b"));       // the child renamed "B"
    EXPECT_FALSE(vyr_DescriptorNameTaken(library, a, nullptr, "A"));
    // Without a library there are no siblings to clash with, so the answer is false.
    EXPECT_FALSE(vyr_DescriptorNameTaken(nullptr, nullptr, nullptr, "A"));
}

} // namespace
