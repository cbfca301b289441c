// A back end is engine code too.
#include "Assets/Code/GameManager.h"
