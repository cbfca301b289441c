/*
 * Gives the player a lasting id and name, and carries finished rounds from files in the outbox
 * folder to the scores' address. Submit writes a round to disk before anything is sent, and
 * SendWaiting then starts Send, which posts the files one after another. Start takes the same path
 * for files left by an earlier launch. At most one Send runs at a time: sending_ guards it, and
 * sendAgain_ asks the running one for another pass.
 */
#include "Assets/Code/WorldScores.h"

#include <cstdio>
#include <random>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/web/WebRequest.h"

namespace Assets::Code {

namespace {

// Four 32-bit parts make the 128 bits. They are joined in this order, so reordering the keys would
// change the id of a player already stored.
constexpr const char* kIdKeys[] = {"PlayerId0", "PlayerId1", "PlayerId2", "PlayerId3"};
constexpr const char* kAdjectiveKey = "PlayerNameAdjective";
constexpr const char* kAnimalKey = "PlayerNameAnimal";
// The server's answer is a line of JSON.
constexpr std::size_t kAnswerCap = 4096;

// Not the game's generator: that one is seeded, and a draw from it would change the crops of the round.
unsigned RandomWord() {
    static std::random_device device;
    return device();
}

// The server has answered for the round: stored, or refused for a reason that sending it again would not change.
// Anything else (no answer, busy, too many at once, a server fault) leaves it for a later try.
bool Answered(long status) { return status == 200 || status == 400 || status == 409 || status == 413 || status == 422; }

}  // namespace

std::string WorldScores::AddressBeside(const std::string& digestAddress) {
    // "http://host/hash" gives "http://host/scores"; a page's "hash", relative to the page, gives "scores".
    const std::size_t scheme = digestAddress.find("://");
    const std::size_t slash = digestAddress.rfind('/');
    if (digestAddress.empty()) return {};
    if (scheme != std::string::npos && (slash == std::string::npos || slash < scheme + 3))
        return digestAddress + "/scores";
    if (slash == std::string::npos) return "scores";
    return digestAddress.substr(0, slash + 1) + "scores";
}

WorldScores* WorldScores::Instance(engine::Scene& scene) { return scene.FindObjectOfType<WorldScores>(true); }

void WorldScores::Start() {
    EnsurePlayer();
    SendWaiting();
}

void WorldScores::EnsurePlayer() {
    // The id is built by appending, so a second run would double it; every later call ends here.
    if (!playerId_.empty()) return;
    engine::KeyValueStore& store = GetEngine().Store();
    bool made = false;
    for (const char* key : kIdKeys) {
        // A part already stored is kept, and only missing ones are drawn.
        if (store.HasKey(key)) continue;
        store.SetInt(key, static_cast<int>(RandomWord()));
        made = true;
    }
    char hex[9];
    for (const char* key : kIdKeys) {
        // The cast and the zero padding give exactly eight digits for any stored value: -1 becomes
        // "ffffffff", 10 becomes "0000000a". Four parts thus make the 32 digits of IsPlayerId.
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(store.GetInt(key)));
        playerId_ += hex;
    }
    name_ = {store.GetInt(kAdjectiveKey, -1), store.GetInt(kAnimalKey, -1)};
    if (!PlayerNames::Valid(name_)) {
        name_ = {static_cast<int>(RandomWord() % static_cast<unsigned>(PlayerNames::AdjectiveCount())),
                 static_cast<int>(RandomWord() % static_cast<unsigned>(PlayerNames::AnimalCount()))};
        store.SetInt(kAdjectiveKey, name_.adjective);
        store.SetInt(kAnimalKey, name_.animal);
        made = true;
    }
    if (made) store.Save();
}

const std::string& WorldScores::PlayerId() {
    EnsurePlayer();
    return playerId_;
}

PlayerName WorldScores::Name() {
    EnsurePlayer();
    return name_;
}

