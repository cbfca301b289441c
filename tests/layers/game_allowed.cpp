// What the game may include, so that the refusals above are the roots' doing and nothing else.
#include "Assets/Code/GameManager.h"
#include "engine/host/Engine.h"
#include "services/Services.h"
