/*
 * Decides between software and accelerated drawing and puts the reason into words. The option and
 * the environment text are first resolved into one wish, which is then weighed against the driver
 * name, the GL renderer name and whether a graphics device exists. The functions keep no state,
 * and the environment text is passed in by the caller.
 */
#include "engine/backends/sdl/SdlRendererChoice.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

std::string Lower(std::string_view text) {
    std::string s(text);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::optional<RendererWish> ParseRendererWish(std::string_view text) {
    const std::string s = Lower(text);
    if (s == "auto") return RendererWish::Auto;
    if (s == "software") return RendererWish::Software;
    if (s == "accelerated") return RendererWish::Accelerated;
    return std::nullopt;
}

bool IsCpuRasteriser(std::string_view glRenderer) {
    const std::string s = Lower(glRenderer);
    // Matched anywhere in the lowercased text, so these names must stay lower case. An empty
    // renderer name matches none.
    for (const char* name : {"llvmpipe", "softpipe", "swiftshader", "swrast", "software rasterizer"})
        if (s.find(name) != std::string::npos) return true;
    return false;
}

namespace {

struct Wish {
    RendererWish wish = RendererWish::Auto;
    std::string from;     // what asked for it
    std::string ignored;  // a variable that said nothing sensible
};

Wish Resolve(RendererWish option, const char* environment) {
    Wish w{option, "--renderer", {}};
    // An option other than Auto wins outright; a null or empty variable counts as unset.
    if (option != RendererWish::Auto || !environment || !*environment) return w;
    if (auto e = ParseRendererWish(environment)) {
        w.wish = *e;
        w.from = kRendererVariable;
    } else {
        // The wish stays Auto here. The leading space lets the note be appended straight to a
        // reason.
        w.ignored = std::string(" (") + kRendererVariable + "=" + environment +
                    " is none of auto, software, accelerated: ignored)";
    }
    return w;
}

}  // namespace

RendererWish EffectiveWish(RendererWish option, const char* environment) { return Resolve(option, environment).wish; }

RendererChoice ChooseRenderer(std::string_view driver, std::string_view glRenderer, RendererWish option,
                              const char* environment, bool noGraphicsDevice) {
    const Wish w = Resolve(option, environment);
    const std::string made =
        glRenderer.empty() ? std::string(driver) : std::string(driver) + " on " + std::string(glRenderer);
    if (w.wish == RendererWish::Software)
        return {true, "software: asked for by " + w.from + (driver.empty() ? "" : " (accelerated: " + made + ")")};
    // Only Auto gives way here: an explicit accelerated wish goes on to the driver checks.
    if (noGraphicsDevice && w.wish == RendererWish::Auto)
        return {true,
                "software: no graphics device (/dev/dri, /dev/nvidia*): an accelerated renderer would "
                "rasterise on the CPU" +
                    w.ignored};
    if (driver.empty()) return {true, "software: no accelerated renderer could be made" + w.ignored};
    if (driver == "software") return {true, "software: it is the one SDL made (SDL_RENDER_DRIVER?)" + w.ignored};
    // Must precede the CPU check, so that "opengl on llvmpipe" is still accepted when asked for.
    if (w.wish == RendererWish::Accelerated) return {false, "accelerated, " + made + ": asked for by " + w.from};
    if (IsCpuRasteriser(glRenderer))
        return {true, "software: the accelerated renderer, " + made + ", rasterises on the CPU" + w.ignored};
    return {false, "accelerated, " + made + w.ignored};
}

}  // namespace engine
