// The groups a scan finds, their tile order and their growing tile, on boards drawn as text.
#include "GameFixture.h"

namespace {

using haymaw::Cell;

// One group the scan must report. Both fields are compared exactly, so a group with the right
// tiles in another order fails.
struct Expected {
    // Cells are {column, row} with row 0 at the bottom. In a corner group the row's tiles that no
    // column shares come first, then each column from the bottom up: the U gives {2,1}, then {1,1}
    // to {1,3}, then {3,1} to {3,3}.
    std::vector<Cell> tiles;
    // Empty when the group must have no growing tile, as for a group off the dragged line.
    std::optional<Cell> grow;
};

struct ShapeCase {
    // Also the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> board;
    Directions direction;
    int line;  // the dragged row (horizontal) or column (vertical)
    // In the order the scan numbers them; empty when nothing may match.
    std::vector<Expected> groups;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShapeCase; failures then print the case's name instead of its raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

const Directions U = Directions::unknown, H = Directions::horizontal, V = Directions::vertical;

// Board strings run from the top row down, so string i is row 4 - i. With no drag a straight group
// grows at index size / 2: 1 of three, 2 of four or five. A corner group grows at its crossing
// even off the dragged line, as the cross at row 2 does with row 0 dragged.
const ShapeCase kShapes[] = {
    {"RowOfThree", {".....", ".....", ".aaa.", ".....", "....."}, U, 0, {{{{1, 2}, {2, 2}, {3, 2}}, Cell{2, 2}}}},
    {"RowOfFour",
     {".....", ".....", "aaaa.", ".....", "....."},
     U,
     0,
     {{{{0, 2}, {1, 2}, {2, 2}, {3, 2}}, Cell{2, 2}}}},
    {"RowOfFive",
     {".....", ".....", "aaaaa", ".....", "....."},
     U,
     0,
     {{{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, Cell{2, 2}}}},
    {"TwoAreNothing", {".....", ".....", ".aa..", ".....", "....."}, U, 0, {}},
    {"NoRunAcrossTheEdge", {".....", ".....", "aa.aa", ".....", "....."}, U, 0, {}},
    {"EqualKindOtherSizeIsNoMatch", {".....", ".....", "aba..", ".....", "....."}, U, 0, {}},
    {"ColumnOfFour",
     {".....", ".a...", ".a...", ".a...", ".a..."},
     U,
     0,
     {{{{1, 0}, {1, 1}, {1, 2}, {1, 3}}, Cell{1, 2}}}},
    {"LGrowsAtTheCornerWhateverTheDrag",
     {"a....", "a....", "aaa..", ".....", "....."},
     U,
     0,
     {{{{1, 2}, {2, 2}, {0, 2}, {0, 3}, {0, 4}}, Cell{0, 2}}}},
    {"LAfterARowDrag",
     {"a....", "a....", "aaa..", ".....", "....."},
     H,
     2,
     {{{{1, 2}, {2, 2}, {0, 2}, {0, 3}, {0, 4}}, Cell{0, 2}}}},
    {"LAfterAColumnDrag",
     {"a....", "a....", "aaa..", ".....", "....."},
     V,
     0,
     {{{{1, 2}, {2, 2}, {0, 2}, {0, 3}, {0, 4}}, Cell{0, 2}}}},
    {"T",
     {".aaa.", "..a..", "..a..", ".....", "....."},
     U,
     0,
     {{{{1, 4}, {3, 4}, {2, 2}, {2, 3}, {2, 4}}, Cell{2, 4}}}},
    {"Cross",
     {".....", "..a..", ".aaa.", "..a..", "....."},
     H,
     0,
     {{{{1, 2}, {3, 2}, {2, 1}, {2, 2}, {2, 3}}, Cell{2, 2}}}},
    {"UGrowsAtTheCrossingOfTheLeftColumn",
     {".....", ".a.a.", ".a.a.", ".aaa.", "....."},
     U,
     0,
     {{{{2, 1}, {1, 1}, {1, 2}, {1, 3}, {3, 1}, {3, 2}, {3, 3}}, Cell{1, 1}}}},
    {"ColumnJoinsTheLowerOfTwoRowGroups",
     {".....", "aaa..", "a....", "aaa..", "....."},
     U,
     0,
     {{{{1, 1}, {2, 1}, {0, 1}, {0, 2}, {0, 3}}, Cell{0, 1}}, {{{0, 3}, {1, 3}, {2, 3}}, Cell{1, 3}}}},
    // Groups are numbered in scan order: the column joins the second one, the row it crosses.
    {"ColumnJoinsTheRowGroupItCrossesNotTheFirst",
     {".....", "aaa..", "a....", "a....", "..bbb"},
     U,
     0,
     {{{{2, 0}, {3, 0}, {4, 0}}, Cell{3, 0}}, {{{1, 3}, {2, 3}, {0, 1}, {0, 2}, {0, 3}}, Cell{0, 3}}}},
    // Dragged along the upper row: the walk stops at its first tile, taken by the lower row's corner group.
    {"ARowWhoseFirstTileACornerGroupTookGetsNoGrowingTile",
     {".....", "aaa..", "a....", "aaa..", "....."},
     H,
     3,
     {{{{1, 1}, {2, 1}, {0, 1}, {0, 2}, {0, 3}}, Cell{0, 1}}, {{{0, 3}, {1, 3}, {2, 3}}, std::nullopt}}},
    {"RowGroupsComeFirstThenLoneColumns",
     {"....a", "....a", "bbb.a", ".....", "....."},
     U,
     0,
     {{{{0, 2}, {1, 2}, {2, 2}}, Cell{1, 2}}, {{{4, 2}, {4, 3}, {4, 4}}, Cell{4, 3}}}},
    {"ColumnThroughTheDraggedRowGrowsThere",
     {".....", "....a", "....a", "....a", "....."},
     H,
     2,
     {{{{4, 1}, {4, 2}, {4, 3}}, Cell{4, 2}}}},
    {"GroupOffTheDraggedLineGetsNoGrowingTile",
     {"....a", "....a", "....a", ".....", "....."},
     H,
     0,
     {{{{4, 2}, {4, 3}, {4, 4}}, std::nullopt}}},
    {"ThreeAlongTheDraggedRowGrowsAtIndexOne",
     {".....", ".....", "..aaa", ".....", "....."},
     H,
     2,
     {{{{2, 2}, {3, 2}, {4, 2}}, Cell{3, 2}}}},
    {"FourAlongTheDraggedRowGrowsAtIndexTwo",
     {".....", ".....", ".aaaa", ".....", "....."},
     H,
     2,
     {{{{1, 2}, {2, 2}, {3, 2}, {4, 2}}, Cell{3, 2}}}},
    {"FiveAlongTheDraggedRowGrowsAtIndexTwo",
     {".....", ".....", "aaaaa", ".....", "....."},
     H,
     2,
     {{{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}, Cell{2, 2}}}},
    {"AfterAColumnDrag",
     {".....", "bbb..", ".a...", ".a...", ".a..."},
     V,
     1,
     {{{{0, 3}, {1, 3}, {2, 3}}, Cell{1, 3}}, {{{1, 0}, {1, 1}, {1, 2}}, Cell{1, 1}}}},
};

}  // namespace

class ShapeTest : public GameTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, FirstScanFindsTheseGroups) {
    const ShapeCase& c = GetParam();
    const BoardRows board = DrawBoard(c.board);
    // The drag is faked by setting its fields during the build, before the first frame scans. Row
    // and column both get the line, and the direction tells which one counts.
    Build(board, [&](GameManager& gm) {
        gm.direction = c.direction;
        gm.selectedTileColum = c.line;
        gm.selectedTileRow = c.line;
    });
    play->Frames(1);
    ASSERT_FALSE(play->scans.empty());
    // Only the first scan sees the board as drawn; a later one would see it after the groups were
    // resolved.
    const haymaw::ScanRecord& scan = play->scans.front();
    // Without a direction the scan records -1, whatever line the case names.
    EXPECT_EQ(scan.line, c.direction == U ? -1 : c.line);
    // Stops here on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(scan.groups.size(), c.groups.size());
    for (size_t g = 0; g < c.groups.size(); ++g) {
        EXPECT_EQ(scan.groups[g].tiles, c.groups[g].tiles) << "group " << g;
        EXPECT_EQ(scan.groups[g].grow, c.groups[g].grow) << "group " << g;
        Cell first = c.groups[g].tiles.front();
        // Turns the cell back into a drawn row: {0, 2} reads board[2][0]. The last decimal digit
        // is the crop's size, equal across a group, so its first tile will do.
        int size = board[static_cast<size_t>(4 - first.second)][static_cast<size_t>(first.first)] % 10;
        // A corner tile counts once: five tiles of size 1 score 50.
        EXPECT_EQ(scan.groups[g].score, 10 * size * static_cast<int>(c.groups[g].tiles.size()));
    }
    // Working fields are back at rest once the pass has been resolved.
    for (auto& column : G().tiles) {
        // Covers the whole board, so a mark left on a tile outside the groups fails too.
        for (GameTile* t : column) {
            EXPECT_EQ(t->indexComb, -1);
            EXPECT_FALSE(t->IsIncreaseTile);
            EXPECT_FALSE(t->IsCornerMatch);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });
