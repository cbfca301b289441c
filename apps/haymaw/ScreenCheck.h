#pragma once
// What a player sees after a frame, judged as a player would: the screen that is up shows its key widgets whole
// inside the camera's view, a touch at the middle of each of its buttons reaches that button, and no popup,
// banner or instruction is drawn over another's buttons. Random play runs it after every frame.
#include <string>

#include "Assets/Code/GameManager.h"
#include "engine/host/Engine.h"

namespace haymaw {

enum class ScreenUp {
    Passing,      // something of the interface is on its way somewhere (a glide, a slide, a drop): not judged
    Covered,      // a video takes the whole screen
    Menu,         // the main menu's buttons
    Settings,     // the settings, on the other half of the menu's panel
    Leaderboard,  // the leaderboard's view
    Game,         // the board with its top bar and HUD
    Paused,       // the pause popup over the game
    GameOver,     // the game-over popup over the game
};

const char* ScreenName(ScreenUp screen);

// Which screen is up: by where the cameras stand (the game's height, else the menu's or the leaderboard's
// side), the menu panel's half and the popup that is shown.
ScreenUp WhichScreen(engine::Engine& engine, const Assets::Code::GameManager& game);

// What is wrong with what is on screen, or the empty text. The key widgets: the game's board (whole in view,
// and, while it waits for a drag, a touch on each cell reaching that cell's crop), pause button, score and moves
// plaques and the offer of moves when it stands; the menu's Play, Settings and Leaderboard; the settings' and the
// leaderboard's Back; a popup's buttons; an instruction that has dropped into view. Buttons of another screen
// must not take a touch inside the view either.
std::string ScreenFault(engine::Engine& engine, const Assets::Code::GameManager& game);

}  // namespace haymaw
