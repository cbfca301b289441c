#pragma once
// The rasters of images at the sizes they were drawn. Vector art is rasterised at its drawn size, so every
// window size (and every step of a scale animation) would otherwise leave a raster of its own behind for
// good: sizes that have not been drawn for a while are released, except the last one drawn of each image,
// which is what the image shows while its new size is being made; and that one too once the image has not been
// drawn (nor kept ready by the back end) for longer still.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

template <class Texture>
class RasterCache {
public:
    struct Entry {
        int width = 0;
        int height = 0;
        Texture texture{};
        uint64_t used = 0;  // the frame it was last drawn in
        long pixels = 0;    // what keeping it holds: its texture's pixels (at most width x height)
    };

    // `release` frees a texture the cache lets go of.
    explicit RasterCache(std::function<void(Texture&)> release) : release_(std::move(release)) {}
    ~RasterCache() { Clear(); }
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;

    // The raster of exactly this size, marked as drawn in `frame`; null when there is none.
    Entry* Find(std::string_view file, int width, int height, uint64_t frame) {
        auto it = files_.find(file);
        if (it == files_.end()) return nullptr;
        for (Entry& e : it->second)
            if (e.width == width && e.height == height) return Touch(e, frame);
        return nullptr;
    }

    // The raster of the image closest in size, marked as drawn; null when the image has none.
    Entry* Nearest(std::string_view file, int width, int height, uint64_t frame) {
        auto it = files_.find(file);
        if (it == files_.end() || it->second.empty()) return nullptr;
        Entry* best = nullptr;
        long bestGap = 0;
        for (Entry& e : it->second) {
            long gap = std::labs(static_cast<long>(e.width) - width) + std::labs(static_cast<long>(e.height) - height);
            if (!best || gap < bestGap) best = &e, bestGap = gap;
        }
        if (!best) return nullptr;
        return Touch(*best, frame);
    }

    // Keeps a new raster (it replaces one of the same size). `pixels`: what its texture holds, where that is less
    // than the whole raster (art with a wide transparent margin); the whole raster when negative.
    Entry& Add(std::string_view file, int width, int height, Texture texture, uint64_t frame, long pixels = -1) {
        if (pixels < 0) pixels = static_cast<long>(width) * height;
        auto it = files_.find(file);
        if (it == files_.end()) it = files_.emplace(std::string(file), std::vector<Entry>{}).first;
        for (Entry& e : it->second) {
            if (e.width != width || e.height != height) continue;
            release_(e.texture);
            e.texture = texture;
            e.pixels = pixels;
            return *Touch(e, frame);
        }
        it->second.push_back({width, height, texture, frame, pixels});
        return it->second.back();
    }

    // Small rasters (a shadow, a spark, a critter's nose on a layer as large as the critter: at most `pixels`
    // each, counted in what their textures hold) cost little to keep but a file read and a
    // rasterisation each time one is made again. Art that cycles through its sizes (a shadow swelling and
    // shrinking with a hop) or comes back every few seconds (a sparkle growing through its sizes) would be made
    // again every time: the small sizes drawn since frame `since` (the window's last change of size: those of a
    // window left behind are not in use) are kept whatever their age, up to `budget` pixels an image (the least
    // recently drawn go first), and an image that has only such sizes goes whole only after `idle` frames
    // without being drawn. Off (0) unless set.
    void KeepSmall(long pixels, long budget, uint64_t idle, uint64_t since) {
        smallPixels_ = pixels;
        smallBudget_ = budget;
        smallIdle_ = idle;
        smallSince_ = since;
    }

    // Releases every raster not drawn in the last `maxAge` frames, except the most recently drawn one of each
    // image, and beyond that the least recently drawn ones of an image that has more than `perImage`. An image
    // not drawn in the last `idle` frames loses every raster. (Small rasters: see KeepSmall.)
    void Trim(uint64_t frame, uint64_t maxAge, size_t perImage, uint64_t idle) {
        for (auto it = files_.begin(); it != files_.end();) {
            std::vector<Entry>& list = it->second;
            size_t newest = 0;
            bool allSmall = !list.empty();
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].used > list[newest].used) newest = i;
                allSmall = allSmall && Small(list[i]);
            }
            const uint64_t idleHere = allSmall && smallIdle_ > idle ? smallIdle_ : idle;
            if (list.empty() || list[newest].used + idleHere < frame) {
                for (Entry& e : list) release_(e.texture);
                it = files_.erase(it);
                continue;
            }
            ++it;
            if (list.size() <= 1) continue;
            const uint64_t newestUsed = list[newest].used;
            std::vector<Entry> kept;
            for (size_t i = 0; i < list.size(); ++i) {
                if (i == newest || list[i].used + maxAge >= frame || Small(list[i]))
                    kept.push_back(list[i]);
                else
                    release_(list[i].texture);
            }
            // The oldest of a group goes first, never the one drawn last.
            auto dropOldest = [&](bool small) {
                auto oldest = kept.end();
                for (auto k = kept.begin(); k != kept.end(); ++k)
                    if (Small(*k) == small && (oldest == kept.end() || k->used < oldest->used)) oldest = k;
                if (oldest == kept.end() || (oldest->used == newestUsed && Count(kept, small) == 1)) return false;
                release_(oldest->texture);
                kept.erase(oldest);
                return true;
            };
            while (Count(kept, false) > perImage && dropOldest(false)) {
            }
            while (Area(kept) > smallBudget_ && dropOldest(true)) {
            }
            list = std::move(kept);
        }
    }

    size_t Count() const {
        size_t n = 0;
        for (const auto& [file, list] : files_) n += list.size();
        return n;
    }

    void Clear() {
        for (auto& [file, list] : files_)
            for (Entry& e : list) release_(e.texture);
        files_.clear();
    }

private:
    bool Small(const Entry& e) const { return e.used >= smallSince_ && e.pixels <= smallPixels_; }
    size_t Count(const std::vector<Entry>& list, bool small) const {
        size_t n = 0;
        for (const Entry& e : list) n += Small(e) == small;
        return n;
    }
    long Area(const std::vector<Entry>& list) const {
        long area = 0;
        for (const Entry& e : list)
            if (Small(e)) area += e.pixels;
        return area;
    }

    static Entry* Touch(Entry& e, uint64_t frame) {
        if (frame > e.used) e.used = frame;
        return &e;
    }

    // Looked up several times for every sprite of every frame, by long paths that share their beginning: hashed.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::function<void(Texture&)> release_;
    long smallPixels_ = 0;
    long smallBudget_ = 0;
    uint64_t smallSince_ = 0;
    uint64_t smallIdle_ = 0;
    std::unordered_map<std::string, std::vector<Entry>, Hash, std::equal_to<>> files_;
};

}  // namespace engine
