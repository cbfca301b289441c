#include "Assets/Code/TutorialPopUp.h"

#include "engine/Engine.h"

namespace Assets::Code {

void TutorialPopUp::ShowPopUp(engine::Vec3 to) {
    engine::Object& o = GetObject();
    o.SetActive(true);
    o.SetPosition(o.Position() + engine::Vec3(0, 2, 0));
    engine::Weak<TutorialPopUp> self(this);
    GetScene().Tweens().MoveTo(o, to, {1.0, engine::Ease::Spring, 0.5, [self] {
                                           if (TutorialPopUp* p = self.Get()) p->MoveToCallBack();
                                       }});
}

void TutorialPopUp::Update() {
    if (GetEngine().GetInput().PointerPressed() && isShow)
        GetScene().Tweens().MoveTo(GetObject(), {0, 8, 0}, {1.0, engine::Ease::Spring, 0, {}});
}

}  // namespace Assets::Code
