// Services may not see the game.
#include "Assets/Code/GameManager.h"
