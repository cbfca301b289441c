#include "engine/backends/sdl/SdlRaster.h"

#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/core/Guarded.h"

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

// Most of the critter's layers are small shapes on a large transparent canvas: only the part with pixels in it
// is kept and drawn, which saves both memory and the blending of empty pixels every frame. The largest fully
// opaque rectangle is found too (whatever lies under it is never seen), as the largest rectangle under the
// histogram of opaque pixels stacked above each row.
// Row by row, so that a page can look at a large raster band by band, in the frames it is made in.
struct UsedFinder {
    explicit UsedFinder(int width) : w(width), heights(static_cast<size_t>(width) + 1, 0) {}

    void Rows(const SDL_Surface* s, int from, int to) {
        for (int y = from; y < to; ++y) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                                static_cast<ptrdiff_t>(y) * s->pitch);
            for (int x = 0; x < w; ++x) {
                Uint32 a = row[x] >> 24;
                heights[x] = a == 255 ? heights[x] + 1 : 0;
                if (a != 255) allOpaque = false;
                if (a == 0) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
            stack.clear();
            for (int x = 0; x <= w; ++x) {
                while (!stack.empty() && heights[stack.back()] >= heights[x]) {
                    const int h = heights[stack.back()];
                    stack.pop_back();
                    const int left = stack.empty() ? 0 : stack.back() + 1;
                    if (static_cast<long>(h) * (x - left) > best) {
                        best = static_cast<long>(h) * (x - left);
                        solid = {left, y - h + 1, x - left, h};
                    }
                }
                stack.push_back(x);
            }
        }
    }

    void Into(RasterPixels& r) const {
        const SDL_Surface* s = r.surface;
        r.solid = solid;
        r.used = x1 < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        r.opaque = allOpaque && s->w > 0 && s->h > 0;
    }

    int w;
    int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max(), x1 = -1, y1 = -1;
    bool allOpaque = true;
    std::vector<int> heights;  // the last stays 0: it empties the stack
    std::vector<int> stack;
    long best = 0;
    SDL_Rect solid{0, 0, 0, 0};
};

void FindUsed(RasterPixels& r) {
    UsedFinder finder(r.surface->w);
    finder.Rows(r.surface, 0, r.surface->h);
    finder.Into(r);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsSpace(v.back())) v.remove_suffix(1);
    return v;
}

// A number at the start of `v`; `v` is left at what follows it.
std::optional<double> Number(std::string_view& v) {
    std::string copy(v.substr(0, std::min<size_t>(v.size(), 64)));
    char* end = nullptr;
    double d = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || !std::isfinite(d)) return std::nullopt;
    v.remove_prefix(static_cast<size_t>(end - copy.c_str()));
    return d;
}

// A length in user units: a plain number or one in px (a percentage or another unit is not one).
std::optional<double> Length(std::string_view v) {
    v = Trimmed(v);
    auto d = Number(v);
    if (!d || !(v.empty() || v == "px") || *d <= 0) return std::nullopt;
    return d;
}

std::optional<std::array<double, 4>> ViewBox(std::string_view v) {
    std::array<double, 4> box{};
    for (double& x : box) {
        while (!v.empty() && (IsSpace(v.front()) || v.front() == ',')) v.remove_prefix(1);
        auto d = Number(v);
        if (!d) return std::nullopt;
        x = *d;
    }
    if (!Trimmed(v).empty() || box[2] <= 0 || box[3] <= 0) return std::nullopt;
    return box;
}

bool IsSvg(std::string_view file) { return file.size() > 4 && file.substr(file.size() - 4) == ".svg"; }

constexpr std::string_view kTurn = "@turn";

bool ReadAll(const std::string& file, std::string& out) {
    SDL_RWops* in = SDL_RWFromFile(file.c_str(), "rb");
    if (!in) return false;
    Sint64 size = SDL_RWsize(in);
    bool ok = size >= 0 && size < (Sint64{1} << 26);
    if (ok) {
        out.resize(static_cast<size_t>(size));
        ok = size == 0 || SDL_RWread(in, out.data(), 1, out.size()) == out.size();
    }
    SDL_RWclose(in);
    if (!ok) SDL_SetError("%s cannot be read whole", file.c_str());
    return ok;
}

