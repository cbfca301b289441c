#pragma once
// A rectangle of the user interface, sized in the virtual pixels of its UI root. Its pivot says where the
// object's position lies inside the rectangle ((0, 0) lower left, (0.5, 0.5) centre).
#include <array>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class AnchorUpdate { OnUpdate, OnStart };
enum class AspectMode { Free, BasedOnWidth, BasedOnHeight };

// Anchoring keeps a widget at `offset` virtual pixels from a point of the main camera's view: `viewPoint` (0, 0)
// is its lower left, (1, 1) its upper right. Each frame, or only once at start.
struct WidgetAnchor {
    bool enabled = false;
    Vec2 viewPoint{0.5f, 0.5f};
    Vec2 offset;
};

class Widget : public Component {
public:
    int width = 100;
    int height = 100;
    Vec2 pivot{0.5f, 0.5f};
    WidgetAnchor anchor;
    AnchorUpdate updateAnchors = AnchorUpdate::OnUpdate;
    AspectMode keepAspectRatio = AspectMode::Free;
    float aspectRatio = 1;  // width over height, for the aspect modes

    Vec3 WorldCenter() const;
    // Lower left, upper left, upper right, lower right.
    std::array<Vec3, 4> WorldCorners() const;

protected:
    void Start() override { Layout(); }
    void Update() override {
        if (updateAnchors == AnchorUpdate::OnUpdate) Layout();
    }

private:
    void Layout();
};

// Scales its object so that its children are laid out in virtual pixels of a design size that always fits
// the screen: the full design height on screens narrower than the design, the full width on wider ones.
class UIRoot : public Component {
public:
    float designWidth = 720;
    float designHeight = 1280;
    // World units per virtual pixel for the current screen.
    float PixelScale() const;

protected:
    void Awake() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
};

}  // namespace engine
