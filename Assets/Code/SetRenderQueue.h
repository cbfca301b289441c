#pragma once
// Gives one object its own copy of its material with a chosen draw queue, without touching the objects that
// share the original.
#include <memory>

#include "engine/core/Component.h"
#include "engine/render/Rendering.h"

namespace Assets::Code {

class SetRenderQueue : public engine::Component {
public:
    int renderQueue = 3000;
    std::shared_ptr<engine::Material> mMat;

protected:
    void Start() override;
    void OnDestroy() override { mMat.reset(); }
};

}  // namespace Assets::Code
