// The board rules on plain value boards, without a scene; and the game scoring what the best drag promises.
#include <climits>
#include <vector>

#include "Assets/Code/Rules/Deal.h"
#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/Rules/Review.h"
#include "GameFixture.h"

namespace Rules = Assets::Code::Rules;
using Rules::Cell;
using Rules::Fate;

namespace {

const Directions U = Directions::unknown, H = Directions::horizontal, V = Directions::vertical;

Rules::Board Draw(const std::vector<std::string>& rows) { return Rules::FromRows(DrawBoard(rows)); }

// Draws from a fixed list, remembering the bounds asked for.
struct ListRandom {
    explicit ListRandom(std::vector<int> v) : values(std::move(v)) {}
    std::vector<int> values;
    std::vector<std::pair<int, int>> asked;
    size_t next = 0;
    int Range(int min, int max) {
        asked.emplace_back(min, max);
        return values[next++ % values.size()];
    }
};

}  // namespace

TEST(RulesTiles, GrowthAndValidValues) {
    const std::pair<int, int> growth[] = {{11, 12}, {12, 13}, {13, 13}, {21, 22}, {33, 33}};
    for (auto [before, after] : growth) EXPECT_EQ(Rules::Grown(before), after) << before;
    for (int v : {11, 13, 21, 32, 33}) EXPECT_TRUE(Rules::IsTileValue(v)) << v;
    for (int v : {0, 10, 14, 40, 9, -11, 110}) EXPECT_FALSE(Rules::IsTileValue(v)) << v;

    ListRandom random{{2, 3}};
    EXPECT_EQ(Rules::NewTile(random), 32) << "size drawn first, then the kind";
    EXPECT_EQ(random.asked, (std::vector<std::pair<int, int>>{{1, 3}, {1, 4}})) << "size 1 or 2, kind 1..3";
}

TEST(RulesDrag, WrapCountsBecomeRotationsAndCostAMoveWhenTheLineChanged) {
    struct Case {
        int counter, normalised;
        bool charged;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, true},   {3, 3, true},  {-1, 4, true},
                          {5, 0, false}, {-5, 5, false}, {-6, 4, true}, {7, 2, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::NormalizeCounter(c.counter), c.normalised) << c.counter;
        EXPECT_EQ(Rules::ChargesMove(Rules::NormalizeCounter(c.counter)), c.charged) << c.counter;
    }

    const std::array<int, 5> line{0, 1, 2, 3, 4};
    EXPECT_EQ(Rules::RotateLine(line, 1), (std::array<int, 5>{1, 2, 3, 4, 0})) << "one to the left";
    EXPECT_EQ(Rules::RotateLine(line, 4), (std::array<int, 5>{4, 0, 1, 2, 3})) << "one to the right";
    EXPECT_EQ(Rules::RotateLine(line, 5), line);
    EXPECT_EQ(Rules::RotateLine(line, Rules::NormalizeCounter(Rules::CounterOfPull(1))), Rules::RotateLine(line, 4));

    // On a board only the dragged line moves: column 1 pulled up one cell.
    const Rules::Board board = Rules::FromRows(
        {{11, 12, 13, 21, 22}, {23, 31, 32, 33, 11}, {12, 13, 21, 22, 23}, {31, 32, 33, 11, 12}, {13, 21, 22, 23, 31}});
    const Rules::Board up = Rules::RotateLine(board, V, 1, Rules::NormalizeCounter(Rules::CounterOfPull(1)));
    EXPECT_EQ(Rules::ToRows(up), (BoardRows{{11, 31, 13, 21, 22},
                                            {23, 13, 32, 33, 11},
                                            {12, 32, 21, 22, 23},
                                            {31, 21, 33, 11, 12},
                                            {13, 12, 22, 23, 31}}));
}

