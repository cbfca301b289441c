// The game's side of the world leaderboard, against the real server on 127.0.0.1: a new best is sent once the round
// is over and appears on the list the leaderboard screen shows; offline or with the server down it waits in the
// outbox for a later start; the screen says what it is waiting for or what went wrong.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>

#include "Assets/Code/LeaderBoardView.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/PlayerNames.h"
#include "Assets/Code/Rules/Drag.h"
#include "Assets/Code/WorldLimits.h"
#include "Assets/Code/WorldScores.h"
#include "GameFixture.h"
#include "apps/haymaw-config-server/ConfigServer.h"
#include "apps/haymaw-scores/ScoresService.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/time/Jobs.h"

namespace fs = std::filesystem;
using Assets::Code::LeaderBoardView;
using Assets::Code::LocalizedStrings;
using Assets::Code::PlayerName;
using Assets::Code::WorldScores;
namespace PlayerNames = Assets::Code::PlayerNames;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A port nobody listens on: taken from the system and given back at once.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(s);
    EXPECT_TRUE(taken);
    return taken ? ntohs(address.sin_port) : 0;
}

class WorldScoresTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        root = dataDir.string() + "-server";
        fs::remove_all(root);
        fs::create_directories(root);
        port = FreePort();
        // The game and the server share one configuration, which names this server.
        std::string config = ReadAll(fs::path(HAYMAW_RESOURCE_DIR) / "Config/GameConfig.xml");
        config =
            std::regex_replace(config, std::regex("http://127.0.0.1:8642"), "http://127.0.0.1:" + std::to_string(port));
        std::ofstream(root / "GameConfig_1.0.xml", std::ios::binary) << config;
        std::ofstream(root / "Localize_1.0.xml", std::ios::binary)
            << ReadAll(fs::path(HAYMAW_RESOURCE_DIR) / "Config/Localize.xml");
        fs::create_directories(dataDir);
        std::ofstream(dataDir / "GameConfig_1.0.xml", std::ios::binary) << config;
    }
    void TearDown() override {
        recorder.reset();
        GameTest::TearDown();
        server.reset();
        service.reset();
        fs::remove_all(root);
    }

    void Serve(const std::function<void(haymaw::ScoresOptions&)>& adjust = nullptr) {
        std::string error;
        auto store = haymaw::OpenScores((root / "scores.db").string(), error);
        ASSERT_TRUE(store) << error;
        haymaw::ScoresOptions options{root.string(), HAYMAW_RESOURCE_DIR, "*"};
        options.beforeVerify = [this] { ++verified; };
        if (adjust) adjust(options);
        service = std::make_unique<haymaw::ScoresService>(options, std::move(store));
        ASSERT_TRUE(service->KeepPublished(error)) << error;
        haymaw::ConfigServerOptions serverOptions{root.string(), "127.0.0.1", port, [this](const std::string& line) {
                                                      std::lock_guard lock(logMutex);
                                                      if (line.find("/scores") != std::string::npos) ++scoreRequests;
                                                  }};
        serverOptions.extraRoutes = [this](httplib::Server& s) { service->Register(s); };
        serverOptions.extraBodyLimit = service->BodyLimit();
        server = std::make_unique<haymaw::ConfigServer>(serverOptions);
        ASSERT_TRUE(server->Start(error)) << error;
    }
    int ScoreRequests() {
        std::lock_guard lock(logMutex);
        return scoreRequests;
    }
    std::string Top() {
        httplib::Client client("127.0.0.1", port);
        auto res = client.Get("/scores/top?n=10");
        return res ? res->body : std::string();
    }

    // A launch on the data folder, as a player starts the game; recorded, as the game records every launch.
    void Launch(bool online) {
        recorder.reset();
        play.reset();
        this->online = online;
        MakeEngine();
        E().Web().SetTimeouts(timeouts);
        // The board the seed deals, as the server's replay of the round deals it too.
        Build();
        recorder = std::make_unique<haymaw::RoundRecorder>(E(), (dataDir / "replays").string());
        Settle();
    }
    // Frames until no request has been on its way for a few frames (each ends within its time limits): a routine
    // that waits for one request and then sends another is done too.
    void Settle() {
        for (int quiet = 0; quiet < 5;) {
            Frames(1);
            quiet = E().Web().Pending() > 0 ? 0 : quiet + 1;
            E().Jobs().WaitAll();
        }
    }
    // A round played to its end: a few good drags for a score, then any, until the moves run out.
    int PlayRound() {
        EXPECT_TRUE(play->EnterGame());
        for (int i = 0; i < 400 && !play->RoundOver(); ++i) {
            auto best =
                i < 3 ? Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(play->Board()), 10) : std::nullopt;
            Assets::Code::Rules::Drag d =
                best ? best->drag : Assets::Code::Rules::AllDrags()[static_cast<size_t>(i * 7 % 40)];
            if (!play->Drag(d.direction, d.line, d.cells)) break;
        }
        EXPECT_TRUE(play->RoundOver());
        Frames(30);
        return L().score;
    }
    WorldScores& Scores() { return *WorldScores::Instance(S()); }
    LeaderBoardView& View() { return *LeaderBoardView::Instance(S()); }
    std::string Text(const char* key) { return LocalizedStrings::Instance(S())->GetString(key); }
    // A part of the leaderboard screen.
    engine::Object* Part(const char* name) { return S().FindObject("LeaderBoard")->FindChild(name); }
    std::string Status() { return Part("Status")->GetComponent<engine::TextRenderer>()->text; }
    bool Shown(const char* name) {
        engine::Object* o = Part(name);
        return o && o->ActiveInHierarchy();
    }

    fs::path root;
    int port = 0;
    std::unique_ptr<haymaw::ScoresService> service;
    std::unique_ptr<haymaw::ConfigServer> server;
    std::unique_ptr<haymaw::RoundRecorder> recorder;
    engine::WebTimeouts timeouts;
    std::atomic<int> verified{0};
    std::mutex logMutex;
    int scoreRequests = 0;
};

}  // namespace

