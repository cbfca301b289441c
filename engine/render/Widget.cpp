/*
 * Places widgets in the world: corners come from size and pivot through the object's transform,
 * layout settles the size before the anchored position, and a UI root sets the scale that turns
 * virtual pixels into world units.
 */
#include "engine/render/Widget.h"
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Runtime.h"

namespace engine {

std::array<Vec3, 4> Widget::WorldCorners() const {
    // A width of 100 with pivot 0.5 runs from -50 to 50 around the object's position.
    float x0 = -pivot.x * static_cast<float>(width), y0 = -pivot.y * static_cast<float>(height);
    float x1 = x0 + static_cast<float>(width), y1 = y0 + static_cast<float>(height);
    const Object& o = GetObject();
    return {o.TransformPoint({x0, y0, 0}), o.TransformPoint({x0, y1, 0}), o.TransformPoint({x1, y1, 0}),
            o.TransformPoint({x1, y0, 0})};
}

Vec3 Widget::WorldCenter() const {
    auto c = WorldCorners();
    // Opposite corners, so the midpoint holds for any pivot or turn.
    return (c[0] + c[2]) * 0.5f;
}

void Widget::Layout() {
    if (keepAspectRatio == AspectMode::BasedOnWidth && aspectRatio > 0)
        height = static_cast<int>(std::lround(static_cast<float>(width) / aspectRatio));
    if (keepAspectRatio == AspectMode::BasedOnHeight)
        width = static_cast<int>(std::lround(static_cast<float>(height) * aspectRatio));
    if (!anchor.enabled) return;
    const Camera* cam = GetRuntime().MainCamera();
    if (!cam) return;
    Rect view = cam->ViewRect();
    Vec3 s = GetObject().LossyScale();
    Vec3 p = GetObject().Position();
    // The offset is in virtual pixels, hence the scale; z is kept.
    GetObject().SetPosition({view.x + view.w * anchor.viewPoint.x + anchor.offset.x * s.x,
                             view.y + view.h * anchor.viewPoint.y + anchor.offset.y * s.y, p.z});
}

float UIRoot::PixelScale() const {
    // The screen is two world units high.
    Vec2 screen = GetRuntime().ScreenSize();
    float aspect = screen.y > 0 ? screen.x / screen.y : designWidth / designHeight;
    // The smaller scale lets both sides fit: 720 by 1280 on a square screen takes 2/1280, not
    // 2/720.
    return std::min(2.0f / designHeight, 2.0f * aspect / designWidth);
}

void UIRoot::Apply() {
    float s = PixelScale();
    GetObject().SetLocalScale({s, s, s});
}

}  // namespace engine
