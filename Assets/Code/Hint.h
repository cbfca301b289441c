#pragma once
// A player who has not dragged for a while in a round that waits for a drag is shown one that scores: its line
// wiggles gently and the tutorial's arrow points the way. Any touch hides it. Never during the tutorial, a popup
// or an advertisement; a switch in the settings turns hints off, and the game remembers it.
#include <optional>

#include "Assets/Code/Rules/Drag.h"
#include "engine/core/Component.h"
#include "engine/core/Weak.h"
#include "engine/time/Clock.h"
#include "engine/ui/UI.h"

namespace Assets::Code {

class GameManager;

class Hint : public engine::Component {
public:
    static constexpr double IdleSeconds = 10;
    // World units: a few pixels, so the crops stay in their cells.
    static constexpr float WiggleAmplitude = 0.008f;
    static constexpr double WigglePeriod = 0.7;
    // 1 in the store when the player turned hints off.
    static constexpr const char* HintsOffKey = "HintsOff";

    // Scene references.
    GameManager* GManager = nullptr;
    engine::Button* hintsButton = nullptr;
    engine::TextRenderer* hintsLabel = nullptr;

    bool HintsOn() const;
    void HintsButton();
    // The drag shown now, if any.
    const std::optional<Rules::Drag>& Shown() const { return shown_; }

protected:
    void Start() override;
    void Update() override;

private:
    // The round waits for a drag and nothing else is in the way.
    bool Allowed() const;
    void Show(const Rules::Drag& drag);
    void Hide();
    void PlaceLine(float offset);
    void ShowCaption();

    std::optional<Rules::Drag> shown_;
    engine::Micros idleSince_ = 0;
    engine::Micros shownAt_ = 0;
    // The turn the wait counts in. A handle, not an address: a new state can be made where a freed one was.
    engine::Weak<engine::Component> watchedState_;
};

}  // namespace Assets::Code