TEST_F(WorldScoresTest, ARoundPlayedInTheGameIsOnTheWorldListOnceTheServerReplayedIt) {
    Serve();
    Launch(true);
    const std::string id = Scores().PlayerId();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    const int score = PlayRound();
    ASSERT_GT(score, 0);
    Settle();
    EXPECT_EQ(Scores().Waiting(), 0u);
    EXPECT_EQ(verified.load(), 1);
    const std::string wire = PlayerNames::WireText(Scores().Name());
    // The world's list shows the name and the score; the id, which sends rounds in the player's name, stays private.
    EXPECT_EQ(Top(),
              "{\"top\": [{\"rank\": 1, \"name\": \"" + wire + "\", \"score\": " + std::to_string(score) + "}]}\n");

    // Another player's better round, under the same name as this player's: the list does not tell them apart.
    {
        std::string error;
        auto store = haymaw::OpenScores((root / "scores.db").string(), error);
        ASSERT_TRUE(store) << error;
        ASSERT_TRUE(store->Record({std::string(32, 'e'), wire, score + 100, "another", "config", 1}, error)) << error;
    }

    // The next launch is the same player, and its leaderboard shows which round is theirs.
    Launch(true);
    EXPECT_EQ(Scores().PlayerId(), id);
    ASSERT_TRUE(play->Press("LeaderboardButton"));
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Loading);
    EXPECT_EQ(Status(), Text("LeaderboardLoading"));
    Settle();
    ASSERT_EQ(View().Shown(), LeaderBoardView::State::List);
    ASSERT_EQ(View().Entries().size(), 2u);
    EXPECT_EQ(View().OwnRow(), 1);
    EXPECT_FALSE(Shown("Status"));
    const std::string nameText = PlayerNames::Text(Scores().Name(), LocalizedStrings::ELocale::EN);
    auto* other = Part("Row0")->GetComponent<Assets::Code::LeaderBoardItem>();
    auto* row = Part("Row1")->GetComponent<Assets::Code::LeaderBoardItem>();
    EXPECT_EQ(other->Index->text, "1");
    EXPECT_EQ(other->Score->text, std::to_string(score + 100));
    EXPECT_EQ(other->Name->text, nameText);
    EXPECT_EQ(row->Index->text, "2");
    EXPECT_EQ(row->Score->text, std::to_string(score));
    EXPECT_EQ(row->Name->text, nameText);
    EXPECT_TRUE(row->Score->color == View().ownColor) << "the player's own row stands out";
    EXPECT_FALSE(other->Score->color == View().ownColor);
    EXPECT_FALSE(Shown("Row2"));

    // Friends is not a blank list: it says what it lacks. World brings the list back.
    ASSERT_TRUE(play->Press("FriendsButton"));
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Friends);
    EXPECT_EQ(Status(), Text("FriendsNeedSignIn"));
    EXPECT_FALSE(Shown("Row0"));
    ASSERT_TRUE(play->Press("WorldButton"));
    Settle();
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::List);

    // Another name: shown at once, kept for the next launch, and the next round goes under it.
    const PlayerName before = Scores().Name();
    ASSERT_TRUE(play->Press("NewNameButton"));
    EXPECT_NE(Scores().Name(), before);
    const PlayerName rolled = Scores().Name();
    auto* label = Part("PlayerName")->GetComponent<engine::TextRenderer>();
    EXPECT_NE(label->text.find(PlayerNames::Text(rolled, LocalizedStrings::ELocale::EN)), std::string::npos)
        << label->text;
    Launch(true);
    EXPECT_EQ(Scores().Name(), rolled);
    EXPECT_EQ(verified.load(), 1) << "a start with nothing waiting sends nothing";
}

