#pragma once
// One leaderboard entry.
#include <cstdint>
#include <string>

namespace Assets::Code {

struct SortItem {
    std::string ID;
    std::string Name;
    std::string AvatarURL;
    int32_t Score = 0;
};

}  // namespace Assets::Code
