#pragma once
// One row of the leaderboard: rank, name and score, and the player's picture, downloaded and kept in the data
// folder under the player's id.
#include <string>

#include "engine/core/Component.h"
#include "engine/render/Rendering.h"
#include "engine/time/Routine.h"

namespace Assets::Code {

class LeaderBoardItem : public engine::Component {
public:
    engine::TextRenderer* Index = nullptr;
    engine::TextRenderer* Score = nullptr;
    engine::TextRenderer* Name = nullptr;
    engine::TextureWidget* Avatar = nullptr;
    std::string Id;

    // Setting the address starts the download of the picture.
    void avatarURL(const std::string& url) { StartRoutine(SetAvatar(url)); }
    engine::Routine SetAvatar(std::string imageUrl);
};

}  // namespace Assets::Code
