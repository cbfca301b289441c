#pragma once
// The moves badge of the HUD. Moves that come in (a level finished, a video watched) count up on it one by one,
// each with a little pop; a move spent shows at once. When few moves are left it warns: the number turns red and
// the badge beats, from a couple of moves before the offer of moves on.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/render/Rendering.h"

namespace Assets::Code {

class MovesBadge : public engine::Component {
public:
    engine::TextRenderer* Label = nullptr;        // scene
    engine::SpriteRenderer* Plate = nullptr;      // scene: the badge's art, tinted while it warns
    static constexpr double kStepSeconds = 0.12;  // one move counted up
    static constexpr int kCountUpAtMost = 12;     // a bigger rise (a new round) shows at once

    // The moves left as the game counts them.
    void Show(int moves);
    void ShowNow(int moves);
    int Shown() const { return shown_; }
    // Few moves left: at most this many (two before the offer is made).
    int FewMoves() const;
    bool Warning() const { return warning_; }

protected:
    void Start() override;
    void Update() override;

private:
    void Draw();
    int shown_ = 0, target_ = 0;
    int64_t nextStep_ = 0;  // game time in microseconds of the next counted move
    int64_t popAt_ = -1;    // when the number last changed
    bool warning_ = false;
    engine::Color labelColor_, plateColor_;
};

}  // namespace Assets::Code
