#include "engine/core/Guarded.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace engine {

bool RunGuarded(std::string_view what, const std::function<void()>& work) noexcept {
    try {
        work();
        return true;
    } catch (const std::exception& ex) {
        try {
            Log::Error(std::string(what) + " failed: " + ex.what());
        } catch (...) {  // no memory left even for the line: the failure itself still counts
        }
    } catch (...) {
        try {
            Log::Error(std::string(what) + " failed with an unknown exception");
        } catch (...) {
        }
    }
    return false;
}

}  // namespace engine
