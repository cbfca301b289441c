// The game configuration (GameConfig, built in, local copy or download): usable, or why not, never a crash.
#include "Assets/Code/LevelsManager.h"
#include "FuzzText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)Assets::Code::LevelsManager::GameConfigFault(FuzzText(data, size));
    return 0;
}
