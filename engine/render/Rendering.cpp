#include "engine/render/Rendering.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/io/Resources.h"
#include "engine/render/Widget.h"
#include "engine/time/Tween.h"

namespace engine {

void Renderer::Finish(DrawItem& item) const {
    item.order = order;
    const TweenSystem& tweens = GetScene().Tweens();
    for (const Object* o = &GetObject(); o; o = o->Parent()) {
        if (tweens.IsMoving(*o)) break;  // on its way somewhere (a crop flying off to be eaten): not held in
        if (!o->GetComponent<ClipToWidget>()) continue;
        if (const auto* w = o->GetComponent<Widget>()) {
            auto c = w->WorldCorners();
            item.clipped = true;
            item.clip = {std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::fabs(c[2].x - c[0].x),
                         std::fabs(c[2].y - c[0].y)};
        }
        break;
    }
    if (!material) return;
    item.color = {item.color.r * material->color.r, item.color.g * material->color.g, item.color.b * material->color.b,
                  item.color.a * material->color.a};
    item.queue = material->renderQueue;
}

void SpriteRenderer::Collect(DrawList& out) const {
    const Object& o = GetObject();
    Vec3 s = o.LossyScale();
    Vec2 local = size;
    if (const auto* w = o.GetComponent<Widget>()) local = {static_cast<float>(w->width), static_cast<float>(w->height)};
    Vec2 world{local.x * s.x, local.y * s.y};
    // The pivot is where the object's position sits inside the sprite.
    Vec3 shift = RotateZ({(0.5f - pivot.x) * world.x, (0.5f - pivot.y) * world.y, 0}, o.Rotation());
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.object = &o;
    if (!image.empty()) item.image = GetRuntime().GetResources().ImageFile(image);
    item.center = o.Position() + shift;
    item.size = world;
    item.rotation = o.Rotation();
    item.color = color;
    item.fill = std::clamp(fill, 0.0f, 1.0f);
    Finish(item);
    out.push_back(std::move(item));
}

void TextureWidget::Collect(DrawList& out) const {
    if (!texture) return;
    const Object& o = GetObject();
    Vec3 s = o.LossyScale();
    DrawItem item;
    item.object = &o;
    item.imageBytes = texture;
    item.center = o.Position();
    item.size = {size.x * s.x, size.y * s.y};
    item.rotation = o.Rotation();
    Finish(item);
    out.push_back(std::move(item));
}

void TextRenderer::Collect(DrawList& out) const {
    if (text.empty()) return;
    const Object& o = GetObject();
    DrawItem item;
    item.kind = DrawItem::Kind::Text;
    item.object = &o;
    item.text = text.size() > kMaxLaidOutTextBytes ? CapLaidOutText(text) : text;
    item.center = o.Position();
    item.size = {0, fontSize * o.LossyScale().y};
    item.rotation = o.Rotation();
    item.color = color;
    item.align = align;
    item.bold = bold;
    item.wrapWidth = wrapWidth * o.LossyScale().x;
    item.box = {box.x * o.LossyScale().x, box.y * o.LossyScale().y};
    item.minSize = (minFontSize > 0 ? minFontSize : fontSize * 2 / 3) * o.LossyScale().y;
    item.fitGroup = fitGroup;
    Finish(item);
    out.push_back(std::move(item));
}

TextFit FitText(float size, float minSize, Vec2 box, const std::function<Vec2(float size, float wrap)>& measure) {
    if (!(box.x > 0) || !(size > 0)) return {size, 0};
    const float height = box.y > 0 ? box.y : 1e9f;
    auto fits = [&](Vec2 e) { return e.x <= box.x && e.y <= height; };
    // One line, shrunk as far as the readable minimum: a line's extent grows with its size, so the size that
    // fills the box is nearly found at the first guess, and a few smaller steps settle it.
    Vec2 e = measure(size, 0);
    if (fits(e)) return {size, 0};
    float s = std::max(std::min(size * box.x / std::max(e.x, 1e-6f), size * height / std::max(e.y, 1e-6f)), minSize);
    for (int i = 0; i < 4 && s > minSize; ++i, s *= 0.95f)
        if (fits(measure(s, 0))) return {s, 0};
    if (fits(measure(minSize, 0))) return {minSize, 0};
    // Then lines broken at the box's width, the largest size that fits between a twentieth of the whole size
    // and the largest that could (lines hold no more than one line's text: at a size whose one line would
    // cover more than the box, no breaking fits), halving the ratio between the two each step. Below the
    // minimum only when even that is too tall.
    const float densest = size * std::sqrt(box.x * height / std::max(e.x * e.y, 1e-6f)) * 1.1f;
    if (densest >= size && fits(measure(size, box.x))) return {size, box.x};
    float small = size * 0.05f, large = std::max(std::min(size, densest), small);
    for (int i = 0; i < 9 && large > small * 1.02f; ++i) {
        const float mid = std::sqrt(small * large);
        (fits(measure(mid, box.x)) ? small : large) = mid;
    }
    return {small, box.x};
}

std::string CapLaidOutText(const std::string& text) {
    static const std::string kEllipsis = "\xE2\x80\xA6";
    if (text.size() <= kMaxLaidOutTextBytes) return text;
    size_t end = kMaxLaidOutTextBytes - kEllipsis.size();
    // Back to the first byte of a character, so that none is cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + kEllipsis;
}

Rect SpriteBounds(const DrawItem& item) {
    float w = std::fabs(item.size.x), h = std::fabs(item.size.y);
    float fill = std::clamp(item.fill, 0.0f, 1.0f);
    float shown = w * fill;
    // A partly filled sprite keeps its left edge: the part shown is centred left of the sprite's centre.
    Vec3 c = item.center + RotateZ({-(w - shown) * 0.5f, 0, 0}, item.rotation);
    float rad = item.rotation * kDegToRad;
    float cs = std::fabs(std::cos(rad)), sn = std::fabs(std::sin(rad));
    float hw = (shown * cs + h * sn) * 0.5f, hh = (shown * sn + h * cs) * 0.5f;
    return {c.x - hw, c.y - hh, 2 * hw, 2 * hh};
}

bool MayShow(const DrawItem& item, const Rect& view) {
    Rect b;
    if (item.kind == DrawItem::Kind::Sprite) {
        b = SpriteBounds(item);
    } else if (item.box.x > 0 && item.box.y > 0) {
        // Fitted text never leaves its box, which lies beside or about the centre whatever the alignment and the
        // turn: within this distance of it (and a little more, for the glyphs' soft edges).
        const float reach = (item.box.x + item.box.y * 0.5f) * 1.1f;
        b = {item.center.x - reach, item.center.y - reach, 2 * reach, 2 * reach};
    } else {
        return true;
    }
    return b.x < view.x + view.w && view.x < b.x + b.w && b.y < view.y + view.h && view.y < b.y + b.h;
}

void BuildDrawList(const Scene& scene, DrawList& out) {
    out.clear();
    uint64_t seq = 0;
    const auto all = scene.ComponentsOf<Renderer>();
    for (Renderer* r : *all) {
        if (!r->Enabled() || r->IsMarkedForDestroy() || !r->GetObject().ActiveInHierarchy()) continue;
        size_t before = out.size();
        r->Collect(out);
        for (size_t i = before; i < out.size(); ++i) out[i].sequence = seq++;
    }
    // `sequence` is unique, so this order is total and a plain sort keeps creation order among equals.
    std::sort(out.begin(), out.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.order != b.order) return a.order < b.order;
        if (a.center.z != b.center.z) return a.center.z > b.center.z;
        return a.sequence < b.sequence;
    });
}

void BuildWaitingList(const Scene& scene, DrawList& out) {
    out.clear();
    const auto all = scene.ComponentsOf<Renderer>();
    for (Renderer* r : *all) {
        if (r->IsMarkedForDestroy()) continue;
        if (r->Enabled() && r->GetObject().ActiveInHierarchy()) {
            r->CollectAhead(out);
            continue;
        }
        r->Collect(out);
        r->CollectAhead(out);
    }
}

}  // namespace engine
