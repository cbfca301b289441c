/*
 * Turns the image files named in draw lists into SDL textures near the size they are drawn at, and
 * keeps them between frames. Art that is in view and has no raster is made during the call, while
 * art that is hidden, turned or changing size is asked of rasterWorker and noted in requested.
 * Finished pixels reach the renderer through Keep, called from UploadFinished within a budget or
 * from Image when the art is needed now. Files that fail go into failedImages and are not tried
 * again.
 */
#include "engine/backends/sdl/SdlArtCache.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>
#include <tuple>

#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
// Whether the item may show in the view, inside its clip if it has one.
bool InView(const DrawItem& item, const Rect& view) {
    return MayShow(item, view) && (!item.clipped || MayShow(item, item.clip));
}
}  // namespace

SdlArtCache::SdlArtCache(SdlWindow& window, SdlCapture& capture, const uint64_t& frame)
    : window(window), capture(capture), frame(frame), images([this](Raster& r) {
          // A raster of wholly empty art has no texture (see Keep), so there may be nothing to
          // free.
          if (r.texture) {
              this->capture.Forget(r.texture);
              SDL_DestroyTexture(r.texture);
          }
          r.texture = nullptr;
      }) {}

SdlArtCache::~SdlArtCache() {
    images.Clear();
    for (auto& [k, t] : memoryImages) SDL_DestroyTexture(t.second);
}

// A size of 0 by 0 stands for art that is not SVG, which has one raster for every drawn size. SVG
// sizes are rounded up, less a hundredth of a pixel so that float noise does not ask for a new
// raster: 40.005 gives 40, and 40.2 gives 41.
std::pair<int, int> SdlArtCache::RasterSize(std::string_view file, float w, float h) const {
    const std::string_view name = ArtOf(file).file;
    if (name.size() <= 4 || name.substr(name.size() - 4) != ".svg") return {0, 0};
    auto whole = [&](float v) { return std::clamp(static_cast<int>(std::ceil(v - 0.01f)), 1, maxRaster); };
    return {whole(w), whole(h)};
}

// Chooses the art, pixel size and angle to draw an item with. SVG art at a quarter turn is swapped
// for art rasterised already turned, drawn at 0 degrees: a 40 by 20 item at 90 degrees becomes
// turned art of 20 by 40. The item's own image and angle are kept for other angles, partly filled
// items, downloaded pictures and other file types.
SdlArtCache::Look SdlArtCache::LookOf(const DrawItem& item, float ppu) {
    Look look{item.image, std::fabs(item.size.x * ppu), std::fabs(item.size.y * ppu), -item.rotation};
    const float turns = look.degrees / 90.0f;
    const long quarter = std::lround(turns);
    if (quarter % 4 == 0 || std::fabs(turns - static_cast<float>(quarter)) > 1e-4f || item.fill < 1 ||
        item.imageBytes || RasterSize(item.image, 1, 1).first == 0)
        return look;
    // The remainder keeps its sign in C++, so a quarter of -1 is brought to 3 here.
    const int q = static_cast<int>(((quarter % 4) + 4) % 4);
    auto it = turnedArt.find({item.image, q});
    if (it == turnedArt.end()) it = turnedArt.emplace(std::make_pair(item.image, q), TurnedArt(item.image, q)).first;
    const std::string& turned = it->second;
    // Until the turned art is made (by the worker), what there is of the art unturned is drawn turned.
    if (!images.Nearest(turned, 0, 0, 0) && !failedImages.count(item.image) && images.Nearest(item.image, 0, 0, 0)) {
        // The entry in requested keeps the same art from being queued again in each frame until
        // Keep clears it.
        if (!requested.count(turned)) {
            auto [rw, rh] = RasterSize(turned, q % 2 ? look.h : look.w, q % 2 ? look.w : look.h);
            requested[turned] = {rw, rh};
            rasterWorker.Request(turned, rw, rh);
        }
        return look;
    }
    // Without usable turned art, the unturned art is drawn at the item's own angle.
    if (failedImages.count(turned)) return look;
    look.art = turned;
    if (q % 2 != 0) std::swap(look.w, look.h);
    look.degrees = 0;
    return look;
}

