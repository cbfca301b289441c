// Resolving groups: score, collapse, growth, eating and cascades, frame by frame.
#include <cmath>
#include <fstream>
#include <map>

#include "GameFixture.h"
#include "engine/render/Rendering.h"

class ComboTest : public GameTest {
protected:
    // Builds the board; its first review pass runs in frame 0 with no drag behind it.
    void BuildUnknown(const std::vector<std::string>& rows) {
        // With the direction unknown there is no dragged line, so a plain group grows its middle
        // tile.
        Build(DrawBoard(rows), [](GameManager& gm) { gm.direction = Directions::unknown; });
    }
    // Sizes go column by column from the bottom, so the tile at (x, y) stands at index x * 5 + y.
    std::vector<int> Sizes() {
        std::vector<int> s;
        for (auto& column : G().tiles)
            for (GameTile* t : column) s.push_back(t->size);
        return s;
    }
    // Compares x and y only, within a hundredth, because a finished slide need not land on the
    // exact float and the depth does not matter.
    bool AtCell(int x, int y) {
        engine::Vec3 cell = G().GetPosition(static_cast<float>(x), static_cast<float>(y));
        engine::Vec3 p = Tile(x, y)->GetObject().LocalPosition();
        return std::fabs(p.x - cell.x) < 1e-2f && std::fabs(p.y - cell.y) < 1e-2f;
    }
};

// Frames last 1/60 s and count from 0, so 0.15 s is frame 9, 0.4 s frame 24 and 0.75 s frame 45.
// Each stage is checked one frame before it is due and again in its own frame, so a shift in
// timing fails.
TEST_F(ComboTest, TimelineOfOnePass) {
    BuildUnknown({".....", ".....", ".aaa.", ".....", "....."});
    play->Frames(1);  // frame 0: scan and resolution
    engine::Object* artBefore = Tile(1, 2)->Tile;
    // Three tiles of size 1 at 10 points each give 30.
    EXPECT_EQ(L().score, 30) << "scored in the frame of the scan";
    EXPECT_EQ(SoundsPlayed("combine"), 1);
    play->Frames(8);  // frames 1..8, before 0.15 s
    EXPECT_FALSE(AtCell(1, 2)) << "still sliding onto the growing tile";
    EXPECT_EQ(Tile(1, 2)->Tile, artBefore);
    play->Frames(1);  // frame 9 = 0.15 s
    EXPECT_TRUE(AtCell(1, 2));
    EXPECT_TRUE(AtCell(3, 2));
    EXPECT_NE(Tile(1, 2)->Tile, artBefore) << "back with a new random value";
    EXPECT_LT(Tile(1, 2)->size, 3);
    play->Frames(14);  // frames 10..23
    EXPECT_EQ(Tile(2, 2)->size, 1);
    play->Frames(1);  // frame 24 = 0.4 s
    EXPECT_EQ(Tile(2, 2)->Value(), 12);
    EXPECT_EQ(play->scans.size(), 1u);
    play->Frames(20);  // frames 25..44
    EXPECT_EQ(play->scans.size(), 1u);
    play->Frames(1);  // frame 45 = 0.75 s
    ASSERT_EQ(play->scans.size(), 2u);
    // No drag has happened since, so the second scan still has no direction.
    EXPECT_EQ(play->scans[1].direction, Directions::unknown);
    ExpectBoardSound();
}

