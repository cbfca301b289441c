/*
 * Turns strings into textures through SDL_ttf and keeps them, with the fonts and the fitted sizes,
 * in maps that outlive the frame. An item passes through SizeOf, which settles its pixel size and
 * wrap width (through Fit where it has a box); both are part of the key under which Text finds or
 * makes the texture. Fit reads the group sizes that ShareSizes leaves, so ShareSizes has to run on
 * a list before its items are sized. Textures and fonts carry the frame of their last use, by
 * which Trim drops them.
 */
#include "engine/backends/sdl/SdlText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/backends/sdl/SdlCapture.h"
#include "engine/backends/sdl/SdlWindow.h"
#include "engine/core/Log.h"
#include "engine/render/TextLayout.h"

namespace engine {

namespace {

// True when the UTF-8 text holds a character from the CJK blocks (U+2E80 and up, below the private use area)
// or Hangul.
bool NeedsCjkFont(const std::string& text) {
    // Lead bytes E2 to ED open three-byte sequences, whose first two bytes give all but the low
    // six bits: enough, because 0x2E80 is a multiple of 64. E4 B8 AD gives 0x4E00 and needs the
    // CJK font; the ellipsis, E2 80 A6, gives 0x2000 and does not. Continuation bytes (80 to BF)
    // match neither test, so stepping byte by byte finds the same characters.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xE2 && c <= 0xED && i + 1 < text.size()) {
            unsigned cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6);
            if (cp >= 0x2E80) return true;
        }
        // EF BC is where U+FF00 begins; lower second bytes after EF are left to the Latin face.
        if (c == 0xEF && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) >= 0x3C)
            return true;  // full-width forms
    }
    return false;
}

// The Japanese face's own line is 1.45 em high, the Chinese and Latin faces' 1.18: fitted by its own line, a
// Japanese title or caption would read a fifth smaller than the same in Chinese. Japanese is set at the others'
// line instead (its glyphs keep inside that).
constexpr float kJapaneseLine = 1.18f;

// One line of `pitch` pixels each, stacked as SDL_ttf would stack them at the face's own line. White on clear, as
// SDL_ttf draws, so that the text's colour is given when it is drawn.
SDL_Surface* StackLines(TTF_Font* font, const std::vector<std::string>& lines, int pitch, TextAlign align) {
    std::vector<SDL_Surface*> drawn;
    int width = 1, height = 0;
    for (const std::string& line : lines) {
        // SDL_ttf refuses a text of no width, so an empty line is drawn as a space and keeps its
        // place in the stack.
        SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.empty() ? " " : line.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) continue;
        width = std::max(width, s->w);
        height = std::max(height, static_cast<int>(drawn.size()) * pitch + s->h);
        drawn.push_back(s);
    }
    SDL_Surface* out =
        height > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
    if (out) {
        // Clear white, not clear black: the half-transparent edges of the glyphs are blended onto
        // it and would otherwise darken.
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, 255, 255, 255, 0));
        int y = 0;
        for (SDL_Surface* s : drawn) {
            const int x = align == TextAlign::Left ? 0 : align == TextAlign::Right ? width - s->w : (width - s->w) / 2;
            SDL_Rect at{x, y, s->w, s->h};
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);  // a line's empty margin leaves the last one's ink
            SDL_BlitSurface(s, nullptr, out, &at);
            y += pitch;
        }
    }
    // The line surfaces are released whether or not the sheet was made; the sheet itself belongs
    // to the caller.
    for (SDL_Surface* s : drawn) SDL_FreeSurface(s);
    return out;
}

}  // namespace

// Has to run while the renderer and SDL_ttf are still up: destroying the renderer frees its
// textures too, and would leave these pointers dangling.
SdlText::~SdlText() {
    for (auto& [k, t] : texts) SDL_DestroyTexture(t.value);
    for (auto& [k, f] : fonts) TTF_CloseFont(f.value);
}

// The answer depends on the current language as well as the text, which is why SetLanguage throws
// away whatever was drawn or measured before.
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
        // Without a bold file the weight is made by SDL_ttf from the regular one.
        if (f && bold && options.jaBoldFontFile.empty()) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        if (!f) face = Cjk;  // the Chinese forms are better than no text
    }
    if (!f) {
        const std::string& file = face == Cjk ? options.cjkFontFile : bold ? options.boldFontFile : options.fontFile;
        f = TTF_OpenFont(file.c_str(), px);
        if (f && face == Cjk && bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    }
    if (!f) Log::Error(std::string("Cannot open the font: ") + TTF_GetError());
    // Kept under the face that was asked for, even when the Chinese file stood in for the Japanese
    // one. A failure is kept as null too, so the file is not tried and logged again until Trim
    // drops the entry.
    fonts[key] = {f, frame};
    return f;
}

