#include "engine/backends/sdl/SdlText.h"

#include <algorithm>
#include <cmath>

#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// True when the UTF-8 text holds a character from the CJK blocks (U+2E80 and up, below the private use area)
// or Hangul.
bool NeedsCjkFont(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE2 && c <= 0xED && i + 1 < text.size()) {
            unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6);
            if (cp >= 0x2E80) return true;
        }
        if (c == 0xEF && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) >= 0x3C)
            return true;  // full-width forms
    }
    return false;
}

}  // namespace

SdlText::~SdlText() {
    for (auto& [k, t] : texts) SDL_DestroyTexture(t.value);
    for (auto& [k, f] : fonts) TTF_CloseFont(f.value);
}

SdlText::Face SdlText::FaceFor(const std::string& text) const {
    if (!NeedsCjkFont(text)) return Latin;
    return textLanguage == "ja" && !options.jaFontFile.empty() ? Japanese : Cjk;
}

TTF_Font* SdlText::Font(int px, bool bold, Face face) {
    auto key = std::make_tuple(px, bold, static_cast<int>(face));
    auto it = fonts.find(key);
    if (it != fonts.end()) {
        it->second.used = frame;
        return it->second.value;
    }
    TTF_Font* f = nullptr;
    if (face == Japanese) {
        const std::string& file = bold && !options.jaBoldFontFile.empty() ? options.jaBoldFontFile : options.jaFontFile;
        f = TTF_OpenFontIndex(file.c_str(), px, options.jaFontIndex);
        if (f && bold && options.jaBoldFontFile.empty()) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (!f) face = Cjk;  // the Chinese forms are better than no text
    }
    if (!f) {
        const std::string& file = face == Cjk ? options.cjkFontFile : bold ? options.boldFontFile : options.fontFile;
        f = TTF_OpenFont(file.c_str(), px);
        if (f && face == Cjk && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    }
    if (!f) Log::Error(std::string("Cannot open the font: ") + TTF_GetError());
    fonts[key] = {f, frame};
    return f;
}

SDL_Texture* SdlText::Text(const std::string& text, int px, bool bold, int wrap, TextAlign align) {
    auto it = texts.find(std::forward_as_tuple(text, px, bold, wrap, static_cast<int>(align)));
    if (it != texts.end()) {
        it->second.used = frame;
        return it->second.value;
    }
    TTF_Font* font = Font(px, bold, FaceFor(text));
    if (!font) return nullptr;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = nullptr;
    if (wrap > 0) {
        TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                      : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                  : TTF_WRAPPED_ALIGN_CENTER);
        surface = TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, static_cast<Uint32>(wrap));
    } else {
        surface = TTF_RenderUTF8_Blended(font, text.c_str(), white);
    }
    SDL_Texture* tex = surface ? SDL_CreateTextureFromSurface(window.renderer, surface) : nullptr;
    if (surface) SDL_FreeSurface(surface);
    if (tex) SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (capture.drawLog)
        capture.Made(tex, "text " + std::to_string(px) + " " + std::to_string(bold) + " " + std::to_string(wrap) + " " +
                              std::to_string(static_cast<int>(align)) + " " + std::to_string(NeedsCjkFont(text)) + " " +
                              text);
    texts[std::make_tuple(text, px, bold, wrap, static_cast<int>(align))] = {tex, frame};
    return tex;
}

TextFit SdlText::Fit(const DrawItem& item, int px, float ppu) {
    int bw = static_cast<int>(item.box.x * ppu), bh = static_cast<int>(item.box.y * ppu);
    auto key = std::make_tuple(item.text, px, item.bold, bw, bh);
    auto it = fits.find(key);
    if (it != fits.end()) return it->second;
    if (fits.size() > 2048) fits.clear();
    auto measure = [&](float size, float wrap) -> Vec2 {
        int w = 0, h = 0;
        int s = std::max(1, static_cast<int>(size));
        if (wrap > 0) {
            if (SDL_Texture* t = Text(item.text, s, item.bold, static_cast<int>(wrap), item.align))
                SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
        } else if (TTF_Font* f = Font(s, item.bold, FaceFor(item.text))) {
            TTF_SizeUTF8(f, item.text.c_str(), &w, &h);
        }
        return {static_cast<float>(w), static_cast<float>(h)};
    };
    TextFit fit =
        FitText(static_cast<float>(px), item.minSize * ppu, {static_cast<float>(bw), static_cast<float>(bh)}, measure);
    fit.size = std::floor(fit.size);
    fit.wrap = std::floor(fit.wrap);
    fits[key] = fit;
    return fit;
}

void SdlText::Trim(uint64_t maxAge) {
    for (auto it = texts.begin(); it != texts.end();) {
        if (it->second.used + maxAge < frame) {
            if (it->second.value) {
                capture.Forget(it->second.value);
                SDL_DestroyTexture(it->second.value);
            }
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = fonts.begin(); it != fonts.end();) {
        if (it->second.used + maxAge < frame) {
            if (it->second.value) TTF_CloseFont(it->second.value);
            it = fonts.erase(it);
        } else {
            ++it;
        }
    }
}

void SdlText::SetLanguage(const std::string& code) {
    if (code == textLanguage) return;
    textLanguage = code;
    for (auto& [k, t] : texts) {
        if (!t.value) continue;
        capture.Forget(t.value);
        SDL_DestroyTexture(t.value);
    }
    texts.clear();
    fits.clear();
}

}  // namespace engine
