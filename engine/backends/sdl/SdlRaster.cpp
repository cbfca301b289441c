#include "engine/backends/sdl/SdlRaster.h"

#include <SDL_image.h>

#include <algorithm>

namespace engine {

RasterPixels::RasterPixels(RasterPixels&& other) noexcept { *this = std::move(other); }

RasterPixels& RasterPixels::operator=(RasterPixels&& other) noexcept {
    if (this == &other) return *this;
    if (surface) SDL_FreeSurface(surface);
    file = std::move(other.file);
    width = other.width;
    height = other.height;
    surface = other.surface;
    other.surface = nullptr;
    used = other.used;
    opaque = other.opaque;
    solid = other.solid;
    error = std::move(other.error);
    return *this;
}

RasterPixels::~RasterPixels() {
    if (surface) SDL_FreeSurface(surface);
}

namespace {

bool IsSvg(const std::string& file) { return file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0; }

// Most of the critter's layers are small shapes on a large transparent canvas: only the part with pixels in it
// is kept and drawn, which saves both memory and the blending of empty pixels every frame.
void FindUsed(RasterPixels& r) {
    SDL_Surface* s = r.surface;
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    bool allOpaque = true;
    // Rows opaque from edge to edge, and rows opaque but for their first and last pixel (art scaled to a
    // fractional size often leaves its edge column partly covered).
    int run = 0, innerRun = 0;
    SDL_Rect inner{0, 0, 0, 0};
    for (int y = 0; y < s->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                            static_cast<ptrdiff_t>(y) * s->pitch);
        bool rowOpaque = true, innerOpaque = true;
        for (int x = 0; x < s->w; ++x) {
            Uint32 a = row[x] >> 24;
            if (a != 255) allOpaque = rowOpaque = false;
            if (a != 255 && x > 0 && x < s->w - 1) innerOpaque = false;
            if (a == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        run = rowOpaque ? run + 1 : 0;
        if (run > r.solid.h) r.solid = {0, y - run + 1, s->w, run};
        innerRun = innerOpaque && s->w > 2 ? innerRun + 1 : 0;
        if (innerRun > inner.h) inner = {1, y - innerRun + 1, s->w - 2, innerRun};
    }
    if (inner.w * inner.h > r.solid.w * r.solid.h) r.solid = inner;
    r.used = x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    r.opaque = allOpaque && s->w > 0 && s->h > 0;
}

}  // namespace

RasterPixels Rasterise(const std::string& file, int width, int height) {
    RasterPixels r;
    r.file = file;
    r.width = width;
    r.height = height;
    SDL_Surface* loaded = nullptr;
    if (IsSvg(file)) {
        SDL_RWops* in = SDL_RWFromFile(file.c_str(), "rb");
        if (in) {
            loaded = IMG_LoadSizedSVG_RW(in, width, height);
            SDL_RWclose(in);
        }
    } else {
        loaded = IMG_Load(file.c_str());
    }
    // Always converted, also when it is ARGB already: a surface's format record is shared between threads through
    // SDL's own cache, so only SDL reads it here (rasters are made on several threads at once).
    if (loaded) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
        loaded = converted;
    }
    if (!loaded) {
        r.error = IMG_GetError();
        return r;
    }
    r.surface = loaded;
    if (SDL_MUSTLOCK(loaded)) SDL_LockSurface(loaded);
    FindUsed(r);
    if (SDL_MUSTLOCK(loaded)) SDL_UnlockSurface(loaded);
    return r;
}

std::vector<RasterPixels> RasteriseAll(const std::vector<RasterPixels>& wanted) {
    std::vector<RasterPixels> out(wanted.size());
#ifdef __EMSCRIPTEN__
    for (size_t i = 0; i < wanted.size(); ++i) out[i] = Rasterise(wanted[i].file, wanted[i].width, wanted[i].height);
#else
    size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    threads = std::min(threads, wanted.size());
    std::mutex mutex;
    size_t next = 0;
    auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::lock_guard lock(mutex);
                if (next >= wanted.size()) return;
                i = next++;
            }
            out[i] = Rasterise(wanted[i].file, wanted[i].width, wanted[i].height);
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
#endif
    return out;
}

RasterWorker::~RasterWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RasterWorker::Request(const std::string& file, int width, int height) {
#ifdef __EMSCRIPTEN__
    finished_.push_back(Rasterise(file, width, height));
#else
    {
        std::lock_guard lock(mutex_);
        auto same =
            std::find_if(waiting_.begin(), waiting_.end(), [&](const RasterPixels& w) { return w.file == file; });
        if (same != waiting_.end()) {
            same->width = width;
            same->height = height;
            return;
        }
        RasterPixels job;
        job.file = file;
        job.width = width;
        job.height = height;
        waiting_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
#endif
}

std::vector<RasterPixels> RasterWorker::TakeFinished() {
    std::lock_guard lock(mutex_);
    std::vector<RasterPixels> out;
    out.swap(finished_);
    return out;
}

size_t RasterWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + working_;
}

void RasterWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (stop_) return;
        RasterPixels job = std::move(waiting_.front());
        waiting_.pop_front();
        ++working_;
        lock.unlock();
        RasterPixels done = Rasterise(job.file, job.width, job.height);
        lock.lock();
        --working_;
        finished_.push_back(std::move(done));
    }
}

}  // namespace engine
