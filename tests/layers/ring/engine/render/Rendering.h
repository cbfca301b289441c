#pragma once
#include "engine/io/Replay.h"
