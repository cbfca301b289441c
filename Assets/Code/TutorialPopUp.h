#pragma once
// A tutorial instruction: it drops in to where it is sent and, once there, leaves on the next tap. It never
// shares the screen with the pause or game-over popup: one that opens sends it away, and it drops in again
// once that popup is gone, unless the player had already read it.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace Assets::Code {

class TutorialPopUp : public engine::Component {
public:
    bool isShow = false;
    void ShowPopUp(engine::Vec3 to);
    // The pause or game-over popup opens: out of view at once, to drop in again after it unless it was read.
    void GiveWay();
    // Its lesson is over: it leaves for good, read or not.
    void Retire();

protected:
    void Update() override;

private:
    void MoveToCallBack() { isShow = true; }
    void SendAway();       // the leaving flight after the player's tap
    bool Covered() const;  // the pause or game-over popup is open

    engine::Vec3 target_;
    bool waiting_ = false;  // to drop in once nothing covers the game
    bool read_ = false;     // the player tapped it away
};

}  // namespace Assets::Code
