#pragma once
// What gets drawn: sprites (an image, or a plain coloured rectangle) and text, collected each frame into a
// draw list in drawing order. Back ends draw the list; the headless one keeps it for tests to read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Camera;

// What a group of renderers share: a tint (with its alpha) and a draw queue. Higher queues draw later.
struct Material {
    Color color;
    int renderQueue = 3000;
};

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
    int queue = 3000;
    int order = 0;
    uint64_t sequence = 0;
    bool clipped = false;
    Rect clip;  // world rectangle outside of which nothing of the item is drawn, when `clipped`
};

using DrawList = std::vector<DrawItem>;

// Everything drawn below this object stays inside its widget's rectangle (the board: crops that wrap around
// do not spill over its border), except what a move tween is carrying somewhere.
class ClipToWidget : public Component {};

class Renderer : public Component {
public:
    // Draw order: the material's queue, then `order` (higher draws later, on top), then far (higher z)
    // before near, then creation.
    int order = 0;
    std::shared_ptr<Material> material;
    virtual void Collect(DrawList& out) const = 0;
    // What it may draw soon that it does not draw now (a burst of particles not yet let out), so that its art
    // can be made ahead.
    virtual void CollectAhead(DrawList& /*out*/) const {}

protected:
    // The item's colour tinted by the material, and its queue.
    void Finish(DrawItem& item) const;
};

class SpriteRenderer : public Renderer {
public:
    std::string image;  // resource path, e.g. "Art/Tiles/Tile11"; empty for a plain rectangle
    Vec2 size{1, 1};    // local units (a Widget on the object gives its width and height instead)
    Vec2 pivot{0.5f, 0.5f};
    Color color;
    float fill = 1;

    void Collect(DrawList& out) const override;
};

class TextRenderer : public Renderer {
public:
    std::string text;
    float fontSize = 0.1f;  // line height in local units
    Color color;
    TextAlign align = TextAlign::Center;
    bool bold = false;
    float wrapWidth = 0;  // local units; 0 keeps the text on one line
    // The text shrinks to fit this box (local units), down to `minFontSize` (0: two thirds of `fontSize`), then
    // wraps at the box's width and shrinks further if it must: it never spills out. 0 in x: no box.
    Vec2 box;
    float minFontSize = 0;

    void Collect(DrawList& out) const override;
};

// Shows an image held in memory, such as a downloaded picture.
class TextureWidget : public Renderer {
public:
    std::shared_ptr<const std::vector<uint8_t>> texture;
    Vec2 size{100, 100};

    void Collect(DrawList& out) const override;
};

// A text field: shows `defaultText` (the placeholder) in its label while nothing has been typed.
class TextInput : public Component {
public:
    TextRenderer* label = nullptr;
    std::string defaultText;
    std::string value;

protected:
    void Update() override {
        if (label) label->text = value.empty() ? defaultText : value;
    }
};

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

// Every active renderer, sorted by order, then far to near, then creation, into `out` (emptied first).
void BuildDrawList(const Scene& scene, DrawList& out);
// What every renderer that is switched off or under an inactive object would draw, unsorted, into `out`.
void BuildWaitingList(const Scene& scene, DrawList& out);

}  // namespace engine