// The texture returned stays the map's: callers must not destroy it, nor hold it across Trim or
// SetLanguage. It is null when the font or the drawing failed.
SDL_Texture* SdlText::Text(const std::string& text, int px, bool bold, int wrap, TextAlign align) {
    auto it = texts.find(std::forward_as_tuple(text, px, bold, wrap, static_cast<int>(align)));
    if (it != texts.end()) {
        it->second.used = frame;
        return it->second.value;
    }
    TTF_Font* font = Font(px, bold, FaceFor(text));
    if (!font) return nullptr;
    ++madeDrawing;
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface = nullptr;
    if (wrap > 0) {
        // Our own breaks (between CJK characters, never before a closing mark), drawn as lines SDL_ttf only stacks
        // (or we stack, at a line other than the face's own).
        const Face face = FaceFor(text);
        const std::vector<std::string> lines = BreakLines(
            text, static_cast<float>(wrap), [&](std::string_view l) { return MeasureLine(px, bold, face, l).x; });
        // An empty line is measured for its height alone. Japanese at 40 px gives 48 (40 * 1.18
        // rounded up) where the face's own line is about 58, so several lines go to StackLines;
        // the other faces give their own line and stay with SDL_ttf.
        const int pitch = static_cast<int>(MeasureLine(px, bold, face, "").y);
        if (lines.size() > 1 && pitch != TTF_FontLineSkip(font)) {
            surface = StackLines(font, lines, pitch, align);
        } else {
            std::string joined;
            for (const std::string& line : lines) {
                // An empty line adds a space, so `joined` is empty only before the first line and
                // no break is lost.
                if (!joined.empty()) joined += '\n';
                joined += line.empty() ? " " : line;
            }
            // The alignment is a setting of the font, which other texts share, so it is set again
            // before each wrapped drawing.
            TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                          : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                      : TTF_WRAPPED_ALIGN_CENTER);
            // With a wrap width of 0 SDL_ttf breaks at the newlines alone.
            surface = TTF_RenderUTF8_Blended_Wrapped(font, joined.c_str(), white, 0);
        }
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
    // A failed drawing is kept as null as well, and is not tried again while the entry lasts.
    texts[std::make_tuple(text, px, bold, wrap, static_cast<int>(align))] = {tex, frame};
    return tex;
}

