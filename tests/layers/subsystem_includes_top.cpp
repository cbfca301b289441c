// A subsystem may not see the engine that runs it: it asks engine::Runtime.
#include "engine/host/Platform.h"