TEST(RulesReview, RunsStayInTheirLineAndGroupsScorePerTileAndLevel) {
    const Rules::Board board = Draw({".....", ".....", "aa.aa", ".....", "....."});
    EXPECT_TRUE(Rules::LongRuns(board, true).empty())
        << "equal tiles at the two ends of a row do not join across the edge";
    EXPECT_TRUE(Rules::FindMatches(board, U, -1).groups.empty());

    struct Case {
        std::vector<std::string> rows;
        int scorePerTile, points;
    };
    const Case cases[] = {
        {{".....", ".....", ".aaa.", ".....", "....."}, 10, 30},
        {{".....", "..b..", "..b..", "..b..", "..b.."}, 10, 80},
        {{"a....", "a....", "aaa..", ".....", "....."}, 10, 50},  // an L: the crossing tile counts once
        {{".....", ".....", ".aaa.", ".....", "....."}, INT_MAX, INT_MAX},
        {{".....", ".....", ".aaa.", ".....", "....."}, 0, 0},
    };
    for (const Case& c : cases) {
        const Rules::Board b = Draw(c.rows);
        const Rules::Scan scan = Rules::FindMatches(b, U, -1);
        ASSERT_EQ(scan.groups.size(), 1u);
        EXPECT_EQ(Rules::GroupPoints(b, scan.groups[0], c.scorePerTile), c.points) << c.rows[2];
    }
}

