#pragma once
// Which of SDL's renderers draws the window. An "accelerated" renderer that is itself a rasteriser on the CPU
// (Mesa's llvmpipe or softpipe, SwiftShader: what a machine without a graphics card offers) costs several times
// the CPU of SDL's own software renderer for the same picture, so there the software renderer is used unless the
// player asks otherwise, by option or by environment variable.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class RendererWish { Auto, Software, Accelerated };

// "auto", "software" or "accelerated" (any case); nothing for anything else.
std::optional<RendererWish> ParseRendererWish(std::string_view text);

// A GL renderer string (glGetString(GL_RENDERER)) that names a rasteriser running on the CPU.
bool IsCpuRasteriser(std::string_view glRenderer);

struct RendererChoice {
    bool software = false;
    std::string why;  // for the verbose log
};

// `driver` is the accelerated renderer SDL made (SDL_RendererInfo::name, empty when it made none), `glRenderer`
// its GL renderer string where it draws through GL (empty otherwise or when unknown), `option` the command line's
// wish and `environment` the text of the environment variable (null when it is not set). The option wins over
// the variable; a variable that says nothing sensible is ignored, and says so. `noGraphicsDevice`: the machine
// has no graphics card's device files, so no accelerated renderer was made (any would rasterise on the CPU).
RendererChoice ChooseRenderer(std::string_view driver, std::string_view glRenderer, RendererWish option,
                              const char* environment, bool noGraphicsDevice = false);

// The option's wish, or the variable's where the option leaves it to auto.
RendererWish EffectiveWish(RendererWish option, const char* environment);

// The environment variable that forces the choice.
inline constexpr const char* kRendererVariable = "HAYMAW_RENDERER";

}  // namespace engine
