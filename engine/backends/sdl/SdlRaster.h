#pragma once
// Image files made into pixels, off the frame where a thread can be had. SVG art is rasterised at the size it
// is drawn, which takes tens of milliseconds for a large piece: a worker thread makes the pixels and the main
// thread only uploads them. A page has no threads; there the work asked of the worker is done a step a frame: a
// small image whole, a large one a band of rows at a time.
#include <SDL.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

// One image at one size, in ARGB8888, with the rectangle that holds every pixel that is not fully transparent.
struct RasterPixels {
    std::string file;
    int width = 0;  // the size asked for (0 x 0: the file's own size)
    int height = 0;
    SDL_Surface* surface = nullptr;  // null when the file cannot be read
    SDL_Rect used{0, 0, 0, 0};       // empty for a fully transparent image
    bool opaque = false;             // every pixel inside `used` is fully opaque, and `used` is the whole image
    SDL_Rect solid{0, 0, 0, 0};      // the largest fully opaque rectangle (it hides whatever is under it)
    std::string error;

    RasterPixels() = default;
    RasterPixels(RasterPixels&& other) noexcept;
    RasterPixels& operator=(RasterPixels&& other) noexcept;
    RasterPixels(const RasterPixels&) = delete;
    RasterPixels& operator=(const RasterPixels&) = delete;
    ~RasterPixels();
};

// Reads the file (an SVG at exactly `width` x `height`, turned if its name says so; anything else at its own
// size) and finds its used rectangle.
RasterPixels Rasterise(const std::string& file, int width, int height);

// Several images at once, on as many threads as it pays to use: what a first frame needs before it can show.
// A large SVG is cut into bands of rows, made side by side.
std::vector<RasterPixels> RasteriseAll(const std::vector<RasterPixels>& wanted);

// The SVG text with its root element rewritten so that it draws at exactly `width` x `height` pixels
// (stretched where the aspect differs, as a sprite of that size is) and holds only the `rows` rows from `top`.
// SDL_image keeps a file's aspect and rounds its size up (720 units asked for at 506 pixels come out 507
// wide), so it is only ever asked for the size the text itself now gives. None when the root element has no
// size that can be read.
// Turned by `quarter` quarter turns clockwise on screen first (`width` x `height` is then the turned size).
std::optional<std::string> SvgAtSize(std::string_view svg, int width, int height, int top, int rows, int quarter = 0);

// A picture of SVG art turned by quarter turns is an image of its own, named by the file and the turn: a sprite
// turned by a quarter is drawn from a raster made turned, at its size, instead of being turned every frame.
struct Art {
    std::string_view file;
    int quarter = 0;  // clockwise, 0 to 3
};
Art ArtOf(std::string_view name);
std::string TurnedArt(std::string_view file, int quarter);  // the file itself for no turn (or art that is not SVG)

class RasterWorker {
public:
    RasterWorker();
    ~RasterWorker();
    RasterWorker(const RasterWorker&) = delete;
    RasterWorker& operator=(const RasterWorker&) = delete;

    // Asks for the image at that size; a request for the same image still waiting is replaced by this one.
    void Request(const std::string& file, int width, int height);
    // The finished ones since the last call (in a page, after one Step).
    std::vector<RasterPixels> TakeFinished();
    // In a page: one step of the work asked for, on the calling thread (a small image, or one band of a large
    // one); false once nothing is left. Where a thread works, it only says whether anything is left.
    bool Step();
    // Requests waiting or being worked on.
    size_t Busy() const;
    // Waits until every request is finished (in a page, makes them here), so that what a frame finds made does
    // not depend on how fast the worker went.
    void WaitIdle();
    // The owner is going: the image being made is the last.
    bool StopAsked() const;

    // For tests: runs on the worker just before each image is made (set it while no worker runs).
    static inline std::function<void(const RasterWorker&)> beforeRaster;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;      // told when the worker has nothing left
    std::deque<RasterPixels> waiting_;  // only file and size set
    std::vector<RasterPixels> finished_;
    size_t working_ = 0;
    bool stop_ = false;
    std::thread thread_;
    struct Stepping;
    std::unique_ptr<Stepping> stepping_;  // the large image a page is making, band by band
};

}  // namespace engine
