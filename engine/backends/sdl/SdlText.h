#pragma once
// Text on the window through SDL_ttf: fonts by size, weight and face (Latin, Chinese and Korean, Japanese forms
// for a game in Japanese), each text's texture kept while it is drawn, and the size at which a text fits its box.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/render/DrawList.h"

namespace engine {

struct SdlCapture;
struct SdlWindow;

struct SdlText {
    SdlText(const SdlOptions& options, SdlWindow& window, SdlCapture& capture, const uint64_t& frame)
        : options(options), window(window), capture(capture), frame(frame) {}
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    enum Face { Latin, Cjk, Japanese };
    Face FaceFor(const std::string& text) const;
    TTF_Font* Font(int px, bool bold, Face face);
    SDL_Texture* Text(const std::string& text, int px, bool bold, int wrap, TextAlign align);
    // The line height and wrap width (pixels) at which the item's text fits its box, worked out once per text;
    // for a text of a group, at the group's size when that is smaller.
    TextFit Fit(const DrawItem& item, int px, float ppu);
    // Before a frame is drawn: the size each group of texts in it shares.
    void ShareSizes(const DrawList& list, float ppu);
    // The line height and wrap width (pixels) the item's text is drawn at: its own, or the one that fits its box.
    std::pair<int, int> SizeOf(const DrawItem& item, float ppu);
    // Texts still waiting to be shown (a panel not yet opened) are made ahead, one a frame (MakeAhead), so that a
    // screen coming in does not lay out and draw all of its texts in the frame that first shows them; those made
    // are marked as drawn, and kept while they wait.
    void Ahead(const DrawList& waiting, float ppu);
    void MakeAhead();
    // A text in the frame but not drawn (under opaque art, out of view, clear) keeps what was made of it.
    void Touch(const DrawItem& item, float ppu);
    // The width and line height of one line at `px`.
    Vec2 MeasureLine(int px, bool bold, Face face, std::string_view line);
    // Texts and fonts not used for `maxAge` frames go (looked at once every kTrimEvery frames).
    void Trim(uint64_t maxAge);
    static constexpr uint64_t kTrimEvery = 30;
    size_t Count() const { return texts.size() + fonts.size(); }
    // Texts drawn in the old language's glyph forms are drawn again.
    void SetLanguage(const std::string& code);

    const SdlOptions& options;
    SdlWindow& window;
    SdlCapture& capture;
    const uint64_t& frame;
    template <class T>
    struct Kept {
        T value;
        uint64_t used;
    };
    std::map<std::tuple<std::string, int, bool, int, int>, Kept<SDL_Texture*>, std::less<>>
        texts;                                                             // text, px, bold, wrap, align
    std::map<std::tuple<int, bool, int>, Kept<TTF_Font*>> fonts;           // px, bold, face
    std::map<std::tuple<std::string, int, bool, int, int>, TextFit> fits;  // text, px, bold, box w, box h
    std::map<int, int> groupSizes;                                         // group, px
    uint64_t madeDrawing = 0;                                         // texts made for the frame being drawn, not ahead
    uint64_t madeDrawingBefore = 0;                                   // as it was after the last frame
    std::vector<std::tuple<std::string, int, bool, int, int>> ahead;  // to make, last first
    std::string textLanguage;
};

}  // namespace engine
