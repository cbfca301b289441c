#pragma once
// A thread's work, or a callback called from C, must never let an exception out: past a thread's entry it ends
// the process, and through a C library's frames it is undefined. What throws is logged and counted as failed.
#include <functional>
#include <string_view>

namespace engine {

// Runs `work`; an exception it throws is logged as "`what` failed: ..." and makes this return false.
bool RunGuarded(std::string_view what, const std::function<void()>& work) noexcept;

}  // namespace engine