TEST_F(WorldScoresTest, ARoundPlayedOfflineWaitsAndALaterStartSendsItOnce) {
    Serve();
    // Before any round the world list is empty, and says so truthfully.
    Launch(true);
    ASSERT_TRUE(play->Press("LeaderboardButton"));
    Settle();
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Empty);
    EXPECT_EQ(Status(), Text("LeaderboardEmpty"));
    EXPECT_FALSE(Shown("RetryButton"));
    const int requestsOnline = ScoreRequests();
    EXPECT_GT(requestsOnline, 0);

    Launch(false);
    const int score = PlayRound();
    ASSERT_GT(score, 0);
    Settle();
    EXPECT_EQ(Scores().Waiting(), 1u) << "kept for later";
    // What waits is the launch up to the round's end, and no further.
    for (const auto& kept : fs::directory_iterator(dataDir / WorldScores::kOutboxFolder)) {
        const std::string replay = ReadAll(kept.path());
        const std::string end = "mark end 1 " + std::to_string(score) + " over\n";
        EXPECT_EQ(replay.substr(replay.size() - std::min(replay.size(), end.size())), end);
        EXPECT_LT(replay.size(), Assets::Code::WorldLimits::kMaxReplayBytes);
    }
    // The offline leaderboard says it cannot reach the server, and nothing at all has gone out.
    View().Open();
    Settle();
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Failed);
    EXPECT_EQ(ScoreRequests(), requestsOnline) << "sent while offline";
    EXPECT_EQ(Top(), "{\"top\": []}\n");

    Launch(true);
    Settle();
    EXPECT_EQ(Scores().Waiting(), 0u);
    EXPECT_NE(Top().find("\"score\": " + std::to_string(score)), std::string::npos) << Top();
    EXPECT_EQ(verified.load(), 1);
    Launch(true);
    Launch(true);
    EXPECT_EQ(verified.load(), 1) << "sent twice";
}

TEST_F(WorldScoresTest, WithTheServerDownTheScreenSaysSoAndTheRoundWaitsUntilItAnswers) {
    Launch(true);
    const int score = PlayRound();
    ASSERT_GT(score, 0);
    Settle();
    EXPECT_EQ(Scores().Waiting(), 1u) << "no answer: the round is not lost";
    // A later start with the server still down: the round still waits, and the screen says what is wrong.
    Launch(true);
    EXPECT_EQ(Scores().Waiting(), 1u);
    ASSERT_TRUE(play->Press("LeaderboardButton"));
    EXPECT_EQ(Status(), Text("LeaderboardLoading"));
    Settle();
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Failed);
    EXPECT_EQ(Status(), Text("LeaderboardFailed"));
    EXPECT_TRUE(Shown("RetryButton"));
    EXPECT_FALSE(Shown("Row0"));

    // The server comes back: trying again sends the round that waited, then shows it on the list.
    Serve();
    ASSERT_TRUE(play->Press("RetryButton"));
    Settle();
    EXPECT_EQ(Scores().Waiting(), 0u);
    ASSERT_EQ(View().Shown(), LeaderBoardView::State::List);
    EXPECT_EQ(View().OwnRow(), 0);
    EXPECT_FALSE(Shown("RetryButton"));
    EXPECT_EQ(Part("Row0")->GetComponent<Assets::Code::LeaderBoardItem>()->Score->text, std::to_string(score));
    Launch(true);
    EXPECT_EQ(verified.load(), 1) << "sent twice";
}

