// Dragging a row or a column through the pointer, as a player does.
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "GameFixture.h"

using Assets::Code::States::ShuffleState;

namespace {

// The table pairs a signed drag with the rotation it should record. The counter runs opposite to
// cells, toward lower places: one cell left or down gives 1, one cell right or up gives 4.
struct DragCase {
    const char* name;
    Directions dir;
    int cells;  // positive: right or up
    // Ranges from 0 to 5 in the table, because a whole line left records 0 while a whole line
    // right or up records 5. Both leave the line as it was.
    int counter;
    bool charged;
};
// GoogleTest finds this overload by argument lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

// The values of line 2 (row Y = 2 or column X = 2) at places 0..4.
std::vector<int> Line2(const BoardRows& b, Directions dir) {
    std::vector<int> line;
    line.reserve(5);
    // Board rows are stored top first, so a column is read from index 4 up to index 0 to make
    // place 0 the bottom. Row Y = 2 needs no such flip, since 4 - 2 is 2.
    for (int d = 0; d < 5; ++d) line.push_back(dir == Directions::horizontal ? b[2][d] : b[4 - d][2]);
    return line;
}

}  // namespace

class DragTest : public GameTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, LineRotatesByWholeCellsAndChargesOneMoveWhenItChanged) {
    const DragCase& c = GetParam();
    Start(kCalmBoard);
    int movesBefore = L().moves;
    // These two checks are fatal because drags[0] below must exist.
    ASSERT_TRUE(play->Drag(c.dir, 2, c.cells));
    ASSERT_EQ(play->drags.size(), 1u);
    const haymaw::DragRecord& d = play->drags[0];
    EXPECT_EQ(d.direction, c.dir);
    EXPECT_EQ(d.line, 2);
    EXPECT_EQ(d.counter, c.counter);
    EXPECT_EQ(d.charged, c.charged);
    // The charge is one move however many cells were crossed: three cells cost the same as one,
    // and a full turn costs nothing.
    EXPECT_EQ(L().moves, movesBefore - (c.charged ? 1 : 0));
    // New place p holds the tile of old place (p + counter) mod 5.
    std::vector<int> before = Line2(d.before, c.dir), after = Line2(d.after, c.dir);
    // For one cell right the counter is 4, so place 0 takes old place 4 and place 1 takes old
    // place (1 + 4) % 5 = 0. Counters 0 and 5 both map each place to itself.
    for (int p = 0; p < 5; ++p) EXPECT_EQ(after[p], before[(p + c.counter) % 5]) << "place " << p;
    EXPECT_EQ(play->scans.size(), 2u) << "the release installs a review pass, which finds nothing on this board";
    ExpectBoardSound();
}

