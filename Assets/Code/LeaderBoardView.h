#pragma once
// The leaderboard screen's list: the world's best rounds, then the player's own rank with the rows around it, one
// LeaderBoardItem a row. The list is asked for each time the screen opens; while it comes the screen says so, and
// when the server cannot be reached it says that and offers to try again: it is never blank and never waits on the
// frame. Friends would need a sign-in service, which the game does not have: that tab says so.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Assets/Code/LeaderBoardItem.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/SortItem.h"
#include "engine/core/Component.h"
#include "engine/render/Rendering.h"
#include "engine/time/Routine.h"
#include "engine/ui/UI.h"

namespace Assets::Code {

class WorldScores;

// One entry of a list the server sent, at its rank.
struct RankedItem {
    int64_t rank = 0;
    SortItem item;
};

// The rows of a list the server answered, under `key` ("top" or "rows"); nothing when the answer is not such a list
// or a row's name is not one of the generated names.
std::optional<std::vector<RankedItem>> ParseScoreRows(const std::string& json, const std::string& key);
// The rank of the player's own row in the server's answer for their standing ({"rows": [...], "own": I}); nothing
// when the player has no row there.
std::optional<int64_t> ParseOwnRank(const std::string& json);

class LeaderBoardView : public engine::Component {
public:
    enum class State { Closed, Loading, Failed, Empty, List, Friends };

    // Scene references.
    std::vector<LeaderBoardItem*> rows;  // the places of the list, top first
    engine::TextRenderer* status = nullptr;
    engine::Button* retryButton = nullptr;
    engine::TextRenderer* playerLabel = nullptr;
    engine::Button* newNameButton = nullptr;
    engine::Button* worldButton = nullptr;
    engine::Button* friendsButton = nullptr;
    engine::Color inkColor;  // the rows' text
    engine::Color ownColor;  // the player's own row

    static constexpr int kTopRows = 5;
    static constexpr int kAroundRows = 2;

    static LeaderBoardView* Instance(engine::Scene& scene);
    // The screen opens: the list is asked for again.
    void Open();
    void ShowWorld();
    void ShowFriends();
    State Shown() const { return state_; }
    // What the rows show now, with the player's own row (none: -1).
    const std::vector<RankedItem>& Entries() const { return entries_; }
    int OwnRow() const { return ownRow_; }

protected:
    void Start() override;
    void Update() override;

private:
    engine::Routine Load(uint64_t generation);
    void Show(State state);
    void Render();

    WorldScores* scores_ = nullptr;
    State state_ = State::Closed;
    uint64_t generation_ = 0;
    std::vector<RankedItem> entries_;
    int ownRow_ = -1;
    LocalizedStrings::ELocale renderedLocale_ = LocalizedStrings::ELocale::None;
};

}  // namespace Assets::Code
