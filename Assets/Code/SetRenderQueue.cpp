/*
 * At start, swaps the renderer's material for a changed copy.
 */
#include "Assets/Code/SetRenderQueue.h"

namespace Assets::Code {

void SetRenderQueue::Start() {
    auto* renderer = GetComponent<engine::Renderer>();
    if (!renderer) return;
    // A renderer without a material gets a default one.
    mMat = std::make_shared<engine::Material>(renderer->material ? *renderer->material : engine::Material{});
    mMat->renderQueue = renderQueue;
    renderer->material = mMat;
}

}  // namespace Assets::Code
