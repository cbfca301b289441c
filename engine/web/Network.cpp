#include "engine/web/Network.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace engine::Network {

namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool Usable(const std::string& interface, const std::string& hexFlags) {
    char* end = nullptr;
    unsigned long flags = std::strtoul(hexFlags.c_str(), &end, 16);
    return end && *end == '\0' && interface != "lo" && (flags & kRouteUp) && !(flags & kRouteReject);
}

}  // namespace

bool HasRouteIn(const std::string& ipv4Table, const std::string& ipv6Table) {
    // IPv4: a header line, then "Iface Destination Gateway Flags ...".
    std::istringstream v4(ipv4Table);
    std::string line;
    for (bool header = true; std::getline(v4, line); header = false) {
        auto w = Words(line);
        if (!header && w.size() >= 4 && Usable(w[0], w[3])) return true;
    }
    // IPv6: no header; ten columns, the flags ninth and the interface last.
    std::istringstream v6(ipv6Table);
    while (std::getline(v6, line)) {
        auto w = Words(line);
        if (w.size() >= 10 && Usable(w[9], w[8])) return true;
    }
    return false;
}

#ifdef __EMSCRIPTEN__
// A page asks the browser, which knows whether the device is connected at all.
// JavaScript inside: the formatter would split its === and !==.
// clang-format off
bool HasRoute() {
    return EM_ASM_INT({ return (typeof navigator === 'undefined' || navigator.onLine !== false) ? 1 : 0; });
}
// clang-format on
#else
namespace {
std::optional<std::string> Read(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

bool HasRoute() {
    auto v4 = Read("/proc/net/route");
    auto v6 = Read("/proc/net/ipv6_route");
    if (!v4 && !v6) return true;
    return HasRouteIn(v4.value_or(""), v6.value_or(""));
}
#endif

}  // namespace engine::Network
