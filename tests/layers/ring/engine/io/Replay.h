#pragma once
#include "engine/ui/Input.h"
