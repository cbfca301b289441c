// The floor the game is measured against: a bare SDL2 program that starts SDL as the game does and replays
// a recording of the game's own drawing calls (haymaw --draw-log), with the same textures, made the same way
// from the same files. What it costs is what drawing the game costs at the least; whatever the game spends
// above it is the engine's and the game's own.
//
//   haymaw-floor DRAWLOG [--size WxH] [--frame-log FILE] [--renderer software|accelerated]
//
// The recording is read into an array of calls before anything is timed, so that a frame costs only its calls.
// The first frame's art is rasterised as the game rasterises it (all at once, large art in bands, on up to eight
// threads); turned copies on the software renderer are drawn by hand through a scratch texture, as the game
// draws them. The frame log has the game's format: "first NANOSECONDS" when the first frame is shown, then one
// line a frame: number, main-thread CPU microseconds, pixels drawn.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/backends/sdl/SdlRaster.h"
#include "engine/backends/sdl/SdlTurned.h"

namespace {

// One recorded call, parsed.
struct Call {
    enum Kind : uint8_t { Copy, Fill, Quad, Clip, NoClip, Present };
    Kind kind = Present;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    uint8_t blend = 0;
    int index = 0;             // the texture (Copy) or the quad (Quad)
    SDL_Rect src{0, 0, 0, 0};  // also the clip rectangle
    SDL_FRect dst{0, 0, 0, 0};
    float degrees = 0;
    SDL_FPoint pivot{0, 0};
};

struct TextureSource {
    std::string what;  // "image RW RH UX UY UW UH FILE" or "text PX BOLD WRAP ALIGN CJK TEXT"
    bool image = false;
};

// The recording: the calls of every frame, and what each texture is made of, with the frame it first appears in.
struct Recording {
    std::vector<Call> calls;
    std::vector<std::array<SDL_FPoint, 4>> quads;
    std::vector<TextureSource> textures;
    std::unordered_map<int, int> ids;  // the log's texture number -> index

    int Index(int id) {
        auto it = ids.find(id);
        if (it != ids.end()) return it->second;
        int index = static_cast<int>(textures.size());
        ids[id] = index;
        textures.push_back({});
        return index;
    }

    static float F(const char*& p) { return std::strtof(p, const_cast<char**>(&p)); }
    static long L(const char*& p) { return std::strtol(p, const_cast<char**>(&p), 10); }

    // Every line up to the end of the first frame (first) or of the recording.
    void Read(std::istream& in, bool first, std::vector<int>& newTextures) {
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || (line[0] != 'P' && line.size() < 2)) continue;
            const char* p = line.c_str() + 2;
            Call c;
            switch (line[0]) {
                case 'T': {
                    int index = Index(static_cast<int>(L(p)));
                    if (*p == ' ') ++p;
                    textures[index].what = p;
                    textures[index].image = std::strncmp(p, "image ", 6) == 0;
                    newTextures.push_back(index);
                    continue;
                }
                case 'C':
                    c.kind = Call::Copy;
                    c.index = Index(static_cast<int>(L(p)));
                    c.src.x = static_cast<int>(L(p)), c.src.y = static_cast<int>(L(p));
                    c.src.w = static_cast<int>(L(p)), c.src.h = static_cast<int>(L(p));
                    c.dst.x = F(p), c.dst.y = F(p), c.dst.w = F(p), c.dst.h = F(p);
                    c.degrees = F(p);
                    c.pivot.x = F(p), c.pivot.y = F(p);
                    c.r = static_cast<uint8_t>(L(p)), c.g = static_cast<uint8_t>(L(p));
                    c.b = static_cast<uint8_t>(L(p)), c.a = static_cast<uint8_t>(L(p));
                    c.blend = static_cast<uint8_t>(L(p));
                    break;
                case 'F':
                    c.kind = Call::Fill;
                    c.dst.x = F(p), c.dst.y = F(p), c.dst.w = F(p), c.dst.h = F(p);
                    c.r = static_cast<uint8_t>(L(p)), c.g = static_cast<uint8_t>(L(p));
                    c.b = static_cast<uint8_t>(L(p)), c.a = static_cast<uint8_t>(L(p));
                    break;
                case 'Q': {
                    c.kind = Call::Quad;
                    std::array<SDL_FPoint, 4> q{};
                    for (SDL_FPoint& v : q) v.x = F(p), v.y = F(p);
                    c.r = static_cast<uint8_t>(L(p)), c.g = static_cast<uint8_t>(L(p));
                    c.b = static_cast<uint8_t>(L(p)), c.a = static_cast<uint8_t>(L(p));
                    c.index = static_cast<int>(quads.size());
                    quads.push_back(q);
                    break;
                }
                case 'K':
                    if (line[2] == '-') {
                        c.kind = Call::NoClip;
                    } else {
                        c.kind = Call::Clip;
                        c.src.x = static_cast<int>(L(p)), c.src.y = static_cast<int>(L(p));
                        c.src.w = static_cast<int>(L(p)), c.src.h = static_cast<int>(L(p));
                    }
                    break;
                case 'P': c.kind = Call::Present; break;
                default: continue;
            }
            calls.push_back(c);
            if (c.kind == Call::Present && first) return;
        }
    }
};

