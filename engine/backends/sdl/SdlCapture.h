#pragma once
// What a run leaves behind of its frames: screenshots (asked for by the game, or the one of the options), and
// for benchmarks a line of figures per frame and every drawing call with what its textures are made of, for a
// bare SDL program to replay (which skips the lines that tell uploads).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>

#include "engine/backends/sdl/SdlPlatform.h"

namespace engine {

struct SdlCapture {
    SdlCapture() = default;
    ~SdlCapture();
    SdlCapture(const SdlCapture&) = delete;
    SdlCapture& operator=(const SdlCapture&) = delete;

    // Opens the logs the options name; false with `error` when one cannot be written.
    bool OpenLogs(const SdlOptions& options, std::string& error);

    // What a texture is made from, for the draw log, where its upload is told ("U" and the source) in the frame
    // it is made; the texture itself is told ("T", its number and the source) the first time it is drawn.
    void Made(SDL_Texture* tex, const std::string& source);
    void Forget(SDL_Texture* tex);
    // The texture's number in the draw log (told the first time it is drawn).
    int TextureId(SDL_Texture* tex);
    // The frame is shown: its line of figures.
    void LogFrame(uint64_t frame);
    void SaveScreenshot(SDL_Renderer* renderer, const std::string& path, bool theOne);

    bool screenshotSaved = false;
    bool screenshotFailed = false;  // the one of the options: not tried again
    std::string screenshotError;    // the first screenshot that could not be written
    std::string requestedShot;

    FILE* frameLog = nullptr;
    FILE* drawLog = nullptr;
    std::map<SDL_Texture*, std::string> textureSources;  // what each texture was made from (with `drawLog`)
    std::map<SDL_Texture*, int> textureIds;
    int lastTextureId = 0;
    // Textures destroyed since the last frame was drawn: a new one may come at the same address.
    std::unordered_set<SDL_Texture*> gone;
    double pixels = 0;  // this frame's pixels submitted
    Uint64 cpuAtFrameStart = 0;
    bool firstShown = false;
    int stepsOfFrame = 0;
};

}  // namespace engine
