#include "Assets/Code/TutorialPopUp.h"

#include "Assets/Code/GameManager.h"
#include "Assets/Code/UIManager.h"
#include "engine/host/Engine.h"
#include "engine/time/Tween.h"

namespace Assets::Code {

namespace {
// Where a sent-away instruction waits, above the view.
constexpr float kAwayY = 8;
}  // namespace

bool TutorialPopUp::Covered() const {
    const UIManager* ui = GameManager::Instance(GetScene())->UI;
    return ui->PausePopUp->ActiveSelf() || ui->gameOverPopUp->ActiveSelf();
}

void TutorialPopUp::ShowPopUp(engine::Vec3 to) {
    engine::Object& o = GetObject();
    target_ = to;
    read_ = false;
    o.SetActive(true);
    if (Covered()) {
        GiveWay();
        return;
    }
    waiting_ = false;
    o.SetPosition(o.Position() + engine::Vec3(0, 2, 0));
    engine::Weak<TutorialPopUp> self(this);
    GetScene().Tweens().MoveTo(o, to, {1.0, engine::Ease::Spring, 0.5, [self] {
                                           if (TutorialPopUp* p = self.Get()) p->MoveToCallBack();
                                       }});
}

void TutorialPopUp::GiveWay() {
    engine::Object& o = GetObject();
    if (!o.ActiveSelf()) return;
    // Also one that is still flying off after its tap: it must not cross the popup.
    if (!read_) waiting_ = true;
    isShow = false;
    GetScene().Tweens().Stop(o);
    engine::Vec3 p = o.Position();
    o.SetPosition({p.x, kAwayY, p.z});
}

void TutorialPopUp::Retire() {
    read_ = true;
    waiting_ = false;
    engine::Object& o = GetObject();
    if (!o.ActiveSelf()) return;
    // One that drops in again after a pause starts above the view: its fall is stopped too, wherever it is.
    GetScene().Tweens().Stop(o);
    isShow = false;
    if (o.Position().y < kAwayY) SendAway();
}

void TutorialPopUp::SendAway() {
    isShow = false;
    GetScene().Tweens().MoveTo(GetObject(), {0, kAwayY, 0}, {1.0, engine::Ease::Spring, 0, {}});
}

void TutorialPopUp::Update() {
    if (waiting_) {
        if (!Covered()) ShowPopUp(target_);
        return;
    }
    if (Covered()) {
        GiveWay();
        return;
    }
    if (GetEngine().GetInput().PointerPressed() && isShow) {
        read_ = true;
        SendAway();
    }
}

}  // namespace Assets::Code
