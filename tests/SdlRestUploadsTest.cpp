// At rest the game's art stays uploaded: no raster is released and made again while the screen shows the same
// things, however its small art (a shadow swelling and shrinking, a sparkle every few seconds) comes and goes.
// Counted frame by frame on the real back end, offscreen, from the drawing log (each upload is told there in the
// frame it happens, with the image and the size it was made from).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "Assets/Scene/GameScene.h"
#include "apps/haymaw/Playback.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/host/Engine.h"
#include "engine/render/RasterCache.h"

namespace {

TEST(SdlRestUploadsTest, NothingAlreadyUploadedIsUploadedAgainAtRest) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "haymaw-rest-uploads";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string drawLog = (dir / "draw.log").string();
    {
        engine::SdlOptions sdl;
        sdl.forceOffscreen = true;
        sdl.fixedStep = true;
        sdl.drawLog = drawLog;
        std::string error;
        auto platform = engine::SdlPlatform::Create(sdl, error);
        ASSERT_TRUE(platform) << error;
        engine::EngineOptions options{HAYMAW_RESOURCE_DIR, (dir / "data").string(), uint64_t{5}, true, true,
                                      haymaw::kAppName,    haymaw::kAppTitle};
        engine::Engine engine(*platform, options);
        haymaw::BuildGameScene(engine);
        haymaw::Playback play(engine, *platform);
        play.Attach();
        ASSERT_TRUE(play.EnterGame());
        play.WaitSeconds(40);
    }
    std::ifstream in(drawLog);
    ASSERT_TRUE(in);
    std::map<std::tuple<std::string, int, int>, int> firstFrame;  // image and size -> the frame it was first drawn
    std::string line, repeats;
    int frame = 1, uploads = 0, again = 0;
    while (std::getline(in, line)) {
        if (line[0] == 'P') ++frame;
        if (line.rfind("U image ", 0) != 0) continue;
        std::istringstream fields(line);
        std::string u, kind, file;
        int rw = 0, rh = 0, ux = 0, uy = 0, uw = 0, uh = 0;
        fields >> u >> kind >> rw >> rh >> ux >> uy >> uw >> uh >> file;
        ++uploads;
        auto [it, isNew] = firstFrame.emplace(std::make_tuple(file, rw, rh), frame);
        if (isNew) continue;
        ++again;
        if (repeats.size() < 600)
            repeats += "\n  " + file.substr(file.rfind('/') + 1) + " " + std::to_string(rw) + "x" + std::to_string(rh) +
                       " in frame " + std::to_string(frame) + " (first in " + std::to_string(it->second) + ")";
    }
    EXPECT_GT(frame, 2400) << "40 s of frames at 1/60 s";
    EXPECT_GT(uploads, 20) << "the game screen's art was drawn";
    EXPECT_EQ(again, 0) << again << " of " << uploads << " uploads were of a raster already made:" << repeats;
    std::filesystem::remove_all(dir);
}

struct Released {
    std::vector<int> ids;
};

// Small rasters drawn at the window's size are kept within their budget, whatever their age; those of an older
// window size, and large ones, age as before.
TEST(SdlRestUploadsTest, SmallSizesOfTheWindowStayWithinTheirBudgetAndOthersAgeAsBefore) {
    Released released;
    engine::RasterCache<int> cache([&](int& id) { released.ids.push_back(id); });
    cache.KeepSmall(100, 250, 1000, 0);  // at most 100 pixels each, 250 an image; all-small images kept 1000 frames
    // A shadow cycling through four sizes, then a long wait without the shadow.
    for (int i = 0; i < 4; ++i) cache.Add("shadow.svg", 5 + i, 10, 1 + i, 1 + static_cast<uint64_t>(15 * i));
    cache.Add("board.svg", 100, 100, 10, 1);  // large (10000 pixels)
    cache.Add("board.svg", 101, 101, 11, 2);
    for (uint64_t frame = 3; frame <= 400; ++frame) {
        if (frame < 60) cache.Find("board.svg", 101, 101, frame);
        cache.Trim(frame, 60, 3, 120);
    }
    // 50 + 60 + 70 + 80 pixels: over 250, so the least recently drawn (frame 1) went; the rest stayed past maxAge.
    EXPECT_EQ(released.ids, (std::vector<int>{1, 10, 11}))
        << "shadow 5x10 over the budget; board 100x100 aged, and 101x101 idle after frame 59 + 120";
    EXPECT_EQ(cache.Count(), 3u);
    // The shadow's image is all small: kept long after the 120 frames an image is kept for, but not for good.
    cache.Trim(1046, 60, 3, 120);
    EXPECT_EQ(cache.Count(), 3u) << "the shadow was last drawn in frame 46";
    cache.Trim(1047, 60, 3, 120);
    EXPECT_EQ(cache.Count(), 0u);

    // The window changes its size in frame 1101: what was drawn before is not kept for being small.
    released.ids.clear();
    cache.KeepSmall(100, 250, 1000, 0);
    cache.Add("icon.svg", 8, 8, 20, 1001);
    cache.Add("gone.svg", 8, 8, 21, 1050);  // not drawn since
    for (uint64_t frame = 1002; frame <= 1400; ++frame) {
        if (frame <= 1100) cache.Find("icon.svg", 8, 8, frame);
        if (frame == 1101) {
            cache.KeepSmall(100, 250, 1000, frame);
            cache.Add("icon.svg", 9, 9, 22, frame);
        }
        if (frame > 1101) cache.Find("icon.svg", 9, 9, frame);
        cache.Trim(frame, 60, 3, 120);
    }
    EXPECT_EQ(released.ids, (std::vector<int>{20, 21}))
        << "the icon's old size 60 frames after it was last drawn; gone.svg after 120";
    EXPECT_EQ(cache.Count(), 1u);
}

}  // namespace
