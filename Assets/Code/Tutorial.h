#pragma once
// Guides a first-time player through two scripted moves. For now it only keeps its step, which a reload
// ends; the guided steps come with the screens.
#include <cstdint>

#include "engine/Component.h"

namespace Assets::Code {

enum class TutorialSteps : int32_t { first = 0, second = 1, third = 2, end = 3 };

class Tutorial : public engine::Component {
public:
    TutorialSteps tutorialSteps = TutorialSteps::end;
    void SetTutorialParams(TutorialSteps step) { tutorialSteps = step; }
};

}  // namespace Assets::Code
