#pragma once
// What gets drawn, as the back ends see it: the frame's items in drawing order, and how text is fitted. Apart from
// the renderers (Rendering.h), so that what only draws a list does not depend on the scene's components.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

class Object;

enum class TextAlign { Left, Center, Right };

struct DrawItem {
    enum class Kind { Sprite, Text } kind = Kind::Sprite;
    const Object* object = nullptr;
    // Image file (kept by Resources for the engine's life); empty draws a plain rectangle of `color` (unless
    // `imageBytes` is set).
    std::string_view image;
    std::shared_ptr<const std::vector<uint8_t>> imageBytes;  // an image in memory (a downloaded picture)
    std::string text;
    Vec3 center;         // world position of the centre
    Vec2 size;           // world size (for text: the line height in `size.y`)
    float rotation = 0;  // degrees about z
    Color color;
    float fill = 1;  // 0..1: the part of a sprite shown, from its left edge
    TextAlign align = TextAlign::Center;
    bool bold = false;
    float wrapWidth = 0;  // world width at which text breaks into lines; 0 keeps one line
    Vec2 box;             // world size the text must fit in (see FitText); 0 in x: no limit
    float minSize = 0;    // world line height the text may shrink to before it wraps
    int fitGroup = 0;     // texts of one group (not 0) are drawn at one size: the smallest any of them needs
    int queue = 3000;
    int order = 0;
    uint64_t sequence = 0;
    bool clipped = false;
    Rect clip;  // world rectangle outside of which nothing of the item is drawn, when `clipped`
};

using DrawList = std::vector<DrawItem>;

// How a text is drawn so that it fits its box: the line height and the wrap width (0: one line), in the units of
// `measure`, which gives the extent of the text at a line height and a wrap width.
struct TextFit {
    float size = 0;
    float wrap = 0;
};
// At most kFitMeasures calls of `measure`, however long the text: each of them lays the whole text out.
TextFit FitText(float size, float minSize, Vec2 box, const std::function<Vec2(float size, float wrap)>& measure);
constexpr int kFitMeasures = 16;

// No text is laid out longer than this many bytes: laying a text out (with lines broken) costs more than its
// length, and no text may hold a frame.
constexpr size_t kMaxLaidOutTextBytes = 1024;
// `text` when it is no longer than kMaxLaidOutTextBytes; otherwise its first whole characters and "…", together
// no longer than that.
std::string CapLaidOutText(const std::string& text);

// The world rectangle a sprite covers (its rotation and fill included).
Rect SpriteBounds(const DrawItem& item);
// False only when drawing the item cannot change a pixel of `view` (a world rectangle): a sprite wholly outside
// it, or text fitted to a box (width and height) that lies wholly outside it. Other text is always drawn: its
// size is known only once it is laid out.
bool MayShow(const DrawItem& item, const Rect& view);

}  // namespace engine
