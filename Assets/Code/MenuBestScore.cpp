/*
 * Polls the best score every frame but rewrites the number and the plaque's visibility only when
 * the score has changed.
 */
#include "Assets/Code/MenuBestScore.h"

#include <string>

#include "Assets/Code/LevelsManager.h"

namespace Assets::Code {

void MenuBestScore::Update() {
    if (!LManager || !Plaque || !Number) return;
    const int best = LManager->BestScore();
    if (best == shown_) return;
    shown_ = best;
    Number->text = std::to_string(best);
    Plaque->SetActive(best > 0);
}

}  // namespace Assets::Code
