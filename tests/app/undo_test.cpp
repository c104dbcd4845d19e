// Undo keeps several snapshots of the object within its budget, oldest dropped first.
#include "app/undo.h"

#include <gtest/gtest.h>

#include "app/program_state.h"
#include "support/test_support.h"

namespace veltrana {
namespace {

using testing::load_triangles;

// Loads a fan of `triangles` faces around corner 0 at the origin. The rim has one corner more than
// there are faces, so n faces give n + 2 corners and 2n + 1 edges (n + 1 spokes, n rim edges): 5
// faces have 11 edges. The tests tell objects apart by these counts.
void load_fan(ProgramState& state, uint32_t triangles) {
    std::vector<float> xyz = {0, 0, 0};
    std::vector<uint32_t> abc;
    for (uint32_t i = 0; i <= triangles; ++i) xyz.insert(xyz.end(), {float(i), float(i * i % 7), 1.0f});
    for (uint32_t i = 1; i <= triangles; ++i) abc.insert(abc.end(), {0, i, i + 1});
    load_triangles(state, xyz, abc);
}

TEST(Undo, RestoresEachEarlierObjectWithItsDerivedData) {
    auto state = testing::make_headless_state();
    load_fan(*state, 3);
    Float3 first_corner = state->mesh.positions[1];
    remember_object_for_undo(*state);
    load_fan(*state, 5);
    remember_object_for_undo(*state);
    load_fan(*state, 9);

    undo_last_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 5u);
    EXPECT_EQ(state->mesh.edge_count, 11u);
    undo_last_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 3u);
    EXPECT_FLOAT_EQ(state->mesh.positions[1].x, first_corner.x);
    // The normal of the shared corner is derived from the faces, so a nonzero value shows that the
    // restore left normals behind and not just positions.
    EXPECT_NE(state->mesh.vertex_normals[0].z, 0.0f);
    undo_last_object_change(*state);  // nothing left
    EXPECT_EQ(state->mesh.face_count, 3u);
}

TEST(Undo, PassesOverStepsThatLeftTheObjectAlone) {
    auto state = testing::make_headless_state();
    load_fan(*state, 3);
    remember_object_for_undo(*state);
    load_fan(*state, 4);
    remember_object_for_undo(*state);  // a load that was then cancelled
    // The newest snapshot equals the current 4-face object, so restoring it would look as if
    // nothing was undone. One call has to go past it to the 3-face snapshot.
    undo_last_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 3u);
}

// One snapshot of a 100-face fan is kept, and the budget holds two and a half of them.
std::unique_ptr<ProgramState> state_with_room_for_two() {
    auto state = testing::make_headless_state();
    load_fan(*state, 100);
    remember_object_for_undo(*state);
    std::size_t one = state->undo.held_bytes;
    // The spare half leaves room for snapshots slightly larger than the first, such as the fans of
    // up to 104 faces below, while a third one still does not fit.
    state->undo.budget_bytes = 2 * one + one / 2;
    return state;
}

TEST(Undo, DropsTheOldestSnapshotsBeyondTheBudget) {
    auto state = state_with_room_for_two();
    // Remembering an unchanged object still adds a snapshot: with the one already held this makes
    // five, of which two fit.
    for (int i = 0; i < 4; ++i) remember_object_for_undo(*state);
    EXPECT_EQ(state->undo.snapshots.size(), 2u);
    EXPECT_LE(state->undo.held_bytes, state->undo.budget_bytes);
}

TEST(Undo, ASnapshotPastTheBudgetClearsTheHistory) {
    auto state = testing::make_headless_state();
    load_fan(*state, 3);
    remember_object_for_undo(*state);
    load_fan(*state, 1000);
    // The budget takes the 3-face snapshot and 100 bytes more, far less than 1000 faces need. If
    // the old snapshot stayed, the undo below would bring back 3 faces.
    state->undo.budget_bytes = state->undo.held_bytes + 100;
    remember_object_for_undo(*state);
    EXPECT_TRUE(state->undo.snapshots.empty());
    undo_last_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 1000u);
}

TEST(Redo, TakesBackEachUndoUntilANewCommand) {
    auto state = testing::make_headless_state();
    load_fan(*state, 3);
    remember_object_for_undo(*state);
    load_fan(*state, 5);
    remember_object_for_undo(*state);
    load_fan(*state, 9);
    undo_last_object_change(*state);
    undo_last_object_change(*state);
    ASSERT_EQ(state->mesh.face_count, 3u);
    redo_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 5u);
    EXPECT_EQ(state->mesh.edge_count, 11u);  // derived data rebuilt as after undo
    redo_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 9u);
    redo_object_change(*state);  // nothing left to take back
    EXPECT_EQ(state->mesh.face_count, 9u);
    undo_last_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 5u);

    remember_object_for_undo(*state);  // a new command drops what could be redone
    load_fan(*state, 7);
    EXPECT_TRUE(state->undo.redo_snapshots.empty());
    redo_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 7u);
    undo_last_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 5u);
}

TEST(Redo, OneBudgetHoldsBothDirections) {
    auto state = state_with_room_for_two();
    // Remembers 100, 101, 102 and 103 faces after the first 100; the budget leaves 102 and 103.
    for (int i = 0; i < 4; ++i) {
        load_fan(*state, 100 + i);
        remember_object_for_undo(*state);
    }
    load_fan(*state, 104);
    // The first undo shows 103 and keeps 104 for redo, the second shows 102 and keeps 103, and the
    // third finds nothing to undo. One step is held for each one taken, so the total stays at two.
    for (int i = 0; i < 3; ++i) {
        undo_last_object_change(*state);
        std::size_t counted = 0;
        for (const auto* steps : {&state->undo.snapshots, &state->undo.redo_snapshots})
            for (const ObjectSnapshot& step : *steps) counted += snapshot_bytes(step);
        EXPECT_EQ(state->undo.held_bytes, counted);
        EXPECT_LE(state->undo.held_bytes, state->undo.budget_bytes);
    }
    EXPECT_EQ(state->undo.snapshots.size() + state->undo.redo_snapshots.size(), 2u);
    redo_object_change(*state);
    redo_object_change(*state);
    EXPECT_EQ(state->mesh.face_count, 104u);  // back to the newest object
}

}  // namespace
}  // namespace veltrana
