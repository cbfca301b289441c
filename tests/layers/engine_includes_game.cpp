// Engine code may not see the game.
#include "Assets/Code/GameManager.h"
