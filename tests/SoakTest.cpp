// The checks that random play runs after every frame: each broken invariant is caught and named.
#include <fstream>
#include <functional>

#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/KeyValueStore.h"

// Tests the invariant checks from both sides. One test damages a quiet game in one way at a time
// and expects play->Fault() to name that damage; the other lets random play run and expects no
// fault at all. Nothing undoes what a damage case breaks, so each case needs a game of its own.
class SoakTest : public GameTest {};

TEST_F(SoakTest, EveryBrokenInvariantIsCaught) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* fault;
    };
    // The lambdas hold the fixture, not the game's objects, so a case listed here reaches the
    // tiles and popups of the game that is started later in the loop.
    const Case cases[] = {
        {"a tile value out of range", [this] { Tile(1, 1)->valuation = 14; }, "has the value 14"},
        {"a tile in two cells", [this] { G().tiles[0][1] = G().tiles[0][0]; }, "is in two cells"},
        {"a tile that thinks it is elsewhere",
         [this] {
             Tile(2, 2)->X(3);
             Tile(2, 2)->Y(3);
         },
         "thinks it is at [3,3]"},
        {"a tile off its place at rest",
         [this] {
             Tile(4, 0)->GetObject().SetLocalPosition(G().GetPosition(4, 0) + engine::Vec3{0, 40, 0});
         },
         "the tile at [4,0] is off its place"},
        {"two popups open",
         [this] {
             G().UI->PausePopUp->SetActive(true);
             G().UI->gameOverPopUp->SetActive(true);
         },
         "popups open at once"},
        {"the view left beside the board",
         [this] {
             engine::Object* camera = G().UI->Cameras.front();
             camera->SetPosition(camera->Position() + engine::Vec3{-2, 0, 0});
         },
         "(the board) lies outside the view"},
        {"a store that does not parse",
         [this] { std::ofstream(E().Store().Path(), std::ios::binary) << "# haymaw store 1\nBestScore=x\n"; },
         "the store does not parse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is already set up when the test body begins, so each case tears down first,
        // the first one too.
        TearDown();
        SetUp();
        Start(kCalmBoard);
        // With no fault before the damage, whatever is found afterwards comes from breakIt.
        ASSERT_EQ(play->Fault(), "") << "a quiet game holds";
        c.breakIt();
        EXPECT_NE(play->Fault().find(c.fault), std::string::npos) << play->Fault();
    }
}

TEST_F(SoakTest, RandomPlayRunsItsFramesAndRelaunchesAGameThatQuits) {
    engine::EngineOptions options{resourceDir, dataDir.string(), uint64_t{5},      true,
                                  true,        haymaw::kAppName, haymaw::kAppTitle};
    haymaw::SoakResult result = haymaw::Soak(options, 3000, 5);
    // The frame count is exact, but launches and rounds depend on how play goes, so they have only
    // a lower bound.
    EXPECT_EQ(result.frames, 3000);
    EXPECT_GE(result.launches, 1);
    EXPECT_GE(result.rounds, 1);
    EXPECT_EQ(result.faults, std::vector<std::string>{});
}
