// The undo order's own bookkeeping, without an editor: a new step cuts every undone step (of any
// kind), the oldest go past the cap, an import's record lives exactly as long as a step names it,
// and a move of a history marks the steps it crossed so that Redo takes the earliest of them first.
#include <gtest/gtest.h>

#include "document/document.h"
#include "document/history.h"
#include "document/undo_order.h"
#include "support/vyr/test_support.h"

namespace {

using namespace vyr_editor;

// In a library context of its own; every block taken is given back.
class UndoOrderRecords : public test_kit::ContextTest {};

UndoStep Revision(uint64_t key, int32_t from) { return {UndoStep_Revision, 0, key, from, from + 1}; }

TEST_F(UndoOrderRecords, ANewStepCutsTheUndoneStepsOfEveryKind) {
    UndoOrder order;
    PushUndoStep(&order, Revision(7, 0));
    PushUndoStep(&order, {UndoStep_Delete, 0, 9, 0, 0});
    PushUndoStep(&order, Revision(7, 1));
    MarkUndone(&order, 1);              // the delete undone
    NoteRevisionMove(&order, 7, 2, 1);  // the second revision undone
    EXPECT_EQ(order.steps.data[1].undone, 1u);
    EXPECT_EQ(order.steps.data[2].undone, 2u) << "undone later: Redo takes it first";
    PushUndoStep(&order, Revision(8, 0));
    ASSERT_EQ(order.steps.size, 2u);
    EXPECT_EQ(order.steps.data[0].key, 7u);
    EXPECT_EQ(order.steps.data[1].key, 8u);
    FreeUndoOrder(&order);
}

TEST_F(UndoOrderRecords, AJumpBackMarksTheCrossedStepsSoRedoTakesTheEarliestFirst) {
    UndoOrder order;
    for (int32_t r = 0; r < 5; r++) PushUndoStep(&order, Revision(3, r));
    PushUndoStep(&order, Revision(4, 0)); // another effect's step stays in effect
    NoteRevisionMove(&order, 3, 5, 2);
    const uint64_t expected[] = {0, 0, 3, 2, 1, 0};
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(order.steps.data[i].undone, expected[i]) << "step " << i;
    NoteRevisionMove(&order, 3, 2, 4);
    for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(order.steps.data[i].undone, i == 4 ? 1u : 0u) << "step " << i;
    FreeUndoOrder(&order);
}

TEST_F(UndoOrderRecords, TheOldestStepsGoPastTheCapAndAPathsStepsFollowItsDroppedSnapshot) {
    UndoOrder order;
    for (uint32_t i = 0; i < kMaxUndoSteps + 3; i++) PushUndoStep(&order, Revision(1, (int32_t)i));
    ASSERT_EQ(order.steps.size, kMaxUndoSteps);
    EXPECT_EQ(order.steps.data[0].from, 3);
    ClearUndoOrder(&order);
    PushUndoStep(&order, {UndoStep_PathSnapshot, 1, 5, 0, 1});
    PushUndoStep(&order, {UndoStep_PathSnapshot, 1, 5, 1, 2});
    PushUndoStep(&order, {UndoStep_PathSnapshot, 0, 5, 0, 1}); // the other slot
    ShiftPathSteps(&order, 5, 1);
    ASSERT_EQ(order.steps.size, 2u) << "the step from the dropped snapshot goes";
    EXPECT_EQ(order.steps.data[0].from, 0);
    EXPECT_EQ(order.steps.data[0].to, 1);
    EXPECT_EQ(order.steps.data[1].slot, 0u);
    ForgetPathSteps(&order, 5, 0);
    EXPECT_EQ(order.steps.size, 1u);
    FreeUndoOrder(&order);
}

TEST_F(UndoOrderRecords, AnImportsRecordLivesAsLongAsAStepNamesIt) {
    UndoOrder order;
    TreeEdits edits;
    edits.imported.push_back(11);
    edits.imported_shapes.push_back(99);
    PushImportStep(&order, &edits);
    EXPECT_EQ(edits.imported.size, 0u) << "the frame's lists were taken";
    ASSERT_EQ(order.imports.size, 1u);
    const UndoImport* first = ImportOf(&order, order.steps.data[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->roots.data[0], 11u);
    EXPECT_EQ(first->shapes.data[0], 99u);
    PushImportStep(&order, &edits); // nothing imported this frame: no step
    EXPECT_EQ(order.steps.size, 1u);
    edits.imported.push_back(12);
    PushImportStep(&order, &edits);
    EXPECT_EQ(order.imports.size, 2u) << "both imports can be undone";
    MarkUndone(&order, 1);
    PushUndoStep(&order, Revision(2, 0)); // cuts the undone second import
    ASSERT_EQ(order.imports.size, 1u);
    EXPECT_EQ(order.imports.data[0].roots.data[0], 11u);
    ClearUndoOrder(&order);
    EXPECT_EQ(order.imports.size, 0u);
    FreeUndoOrder(&order);
    ReleaseTreeEdits(&edits);
}

} // namespace
