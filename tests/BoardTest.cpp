// The board owner and its tiles: dealing, values, geometry and the line indexer.
#include <set>

#include "GameFixture.h"
#include "engine/io/Resources.h"

class BoardTest : public GameTest {};

TEST_F(BoardTest, EveryDealtBoardStartsWithoutARun) {
    for (uint64_t seed = 1; seed <= 25; ++seed) {
        // The playback of the last round refers to the old engine, so it is dropped before that
        // engine is replaced.
        play.reset();
        engine_ = std::make_unique<engine::Engine>(
            platform, engine::EngineOptions{HAYMAW_RESOURCE_DIR, dataDir.string(), seed, false, false, haymaw::kAppName,
                                            haymaw::kAppTitle});
        // No board is given, so the game deals one from the seed, and the first frame's scan
        // reports the groups on it.
        Build();
        play->Frames(1);
        ASSERT_EQ(play->scans.size(), 1u);
        EXPECT_TRUE(play->scans[0].groups.empty()) << "seed " << seed;
    }
}

TEST_F(BoardTest, TileValues) {
    Start(kCalmBoard);
    GameTile* t = Tile(0, 0);
    std::set<int> drawn;
    // Six values are possible, so with an even draw 600 tries all but surely show each of them,
    // and the exact set can be compared.
    for (int i = 0; i < 600; ++i) {
        t->SetNewParams();
        drawn.insert(t->Value());
        ASSERT_EQ(t->Value(), GameTile::Valuate(t->type, t->size));
    }
    EXPECT_EQ(drawn, (std::set<int>{11, 12, 21, 22, 31, 32})) << "a new tile is never fully grown";

    // A value is the type times ten plus the size, so 23 is type 2 at size 3, the full growth.
    t->SetSprite(23);
    EXPECT_EQ(t->type, 2);
    EXPECT_EQ(t->size, 3);
    EXPECT_EQ(t->Value(), 23);
    engine::Object* art = t->Tile;
    t->IncreaseTile();
    EXPECT_EQ(t->Value(), 23);
    EXPECT_NE(t->Tile, art) << "the art is rebuilt even at full growth";
    play->Frames(1);
    EXPECT_EQ(t->GetObject().Children().size(), 1u) << "the old art is gone at the end of the frame";
}

TEST_F(BoardTest, IndexerAndSelectedIndexNeedADirection) {
    Start(kCalmBoard);
    engine::LogCapture log;
    // Without a direction the indexer and GetSelectedIndex each log one error and return null or
    // -1, which makes two, while the border methods throw.
    G().direction = Directions::unknown;
    EXPECT_EQ(G()[0], nullptr);
    EXPECT_EQ(G().GetSelectedIndex(Directions::unknown), -1);
    EXPECT_EQ(log.Count("informative message", engine::LogLevel::Error), 2);
    EXPECT_THROW(G().MinBorder(), std::out_of_range);
    EXPECT_THROW(G().MaxBorder(), std::out_of_range);

    // The selected fields are named crosswise: for a vertical line selectedTileRow holds the x of
    // the column, and for a horizontal one selectedTileColum holds the y of the row. The index
    // runs along the line.
    G().direction = Directions::vertical;
    G().selectedTileRow = 3;
    EXPECT_EQ(G()[4], Tile(3, 4));
    EXPECT_THROW(G()[5], std::out_of_range) << "the indexer does not wrap";
    G().direction = Directions::horizontal;
    G().selectedTileColum = 1;
    EXPECT_EQ(G()[4], Tile(4, 1));
}

TEST_F(BoardTest, GeometryOfAFiveHundredPixelBoardAtTheOrigin) {
    Build(kCalmBoard, [](GameManager& gm) {
        gm.Container->width = 503;  // whole pixels per cell: 100
        gm.Container->GetObject().SetPosition({0, 0, 0});
    });
    play->Frames(1);
    // Cells are 100 wide with their centres half a cell in: 50 for index 0, and 4 x 100 + 50 = 450
    // for index 4. The 3 pixels left over from 503 belong to no cell, so the field is 500 long.
    EXPECT_EQ(G().GetPosition(0, 0), engine::Vec3(50, 50, -1));
    EXPECT_EQ(G().GetPosition(4, 4), engine::Vec3(450, 450, -1));
    EXPECT_FLOAT_EQ(G().minBorder[0], 0);
    EXPECT_FLOAT_EQ(G().minBorder[1], 0);
    EXPECT_FLOAT_EQ(G().rightBorder, 500);
    EXPECT_FLOAT_EQ(G().upBorder, 500);
    EXPECT_FLOAT_EQ(G().fieldLength, 500);
}

TEST_F(BoardTest, MoveToComesBackToItsCellWithANewValue) {
    Start(kCalmBoard);
    GameTile* t = Tile(1, 1);
    engine::Vec3 home = t->GetObject().Position();
    engine::Object* art = t->Tile;
    t->MoveTo(home + engine::Vec3{0.5f, 0.5f, 0}, 0.25f);
    // At 60 frames a second 0.25 s are 15 frames: after 8 the tile is still away, after 16 it is
    // home again.
    play->Frames(8);
    EXPECT_NE(t->GetObject().Position(), home);
    play->Frames(8);
    EXPECT_EQ(t->GetObject().Position(), home);
    EXPECT_NE(t->Tile, art);
    EXPECT_LT(t->size, 3);
}

TEST_F(BoardTest, MissingArtIsLoggedOnceAndTheGameGoesOn) {
    engine::LogCapture log;
    Build(kCalmBoard);
    // The empty template takes the art away only after the board is built, so the gap is met
    // during play.
    E().GetResources().RegisterTemplate("Prefabs/Tiles/Tile23", {});
    ASSERT_TRUE(play->Quiet());
    // Counted before the test itself asks for value 23 below.
    EXPECT_EQ(log.Count("Sprite not found: Prefabs/Tiles/Tile23", engine::LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("(GameManager (GameManager))", engine::LogLevel::Error));
    Tile(0, 0)->SetSprite(23);
    EXPECT_EQ(Tile(0, 0)->Tile, nullptr) << "the cell shows no crop";
    ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 2));
}
