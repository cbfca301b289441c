/*
 * Keeps the records of a run: a draw log, a line of CPU time and pixels for each shown frame, and
 * PNG screenshots. OpenLogs comes first, since the log writers depend on the files it opens.
 * Textures are known by address: Made ties an address to its source, TextureId numbers it, and
 * Forget clears both so that a new texture at the same address starts afresh. LogFrame closes a
 * frame and zeroes the pixel count for the next one.
 */
#include "engine/backends/sdl/SdlCapture.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/core/Log.h"

namespace engine {

SdlCapture::~SdlCapture() {
    if (frameLog) std::fclose(frameLog);
    if (drawLog) std::fclose(drawLog);
    drawLog = nullptr;
}

bool SdlCapture::OpenLogs(const SdlOptions& options, std::string& error) {
    for (auto [path, file] : {std::pair{&options.frameLog, &frameLog}, std::pair{&options.drawLog, &drawLog}}) {
        // An empty path leaves its file null, which is how the other methods know that this log is
        // off.
        if (path->empty()) continue;
        *file = std::fopen(path->c_str(), "w");
        if (!*file) {
            error = *path + ": cannot be written";
            return false;
        }
    }
    return true;
}

void SdlCapture::Made(SDL_Texture* tex, const std::string& source) {
    if (!drawLog || !tex) return;
    textureSources[tex] = source;
    // The upload itself, in the frame it happens: art made ahead is told here long before it is first drawn.
    std::fprintf(drawLog, "U %s\n", source.c_str());
}

// The address goes into `gone` whether or not there is a draw log, because kept drawing calls are
// compared by texture address too.
void SdlCapture::Forget(SDL_Texture* tex) {
    gone.insert(tex);
    textureSources.erase(tex);
    textureIds.erase(tex);
}

// Writes to `drawLog` without testing it, so it may be called only while that log is open.
int SdlCapture::TextureId(SDL_Texture* tex) {
    auto it = textureIds.find(tex);
    if (it != textureIds.end()) return it->second;
    int id = ++lastTextureId;  // never used again, even once the texture is gone
    textureIds[tex] = id;
    std::fprintf(drawLog, "T %d %s\n", id, textureSources.count(tex) ? textureSources[tex].c_str() : "none");
    return id;
}

void SdlCapture::LogFrame([[maybe_unused]] uint64_t frame) {
#ifndef __EMSCRIPTEN__
    if (frameLog) {
        timespec cpu{}, now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        clock_gettime(CLOCK_REALTIME, &now);
        // Whole microseconds: 2 s and 5,000,000 ns give 2,005,000.
        Uint64 cpuMicros = static_cast<Uint64>(cpu.tv_sec) * 1000000 + static_cast<Uint64>(cpu.tv_nsec / 1000);
        if (!firstShown)
            std::fprintf(frameLog, "first %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fprintf(frameLog, "%llu %llu %.0f %d\n", static_cast<unsigned long long>(frame),
                     static_cast<unsigned long long>(cpuMicros - cpuAtFrameStart), pixels, stepsOfFrame);
        cpuAtFrameStart = cpuMicros;
    }
#endif
    firstShown = true;
    pixels = 0;
    if (drawLog) std::fprintf(drawLog, "P\n");
}

// Written beside the file, read back whole and only then given its name: a full disk or a folder that is not
// there is an error, never a picture cut short.
void SdlCapture::SaveScreenshot(SDL_Renderer* renderer, const std::string& path, bool theOne) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    const std::string part = path + ".part";
    bool ok = shot &&
              SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, shot->pixels, shot->pitch) == 0 &&
              IMG_SavePNG(shot, part.c_str()) == 0;
    // Read at once, before a later SDL call can replace the message.
    std::string why = ok ? "" : SDL_GetError();
    if (ok) {
        SDL_Surface* back = IMG_Load(part.c_str());
        ok = back && back->w == w && back->h == h;
        if (!ok) why = back ? "it reads back at another size" : std::string("it does not read back: ") + IMG_GetError();
        if (back) SDL_FreeSurface(back);
    }
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (shot) SDL_FreeSurface(shot);
    if (ok) {
        if (theOne) screenshotSaved = true;
        std::printf("Screenshot saved to %s\n", path.c_str());
        std::fflush(stdout);
        return;
    }
    // Reached after a failed write, a failed read back or a failed rename, so no partial file
    // stays behind.
    std::remove(part.c_str());
    if (theOne) screenshotFailed = true;
    std::string error = "the screenshot " + path + " could not be written: " + why;
    Log::Error(error);
    if (screenshotError.empty()) screenshotError = error;
}

}  // namespace engine