TEST(RulesReview, WhatBecomesOfEachTileOfAGroup) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        Directions direction;
        int line;
        std::vector<std::optional<Cell>> into;  // per group
        std::vector<std::vector<Fate>> fates;   // per group, in its order
    };
    const Fate G = Fate::Grows, E = Fate::IsEaten, C = Fate::Collapses, S = Fate::Stays;
    const Case cases[] = {
        {"PlainRow", {".....", ".....", ".aaa.", ".....", "....."}, U, -1, {Cell{2, 2}}, {{C, G, C}}},
        {"FullyGrownIsEaten", {".....", ".....", ".rrr.", ".....", "....."}, U, -1, {Cell{2, 2}}, {{C, E, C}}},
        {"OffTheDraggedRowNothingMoves",
         {"....a", "....a", "....a", ".....", "....."},
         H,
         0,
         {std::nullopt},
         {{S, S, S}}},
        {"CornerGrowsAtTheCrossing",
         {"a....", "a....", "aaa..", ".....", "....."},
         V,
         4,
         {Cell{0, 2}},
         {{C, C, G, C, C}}},
        // The column joins the lower row; the upper row's middle tile is the column's top, marked by that row. The
        // lower group collapses onto it and clears it, which leaves the upper group without a growing tile.
        {"SharedTileGrowsWithTheFirstGroup",
         {".....", "aaa..", ".a...", "aaa..", "....."},
         U,
         -1,
         {Cell{1, 3}, std::nullopt},
         {{C, C, G, C, G}, {S, S, S}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rules::Board board = Draw(c.rows);
        const Rules::Scan scan = Rules::FindMatches(board, c.direction, c.line);
        const std::vector<Rules::Resolution> resolved = Rules::Resolve(board, scan);
        ASSERT_EQ(resolved.size(), c.into.size());
        for (size_t g = 0; g < resolved.size(); ++g) {
            EXPECT_EQ(resolved[g].into, c.into[g]) << "group " << g;
            std::vector<Fate> fates;
            for (const Rules::TileFate& t : resolved[g].tiles) fates.push_back(t.fate);
            EXPECT_EQ(fates, c.fates[g]) << "group " << g;
        }
    }
}

TEST(RulesReview, AnEatenTileGrowsTheBlockAroundItCutAtTheEdges) {
    struct Case {
        Cell eaten;
        std::vector<Cell> block;
    };
    const Case cases[] = {
        {{2, 2}, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}},
        {{0, 0}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {{4, 4}, {{3, 3}, {3, 4}, {4, 3}, {4, 4}}},
        {{0, 2}, {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Rules::BlockAround(c.eaten), c.block) << c.eaten.x << "," << c.eaten.y;
}

TEST(RulesDeal, EveryTileOfARunIsDealtAgainUntilNoneIsLeft) {
    // A cross: its centre stands in a row run and a column run, and is dealt twice.
    const Rules::Board cross = Draw({".....", "..a..", ".aaa.", "..a..", "....."});
    EXPECT_EQ(Rules::CellsInRuns(cross).size(), 6u);
    ListRandom random{{1, 1, 2, 3, 1, 2, 2, 1, 1, 3}};
    int dealt = 0;
    const Rules::Board dealtBoard = Rules::DealWithoutMatches(cross, [&](Cell) {
        ++dealt;
        return Rules::NewTile(random);
    });
    EXPECT_TRUE(Rules::CellsInRuns(dealtBoard).empty());
    EXPECT_GE(dealt, 6);
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            if (x != 2 && y != 2) {
                EXPECT_EQ((dealtBoard[Cell{x, y}]), (cross[Cell{x, y}])) << "a tile in no run stays";
            }

    // Kept cells are never dealt again, even where they stand in a run.
    const std::vector<Cell> keep = {{1, 2}, {2, 2}};
    ListRandom more{{1, 2, 2, 3, 1, 1}};
    const Rules::Board kept = Rules::DealWithoutMatches(
        cross, [&](Cell) { return Rules::NewTile(more); }, keep);
    for (Cell c : keep) EXPECT_EQ(kept[c], 11);
    EXPECT_TRUE(Rules::CellsInRuns(kept).empty());
}

TEST(RulesDrag, NoBestDragWhereNoDragScores) {
    EXPECT_FALSE(Rules::BestDrag(Rules::FromRows(kCalmBoard), 10));
    EXPECT_FALSE(Rules::BestDrag(Draw({".....", ".....", ".a.a.", ".....", "a...."}), 0)) << "nothing scores at 0";
}

// The best drag of a board, played in the game: it scores what it promised, every drag before it in AllDrags()
// scores less and none after it more.
class BestDragTest : public GameTest {
protected:
    // The points of the first review pass after `drag`, on a fresh round dealt `board`.
    int PlayedPoints(const BoardRows& board, const Rules::Drag& drag) {
        TearDown();
        SetUp();
        Start(board);
        const size_t before = play->scans.size();
        EXPECT_TRUE(play->Drag(drag.direction, drag.line, drag.cells));
        EXPECT_GT(play->scans.size(), before);
        int points = 0;
        for (const auto& g : play->scans[before].groups) points += g.score;
        return points;
    }
};

TEST_F(BestDragTest, TheGameScoresWhatTheBestDragPromises) {
    const std::vector<BoardRows> boards = {
        DrawBoard({".....", ".a...", "a.aa.", ".....", "....."}),
        DrawBoard({"..r..", "..r..", "r..rr", ".....", "....."}),  // row 2 pulled two right: an L of five, not two runs
        DrawBoard({".....", "..r..", "rr.r.", "..r..", "....."}),  // column 2 pulled down or up: the same points
    };
    for (const BoardRows& board : boards) {
        SCOPED_TRACE(::testing::PrintToString(board));
        auto best = Rules::BestDrag(Rules::FromRows(board), 10);  // the built-in "ScorePerTile"
        ASSERT_TRUE(best);
        EXPECT_EQ(PlayedPoints(board, best->drag), best->points);
        for (const Rules::Drag& other : Rules::AllDrags()) {
            const int points = PlayedPoints(board, other);
            EXPECT_LE(points, best->points) << other.line << " by " << other.cells;
            if (other == best->drag) break;  // every drag before the best scores less
            EXPECT_LT(points, best->points) << other.line << " by " << other.cells;
        }
    }
}

TEST_F(BestDragTest, ABrokenGridStopsADebugBuildAtTheDragThatFindsIt) {
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the check is compiled into debug and sanitizer builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Start(kCalmBoard);
            engine::Log::SetEcho(true);
            Tile(0, 0)->X(3);
            play->Drag(Directions::horizontal, 2, 1);
        },
        "The board is broken: the tile at \\[0,0\\] thinks it is at \\[3,0\\]");
#endif
}
