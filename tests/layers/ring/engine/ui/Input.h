#pragma once
#include "engine/render/Rendering.h"