SDL_Surface* ToArgb(SDL_Surface* loaded) {
    // Always converted, also when it is ARGB already: a surface's format record is shared between threads
    // through SDL's own cache, so only SDL reads it here (rasters are made on several threads at once).
    if (!loaded) return nullptr;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return converted;
}

// One image being made, perhaps in several bands of rows.
struct Job {
    std::string file;
    int quarter = 0;  // quarter turns, clockwise
    int width = 0, height = 0;
    bool svg = false;
    bool sized = false;  // the text's root element could be given the size (and cut into bands)
    std::string text;
    std::vector<int> tops;  // the first row of each band
    std::vector<SDL_Surface*> bands;
    std::vector<std::string> bandErrors;  // each band's own (bands are made on several threads at once)
    std::string error;                    // before any band
};

// Art this large is made in bands of about this many pixels, each on its own thread.
constexpr long kBandPixels = 512L * 1024;
// A page makes its art one band a frame: small enough for a slow phone to make between two frames.
[[maybe_unused]] constexpr long kPageBandPixels = 64L * 1024;

Job Plan(const std::string& name, int width, int height, bool split, long bandPixels = kBandPixels) {
    Job job;
    const Art art = ArtOf(name);
    job.file = std::string(art.file);
    job.quarter = art.quarter;
    job.width = width;
    job.height = height;
    job.svg = IsSvg(job.file) && width > 0 && height > 0;
    if (job.svg) {
        if (!ReadAll(job.file, job.text)) {
            job.error = SDL_GetError();
            return job;
        }
        job.sized = SvgAtSize(job.text, width, height, 0, height, job.quarter).has_value();
        if (!job.sized && job.quarter != 0) {
            job.error = "it cannot be turned: its size cannot be read";
            return job;
        }
    }
    int bands = 1;
    if (job.sized && split)
        bands = static_cast<int>(std::clamp<long>(static_cast<long>(width) * height / bandPixels, 1, height));
    for (int b = 0; b < bands; ++b) job.tops.push_back(static_cast<int>(static_cast<long>(height) * b / bands));
    job.bands.assign(job.tops.size(), nullptr);
    job.bandErrors.resize(job.tops.size());
    return job;
}

void MakeBand(Job& job, size_t band) {
    if (!job.error.empty()) return;
    SDL_Surface* s = nullptr;
    if (!job.svg) {
        s = IMG_Load(job.file.c_str());
    } else {
        const int top = job.tops[band];
        const int rows = (band + 1 < job.tops.size() ? job.tops[band + 1] : job.height) - top;
        std::optional<std::string> sized;
        if (job.sized) sized = SvgAtSize(job.text, job.width, job.height, top, rows, job.quarter);
        const std::string& text = sized ? *sized : job.text;
        // SDL_image takes the text as it stands (it writes a terminator only into its own copy).
        SDL_RWops* in = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
        if (in) {
            s = IMG_LoadSizedSVG_RW(in, job.width, rows);
            SDL_RWclose(in);
        }
    }
    s = ToArgb(s);
    if (!s) {
        job.bandErrors[band] = IMG_GetError();
        if (job.bandErrors[band].empty()) job.bandErrors[band] = "it cannot be read";
        return;
    }
    job.bands[band] = s;
}

// On a thread of its own, a band that throws fails alone: its image is told as one that cannot be read.
void MakeBandGuarded(Job& job, size_t band) {
    if (!RunGuarded("Rasterising " + job.file, [&job, band] { MakeBand(job, band); }))
        job.bandErrors[band] = "it could not be made";
}