struct Floor {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool software = false;
    engine::SdlTurned turned;
    std::vector<SDL_Texture*> textures;
    std::map<std::tuple<int, bool, bool>, TTF_Font*> fonts;
    FILE* log = nullptr;
    long frame = 0;
    unsigned long long cpuBefore = 0;
    SDL_Rect clipNow{0, 0, 0, 0};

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

    struct ImageSpec {
        int rw = 0, rh = 0;
        SDL_Rect used{0, 0, 0, 0};
        std::string file;
    };
    static ImageSpec ParseImage(const std::string& what) {
        ImageSpec s;
        std::istringstream in(what.substr(6));
        in >> s.rw >> s.rh >> s.used.x >> s.used.y >> s.used.w >> s.used.h;
        std::getline(in >> std::ws, s.file);
        return s;
    }

    // As the game uploads a raster: only its used rectangle, streaming on the software renderer (which lets the
    // turned copies read it back).
    SDL_Texture* Upload(const engine::RasterPixels& p, const SDL_Rect& u) {
        SDL_Surface* s = p.surface;
        if (!s || u.w <= 0 || u.h <= 0) return nullptr;
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           software ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, u.w, u.h);
        const Uint8* first = static_cast<const Uint8*>(s->pixels) + static_cast<ptrdiff_t>(u.y) * s->pitch +
                             static_cast<ptrdiff_t>(u.x) * 4;
        if (t) SDL_UpdateTexture(t, nullptr, first, s->pitch);
        return t;
    }

    SDL_Texture* MakeText(const std::string& what) {
        std::istringstream in(what.substr(5));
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

    // Makes the textures: the images all at once, as the game makes what a frame needs (in parallel), the texts
    // on this thread.
    void Make(const Recording& rec, const std::vector<int>& which) {
        if (textures.size() < rec.textures.size()) textures.resize(rec.textures.size(), nullptr);
        std::vector<engine::RasterPixels> wanted;
        std::vector<std::pair<int, SDL_Rect>> images;
        for (int i : which) {
            if (textures[i]) continue;
            const TextureSource& src = rec.textures[i];
            if (src.image) {
                ImageSpec s = ParseImage(src.what);
                engine::RasterPixels w;
                w.file = s.file;
                w.width = s.rw;
                w.height = s.rh;
                wanted.push_back(std::move(w));
                images.emplace_back(i, s.used);
            } else if (src.what.rfind("text ", 0) == 0) {
                textures[i] = MakeText(src.what);
            }
        }
        if (wanted.empty()) return;
        std::vector<engine::RasterPixels> made = engine::RasteriseAll(wanted);
        for (size_t k = 0; k < made.size() && k < images.size(); ++k)
            textures[images[k].first] = Upload(made[k], images[k].second);
    }

    void Play(const Recording& rec, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Call& c = rec.calls[i];
            switch (c.kind) {
                case Call::Copy: {
                    SDL_Texture* t = textures[c.index];
                    if (!t) break;
                    SDL_SetTextureBlendMode(t, static_cast<SDL_BlendMode>(c.blend));
                    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
                    SDL_SetTextureAlphaMod(t, c.a);
                    if (c.degrees == 0 || !software ||
                        !turned.Copy(renderer, t, &c.src, c.dst, c.degrees, &c.pivot, clipNow,
                                     static_cast<uint64_t>(frame)))
                        SDL_RenderCopyExF(renderer, t, &c.src, &c.dst, c.degrees, &c.pivot, SDL_FLIP_NONE);
                    break;
                }
                case Call::Fill:
                    SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
                    SDL_RenderFillRectF(renderer, &c.dst);
                    break;
                case Call::Quad: {
                    SDL_Vertex v[4];
                    for (int k = 0; k < 4; ++k) v[k] = {rec.quads[c.index][k], {c.r, c.g, c.b, c.a}, {0, 0}};
                    const int idx[6] = {0, 1, 2, 0, 2, 3};
                    SDL_RenderGeometry(renderer, nullptr, v, 4, idx, 6);
                    break;
                }
                case Call::Clip:
                    SDL_RenderSetClipRect(renderer, &c.src);
                    clipNow = c.src;
                    break;
                case Call::NoClip:
                    SDL_RenderSetClipRect(renderer, nullptr);
                    clipNow = {0, 0, 0, 0};
                    break;
                case Call::Present: Shown(); break;
            }
        }
    }

    void Shown() {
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
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: haymaw-floor DRAWLOG [--size WxH] [--frame-log FILE] [--renderer R]\n");
        return 2;
    }
    int width = 540, height = 960;
    const char* logFile = nullptr;
    bool accelerated = false;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        if (std::strcmp(argv[i], "--frame-log") == 0) logFile = argv[i + 1];
        if (std::strcmp(argv[i], "--renderer") == 0) accelerated = std::strcmp(argv[i + 1], "accelerated") == 0;
    }
    Floor f;
    f.log = logFile ? std::fopen(logFile, "w") : nullptr;
    // As the game starts SDL (SdlPlatform::Create).
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    bool offscreen = driver && std::strcmp(driver, "offscreen") == 0;
    if (offscreen) SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (offscreen || !accelerated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    IMG_Init(IMG_INIT_PNG);
    TTF_Init();
    f.window = SDL_CreateWindow("Haymaw floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!f.window) return 1;
    if (!offscreen && accelerated)
        f.renderer = SDL_CreateRenderer(f.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!f.renderer) f.renderer = SDL_CreateRenderer(f.window, -1, SDL_RENDERER_SOFTWARE);
    if (!f.renderer) return 1;
    SDL_RendererInfo info;
    f.software = SDL_GetRendererInfo(f.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    SDL_SetRenderDrawBlendMode(f.renderer, SDL_BLENDMODE_BLEND);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0)
        Mix_AllocateChannels(32);

    std::ifstream in(argv[1]);
    if (!in) return 1;
    Recording rec;
    // The first frame: its textures made as the game makes a first frame's, then drawn.
    std::vector<int> first;
    rec.Read(in, true, first);
    f.Make(rec, first);
    f.Play(rec, 0, rec.calls.size());
    // The rest of the recording is read, and every texture in it made, before the frames that are timed.
    const size_t timedFrom = rec.calls.size();
    std::vector<int> rest;
    rec.Read(in, false, rest);
    f.Make(rec, rest);
    f.cpuBefore = Floor::CpuMicros();
    f.Play(rec, timedFrom, rec.calls.size());
    if (f.log) std::fclose(f.log);
    for (SDL_Texture* t : f.textures)
        if (t) SDL_DestroyTexture(t);
    for (auto& [k, font] : f.fonts)
        if (font) TTF_CloseFont(font);
    if (f.turned.turnScratch) SDL_DestroyTexture(f.turned.turnScratch);
    f.turned.turnScratch = nullptr;
    SDL_DestroyRenderer(f.renderer);
    SDL_DestroyWindow(f.window);
    Mix_CloseAudio();
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return 0;
}
