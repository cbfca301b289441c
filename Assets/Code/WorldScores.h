#pragma once
// The player's side of the world leaderboard: who the player is there, and the rounds on their way to it.
//
// A player has no account: a random id made at the first launch and a generated name (PlayerNames.h), both kept in
// the store, are all the server ever learns. A round that beats the player's best is kept in the outbox folder and
// sent in the background; it leaves the outbox only once the server has answered for it (stored, or refused for
// good), so a round sent while offline or to a server that is down waits for a later start. The server knows a
// replay it has seen by its digest, so a round sent again after an answer that was lost is not counted twice.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Assets/Code/PlayerNames.h"
#include "Assets/Code/WorldLimits.h"
#include "engine/core/Component.h"
#include "engine/time/Routine.h"

namespace Assets::Code {

class WorldScores : public engine::Component {
public:
    static constexpr const char* kOutboxFolder = "outbox";
    // Where the scores live: beside the configuration, on the server the game asks for its digests.
    static std::string AddressBeside(const std::string& digestAddress);

    static WorldScores* Instance(engine::Scene& scene);

    // 32 lower-case hexadecimal digits, made once and kept.
    const std::string& PlayerId();
    PlayerName Name();
    // Another generated name, never the one the player has now; kept at once.
    void RollName();

    // What the server takes (WorldLimits.h); a round past them is not sent.
    std::size_t maxReplayBytes = WorldLimits::kMaxReplayBytes;
    std::uint64_t maxReplaySteps = WorldLimits::kMaxReplaySteps;

    // Keeps the replay of a finished round and sends it: the launch's steps up to the round's end, `steps` of them
    // (a replay is exact only from the launch, so the rounds played before it in the launch are in it too). A
    // replay past the server's limits is not kept: the server would refuse it for good.
    void Submit(const std::string& replay, std::uint64_t steps);
    // Sends what waits in the outbox, unless it is being sent already or the game is offline.
    void SendWaiting();
    // A round of the outbox is on its way.
    bool Sending() const { return sending_; }
    // The rounds that wait in the outbox.
    std::size_t Waiting() const;
    // The scores' address ("http://host:port/scores").
    std::string Address() const;

protected:
    void Start() override;

private:
    void EnsurePlayer();
    engine::Routine Send();
    std::string Outbox() const;

    std::string playerId_;
    PlayerName name_;
    bool sending_ = false;
    bool sendAgain_ = false;  // a round came while the outbox was being sent
};

}  // namespace Assets::Code
