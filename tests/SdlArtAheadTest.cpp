// Art is made ahead of need, by the worker: once the first frame is shown, nothing the game shows is made on the
// thread that draws, not even a kind of crop that first shows when a crop grows.
#include <gtest/gtest.h>

#include <atomic>

#include "SdlGameFixture.h"
#include "engine/backends/sdl/SdlRaster.h"

using namespace engine;

TEST(SdlArtAheadTest, AfterTheFirstFrameNoArtIsMadeOnTheDrawingThread) {
    SdlGame game("ahead");
    ASSERT_TRUE(game.platform) << game.error;
    SdlPlatform& platform = *game.platform;
    haymaw::Playback& play = *game.play;
    // The worker is waited for between the steps (by frames, never by the clock): the count below does not
    // depend on how fast it is.
    auto settle = [&] {
        for (int i = 0; i < 100000 && (platform.Art().pending > 0 || i < 90); ++i) play.Frames(1);
    };
    play.Frames(1);
    EXPECT_GT(platform.Art().madeHere, 0u) << "the first frame makes what it shows";
    settle();
    ASSERT_TRUE(play.EnterGame());
    ASSERT_TRUE(play.Quiet());
    settle();
    EXPECT_EQ(platform.Art().madeHereAfterFirst, 0u) << "the game screen's art was made while the menu showed";
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(play.Autoplay(5, 11 + round));
        settle();
    }
    EXPECT_EQ(platform.Art().madeHereAfterFirst, 0u)
        << "a kind or stage of crop was made in the frame that first showed it";
}

// The game screen's panels (the level, the moves and their numbers) wait hidden while the menu shows: their texts
// are made then, a few frames after the first, not in the frame the game screen comes in.
TEST(SdlArtAheadTest, TheGameScreensTextsAreMadeWhileTheMenuShows) {
    SdlGame game("ahead-text");
    ASSERT_TRUE(game.platform) << game.error;
    SdlPlatform& platform = *game.platform;
    haymaw::Playback& play = *game.play;
    for (int i = 0; i < 100000 && (platform.Art().pending > 0 || i < 90); ++i) play.Frames(1);
    const uint64_t onMenu = platform.Art().textsMadeDrawing;
    EXPECT_GT(onMenu, 0u) << "the menu's own texts are made as it is first drawn";
    ASSERT_TRUE(play.EnterGame());
    ASSERT_TRUE(play.Quiet());
    EXPECT_EQ(platform.Art().textsMadeDrawing, onMenu) << "a text of the game screen was made in a frame showing it";
}

TEST(SdlArtAheadTest, ArtOutOfViewIsMadeOnlyOnceTheFirstFrameIsShown) {
    static std::atomic<bool> shown{false};
    static std::atomic<int> early{0}, made{0};
    shown = false;
    early = made = 0;
    RasterWorker::beforeRaster = [](const RasterWorker&) {
        ++made;
        if (!shown) ++early;
    };
    {
        SdlGame game("later");
        ASSERT_TRUE(game.platform) << game.error;
        game.play->Frames(1);
        shown = true;
        for (int i = 0; i < 100000 && (game.platform->Art().pending > 0 || i < 90); ++i) game.play->Frames(1);
        EXPECT_GT(made.load(), 0) << "the game screen's art, out of view under the menu, is made by the worker";
        EXPECT_EQ(early.load(), 0) << "the worker made art before the menu's first frame was shown";
    }
    RasterWorker::beforeRaster = nullptr;
}