// Takes in one result of the rasteriser: records a failure, or uploads the pixels and files them
// in images.
void SdlArtCache::Keep(RasterPixels& pixels) {
    auto asked = requested.find(pixels.file);
    // The request is closed only if this is the size asked for last. Image may have asked for a
    // newer size meanwhile, and that one is still on its way.
    if (asked != requested.end() && asked->second == std::make_pair(pixels.width, pixels.height))
        requested.erase(asked);
    if (!pixels.surface) {
        Log::Error("Cannot load the image " + pixels.file + ": " + pixels.error);
        failedImages[pixels.file] = true;
        return;
    }
    // Asked for twice (particles of one image at sizes coming and going in one frame): the one kept stays, and
    // nothing is uploaded again.
    if (images.Find(pixels.file, pixels.width, pixels.height, 0)) return;
    Raster r;
    r.used = pixels.used;
    r.width = pixels.surface->w;
    r.height = pixels.surface->h;
    r.opaque = pixels.opaque;
    r.solid = pixels.solid;
    // Just the rectangle that holds visible pixels is uploaded. Wholly empty art gets no texture,
    // but is still added below at a cost of 0 so that it is not rasterised again.
    if (r.used.w > 0 && r.used.h > 0) {
        r.texture = SDL_CreateTexture(window.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      window.softwareRenderer ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                                      r.used.w, r.used.h);
        // Points at the first used pixel, at 4 bytes a pixel: with x 3, y 2 and a pitch of 256 it
        // lies 524 bytes in. The pitch of the whole surface then leads from row to row.
        const Uint8* first = static_cast<const Uint8*>(pixels.surface->pixels) +
                             static_cast<ptrdiff_t>(r.used.y) * pixels.surface->pitch +
                             static_cast<ptrdiff_t>(r.used.x) * 4;
        if (r.texture) SDL_UpdateTexture(r.texture, nullptr, first, pixels.surface->pitch);
        if (capture.drawLog)
            capture.Made(r.texture, "image " + std::to_string(pixels.width) + " " + std::to_string(pixels.height) +
                                        " " + std::to_string(r.used.x) + " " + std::to_string(r.used.y) + " " +
                                        std::to_string(r.used.w) + " " + std::to_string(r.used.h) + " " + pixels.file);
        if (!r.texture) Log::Error("Cannot load the image " + pixels.file + ": " + SDL_GetError());
    }
    // Filed under the size that was asked for, not the surface's own, because lookups use what
    // RasterSize returns, including 0 by 0.
    images.Add(pixels.file, pixels.width, pixels.height, r, frame,
               r.texture ? static_cast<long>(r.used.w) * r.used.h : 0);
}

void SdlArtCache::UploadFinished() {
    // With steadyArt the worker is waited for and everything goes up at once, so what is drawn
    // does not depend on how fast the worker ran.
    if (steadyArt) rasterWorker.WaitIdle();
    for (RasterPixels& p : rasterWorker.TakeFinished()) finished.push_back(std::move(p));
    long pixels = 0;
    size_t n = 0;
    // The budget is tested before each image, so the first goes up whatever its size and the last
    // may run over. The rest wait in finished for the next call, or for Image to take them early.
    for (; n < finished.size() && (steadyArt || n == 0 || pixels < kUploadPixels); ++n) {
        pixels += finished[n].surface ? static_cast<long>(finished[n].surface->w) * finished[n].surface->h : 0;
        Keep(finished[n]);
    }
    finished.erase(finished.begin(), finished.begin() + static_cast<ptrdiff_t>(n));
}

void SdlArtCache::RasteriseMissing(const DrawList& list, float ppu, const Rect& view) {
    // Sends the requests held back during the first frame.
    if (frame > 1 && !afterFirst.empty()) {
        for (auto& [file, size] : afterFirst) rasterWorker.Request(file, size.first, size.second);
        afterFirst.clear();
    }
    // This local list hides the member of the same name, which Image uses to follow changing
    // sizes.
    std::vector<RasterPixels> wanted;
    for (const DrawItem& item : list) {
        if (item.kind != DrawItem::Kind::Sprite || item.image.empty()) continue;
        const Look look = LookOf(item, ppu);
        if (failedImages.count(look.art)) continue;
        auto [rw, rh] = RasterSize(look.art, look.w, look.h);
        // (Marked as drawn: art waiting out of view keeps its raster.)
        if (images.Nearest(look.art, rw, rh, frame) || requested.count(look.art)) continue;
        // Art out of view can wait for the worker; what is in view goes on to be made in this
        // call.
        if (!InView(item, view)) {
            requested[std::string(look.art)] = {rw, rh};
            // The first frame is shown first: the worker would only take the cores it is made on.
            if (frame <= 1)
                afterFirst.emplace_back(std::string(look.art), std::make_pair(rw, rh));
            else
                rasterWorker.Request(std::string(look.art), rw, rh);
            continue;
        }
        // One raster for each art is enough here: an item that draws it at another size is given
        // the nearest one by Image.
        bool twice =
            std::any_of(wanted.begin(), wanted.end(), [&](const RasterPixels& w) { return w.file == look.art; });
        if (twice) continue;
        RasterPixels w;
        w.file = std::string(look.art);
        w.width = rw;
        w.height = rh;
        wanted.push_back(std::move(w));
    }
    // Twice a second, not in the first frame (which has art of its own to make), nor in a frame that offers the
    // art of what is hidden (the engine does that once a second, from the second frame on).
    if (frame % 30 == 17) PrepareKin(list, ppu, view);
    if (wanted.empty()) return;
    // These counters cover rasters made while the frame waits, here and in Image, and leave out
    // the worker's.
    madeHere += wanted.size();
    if (frame > 1) madeHereAfterFirst += wanted.size();
    for (RasterPixels& p : RasteriseAll(wanted)) Keep(p);
}

