#pragma once
// Fills the label or sprite of its object from the localized strings: at its first start and each time the
// object is shown again after that.
#include <string>

#include "engine/core/Component.h"

namespace Assets::Code {

class LocalizeComponent : public engine::Component {
public:
    std::string Key;
    bool started = false;

    void Localize();

protected:
    void Start() override;
    void OnEnable() override;
};

}  // namespace Assets::Code
