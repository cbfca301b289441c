// The floor the game is measured against: a bare SDL2 program that starts SDL as the game does and replays
// a recording of the game's own drawing calls (haymaw --draw-log), with the same textures, made the same way
// from the same files. What it costs is what drawing the game costs at the least; whatever the game spends
// above it is the engine's and the game's own.
//
//   haymaw-floor DRAWLOG [--size WxH] [--frame-log FILE]
//
// The frame log has the game's format: "first NANOSECONDS" when the first frame is shown, then one line a
// frame: number, main-thread CPU microseconds, pixels drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/backends/sdl/SdlRaster.h"

namespace {

struct Floor {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::map<int, SDL_Texture*> textures;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts;
    FILE* log = nullptr;
    long frame = 0;
    double pixels = 0;
    unsigned long long cpuBefore = 0;

    static unsigned long long CpuMicros() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<unsigned long long>(t.tv_sec) * 1000000ull +
               static_cast<unsigned long long>(t.tv_nsec / 1000);
    }

    TTF_Font* Font(int px, bool bold, bool cjk) {
        auto key = std::make_tuple(px, bold, cjk);
        auto it = fonts.find(key);
        if (it != fonts.end()) return it->second;
        const char* file = cjk    ? "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
                           : bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                                  : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        TTF_Font* f = TTF_OpenFont(file, px);
        if (f && cjk && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        return fonts[key] = f;
    }

    // "image RW RH UX UY UW UH FILE" or "text PX BOLD WRAP ALIGN CJK TEXT" (see SdlPlatform).
    SDL_Texture* Make(const std::string& what) {
        std::istringstream in(what);
        std::string kind;
        in >> kind;
        if (kind == "image") {
            int rw, rh;
            SDL_Rect u;
            std::string file;
            in >> rw >> rh >> u.x >> u.y >> u.w >> u.h;
            std::getline(in >> std::ws, file);
            // The game's own rasteriser (SDL_image, asked for the exact size), on this one thread.
            engine::RasterPixels p = engine::Rasterise(file, rw, rh);
            SDL_Surface* s = p.surface;
            if (!s) return nullptr;
            SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, u.w, u.h);
            if (t) SDL_UpdateTexture(t, nullptr, static_cast<Uint8*>(s->pixels) + u.y * s->pitch + u.x * 4, s->pitch);
            return t;
        }
        if (kind == "text") {
            int px, bold, wrap, align, cjk;
            std::string text;
            in >> px >> bold >> wrap >> align >> cjk;
            in.get();
            std::getline(in, text);
            TTF_Font* f = Font(px, bold, cjk);
            if (!f) return nullptr;
            const SDL_Color white{255, 255, 255, 255};
            SDL_Surface* s = nullptr;
            if (wrap > 0) {
                TTF_SetFontWrappedAlign(f, align == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                           : align == 2 ? TTF_WRAPPED_ALIGN_RIGHT
                                                        : TTF_WRAPPED_ALIGN_CENTER);
                s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrap));
            } else {
                s = TTF_RenderUTF8_Blended(f, text.c_str(), white);
            }
            SDL_Texture* t = s ? SDL_CreateTextureFromSurface(renderer, s) : nullptr;
            if (s) SDL_FreeSurface(s);
            return t;
        }
        return nullptr;
    }

    // One recorded call. Returns true at the end of a frame.
    bool Run(const char* line) {
        switch (line[0]) {
            case 'T': {
                int id = std::atoi(line + 2);
                const char* what = std::strchr(line + 2, ' ');
                if (!textures.count(id)) textures[id] = what ? Make(what + 1) : nullptr;
                return false;
            }
            case 'C': {
                int id;
                SDL_Rect src;
                SDL_FRect dst;
                double deg;
                SDL_FPoint pivot;
                unsigned r, g, b, a;
                int blend;
                std::sscanf(line + 2, "%d %d %d %d %d %f %f %f %f %lf %f %f %u %u %u %u %d", &id, &src.x, &src.y,
                            &src.w, &src.h, &dst.x, &dst.y, &dst.w, &dst.h, &deg, &pivot.x, &pivot.y, &r, &g, &b, &a,
                            &blend);
                SDL_Texture* t = textures[id];
                if (!t) return false;
                SDL_SetTextureBlendMode(t, static_cast<SDL_BlendMode>(blend));
                SDL_SetTextureColorMod(t, static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b));
                SDL_SetTextureAlphaMod(t, static_cast<Uint8>(a));
                SDL_RenderCopyExF(renderer, t, &src, &dst, deg, &pivot, SDL_FLIP_NONE);
                return false;
            }
            case 'F': {
                SDL_FRect rect;
                unsigned r, g, b, a;
                std::sscanf(line + 2, "%f %f %f %f %u %u %u %u", &rect.x, &rect.y, &rect.w, &rect.h, &r, &g, &b, &a);
                SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b),
                                       static_cast<Uint8>(a));
                SDL_RenderFillRectF(renderer, &rect);
                return false;
            }
            case 'Q': {
                SDL_Vertex v[4];
                unsigned r, g, b, a;
                std::sscanf(line + 2, "%f %f %f %f %f %f %f %f %u %u %u %u", &v[0].position.x, &v[0].position.y,
                            &v[1].position.x, &v[1].position.y, &v[2].position.x, &v[2].position.y, &v[3].position.x,
                            &v[3].position.y, &r, &g, &b, &a);
                for (SDL_Vertex& x : v) {
                    x.color = {static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b),
                               static_cast<Uint8>(a)};
                    x.tex_coord = {0, 0};
                }
                const int idx[6] = {0, 1, 2, 0, 2, 3};
                SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
                return false;
            }
            case 'K': {
                SDL_Rect rect;
                if (std::sscanf(line + 2, "%d %d %d %d", &rect.x, &rect.y, &rect.w, &rect.h) == 4)
                    SDL_RenderSetClipRect(renderer, &rect);
                else
                    SDL_RenderSetClipRect(renderer, nullptr);
                return false;
            }
            case 'P': {
                SDL_RenderPresent(renderer);
                ++frame;
                unsigned long long now = CpuMicros();
                if (log) {
                    if (frame == 1) {
                        timespec t{};
                        clock_gettime(CLOCK_REALTIME, &t);
                        std::fprintf(log, "first %lld\n", static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
                    }
                    std::fprintf(log, "%ld %llu 0\n", frame, now - cpuBefore);
                }
                cpuBefore = now;
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                }
                return true;
            }
            default: return false;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: haymaw-floor DRAWLOG [--size WxH] [--frame-log FILE]\n");
        return 2;
    }
    int width = 540, height = 960;
    const char* logFile = nullptr;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        if (std::strcmp(argv[i], "--frame-log") == 0) logFile = argv[i + 1];
    }
    Floor f;
    f.log = logFile ? std::fopen(logFile, "w") : nullptr;
    // As the game starts SDL (SdlPlatform::Create).
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
    if (offscreen) SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (offscreen) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    f.window = SDL_CreateWindow("Haymaw floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!f.window) return 1;
    if (!offscreen) f.renderer = SDL_CreateRenderer(f.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!f.renderer) f.renderer = SDL_CreateRenderer(f.window, -1, SDL_RENDERER_SOFTWARE);
    if (!f.renderer) return 1;
    SDL_SetRenderDrawBlendMode(f.renderer, SDL_BLENDMODE_BLEND);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0)
        Mix_AllocateChannels(32);

    std::ifstream in(argv[1]);
    if (!in) return 1;
    // The first frame is drawn as it is read (its textures made on the way), as the game would; then every
    // texture of the recording is made before the frames that are timed.
    std::vector<std::string> rest;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            if (f.Run(line.c_str())) first = false;
            continue;
        }
        rest.push_back(line);
    }
    for (const std::string& l : rest)
        if (l[0] == 'T') f.Run(l.c_str());
    f.cpuBefore = Floor::CpuMicros();
    for (const std::string& l : rest)
        if (l[0] != 'T') f.Run(l.c_str());
    if (f.log) std::fclose(f.log);
    for (auto& [id, t] : f.textures)
        if (t) SDL_DestroyTexture(t);
    for (auto& [k, font] : f.fonts)
        if (font) TTF_CloseFont(font);
    SDL_DestroyRenderer(f.renderer);
    SDL_DestroyWindow(f.window);
    Mix_CloseAudio();
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return 0;
}