TEST_F(WorldScoresTest, ARoundTheServerRefusesForGoodLeavesTheOutboxOnceAndIsLogged) {
    // A server that takes shorter replays than the game's: its "too long" is an answer for good.
    Serve([](haymaw::ScoresOptions& o) { o.maxSteps = 100; });
    engine::LogCapture log;
    Launch(true);
    ASSERT_GT(PlayRound(), 0);
    Settle();
    EXPECT_EQ(Scores().Waiting(), 0u) << "a refused round is not sent again";
    EXPECT_EQ(verified.load(), 0);
    EXPECT_TRUE(log.Contains("The world leaderboard refused a round: {\"error\": \"too long", engine::LogLevel::Error));
    EXPECT_EQ(Top(), "{\"top\": []}\n");
    const int requests = ScoreRequests();
    Launch(true);
    EXPECT_EQ(ScoreRequests(), requests);
}

TEST_F(WorldScoresTest, ARoundPastWhatTheServerTakesIsNotSentAtAll) {
    Serve();
    engine::LogCapture log;
    Launch(true);
    Scores().maxReplayBytes = 1000;
    ASSERT_GT(PlayRound(), 0);
    Settle();
    EXPECT_EQ(Scores().Waiting(), 0u);
    EXPECT_EQ(ScoreRequests(), 0);
    EXPECT_TRUE(log.Contains("The round is not sent to the world leaderboard", engine::LogLevel::Error));
}

TEST_F(WorldScoresTest, AServerThatNeverAnswersLeavesTheScreenLoadingWhileTheGameRunsThenSaysSo) {
    // A server that takes the connection and never answers.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(s, 8), 0);
    timeouts = {engine::SecondsToMicros(2), engine::SecondsToMicros(2)};
    Launch(true);
    ASSERT_TRUE(play->Press("LeaderboardButton"));
    // The frames go on while the answer does not come (half a second of them, in far less than the two seconds the
    // request may take), and the screen says what it waits for.
    Frames(30);
    EXPECT_GT(E().Web().Pending(), 0u);
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Loading);
    EXPECT_EQ(Status(), Text("LeaderboardLoading"));
    Settle();
    EXPECT_EQ(View().Shown(), LeaderBoardView::State::Failed);
    EXPECT_TRUE(Shown("RetryButton"));
    ::close(s);
}