TEST_F(ComboTest, FullyGrownTileGrowsItsBlockAndIsEaten) {
    struct Case {
        const char* name;
        std::vector<std::string> board;
        std::pair<int, int> eaten;
        int blockTiles;
    };
    // The block is the 3 x 3 cells round the eaten tile, cut off at the board's edge: 9 in the
    // middle, 2 x 2 = 4 in the corner and 2 x 3 = 6 at the side. Rows are written from the top, so
    // the last string is row 0.
    const Case cases[] = {
        {"Middle", {".....", ".....", ".rrr.", ".....", "....."}, {2, 2}, 9},
        {"Corner", {".....", ".....", "r....", "r....", "rrr.."}, {0, 0}, 4},
        {"Edge", {".....", "r....", "r....", "r....", "....."}, {0, 2}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up only once per test, so each case tears it down and builds it again
        // by hand to start with a fresh game.
        TearDown();
        SetUp();
        // The sound history is emptied so that the count of "eat" below belongs to this case
        // alone.
        platform.Recorder().ClearHistory();
        BuildUnknown(c.board);
        play->Frames(24);  // frames 0..23: collapsed tiles are back, nothing has grown yet
        // Score is 10 x size x tiles: at size 3 the rows of three give 90 and the corner's five
        // tiles 150.
        EXPECT_EQ(L().score, 10 * 3 * static_cast<int>(play->scans[0].groups[0].tiles.size()));
        auto [ex, ey] = c.eaten;
        std::vector<int> before = Sizes();
        // The sizes before and after are exactly one frame apart, so a difference can only come
        // from the growth at 0.4 s.
        play->Frames(1);  // frame 24 = 0.4 s
        std::vector<int> after = Sizes();
        int grown = 0;
        for (int x = 0; x < 5; ++x) {
            for (int y = 0; y < 5; ++y) {
                bool inBlock = std::abs(x - ex) <= 1 && std::abs(y - ey) <= 1;
                size_t i = static_cast<size_t>(x) * 5 + static_cast<size_t>(y);
                // Growth stops at 3. The eaten tile still has size 3 in this frame, since it gets
                // its new value only when its flight ends.
                EXPECT_EQ(after[i], inBlock ? std::min(before[i] + 1, 3) : before[i]) << x << "," << y;
                grown += inBlock;
            }
        }
        EXPECT_EQ(grown, c.blockTiles);
        EXPECT_EQ(SoundsPlayed("eat"), 1);
        play->Frames(14);  // frames 25..38
        EXPECT_FALSE(AtCell(ex, ey)) << "on its way to the critter";
        // The flight takes 0.25 s, or 15 frames, from frame 24 to frame 39.
        play->Frames(1);  // frame 39 = 0.65 s
        EXPECT_TRUE(AtCell(ex, ey));
        EXPECT_LT(Tile(ex, ey)->size, 3) << "a fresh tile in the eaten one's cell";
        ASSERT_TRUE(play->Quiet());
        ExpectBoardSound();
    }
}

// The eaten crop is lifted off the soil: its shade stays where it stood and fades while the crop flies, and the
// fresh crop comes up with a shade of its own.
TEST_F(ComboTest, AnEatenCropLeavesItsShadeInItsCell) {
    BuildUnknown({".....", ".....", ".rrr.", ".....", "....."});
    play->Frames(24);  // frames 0..23
    GameTile* eaten = Tile(2, 2);
    engine::Object& board = *eaten->GetObject().Parent();
    // A tile's own shade hangs under its art, while a shade left behind becomes a direct child of
    // the board, so looking at the board's children finds only the latter.
    auto leftBehind = [&] {
        std::vector<engine::Object*> found;
        for (engine::Object* o : board.Children())
            if (o->name == "Shadow") found.push_back(o);
        return found;
    };
    // A tile may be without art, and then it has no shade either.
    auto ownShade = [](GameTile* t) { return t->Tile ? t->Tile->FindChild("Shadow") : nullptr; };
    ASSERT_NE(ownShade(eaten), nullptr);
    EXPECT_TRUE(leftBehind().empty());
    play->Frames(1);  // frame 24 = 0.4 s: the block grows and the crop is off
    ASSERT_EQ(leftBehind().size(), 1u);
    engine::Object* shade = leftBehind()[0];
    const engine::Vec3 at = shade->Position();
    EXPECT_NEAR(at.x, eaten->GetObject().Position().x, 1e-3f);
    EXPECT_LT(at.y, eaten->GetObject().Position().y) << "under the crop, on the soil";
    EXPECT_EQ(ownShade(eaten), nullptr) << "the flying crop casts none";
    for (GameTile* neighbour : {Tile(1, 2), Tile(2, 3)}) EXPECT_NE(ownShade(neighbour), nullptr);
    auto* sprite = shade->GetComponent<engine::SpriteRenderer>();
    const float alpha = sprite->color.a;
    // 7 of the 15 frames of flight have passed, so the shade should be about half faded; the wide
    // bounds below leave room for an uneven fade.
    play->Frames(7);
    EXPECT_FALSE(AtCell(2, 2)) << "on its way to the critter";
    EXPECT_LT(engine::Vec3::Distance(shade->Position(), at), 1e-4f) << "the shade stays put";
    EXPECT_GT(sprite->color.a, 0.2f * alpha);
    EXPECT_LT(sprite->color.a, 0.8f * alpha);
    play->Frames(8);  // frame 39 = 0.65 s
    EXPECT_TRUE(AtCell(2, 2));
    EXPECT_TRUE(leftBehind().empty()) << "faded out as the crop arrived";
    EXPECT_NE(ownShade(eaten), nullptr);
    ASSERT_TRUE(play->Quiet());
}

TEST_F(ComboTest, GroupWithoutGrowingTileScoresAndStaysPut) {
    // After a drag of row 0 a run in row 3 has no tile on the dragged line.
    Build(DrawBoard({".....", "aaa..", ".....", ".....", "....."}), [](GameManager& gm) {
        // selectedTileColum holds the dragged row here, so row 0 is the dragged line, and the run
        // in row 3 shares no tile with it.
        gm.direction = Directions::horizontal;
        gm.selectedTileColum = 0;
    });
    // These are frames 0 to 44. Frame 45 would scan again and score the unchanged run a second
    // time, making 60 instead of 30.
    play->Frames(45);  // up to the next scan, which sees the same run again
    EXPECT_EQ(L().score, 30);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(Tile(x, 3)->Value(), 11);
        EXPECT_TRUE(AtCell(x, 3));
    }
    // The sound comes with a growing tile, and this group has none.
    EXPECT_EQ(SoundsPlayed("combine"), 0);
}