// The last argument turns the case name into the test name, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, DragTest,
                         ::testing::Values(DragCase{"OneCellLeft", Directions::horizontal, -1, 1, true},
                                           DragCase{"OneCellRight", Directions::horizontal, 1, 4, true},
                                           DragCase{"OneCellDown", Directions::vertical, -1, 1, true},
                                           DragCase{"OneCellUp", Directions::vertical, 1, 4, true},
                                           DragCase{"ThreeCellsIsOneMove", Directions::horizontal, -3, 3, true},
                                           DragCase{"WholeLineLeft", Directions::horizontal, -5, 0, false},
                                           DragCase{"WholeLineRight", Directions::horizontal, 5, 5, false},
                                           DragCase{"WholeColumnUp", Directions::vertical, 5, 5, false},
                                           DragCase{"SixCellsRightIsOneRight", Directions::horizontal, 6, 4, true},
                                           DragCase{"SevenCellsDown", Directions::vertical, -7, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class DragEdgeTest : public GameTest {};

TEST_F(DragEdgeTest, TapChangesNothing) {
    Start(kCalmBoard);
    auto* state = G().CurState;
    BoardRows board = play->Board();
    int moves = L().moves;
    play->Down(At(2, 2));
    // Frames pass with the pointer held still, so neither holding nor releasing may start a drag
    // without movement.
    play->Frames(3);
    play->Up();
    play->Frames(3);
    EXPECT_EQ(G().CurState, state) << "still the same drag state";
    EXPECT_TRUE(play->drags.empty());
    EXPECT_EQ(L().moves, moves);
    EXPECT_EQ(play->Board(), board);
    EXPECT_EQ(SoundsPlayed("move"), 0);
    ExpectBoardSound();
}

TEST_F(DragEdgeTest, LessThanHalfACellSnapsBackButStillReviews) {
    Start(kCalmBoard);
    int moves = L().moves;
    engine::Vec3 start = At(2, 2);
    play->Down(start);
    play->Move(start + engine::Vec3{0.04f, 0, 0});
    // The first 0.04 only settles the direction; the line's travel counts from there. That leaves
    // 0.45 of a cell, which rounds to no cells on release.
    play->Move(start + engine::Vec3{0.04f + 0.45f * play->CellWorld(), 0, 0});
    play->Frames(3);
    EXPECT_GT(At(2, 2).x, start.x + 0.4f * play->CellWorld()) << "the line follows the finger while held";
    play->Up();
    ASSERT_TRUE(play->Quiet());
    ASSERT_EQ(play->drags.size(), 1u);
    EXPECT_EQ(play->drags[0].counter, 0);
    EXPECT_FALSE(play->drags[0].charged);
    EXPECT_EQ(L().moves, moves);
    EXPECT_EQ(play->drags[0].after, play->drags[0].before);
    EXPECT_EQ(play->scans.size(), 2u);
    ExpectBoardSound();
}

TEST_F(DragEdgeTest, BothAxesPastTheThresholdInOneFrameMeansVertical) {
    Start(kCalmBoard);
    engine::Vec3 start = At(2, 2);
    play->Down(start);
    play->Move(start + engine::Vec3{0.05f, 0.05f, 0});
    EXPECT_EQ(G().direction, Directions::vertical);
    EXPECT_EQ(SoundsPlayed("move"), 2) << "the sound is started once per passed test";
    play->Up();
    ASSERT_TRUE(play->Quiet());
    ASSERT_EQ(play->drags.size(), 1u);
    EXPECT_EQ(play->drags[0].direction, Directions::vertical);
}

TEST_F(DragEdgeTest, AnUntaggedTileIsNotGrabbedButSlidingOntoATaggedOneGrabsIt) {
    Start(kCalmBoard);
    // The tag must go before the press, because the press is what would select the tile.
    Tile(0, 2)->GetObject().tag = "Untagged";
    play->Down(At(0, 2));
    auto* shuffle = dynamic_cast<ShuffleState*>(G().CurState);
    ASSERT_NE(shuffle, nullptr);
    EXPECT_EQ(shuffle->selectedTile, nullptr);
    engine::Vec3 onto = At(1, 2);
    // This move only selects the tile. The direction needs a further move of its own, measured
    // from the grab point.
    play->Move(onto);
    EXPECT_EQ(shuffle->selectedTile, Tile(1, 2));
    EXPECT_EQ(At(1, 2), onto) << "nothing moves in the frame of the grab";
    play->Move(onto + engine::Vec3{0.04f, 0, 0});
    play->Move(onto + engine::Vec3{0.04f + play->CellWorld(), 0, 0});
    play->Frames(3);
    play->Up();
    ASSERT_TRUE(play->Quiet());
    ASSERT_EQ(play->drags.size(), 1u);
    EXPECT_EQ(play->drags[0].line, 2);
    EXPECT_EQ(play->drags[0].counter, 4);
    // This holds the first index of the grabbed tile (1, 2), while the record's line holds the
    // second. It still names the place of the grab after the tile has moved one cell right.
    EXPECT_EQ(G().selectedTileRow, 1);
}

// A flick far across the board in one frame: the line follows at no more than 0.2 a frame, and catches up.
TEST_F(DragEdgeTest, AFastFlickMovesTheLineAtMostAFifthOfAUnitAFrame) {
    for (Directions dir : {Directions::horizontal, Directions::vertical}) {
        SCOPED_TRACE(dir == Directions::horizontal ? "row" : "column");
        // GoogleTest has already run SetUp once, and will run TearDown after the body. Calling
        // them in this order keeps the pairs balanced and gives each direction a fresh game.
        TearDown();
        SetUp();
        Start(kCalmBoard);
        // From the first place to the last: this tile never wraps on the way.
        const engine::Vec3 axis = dir == Directions::horizontal ? engine::Vec3{1, 0, 0} : engine::Vec3{0, 1, 0};
        GameTile* tile = Tile(0, 0);
        const engine::Vec3 start = tile->GetObject().Position();
        // Projects the tile's displacement onto the drag axis, so the same checks serve rows and
        // columns.
        auto along = [&] {
            engine::Vec3 d = tile->GetObject().Position() - start;
            return d.x * axis.x + d.y * axis.y;
        };
        play->Down(start);
        play->Move(start + axis * 0.04f);
        ASSERT_EQ(G().direction, dir);
        const float flick = 4 * play->CellWorld();
        ASSERT_GT(flick, 3 * 0.2f) << "far enough to take several frames";
        // The baseline is taken after the direction is settled but before the flick, so the first
        // step measured is the one made by the flick's own move.
        float last = along(), fastest = 0;
        play->Move(start + axis * (0.04f + flick));
        for (int f = 0; f < 10; ++f) {
            const float step = along() - last;
            EXPECT_LE(step, 0.2f + 1e-4f) << "frame " << f;
            EXPECT_GE(step, 0.0f) << "frame " << f;
            fastest = std::max(fastest, step);
            last = along();
            play->Frames(1);
        }
        // The limit checks in the loop would also pass for a line that crawls; this one requires
        // the full 0.2 to be reached.
        EXPECT_NEAR(fastest, 0.2f, 1e-4f) << "at full speed while behind";
        EXPECT_NEAR(along(), flick, 1e-3f) << "caught up with the finger";
        play->Up();
        ASSERT_TRUE(play->Quiet());
        ExpectBoardSound();
    }
}

TEST_F(DragEdgeTest, TheHighlightMarksTheDraggedLineUntilRelease) {
    Start(kCalmBoard);
    engine::Object* bar = G().GetScene().FindObject("LineHighlight");
    EXPECT_EQ(bar, nullptr) << "hidden at start";
    engine::Vec3 start = At(3, 1);
    play->Down(start);
    play->Move(start + engine::Vec3{0, 0.04f, 0});
    play->Move(start + engine::Vec3{0, 0.3f, 0});
    // Looked up again because the earlier search returned null, and the bar can be found only once
    // the drag has a direction.
    bar = G().GetScene().FindObject("LineHighlight");
    ASSERT_NE(bar, nullptr);
    // For a column the bar takes its x from the dragged tile and its y from the middle of the
    // board, so it does not follow the finger upward.
    EXPECT_NEAR(bar->Position().x, start.x, 1e-4f);
    EXPECT_NEAR(bar->Position().y, G().Container->WorldCenter().y, 1e-4f);
    play->Frames(3);
    EXPECT_NEAR(bar->Position().y, G().Container->WorldCenter().y, 1e-4f) << "placed once per drag";
    play->Up();
    EXPECT_EQ(G().GetScene().FindObject("LineHighlight"), nullptr);
}

TEST_F(DragEdgeTest, AnyRunOfRandomDragsKeepsTheBoardSound) {
    Start();
    // A fixed seed makes the run repeatable, so a failure can be reproduced.
    engine::Random choose(5);
    for (int i = 0; i < 60; ++i) {
        // Drags use up moves, so a round can end within the 60 turns. Reloading and waiting for
        // quiet lets the next drag start on a playable board.
        if (play->RoundOver()) {
            L().ReloadGame();
            ASSERT_TRUE(play->Quiet());
        }
        Directions dir = choose.Range(0, 2) ? Directions::vertical : Directions::horizontal;
        ASSERT_TRUE(play->Drag(dir, choose.Range(0, 5), choose.Range(-7, 8)));
        ExpectBoardSound();
        // Soundness failures may not be fatal, so the loop stops here at the first broken board
        // instead of repeating the report for later drags.
        if (HasFailure()) return;
    }
}