// The bands put together, and the used rectangle found.
RasterPixels Finish(Job& job) {
    RasterPixels r;
    r.file = job.quarter ? TurnedArt(job.file, job.quarter) : job.file;
    r.width = job.width;
    r.height = job.height;
    for (const std::string& e : job.bandErrors)
        if (job.error.empty() && !e.empty()) job.error = e;
    SDL_Surface* whole = nullptr;
    if (job.error.empty() && job.bands.size() == 1) {
        whole = job.bands[0];
        job.bands[0] = nullptr;
    } else if (job.error.empty()) {
        whole = SDL_CreateRGBSurfaceWithFormat(0, job.width, job.height, 32, SDL_PIXELFORMAT_ARGB8888);
        for (size_t b = 0; whole && b < job.bands.size(); ++b) {
            SDL_Surface* band = job.bands[b];
            const int top = job.tops[b];
            const int rows = std::min(band->h, job.height - top);
            const size_t bytes = static_cast<size_t>(std::min(band->w, job.width)) * 4;
            for (int y = 0; y < rows; ++y)
                std::memcpy(static_cast<Uint8*>(whole->pixels) + static_cast<ptrdiff_t>(top + y) * whole->pitch,
                            static_cast<const Uint8*>(band->pixels) + static_cast<ptrdiff_t>(y) * band->pitch, bytes);
        }
        if (!whole) job.error = SDL_GetError();
    }
    for (SDL_Surface*& band : job.bands) {
        if (band) SDL_FreeSurface(band);
        band = nullptr;
    }
    if (!whole) {
        r.error = job.error;
        return r;
    }
    r.surface = whole;
    if (SDL_MUSTLOCK(whole)) SDL_LockSurface(whole);
    FindUsed(r);
    if (SDL_MUSTLOCK(whole)) SDL_UnlockSurface(whole);
    return r;
}

}  // namespace

Art ArtOf(std::string_view name) {
    // Asked for every sprite of every frame: the end of the name is looked at, nothing more.
    const char q = name.empty() ? '\0' : name.back();
    if (q < '1' || q > '3' || name.size() <= kTurn.size() + 1) return {name, 0};
    const size_t at = name.size() - kTurn.size() - 1;
    if (name.substr(at, kTurn.size()) != kTurn || !IsSvg(name.substr(0, at))) return {name, 0};
    return {name.substr(0, at), q - '0'};
}

std::string TurnedArt(std::string_view file, int quarter) {
    quarter = ((quarter % 4) + 4) % 4;
    std::string name(file);
    if (quarter != 0 && IsSvg(file)) name.append(kTurn).append(1, static_cast<char>('0' + quarter));
    return name;
}

std::optional<std::string> SvgAtSize(std::string_view svg, int width, int height, int top, int rows, int quarter) {
    if (width <= 0 || height <= 0 || rows <= 0 || top < 0 || top > height - rows) return std::nullopt;
    quarter = ((quarter % 4) + 4) % 4;
    // The root element: the first "<svg" that is a whole tag name.
    size_t start = 0;
    for (;; start += 4) {
        start = svg.find("<svg", start);
        if (start == std::string_view::npos || start + 4 >= svg.size()) return std::nullopt;
        const char next = svg[start + 4];
        if (IsSpace(next) || next == '>' || next == '/') break;
    }
    struct Attribute {
        std::string_view name, value;
        char quote;
    };
    std::vector<Attribute> attributes;
    size_t i = start + 4;
    for (;;) {
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size()) return std::nullopt;
        if (svg[i] == '>' || svg[i] == '/') break;
        const size_t name = i;
        while (i < svg.size() && !IsSpace(svg[i]) && svg[i] != '=' && svg[i] != '>' && svg[i] != '/') ++i;
        Attribute a{svg.substr(name, i - name), {}, '"'};
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size() || svg[i] != '=') return std::nullopt;
        ++i;
        while (i < svg.size() && IsSpace(svg[i])) ++i;
        if (i >= svg.size() || (svg[i] != '"' && svg[i] != '\'')) return std::nullopt;
        a.quote = svg[i++];
        const size_t end = svg.find(a.quote, i);
        if (end == std::string_view::npos) return std::nullopt;
        a.value = svg.substr(i, end - i);
        i = end + 1;
        attributes.push_back(a);
    }
    std::optional<std::array<double, 4>> box;
    std::optional<double> givenW, givenH;
    for (const Attribute& a : attributes) {
        if (a.name == "viewBox") box = ViewBox(a.value);
        if (a.name == "width") givenW = Length(a.value);
        if (a.name == "height") givenH = Length(a.value);
    }
    if (!box && givenW && givenH) box = std::array<double, 4>{0, 0, *givenW, *givenH};
    if (!box) return std::nullopt;
    const auto [vx, vy, vw, vh] = *box;
    // Turned, the picture is drawn in a frame of its own from (0, 0), as wide as the art is tall for a quarter.
    const bool odd = quarter % 2 != 0;
    const double x0 = quarter ? 0 : vx, y0 = quarter ? 0 : vy, w = odd ? vh : vw, h = odd ? vw : vh;
    std::string out;
    out.reserve(svg.size() + 256);
    out.append(svg.substr(0, start)).append("<svg");
    for (const Attribute& a : attributes) {
        if (a.name == "width" || a.name == "height" || a.name == "viewBox" || a.name == "preserveAspectRatio") continue;
        out.append(" ").append(a.name).append("=").append(1, a.quote).append(a.value).append(1, a.quote);
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  " width=\"%d\" height=\"%d\" viewBox=\"%.10g %.10g %.10g %.10g\" preserveAspectRatio=\"none\"", width,
                  rows, x0, y0 + h * top / height, w, h * rows / height);
    out.append(text);
    if (quarter == 0 || svg[i] == '/') return out.append(svg.substr(i));
    // x' = a x + c y + e, y' = b x + d y + f: the art turned clockwise (y points down) into that frame.
    double m[6] = {0, 1, -1, 0, vy + vh, -vx};  // a quarter
    if (quarter == 2) m[0] = -1, m[1] = 0, m[2] = 0, m[3] = -1, m[4] = vx + vw, m[5] = vy + vh;
    if (quarter == 3) m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[4] = -vy, m[5] = vx + vw;
    const size_t close = svg.rfind("</svg>");
    if (close == std::string_view::npos || close < i) return std::nullopt;
    std::snprintf(text, sizeof text, "><g transform=\"matrix(%.10g %.10g %.10g %.10g %.10g %.10g)\">", m[0], m[1], m[2],
                  m[3], m[4], m[5]);
    out.append(text).append(svg.substr(i + 1, close - i - 1)).append("</g>").append(svg.substr(close));
    return out;
}

