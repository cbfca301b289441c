#pragma once
// What gets drawn: sprites (an image, or a plain coloured rectangle) and text, collected each frame into a
// draw list in drawing order (DrawList.h). Back ends draw the list; the headless one keeps it for tests to read.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/DrawList.h"

namespace engine {

class Camera;

// What a group of renderers share: a tint (with its alpha) and a draw queue. Higher queues draw later.
struct Material {
    Color color;
    int renderQueue = 3000;
};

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
    // Texts that stand together (the captions of a column of buttons) share a group: all of them are drawn at
    // the size the longest needs, so that the column reads as one. 0: on its own.
    int fitGroup = 0;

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

// Every active renderer, sorted by order, then far to near, then creation, into `out` (emptied first).
void BuildDrawList(const Scene& scene, DrawList& out);
// What every renderer that is switched off or under an inactive object would draw, unsorted, into `out`.
void BuildWaitingList(const Scene& scene, DrawList& out);

}  // namespace engine