// Finds the other SVG files in the same folder that show the same thing in another state or
// number. The answer is kept for each file, even when empty, so the folder is read once for it.
const std::vector<std::string>& SdlArtCache::KinOf(std::string_view file) {
    auto found = kin.find(file);
    if (found != kin.end()) return found->second;
    std::vector<std::string> others;
    // The name of what the art is one look of: without its number, or the state it shows.
    auto family = [](const std::filesystem::path& p) {
        // Trailing digits go first and then at most one state: "door_open2" becomes "door", while
        // "door2_open" becomes "door2".
        std::string stem = p.stem().string();
        while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
        for (std::string_view state :
             {"_pressed", "_on", "_off", "_open", "_closed", "_chew", "_look_left", "_look_right"})
            if (stem.size() > state.size() && stem.compare(stem.size() - state.size(), state.size(), state) == 0) {
                stem.resize(stem.size() - state.size());
                break;
            }
        return stem;
    };
    const std::filesystem::path path{std::string(file)};
    const std::string name = family(path);
    std::error_code ec;
    // A name made only of digits has an empty family and would match every other such file, so it
    // gets no kin. Turned art gets none either.
    if (!name.empty() && path.extension() == ".svg" && ArtOf(file).quarter == 0) {
        // With the error code passed, a folder that cannot be opened gives no entries instead of
        // throwing.
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
            const std::filesystem::path& other = entry.path();
            if (other.extension() == ".svg" && other.filename() != path.filename() && family(other) == name)
                others.push_back((path.parent_path() / other.filename()).string());
        }
        // The order of a folder listing is not specified; sorting makes the requests come in the
        // same order each time.
        std::sort(others.begin(), others.end());
    }
    return kin.emplace(std::string(file), std::move(others)).first->second;
}

// Asks the worker for the kin of what is in view, at the size now drawn, so that a change of state
// can find its raster ready.
void SdlArtCache::PrepareKin(const DrawList& list, float ppu, const Rect& view) {
    // Keyed by the address of the list KinOf keeps, so several items with the same image and size
    // are handled once.
    std::set<std::tuple<const std::vector<std::string>*, int, int>> done;
    for (const DrawItem& item : list) {
        if (item.kind != DrawItem::Kind::Sprite || item.image.empty() || item.imageBytes) continue;
        if (!InView(item, view)) continue;
        const std::vector<std::string>& others = KinOf(item.image);
        if (others.empty()) continue;
        const Look look = LookOf(item, ppu);
        // Kin are names of unturned files, so a look that uses turned art is passed over, as are
        // sizes too small or too large to prepare.
        if (look.art != item.image || look.w < 0.5f || look.h < 0.5f || look.w > 16384 || look.h > 16384) continue;
        auto [rw, rh] = RasterSize(look.art, look.w, look.h);
        if (!done.emplace(&others, rw, rh).second) continue;
        for (const std::string& other : others) {
            if (failedImages.count(other) || images.Find(other, rw, rh, frame) || requested.count(other)) continue;
            requested[other] = {rw, rh};
            rasterWorker.Request(other, rw, rh);
        }
    }
}