TEST(PlayerNames, EveryPairIsANameInEveryLanguageAndOnlyThePairsPass) {
    using L = LocalizedStrings::ELocale;
    const L locales[] = {L::EN, L::RU, L::FR, L::IT, L::DE, L::ES, L::ZH, L::JA, L::KO};
    for (L locale : locales) {
        std::set<std::string> seen;
        for (int a = 0; a < PlayerNames::AdjectiveCount(); ++a)
            for (int b = 0; b < PlayerNames::AnimalCount(); ++b) {
                const std::string text = PlayerNames::Text({a, b}, locale);
                EXPECT_FALSE(text.empty());
                EXPECT_TRUE(seen.insert(text).second) << "two pairs read alike: " << text;
                EXPECT_EQ(PlayerNames::Parse(PlayerNames::WireText({a, b})), (PlayerName{a, b}));
            }
    }
    // The adjective agrees with the animal where the language wants it.
    auto name = [](const char* wire) { return *PlayerNames::Parse(wire); };
    const struct {
        const char* wire;
        L locale;
        const char* text;
    } agreeing[] = {
        {"Sly Goat", L::FR, "Chèvre rusée"},       {"Sly Pig", L::FR, "Cochon rusé"},
        {"Proud Goose", L::FR, "Oie fière"},       {"Calm Rooster", L::DE, "Ruhiger Hahn"},
        {"Calm Goat", L::DE, "Ruhige Ziege"},      {"Calm Pig", L::DE, "Ruhiges Schwein"},
        {"Calm Goat", L::RU, "Спокойная коза"},    {"Calm Horse", L::RU, "Спокойный конь"},
        {"Sleepy Goat", L::ES, "Cabra dormilona"}, {"Sleepy Pig", L::ES, "Cerdo dormilón"},
        {"Calm Cat", L::IT, "Gatto calmo"},        {"Calm Duck", L::IT, "Anatra calma"},
        {"Calm Goat", L::JA, "おだやかなヤギ"},    {"Calm Goat", L::KO, "차분한 염소"},
        {"Fluffy Duck", L::ZH, "毛茸茸的鸭子"},    {"Calm Goat", L::EN, "Calm Goat"},
    };
    for (const auto& c : agreeing) EXPECT_EQ(PlayerNames::Text(name(c.wire), c.locale), c.text) << c.wire;
    for (const char* text : {"", "Calm", "calm goat", "Calm  Goat", " Calm Goat", "Calm Goat ", "Goat Calm",
                             "Calm Goat\n", "Calm Dragon", "Ruhige Ziege", "I am the best", "Calm Goat Calm Goat"})
        EXPECT_FALSE(PlayerNames::Parse(text)) << '"' << text << '"';

    // The server takes no other name: free text is refused before anything else is looked at.
    const fs::path dir = fs::temp_directory_path() / ("haymaw-names-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string error;
    auto store = haymaw::OpenScores((dir / "scores.db").string(), error);
    ASSERT_TRUE(store) << error;
    {
        haymaw::ScoresService service({dir.string(), HAYMAW_RESOURCE_DIR}, std::move(store));
        for (const char* bad : {"I am the best", "calm goat", "Calm Goat\n", "Ruhige Ziege"}) {
            haymaw::ScoresAnswer a = service.Submit("x\n", std::string(32, 'a'), bad, "127.0.0.1");
            EXPECT_EQ(a.status, 400) << bad;
            EXPECT_NE(a.json.find("generated names"), std::string::npos) << a.json;
        }
        haymaw::ScoresAnswer good = service.Submit("x\n", std::string(32, 'a'), "Calm Goat", "127.0.0.1");
        EXPECT_EQ(good.json.rfind("{\"error\": \"damaged", 0), 0u) << good.json;
    }
    fs::remove_all(dir);
}

TEST(WorldScoresAddress, TheScoresLiveBesideTheDigests) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8642/hash", "http://127.0.0.1:8642/scores"},
        {"https://example.org/game/hash", "https://example.org/game/scores"},
        {"https://example.org", "https://example.org/scores"},
        {"hash", "scores"},  // a page: on its own origin
        {"", ""},
    };
    for (auto [digests, scores] : cases) EXPECT_EQ(WorldScores::AddressBeside(digests), scores) << digests;
}

TEST(WorldScoresLists, ThePlayersOwnRowIsTheOneTheStandingPointsAt) {
    const std::string rows = R"({"rows": [{"rank": 4, "name": "Calm Goat", "score": 90}, )"
                             R"({"rank": 5, "name": "Sly Hen", "score": 80}], "own": )";
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {rows + "1}", 5},
        {rows + "0}", 4},
        {rows + "2}", std::nullopt},  // past the rows
        {rows + "null}", std::nullopt},
        {rows + "-1}", std::nullopt},
        {R"({"rows": [], "own": null})", std::nullopt},
        {R"({"rows": [{"rank": 4, "name": "Calm Goat", "score": 90}]})", std::nullopt},
        {R"({"rows": [{"rank": 4, "name": "Anyone", "score": 90}], "own": 0})", std::nullopt},
    };
    for (const auto& [json, rank] : cases) EXPECT_EQ(Assets::Code::ParseOwnRank(json), rank) << json;
}