TEST_F(ComboTest, TileInTwoGroupsIsHandledInEachAndBothGroupsSound) {
    BuildUnknown({".....", "aaa..", "a....", "aaa..", "....."});
    play->Frames(1);
    ASSERT_EQ(play->scans[0].groups.size(), 2u);
    // Column 0 joins one of the two rows into a group of five, worth 50, and the other row is a
    // group of three, worth 30. Seven tiles lie on the board but eight are scored, because one
    // corner counts in both groups.
    EXPECT_EQ(L().score, 50 + 30);
    EXPECT_EQ(SoundsPlayed("combine"), 2) << "one per growing tile, in the same frame";
    ASSERT_TRUE(play->Quiet());
    ExpectBoardSound();
}

TEST_F(ComboTest, GrowthThatCompletesAGroupCascadesOnTheNextScan) {
    // The middle a grows from 11 to 12 at frame 24 and then matches the two b tiles above it,
    // which are 12 as well.
    BuildUnknown({"..b..", "..b..", ".aaa.", ".....", "....."});
    play->Frames(46);  // through frame 45, the second scan
    ASSERT_GE(play->scans.size(), 2u);
    bool found = false;
    // The collapsed tiles come back with random values and may form further groups, so the
    // expected one is searched for and not taken by its place.
    for (auto& g : play->scans[1].groups) {
        if (g.tiles == std::vector<haymaw::Cell>{{2, 2}, {2, 3}, {2, 4}}) {
            found = true;
            EXPECT_EQ(g.grow, (haymaw::Cell{2, 3})) << "the middle of a plain group";
            // Size 2 doubles the points of each of the three tiles: 60.
            EXPECT_EQ(g.score, 10 * 3 * 2);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_TRUE(play->Quiet());
    ExpectBoardSound();
}

TEST_F(ComboTest, WithAScorePerTileOfZeroGroupsScoreNothingAndPlayOn) {
    // The folder may not exist yet, and the config has to lie in it before the game is built.
    std::filesystem::create_directories(dataDir);
    std::ofstream(dataDir / "GameConfig_1.0.xml")
        << "<c><string key=\"startMoves\"><entry chars=\"20\"/></string>"
           "<string key=\"ScorePerTile\"><entry chars=\"0\"/></string>"
           "<string key=\"increaseLevel\"><entry chars=\"300\"/></string></c>";
    BuildUnknown({".....", ".....", ".aaa.", ".....", "....."});
    // Frames 0 to 24, just far enough for the growth at 0.4 s.
    play->Frames(25);
    EXPECT_EQ(L().score, 0);
    EXPECT_EQ(Tile(2, 2)->Value(), 12) << "the group still resolves";
}