RasterPixels Rasterise(const std::string& file, int width, int height) {
    Job job = Plan(file, width, height, false);
    for (size_t b = 0; b < job.bands.size(); ++b) MakeBand(job, b);
    return Finish(job);
}

std::vector<RasterPixels> RasteriseAll(const std::vector<RasterPixels>& wanted) {
    std::vector<Job> jobs;
    jobs.reserve(wanted.size());
#ifdef __EMSCRIPTEN__
    const bool split = false;  // one thread: bands would only parse the art again for each
#else
    const bool split = true;
#endif
    for (const RasterPixels& w : wanted) jobs.push_back(Plan(w.file, w.width, w.height, split));
    std::vector<std::pair<size_t, size_t>> pieces;  // job, band
    for (size_t j = 0; j < jobs.size(); ++j)
        for (size_t b = 0; b < jobs[j].bands.size(); ++b) pieces.emplace_back(j, b);
    // The largest bands first, so that no thread is left with a long one at the end.
    std::stable_sort(pieces.begin(), pieces.end(), [&](const auto& a, const auto& b) {
        auto area = [&](const std::pair<size_t, size_t>& p) {
            const Job& j = jobs[p.first];
            return static_cast<long>(j.width) * j.height / static_cast<long>(j.bands.size());
        };
        return area(a) > area(b);
    });
    std::vector<RasterPixels> out(jobs.size());
    // A raster is put together and its used rectangle found by the thread that made its last band, while the
    // others still make theirs: the drawing thread does not go over every raster's pixels once more at the end.
    std::vector<std::atomic<size_t>> left(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) left[j].store(jobs[j].bands.size());
    auto make = [&](size_t j, size_t b) {
        MakeBandGuarded(jobs[j], b);
        if (left[j].fetch_sub(1) != 1) return;
        if (!RunGuarded("Rasterising " + jobs[j].file, [&] { out[j] = Finish(jobs[j]); })) {
            out[j] = RasterPixels{};
            out[j].file = jobs[j].quarter ? TurnedArt(jobs[j].file, jobs[j].quarter) : jobs[j].file;
            out[j].width = jobs[j].width;
            out[j].height = jobs[j].height;
            out[j].error = "it could not be made";
        }
    };
#ifdef __EMSCRIPTEN__
    for (auto [j, b] : pieces) make(j, b);
#else
    size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    threads = std::min(threads, pieces.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < pieces.size();) make(pieces[i].first, pieces[i].second);
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
#endif
    // (A raster of no bands at all has nothing to wait for.)
    for (size_t j = 0; j < jobs.size(); ++j)
        if (jobs[j].bands.empty()) out[j] = Finish(jobs[j]);
    return out;
}

