// The SDL back end's rasteriser: art made at exactly the size it is drawn, in bands or turned, and what it finds
// of each raster (the used rectangle, the opaque block that hides what lies under it).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/backends/sdl/SdlRaster.h"

namespace {

using engine::RasterPixels;

const std::string kArt = std::string(HAYMAW_RESOURCE_DIR) + "/Art/";

Uint32 Pixel(const SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                           static_cast<ptrdiff_t>(y) * s->pitch)[x];
}

// Largest difference of one channel between two pixels.
int Gap(Uint32 a, Uint32 b) {
    int gap = 0;
    for (int shift = 0; shift < 32; shift += 8)
        gap = std::max(gap, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
    return gap;
}

TEST(RasterTest, SvgArtIsMadeAtExactlyTheSizeItIsDrawn) {
    struct Case {
        const char* file;
        int width, height;
    };
    // SDL_image alone keeps the aspect (the rail would come out 218 x 21) and rounds up (the board 507 wide).
    const Case cases[] = {{"UI/board_back.svg", 506, 506},
                          {"UI/bar_back.svg", 218, 24},
                          {"Tiles/Shadow.svg", 26, 5},
                          {"FX/line_highlight.svg", 241, 1235},
                          {"FX/line_highlight.svg@turn3", 1235, 241}};
    for (const Case& c : cases) {
        RasterPixels r = engine::Rasterise(kArt + c.file, c.width, c.height);
        ASSERT_NE(r.surface, nullptr) << c.file << ": " << r.error;
        EXPECT_EQ(r.surface->w, c.width) << c.file;
        EXPECT_EQ(r.surface->h, c.height) << c.file;
        EXPECT_GT(r.used.w * r.used.h, 0) << c.file;
    }
    RasterPixels missing = engine::Rasterise(kArt + "nothing.svg", 10, 10);
    EXPECT_EQ(missing.surface, nullptr);
    EXPECT_FALSE(missing.error.empty());
}

TEST(RasterTest, BandsMadeSideBySideMakeTheSamePictureAsOnePass) {
    const std::string file = kArt + "Decor/background.svg";
    RasterPixels whole = engine::Rasterise(file, 1200, 2667);
    std::vector<RasterPixels> wanted(1);
    wanted[0].file = file;
    wanted[0].width = 1200;
    wanted[0].height = 2667;  // six bands
    std::vector<RasterPixels> made = engine::RasteriseAll(wanted);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(whole.surface, nullptr);
    ASSERT_NE(made[0].surface, nullptr);
    int worst = 0;
    for (int y = 0; y < 2667; ++y)
        for (int x = 0; x < 1200; ++x)
            worst = std::max(worst, Gap(Pixel(whole.surface, x, y), Pixel(made[0].surface, x, y)));
    EXPECT_LE(worst, 2) << "no seam between bands";
    EXPECT_EQ(made[0].solid.w * made[0].solid.h, whole.solid.w * whole.solid.h);
}

TEST(RasterTest, TurnedArtIsTheArtTurnedClockwise) {
    const std::string file = kArt + "Tiles/Tile33.svg";
    RasterPixels up = engine::Rasterise(file, 90, 150);
    RasterPixels turned = engine::Rasterise(engine::TurnedArt(file, 1), 150, 90);
    RasterPixels half = engine::Rasterise(engine::TurnedArt(file, 2), 90, 150);
    ASSERT_NE(up.surface, nullptr);
    ASSERT_NE(turned.surface, nullptr);
    ASSERT_NE(half.surface, nullptr);
    EXPECT_EQ(turned.file, file + "@turn1");
    double sum = 0, sumHalf = 0;
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 90; ++x) {
            sum += Gap(Pixel(up.surface, x, y), Pixel(turned.surface, 149 - y, x));
            sumHalf += Gap(Pixel(up.surface, x, y), Pixel(half.surface, 89 - x, 149 - y));
        }
    }
    // Edges are smoothed a little differently across and along the rows; the pictures are otherwise the same.
    EXPECT_LT(sum / (90 * 150), 2.0);
    EXPECT_LT(sumHalf / (90 * 150), 2.0);
    EXPECT_EQ(engine::ArtOf(turned.file).quarter, 1);
    EXPECT_EQ(engine::ArtOf(file).quarter, 0);
    EXPECT_EQ(engine::TurnedArt(kArt + "photo.png", 1), kArt + "photo.png") << "only vector art is made turned";
}

