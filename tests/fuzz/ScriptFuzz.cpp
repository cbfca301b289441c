// Scripts (--script): steps or "FILE:LINE: what is wrong".
#include <cmath>
#include <cstdlib>

#include "FuzzText.h"
#include "apps/haymaw/Playback.h"

// Parses the fuzzer's bytes as a script and aborts if a refusal lacks the file prefix or an
// accepted step breaks the limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto steps = haymaw::ParseScript(FuzzText(data, size), "fuzz.script", error);
    if (!steps) {
        // Searching back from 0 matches only at the very start.
        if (error.rfind("fuzz.script:", 0) != 0) std::abort();
        return 0;
    }
    for (const haymaw::ScriptStep& s : *steps)
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || s.seconds < 0 || s.seconds > 3600) std::abort();
    return 0;
}