void WorldScores::RollName() {
    EnsurePlayer();
    const int pairs = PlayerNames::AdjectiveCount() * PlayerNames::AnimalCount();
    const int now = name_.adjective * PlayerNames::AnimalCount() + name_.animal;
    // Steps 1 to pairs - 1 places onward, wrapping round, so it can't land on the present name.
    // With 3 adjectives and 4 animals, the name {1, 2} is 6; a draw of 10 gives 17 % 12 = 5, which
    // is {1, 1}. It needs at least two pairs, or the modulo would be by zero.
    const int next = (now + 1 + static_cast<int>(RandomWord() % static_cast<unsigned>(pairs - 1))) % pairs;
    name_ = {next / PlayerNames::AnimalCount(), next % PlayerNames::AnimalCount()};
    GetEngine().Store().SetInt(kAdjectiveKey, name_.adjective);
    GetEngine().Store().SetInt(kAnimalKey, name_.animal);
    GetEngine().Store().Save();
}

std::string WorldScores::Outbox() const { return GetEngine().DataFolderPath() + "/" + kOutboxFolder; }

// Empty when the game or its levels manager is not found; Send then stops before its first
// request.
std::string WorldScores::Address() const {
    const GameManager* game = GameManager::Instance(GetScene());
    const LevelsManager* levels = game ? game->LManager : nullptr;
    return levels ? AddressBeside(levels->GetConfig<std::string>("GetHashCodePath")) : std::string();
}

std::size_t WorldScores::Waiting() const { return engine::Files::ListFiles(Outbox()).size(); }

void WorldScores::Submit(const std::string& replay, std::uint64_t steps) {
    // A replay exactly at either limit still passes.
    if (replay.size() > maxReplayBytes || steps > maxReplaySteps) {
        engine::Log::Error("The round is not sent to the world leaderboard: its replay is " +
                               std::to_string(replay.size()) + " bytes and " + std::to_string(steps) +
                               " steps, more than the " + std::to_string(maxReplayBytes) + " bytes and " +
                               std::to_string(maxReplaySteps) + " steps it takes",
                           ToString());
        return;
    }
    // Named by its digest: the same round kept twice is one file.
    const std::string file = Outbox() + "/" + engine::Digest::Md5Hex(std::string_view(replay)) + ".txt";
    if (!engine::Files::CreateDirectories(Outbox()) || !engine::Files::WriteAtomically(file, replay)) {
        engine::Log::Error("The round could not be kept for the world leaderboard", ToString());
        return;
    }
    engine::Files::PersistChanges();
    SendWaiting();
}

void WorldScores::SendWaiting() {
    if (sending_) {
        sendAgain_ = true;
        return;
    }
    if (GetEngine().Web().Offline() || Waiting() == 0) return;
    // Set before the routine starts, because Send clears it when it ends; setting it afterwards
    // could undo that.
    sending_ = true;
    StartRoutine(Send());
}

engine::Routine WorldScores::Send() {
    const std::string address = Address();
    bool stop = address.empty();
    if (stop) engine::Log::Error("No address for the world leaderboard: its rounds wait", ToString());
    while (!stop) {
        // Cleared before the folder is listed: a round submitted during the waits below sets it
        // again and gets another pass.
        sendAgain_ = false;
        for (const std::string& name : engine::Files::ListFiles(Outbox())) {
            const std::string path = Outbox() + "/" + name;
            auto replay = engine::Files::ReadAllText(path);
            if (!replay) continue;
            // Id and name are read for each request, so a name rolled meanwhile goes with the next
            // round sent.
            const std::string url = address + "?player=" + engine::UrlEncode(PlayerId()) +
                                    "&name=" + engine::UrlEncode(PlayerNames::WireText(Name()));
            auto request = GetEngine().Web().PostText(url, *replay, kAnswerCap);
            co_await engine::WaitForJob(request);
            // One unanswered round, say status 503, ends the whole run, even if sendAgain_ is set.
            // Its file and those after it stay for the next SendWaiting.
            if (!Answered(request->Status())) {
                engine::Log::Info("The world leaderboard did not take a round now (" + request->Error() +
                                  "); it waits for a later start");
                stop = true;
                break;
            }
            // A refusal such as 422 is logged, then its file is deleted just as after a 200;
            // otherwise it would be sent again on every run.
            if (request->Status() != 200)
                engine::Log::Error("The world leaderboard refused a round: " + request->Text(), ToString());
            engine::Files::Delete(path);
            engine::Files::PersistChanges();
        }
        if (!sendAgain_) break;
    }
    // Each way out of the loop comes through here; were the flag left set, SendWaiting would never
    // start another run.
    sending_ = false;
}

}  // namespace Assets::Code
