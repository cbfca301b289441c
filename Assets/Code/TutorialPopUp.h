#pragma once
// A tutorial instruction: it drops in to where it is sent and, once there, leaves on the next tap.
#include "engine/Component.h"
#include "engine/Math.h"

namespace Assets::Code {

class TutorialPopUp : public engine::Component {
public:
    bool isShow = false;
    void ShowPopUp(engine::Vec3 to);

protected:
    void Update() override;

private:
    void MoveToCallBack() { isShow = true; }
};

}  // namespace Assets::Code