TEST(RasterTest, TheRootElementIsGivenTheSizeAndTheRestIsKept) {
    const std::string svg =
        "<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width=\"720\" height='40' "
        "viewBox=\"0 0 720 40\" preserveAspectRatio=\"xMidYMid\" id=\"x\"><rect width=\"1\" height=\"1\"/></svg>";
    auto sized = engine::SvgAtSize(svg, 100, 20, 5, 10);
    ASSERT_TRUE(sized.has_value());
    EXPECT_NE(sized->find("xmlns='http://www.w3.org/2000/svg'"), std::string::npos);
    EXPECT_NE(sized->find("id=\"x\""), std::string::npos);
    EXPECT_NE(sized->find(" width=\"100\" height=\"10\" viewBox=\"0 10 720 20\" preserveAspectRatio=\"none\""),
              std::string::npos)
        << *sized;
    EXPECT_EQ(sized->find("xMidYMid"), std::string::npos);
    EXPECT_NE(sized->find("<rect width=\"1\" height=\"1\"/></svg>"), std::string::npos);
    // Without a viewBox the size in user units stands in for one; with neither, it cannot be sized.
    EXPECT_TRUE(engine::SvgAtSize("<svg width=\"10px\" height=\"20\"></svg>", 5, 5, 0, 5).has_value());
    for (const char* bad : {"<svg width=\"50%\" height=\"20\"></svg>", "<svgx width=\"1\" height=\"1\">", "<svg",
                            "<svg viewBox=\"0 0 0 10\"></svg>", "<svg width=\"10\" height=\"10 ></svg>"})
        EXPECT_FALSE(engine::SvgAtSize(bad, 5, 5, 0, 5).has_value()) << bad;
    EXPECT_FALSE(engine::SvgAtSize(svg, 100, 20, 15, 10).has_value()) << "rows past the bottom";
}

TEST(RasterTest, TheOpaqueBlockIsWhollyOpaqueAndMostOfAPanel) {
    // A panel with a soft shadow round it and rounded corners has no opaque row from edge to edge.
    RasterPixels r = engine::Rasterise(kArt + "UI/panel_hud.svg", 225, 113);
    ASSERT_NE(r.surface, nullptr);
    ASSERT_GT(r.solid.w * r.solid.h, 0);
    for (int y = r.solid.y; y < r.solid.y + r.solid.h; ++y)
        for (int x = r.solid.x; x < r.solid.x + r.solid.w; ++x) ASSERT_EQ(Pixel(r.surface, x, y) >> 24, 255u);
    EXPECT_GT(r.solid.w * r.solid.h, r.used.w * r.used.h * 2 / 3);
    EXPECT_FALSE(r.opaque);
}

// A run that waits for the worker finds every image it asked for made, however slow the worker is: what a frame
// draws then does not depend on the machine (the screenshot tour repeats itself).
TEST(RasterTest, WaitingForTheWorkerFindsEverythingAskedForFinished) {
    engine::RasterWorker worker;
    const char* files[] = {"UI/board_back.svg", "Decor/cloud1.svg", "Tiles/Tile23.svg"};
    for (const char* f : files) worker.Request(kArt + f, 600, 600);
    worker.WaitIdle();
    EXPECT_EQ(worker.Busy(), 0u);
    std::vector<RasterPixels> made = worker.TakeFinished();
    ASSERT_EQ(made.size(), 3u);
    for (const RasterPixels& r : made) {
        EXPECT_NE(r.surface, nullptr) << r.file << ": " << r.error;
        EXPECT_EQ(r.width, 600) << r.file;
    }
    worker.WaitIdle();  // nothing asked for: it returns at once
    EXPECT_TRUE(worker.TakeFinished().empty());
}

}  // namespace