// Goes through Font, so each size tried while fitting opens a font that stays in the map until
// Trim.
Vec2 SdlText::MeasureLine(int px, bool bold, Face face, std::string_view line) {
    TTF_Font* f = Font(std::max(1, px), bold, face);
    if (!f) return {};
    int w = 0, h = 0;
    const std::string text(line);
    if (!text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
    int pitch = TTF_FontLineSkip(f);
    if (face == Japanese) pitch = std::min(pitch, static_cast<int>(std::ceil(static_cast<float>(px) * kJapaneseLine)));
    return {static_cast<float>(w), static_cast<float>(pitch)};
}

TextFit SdlText::Fit(const DrawItem& item, int px, float ppu) {
    int bw = static_cast<int>(item.box.x * ppu), bh = static_cast<int>(item.box.y * ppu);
    auto key = std::make_tuple(item.text, px, item.bold, bw, bh);
    auto it = fits.find(key);
    if (it == fits.end()) {
        // Fits carry no age and Trim leaves them alone; dropping them all at once bounds the map
        // and costs only a new layout.
        if (fits.size() > 2048) fits.clear();
        const Face face = FaceFor(item.text);
        auto measure = [&](float size, std::string_view line) {
            return MeasureLine(static_cast<int>(size), item.bold, face, line);
        };
        LaidText laid = LayOutText(item.text, static_cast<float>(px), std::floor(item.minSize * ppu),
                                   {static_cast<float>(bw), static_cast<float>(bh)}, 0, measure);
        // A wrap of 0 tells the caller to draw one unbroken line; a text of several lines wraps at
        // the box's width.
        TextFit fit{std::floor(laid.size), laid.lines.size() > 1 ? static_cast<float>(bw) : 0.0f};
        it = fits.emplace(key, fit).first;
    }
    // A copy, so that taking the group's size below leaves the text's own fit in the map
    // unchanged.
    TextFit fit = it->second;
    if (item.fitGroup == 0) return fit;
    auto group = groupSizes.find(item.fitGroup);
    if (group == groupSizes.end() || static_cast<float>(group->second) >= fit.size) return fit;
    // Kept under the group's size, negative so that it never meets a text's own fit.
    auto shared = fits.find(std::make_tuple(item.text, -group->second, item.bold, bw, bh));
    if (shared != fits.end()) return shared->second;
    const Face face = FaceFor(item.text);
    // Laid out again, not just scaled: a text that took two lines at 40 may need only one at a
    // group's 32, and then has no wrap.
    LaidText at = LayOutTextAt(
        item.text, static_cast<float>(group->second), {static_cast<float>(bw), static_cast<float>(bh)}, 0,
        [&](float size, std::string_view l) { return MeasureLine(static_cast<int>(size), item.bold, face, l); });
    fit = {static_cast<float>(group->second), at.lines.size() > 1 ? static_cast<float>(bw) : 0.0f};
    fits.emplace(std::make_tuple(item.text, -group->second, item.bold, bw, bh), fit);
    return fit;
}

void SdlText::ShareSizes(const DrawList& list, float ppu) {
    groupSizes.clear();
    for (const DrawItem& item : list) {
        if (item.kind != DrawItem::Kind::Text || item.fitGroup == 0 || !(item.box.x > 0)) continue;
        const int px = std::max(1, static_cast<int>(std::lround(item.size.y * ppu)));
        DrawItem alone = item;
        // Outside its group the item gets its own fit; otherwise Fit would read the sizes still
        // being gathered here. Members that fit at 40, 32 and 36 leave the group at 32.
        alone.fitGroup = 0;
        const int size = static_cast<int>(Fit(alone, px, ppu).size);
        auto [at, added] = groupSizes.emplace(item.fitGroup, size);
        if (!added) at->second = std::min(at->second, size);
    }
}

// Ahead and Touch build their keys from this result, so drawing must use it too or the texture
// made ahead is never found. The item's own wrap width stands unless the fit took several lines.
std::pair<int, int> SdlText::SizeOf(const DrawItem& item, float ppu) {
    int px = std::max(1, static_cast<int>(std::lround(item.size.y * ppu)));
    int wrap = item.wrapWidth > 0 ? std::max(1, static_cast<int>(std::lround(item.wrapWidth * ppu))) : 0;
    if (item.box.x > 0) {
        TextFit fit = Fit(item, px, ppu);
        px = std::max(1, static_cast<int>(fit.size));
        if (fit.wrap > 0) wrap = static_cast<int>(fit.wrap);
    }
    return {px, wrap};
}

// This replaces the group sizes with those of the waiting texts, so ShareSizes must run again on
// the frame's own list before that is drawn.
void SdlText::Ahead(const DrawList& waiting, float ppu) {
    ahead.clear();
    // The groups' sizes among what waits: a hidden panel's texts share theirs as they will when it is shown.
    ShareSizes(waiting, ppu);
    for (const DrawItem& item : waiting) {
        if (item.kind != DrawItem::Kind::Text || item.text.empty() || item.text.size() > kMaxLaidOutTextBytes) continue;
        auto [px, wrap] = SizeOf(item, ppu);
        auto key = std::make_tuple(item.text, px, item.bold, wrap, static_cast<int>(item.align));
        auto kept = texts.find(key);
        if (kept != texts.end())
            kept->second.used = frame;
        else if (std::find(ahead.begin(), ahead.end(), key) == ahead.end())
            ahead.push_back(std::move(key));
    }
    // Reversed so that MakeAhead can take the earliest waiting text cheaply from the back.
    std::reverse(ahead.begin(), ahead.end());
}

// Makes no texture, only renews the mark of one that exists, and so has to come before Trim in the
// same frame.
void SdlText::Touch(const DrawItem& item, float ppu) {
    if (frame % kTrimEvery != 0) return;  // only a frame that may let texts go looks
    if (item.kind != DrawItem::Kind::Text || item.text.empty() || item.text.size() > kMaxLaidOutTextBytes) return;
    auto [px, wrap] = SizeOf(item, ppu);
    auto kept = texts.find(std::make_tuple(item.text, px, item.bold, wrap, static_cast<int>(item.align)));
    if (kept != texts.end()) kept->second.used = frame;
}

void SdlText::MakeAhead() {
    // Not in a frame that made texts of its own to draw (a score counting up, a callout): the next one will do.
    const bool busy = madeDrawing != madeDrawingBefore;
    // Noted before the early return, so that one busy frame holds back only itself.
    madeDrawingBefore = madeDrawing;
    if (ahead.empty() || busy) return;
    auto [text, px, bold, wrap, align] = std::move(ahead.back());
    ahead.pop_back();
    // Text raises the counter for a texture it makes. Putting it back, say from 8 to 7, keeps the
    // next call from taking this work for a busy frame.
    const uint64_t drawing = madeDrawing;
    Text(text, px, bold, wrap, static_cast<TextAlign>(align));
    madeDrawing = drawing;
}

void SdlText::Trim(uint64_t maxAge) {
    for (auto it = texts.begin(); it != texts.end();) {
        // With a `maxAge` of 100, an entry last used in frame 200 survives frame 300 and goes in
        // 301.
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
    // The keys do not hold the face, so all texts go, Latin ones included. The fonts stay, since
    // their key does hold it.
    for (auto& [k, t] : texts) {
        if (!t.value) continue;
        capture.Forget(t.value);
        SDL_DestroyTexture(t.value);
    }
    texts.clear();
    fits.clear();
    ahead.clear();
}

}  // namespace engine
