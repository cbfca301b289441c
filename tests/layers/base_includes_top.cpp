// Nor the top of the engine.
#include "engine/host/Engine.h"
