#pragma once
// Whether the device has a network route, the closest a desktop comes to a phone's word on internet
// reachability: a route that is up over an interface other than loopback.
#include <string>

namespace engine::Network {

// From the text of the kernel's routing tables, as in /proc/net/route and /proc/net/ipv6_route.
bool HasRouteIn(const std::string& ipv4Table, const std::string& ipv6Table);
// The system's own tables; where there are none to read, the answer is yes and requests find out for themselves.
// In a page, the browser's word (navigator.onLine).
bool HasRoute();

}  // namespace engine::Network
