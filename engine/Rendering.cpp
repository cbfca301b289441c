/*
 * Turns the scene's active renderers into a sorted list of draw items. BuildDrawList calls Collect
 * on each; Collect fills in an item from the object's world position, rotation and scale, then
 * calls Finish for the order, clipping and material. Colours have to be set before Finish, which
 * multiplies them by the material's.
 */
#include "engine/Rendering.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Widget.h"

namespace engine {

void Renderer::Finish(DrawItem& item) const {
    item.order = order;
    const TweenSystem& tweens = GetScene().Tweens();
    // Walks from the object itself up to the root and stops at the nearest ClipToWidget, so an
    // outer one has no effect on an inner one's content. If that object has no Widget, nothing is
    // clipped.
    for (const Object* o = &GetObject(); o; o = o->Parent()) {
        if (tweens.IsMoving(*o)) break;  // on its way somewhere (a crop flying off to be eaten): not held in
        if (!o->GetComponent<ClipToWidget>()) continue;
        if (const auto* w = o->GetComponent<Widget>()) {
            auto c = w->WorldCorners();
            item.clipped = true;
            // Corners 0 and 2 may come in either order, as under a negative scale: (3, 1) and (-1,
            // 4) give x -1, y 1, width 4, height 3.
            item.clip = {std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::fabs(c[2].x - c[0].x),
                         std::fabs(c[2].y - c[0].y)};
        }
        break;
    }
    // Without a material the item keeps its own colour and the default queue.
    if (!material) return;
    item.color = {item.color.r * material->color.r, item.color.g * material->color.g, item.color.b * material->color.b,
                  item.color.a * material->color.a};
    item.queue = material->renderQueue;
}

void SpriteRenderer::Collect(DrawList& out) const {
    const Object& o = GetObject();
    Vec3 s = o.LossyScale();
    Vec2 local = size;
    // A Widget on the same object overrides the renderer's own size.
    if (const auto* w = o.GetComponent<Widget>()) local = {static_cast<float>(w->width), static_cast<float>(w->height)};
    Vec2 world{local.x * s.x, local.y * s.y};
    // The pivot is where the object's position sits inside the sprite.
    Vec3 shift = RotateZ({(0.5f - pivot.x) * world.x, (0.5f - pivot.y) * world.y, 0}, o.Rotation());
    DrawItem item;
    item.kind = DrawItem::Kind::Sprite;
    item.object = &o;
    item.image = image.empty() ? std::string() : GetEngine().GetResources().ImageFile(image);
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
    item.text = text;
    item.center = o.Position();
    // Only the height is set; the width stays 0 and the wrap width is passed separately, scaled by
    // x.
    item.size = {0, fontSize * o.LossyScale().y};
    item.rotation = o.Rotation();
    item.color = color;
    item.align = align;
    item.bold = bold;
    item.wrapWidth = wrapWidth * o.LossyScale().x;
    Finish(item);
    out.push_back(std::move(item));
}

DrawList BuildDrawList(const Scene& scene) {
    DrawList list;
    uint64_t seq = 0;
    for (Component* c : scene.AllComponents()) {
        auto* r = dynamic_cast<Renderer*>(c);
        if (!r || !r->Enabled() || r->IsMarkedForDestroy() || !r->GetObject().ActiveInHierarchy()) continue;
        size_t before = list.size();
        r->Collect(list);
        // Numbers the items in collection order, on through the whole list, as the last
        // tie-breaker of the sort.
        for (size_t i = before; i < list.size(); ++i) list[i].sequence = seq++;
    }
    std::stable_sort(list.begin(), list.end(), [](const DrawItem& a, const DrawItem& b) {
        // Queue outranks order, and order outranks depth; at equal order the larger z comes
        // earlier in the list. Items level on all three keep the order of their sequence numbers,
        // so the list does not flicker between frames.
        if (a.queue != b.queue) return a.queue < b.queue;
        if (a.order != b.order) return a.order < b.order;
        if (a.center.z != b.center.z) return a.center.z > b.center.z;
        return a.sequence < b.sequence;
    });
    return list;
}

}  // namespace engine
