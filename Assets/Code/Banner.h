#pragma once
// A short word to the player over the game ("Level up!", "No moves left!"): it pops in, stays a moment and
// shrinks away. It takes no touch and holds nothing up, and it never stands over a popup's buttons: while a popup
// is up it waits out of sight, and its showing goes on once the popup has gone.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Rendering.h"

namespace Assets::Code {

class Banner : public engine::Component {
public:
    engine::Object* Face = nullptr;         // scene: the plaque and its label, hidden but while the banner is up
    engine::TextRenderer* Label = nullptr;  // scene
    std::vector<engine::Object*> Popups;    // scene: what the banner waits behind
    float HoldSeconds = 1.0f;

    // Shows the localized text of `key`; a banner already up gives way to the new one.
    void Show(const std::string& key);
    // Ends the showing, also one waiting behind a popup.
    void Hide();
    // Out of sight at once if a popup has just come up; the showing waits for it to go.
    void GiveWay();
    bool Showing() const { return Face && Face->ActiveSelf(); }

private:
    bool Covered() const;
    engine::Routine Play();
    float shrinkTo_ = -1;  // the label's own smallest size, once read
};

// Makes its object grow into place each time it is shown: popups arrive rather than appear.
class PopIn : public engine::Component {
public:
    float Seconds = 0.16f;
    float From = 0.86f;
    bool AtStart = false;  // also when it first appears (a crop that has just come up)
    bool Bounce = false;   // springs past its size and back a few times, rather than one overshoot

protected:
    void Start() override;
    void OnEnable() override;

private:
    engine::Routine Grow();
};

}  // namespace Assets::Code