#ifdef __EMSCRIPTEN__
// The image being made, put together and looked at band by band as they come.
struct RasterWorker::Stepping {
    Job job;
    size_t next = 0;
    SDL_Surface* whole = nullptr;
    std::optional<UsedFinder> used;
    Stepping() = default;
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;
    ~Stepping() {
        if (whole) SDL_FreeSurface(whole);
        for (SDL_Surface* band : job.bands)
            if (band) SDL_FreeSurface(band);
    }
};
#else
struct RasterWorker::Stepping {};
#endif

RasterWorker::RasterWorker() = default;

RasterWorker::~RasterWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RasterWorker::Request(const std::string& file, int width, int height) {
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
#ifndef __EMSCRIPTEN__
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
#endif
    }
    wake_.notify_one();
}

std::vector<RasterPixels> RasterWorker::TakeFinished() {
#ifdef __EMSCRIPTEN__
    // A page has no thread to spare: a step of what was asked for is made here each frame, so that a screenful
    // of art made ahead of need (or a backdrop larger than the screen) never stalls a frame for long.
    Step();
#endif
    std::lock_guard lock(mutex_);
    std::vector<RasterPixels> out;
    out.swap(finished_);
    return out;
}

bool RasterWorker::Step() {
    std::lock_guard lock(mutex_);
#ifdef __EMSCRIPTEN__
    if (!stepping_) {
        if (waiting_.empty()) return false;
        RasterPixels asked = std::move(waiting_.front());
        waiting_.pop_front();
        stepping_ = std::make_unique<Stepping>();
        stepping_->job = Plan(asked.file, asked.width, asked.height, true, kPageBandPixels);
    }
    Stepping& st = *stepping_;
    Job& job = st.job;
    auto done = [&](RasterPixels r) {
        finished_.push_back(std::move(r));
        stepping_.reset();
        return !waiting_.empty();
    };
    if (job.bands.size() <= 1 || !job.error.empty()) {
        for (size_t b = 0; b < job.bands.size(); ++b) MakeBandGuarded(job, b);
        return done(Finish(job));
    }
    const size_t b = st.next;
    MakeBandGuarded(job, b);
    SDL_Surface* band = job.bands[b];
    if (band && !st.whole) {
        st.whole = SDL_CreateRGBSurfaceWithFormat(0, job.width, job.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (st.whole)
            st.used.emplace(job.width);
        else
            job.bandErrors[b] = SDL_GetError();
    }
    if (!band || !st.whole) return done(Finish(job));  // it tells the band's error
    const int top = job.tops[b];
    const int rows = std::min(band->h, job.height - top);
    const size_t bytes = static_cast<size_t>(std::min(band->w, job.width)) * 4;
    for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<Uint8*>(st.whole->pixels) + static_cast<ptrdiff_t>(top + y) * st.whole->pitch,
                    static_cast<const Uint8*>(band->pixels) + static_cast<ptrdiff_t>(y) * band->pitch, bytes);
    SDL_FreeSurface(band);
    job.bands[b] = nullptr;
    st.used->Rows(st.whole, top, b + 1 < job.tops.size() ? job.tops[b + 1] : job.height);
    if (++st.next < job.bands.size()) return true;
    RasterPixels r;
    r.file = job.quarter ? TurnedArt(job.file, job.quarter) : job.file;
    r.width = job.width;
    r.height = job.height;
    r.surface = st.whole;
    st.whole = nullptr;
    st.used->Into(r);
    return done(std::move(r));
#else
    return !waiting_.empty() || working_ > 0;
#endif
}

bool RasterWorker::StopAsked() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

size_t RasterWorker::Busy() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + working_ + (stepping_ ? 1 : 0);
}

void RasterWorker::WaitIdle() {
#ifdef __EMSCRIPTEN__
    while (Step()) {
    }
#else
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stop_ || (waiting_.empty() && working_ == 0); });
#endif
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
        RasterPixels done;
        // An image that cannot be made fails alone: it is told like a file that cannot be read.
        if (!RunGuarded("Rasterising " + job.file, [&] {
                if (beforeRaster) beforeRaster(*this);
                done = Rasterise(job.file, job.width, job.height);
            })) {
            done = RasterPixels{};
            done.file = job.file;
            done.width = job.width;
            done.height = job.height;
            done.error = "it could not be made";
        }
        lock.lock();
        --working_;
        finished_.push_back(std::move(done));
        if (waiting_.empty() && working_ == 0) idle_.notify_all();
    }
}

}  // namespace engine