// Returns the raster to draw the file with: the exact size if there is one, else the nearest, else
// one made on the spot. The result is null when the file cannot be loaded, and a raster that is
// returned may still have no texture if its art is empty.
const SdlArtCache::Raster* SdlArtCache::Image(std::string_view file, float w, float h) {
    for (auto it = finished.begin(); it != finished.end();) {  // made, waiting for its turn to go up
        if (it->file != file) {
            ++it;
            continue;
        }
        Keep(*it);
        it = finished.erase(it);
    }
    if (failedImages.count(file)) return nullptr;
    auto [rw, rh] = RasterSize(file, w, h);
    if (auto* exact = images.Find(file, rw, rh, frame)) return &exact->texture;
    auto* nearest = images.Nearest(file, rw, rh, frame);
    if (nearest) {
        // A size that changes every frame (a particle growing, a pop-in) is not made anew each frame: it waits
        // until the size holds for a few frames or has drifted far from the one shown.
        auto seen = wanted.find(file);
        if (seen == wanted.end()) seen = wanted.emplace(std::string(file), Wanted{}).first;
        // The frame is noted only when the size changes, so since tells how long the present size
        // has held.
        if (seen->second.width != rw || seen->second.height != rh) seen->second = {rw, rh, frame};
        // Far means off by more than an eighth of the wanted size: for 80 wanted, 70 is still near
        // and 69 is far.
        auto far = [](int have, int want) { return std::abs(have - want) * 8 > want; };
        // A size first wanted in frame 100 counts as settled from frame 103.
        bool settled = frame >= seen->second.since + 3;
        if (!settled && !far(nearest->width, rw) && !far(nearest->height, rh)) return &nearest->texture;
        auto asked = requested.find(file);
        if (asked == requested.end()) asked = requested.emplace(std::string(file), std::make_pair(0, 0)).first;
        // Asks once for each new size. Overwriting the entry also tells Keep that an older result
        // does not close this request.
        if (asked->second != std::make_pair(rw, rh)) {
            asked->second = {rw, rh};
            rasterWorker.Request(asked->first, rw, rh);
        }
        return &nearest->texture;
    }
    // Nothing of this art can be shown yet, so the frame waits while it is made.
    ++madeHere;
    if (frame > 1) ++madeHereAfterFirst;
    RasterPixels p = Rasterise(std::string(file), rw, rh);
    Keep(p);
    // Looked up again because Keep files nothing when the load failed.
    auto* made = images.Find(file, rw, rh, frame);
    return made ? &made->texture : nullptr;
}

// Readies art that is not drawn yet. It is left to the worker and goes up later through
// UploadFinished or Image, so this call does not wait for a raster.
void SdlArtCache::Prepare(const DrawList& waiting, float ppu) {
    for (const DrawItem& item : waiting) {
        if (item.kind != DrawItem::Kind::Sprite || item.image.empty() || item.imageBytes) continue;
        const Look look = LookOf(item, ppu);
        if (look.w < 0.5f || look.h < 0.5f || look.w > 16384 || look.h > 16384) continue;
        if (failedImages.count(look.art) || requested.count(look.art)) continue;
        auto [rw, rh] = RasterSize(look.art, look.w, look.h);
        if (images.Nearest(look.art, rw, rh, frame)) continue;  // kept (and marked): a new size is made when drawn
        requested[std::string(look.art)] = {rw, rh};
        rasterWorker.Request(std::string(look.art), rw, rh);
    }
}

void SdlArtCache::Trim(uint64_t maxAge) {
    // Both stay 0 without a renderer, and the floor of 4096 pixels then applies. At 1920 by 1080
    // the small limit is 16200 pixels for one raster and 64800 for an image's small ones together.
    int w = 0, h = 0;
    if (window.renderer) SDL_GetRendererOutputSize(window.renderer, &w, &h);
    // 1/128 of the window each (a 64-pixel square at least), four of those for an image's small sizes in all.
    const long small = std::max(4096L, static_cast<long>(w) * h / 128);
    // Remembers the frame in which the output last changed size, for KeepSmall.
    if (w != lastOutput.first || h != lastOutput.second) sizedAt = frame;
    lastOutput = {w, h};
    images.KeepSmall(small, 4 * small, kSmallIdleFrames, sizedAt);
    images.Trim(frame, maxAge, 3, kIdleFrames);
}

// Textures for pictures held in memory, found by the address of their bytes. The cache does not
// keep the bytes alive; once they are gone, the next call frees their texture.
SDL_Texture* SdlArtCache::MemoryImage(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    // This has to come before the lookup: new bytes may be allocated at the address of freed ones
    // and would otherwise be given the old picture.
    for (auto it = memoryImages.begin(); it != memoryImages.end();) {
        if (it->second.first.expired()) {
            capture.Forget(it->second.second);
            SDL_DestroyTexture(it->second.second);
            it = memoryImages.erase(it);
        } else {
            ++it;
        }
    }
    auto it = memoryImages.find(bytes.get());
    if (it != memoryImages.end()) return it->second.second;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    // The 1 makes SDL_image close the reader, even when decoding fails.
    SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
    SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(window.renderer, surface) : nullptr;
    if (surface) SDL_FreeSurface(surface);
    if (!tex) Log::Error(std::string("Cannot show a downloaded picture: ") + IMG_GetError());
    // A failure is stored as a null texture, so a bad picture is decoded and logged once while its
    // bytes live.
    memoryImages[bytes.get()] = {bytes, tex};
    return tex;
}

}  // namespace engine
