#pragma once
// The art on the window: each image's rasters at the sizes it is drawn, kept while they are used, made by a
// worker thread ahead of need (or all at once, in parallel, for what a frame must show and has nothing of), and
// uploaded as textures that hold only the pixels that are not fully transparent. Pictures held in memory (a
// downloaded one) have a texture of their own.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/backends/sdl/SdlRaster.h"
#include "engine/render/DrawList.h"
#include "engine/render/RasterCache.h"

namespace engine {

struct SdlCapture;
struct SdlWindow;

struct SdlArtCache {
    SdlArtCache(SdlWindow& window, SdlCapture& capture, const uint64_t& frame);
    // The textures go, and then the worker, once the image it may be making is done.
    ~SdlArtCache();
    SdlArtCache(const SdlArtCache&) = delete;
    SdlArtCache& operator=(const SdlArtCache&) = delete;

    // An image's texture holds only its used rectangle of the raster.
    struct Raster {
        SDL_Texture* texture = nullptr;  // null for an image with nothing in it
        SDL_Rect used{0, 0, 0, 0};
        int width = 0, height = 0;  // the whole raster's size
        bool opaque = false;
        SDL_Rect solid{0, 0, 0, 0};  // rows of the raster that are fully opaque
    };
    // What a sprite is drawn from: its image at its size in window pixels, turned on screen by `degrees`. SVG art
    // turned by a quarter turn (a line highlight laid along a row) is art of its own, made turned, and drawn
    // unturned at its raster size: turning a large picture every frame is most of a frame's work.
    struct Look {
        std::string_view art;
        float w = 0, h = 0;
        float degrees = 0;
    };

    // The raster size an image is drawn from: SVG at its drawn size in whole pixels, so that art at rest is
    // copied pixel for pixel (a size that changes every frame is served from the nearest raster meanwhile);
    // anything else at its own size (0 x 0).
    std::pair<int, int> RasterSize(std::string_view file, float w, float h) const;
    Look LookOf(const DrawItem& item, float ppu);
    void Keep(RasterPixels& pixels);
    // What the worker finished goes up to the renderer, about kUploadPixels a frame (at least one raster): a
    // screenful made ahead is spread over a few frames. A raster waiting for its turn goes up at once when a
    // frame draws its image (Image).
    void UploadFinished();
    static constexpr long kUploadPixels = 128L * 1024;
    std::vector<RasterPixels> finished;  // made, not yet uploaded: the oldest first
    // What the worker was asked for in a frame is all there in the next (a scripted run's pictures then repeat
    // themselves run to run, whatever the machine's speed); otherwise a frame takes what is finished.
    bool steadyArt = false;
    // Rasterises at once, in parallel, every image this frame shows and has no raster of at all: the first
    // frame, or a screen that shows art never drawn before. Art out of view (a panel waiting off screen to
    // slide in) goes to the worker, ahead of need; art that only changes size is left to the worker too.
    void RasteriseMissing(const DrawList& list, float ppu, const Rect& view);
    // The raster to draw the image from at this size: the exact one, or while that is being made the nearest
    // one kept (drawn scaled for a frame or two); null when there is none.
    const Raster* Image(std::string_view file, float w, float h);
    // Sends the art of items still waiting to be shown to the worker, at the size they will be drawn.
    void Prepare(const DrawList& waiting, float ppu);
    // Lets go of the sizes and images not drawn lately (see RasterCache::Trim); small rasters are kept while
    // they are in use, however their sizes come and go. Small is against the window: a shadow at 1440 x 2560 has
    // seven times the pixels it has at 540 x 960.
    void Trim(uint64_t maxAge);
    static constexpr uint64_t kIdleFrames = 120;        // an image not drawn for two seconds goes
    static constexpr uint64_t kSmallIdleFrames = 3600;  // one with only small rasters after a minute
    std::pair<int, int> lastOutput{0, 0};
    uint64_t sizedAt = 0;  // the frame the window last changed its size in
    // The looks of one thing (Tile11 ... Tile33: each kind of crop and each stage it grows through; a button and
    // the button pressed; eyes open and closed) are drawn at one size: while one is drawn, the rest are made at
    // that size by the worker and kept, so that a look shown for the first time (a crop that grew, a button
    // pressed) is never made in the frame that shows it. Only what is in view is followed: art waiting out of
    // view comes in many sizes (clouds beyond the edge, tiles of a screen not shown), more than an image keeps
    // (RasterCache::Trim), and its looks would be let go and made again at rest. Small art drawn before keeps
    // its rasters by the one rule of Trim.
    void PrepareKin(const DrawList& list, float ppu, const Rect& view);
    // The other looks of the same thing: SVG files of the file's folder whose names differ only in their number
    // or the state they name (_pressed, _on, _off, _open, ...).
    const std::vector<std::string>& KinOf(std::string_view file);
    // A picture held in memory; its texture goes when the picture does.
    SDL_Texture* MemoryImage(const std::shared_ptr<const std::vector<uint8_t>>& bytes);

    SdlWindow& window;
    SdlCapture& capture;
    const uint64_t& frame;
    RasterCache<Raster> images;
    std::map<std::string, std::pair<int, int>, std::less<>> requested;  // the size last sent to the worker
    struct Wanted {
        int width = 0, height = 0;
        uint64_t since = 0;  // the frame this size was first wanted in, without a raster of it
    };
    std::map<std::string, Wanted, std::less<>> wanted;
    int maxRaster = 8192;  // the largest texture side the renderer takes (and a sane bound where it has none)
    std::map<std::string, bool, std::less<>> failedImages;
    std::map<std::string, std::vector<std::string>, std::less<>> kin;
    std::vector<std::pair<std::string, std::pair<int, int>>> afterFirst;  // art out of view, asked for in frame 1
    // Images made on this thread, which waits for them (in the first frame, and after it), for the benchmark
    // and tests.
    uint64_t madeHere = 0, madeHereAfterFirst = 0;
    std::map<std::pair<std::string_view, int>, std::string> turnedArt;  // kept: draw items only point at names
    std::map<const void*, std::pair<std::weak_ptr<const std::vector<uint8_t>>, SDL_Texture*>> memoryImages;
    // Last, so that it is the first to go: no image is made once the rest is gone.
    RasterWorker rasterWorker;
};

}  // namespace engine
