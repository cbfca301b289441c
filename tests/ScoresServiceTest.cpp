// The world leaderboard's routes on a real server: a round is stored only when its replay gives its score.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "Assets/Code/Rules/Drag.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw-config-server/ConfigServer.h"
#include "apps/haymaw-scores/ScoresService.h"
#include "apps/haymaw/Playback.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/host/Engine.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"
#include "engine/web/WebRequest.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One round played to its end by a good player, as the game records it: made once, it takes a while.
const std::string& HonestReplay() {
    static const std::string replay = [] {
        const fs::path data = fs::temp_directory_path() / ("haymaw-scores-round-" + std::to_string(::getpid()));
        fs::remove_all(data);
        {
            engine::HeadlessPlatform p;
            engine::Engine e(p,
                             {HAYMAW_RESOURCE_DIR, data.string(), 11, true, true, haymaw::kAppName, haymaw::kAppTitle});
            haymaw::BuildGameScene(e);
            haymaw::Playback play(e, p);
            play.Attach();
            haymaw::RoundRecorder recorder(e, (data / "replays").string());
            if (!play.EnterGame()) return std::string();
            // A few good drags for a score, then any drags, so that the moves run out soon.
            for (int i = 0; i < 400 && !play.RoundOver(); ++i) {
                auto best = i < 3 ? Assets::Code::Rules::BestDrag(Assets::Code::Rules::FromRows(play.Board()), 10)
                                  : std::nullopt;
                Assets::Code::Rules::Drag d =
                    best ? best->drag : Assets::Code::Rules::AllDrags()[static_cast<size_t>(i * 7 % 40)];
                if (!play.Drag(d.direction, d.line, d.cells)) break;
            }
            play.Frames(30);
        }
        std::string text;
        for (const std::string& n : engine::Files::ListFiles((data / "replays").string()))
            if (n.rfind("replay-", 0) == 0) text = ReadAll(data / "replays" / n);
        fs::remove_all(data);
        return text;
    }();
    return replay;
}

std::string Replace(const std::string& text, const std::string& pattern, const std::string& with) {
    return std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
}

// The replay without the lines of its drag number `n`, from the press to the release.
std::string WithoutDrag(const std::string& text, int n) {
    std::string out;
    int drag = -1;
    bool inside = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        if (line.rfind("d ", 0) == 0) inside = ++drag == n;
        if (!inside) out += line;
        if (line.find("u ") != std::string::npos) inside = false;
    }
    return out;
}

// The replay with the press, moves and release of its drag number `n` (0 is the tap that starts the game) moved one
// cell across the way they drag: the same gesture on the neighbouring row or column.
std::string MovedDrag(const std::string& text, int n) {
    std::string out;
    int drag = -1;
    bool inside = false;
    size_t start = 0;
    float shiftX = 0, shiftY = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        if (line.rfind("d ", 0) == 0) inside = ++drag == n;
        if (inside && line.size() > 2 && (line[0] == 'd' || line[0] == 'm' || line[0] == 'u')) {
            std::istringstream in(line.substr(2));
            float x = 0, y = 0;
            in >> x >> y;
            if (line[0] == 'd') {
                // The first move says which way it goes; the shift is across it.
                size_t next = text.find('\n', start);
                std::istringstream move(text.substr(start + 2, next - start - 2));
                float mx = 0, my = 0;
                move >> mx >> my;
                bool horizontal = std::abs(mx - x) > std::abs(my - y);
                // The board's cell and its middle column and row, in the screen pixels of a 540x960 replay.
                const float cell = 93.06f, middleX = 269.66f, middleY = 355.7f;
                shiftX = horizontal ? 0 : (x < middleX ? cell : -cell);
                shiftY = horizontal ? (y < middleY ? cell : -cell) : 0;
            }
            line = std::string(1, line[0]) + " " + std::to_string(x + shiftX) + " " + std::to_string(y + shiftY) + "\n";
        }
        out += line;
        if (line.rfind("u ", 0) == 0) inside = false;
    }
    return out;
}

// A player's id as the game makes it: 32 lower-case hexadecimal digits, here the number `n`.
std::string Player(int n) {
    char id[40];
    std::snprintf(id, sizeof id, "%032x", n);
    return id;
}

enum class Backend { kSqlite, kPostgres };

std::string UniqueName() {
    static std::atomic<int> serial{0};
    return "haymaw_verify_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
}

void Admin(const std::string& conninfo, const std::string& command) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(conn, command.c_str());
    EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
}

struct Answer {
    int status = 0;
    std::string body;
};

class ScoresServiceTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = fs::temp_directory_path() / ("haymaw-verify-" + std::to_string(::getpid()) + "-" + info->name());
        base = base.string().substr(0, base.string().find('/', base.string().rfind("haymaw-verify")));
        fs::remove_all(base);
        fs::create_directories(base / "root");
        std::ofstream(base / "root" / "Localize_1.0.xml") << "<texts/>";
        if (GetParam() == Backend::kPostgres) {
            const char* file = std::getenv("HAYMAW_TEST_POSTGRES");
            ASSERT_TRUE(file) << "HAYMAW_TEST_POSTGRES names no server: run through ctest";
            std::ifstream in(file);
            ASSERT_TRUE(std::getline(in, pgServer));
            database = UniqueName();
            Admin(pgServer, "CREATE DATABASE " + database);
        }
        ASSERT_FALSE(HonestReplay().empty()) << "no round was recorded";
    }
    void TearDown() override {
        server.reset();
        service.reset();
        if (!database.empty()) Admin(pgServer, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        fs::remove_all(base);
    }

    void Serve(const std::function<void(haymaw::ScoresOptions&)>& adjust = nullptr) {
        server.reset();
        service.reset();
        std::string error;
        auto store = GetParam() == Backend::kSqlite
                         ? haymaw::OpenScores((base / "scores.db").string(), error)
                         : haymaw::OpenPostgresScores(pgServer + " dbname=" + database, error);
        ASSERT_TRUE(store) << error;
        haymaw::ScoresOptions options{(base / "root").string(), HAYMAW_RESOURCE_DIR, "*"};
        if (adjust) adjust(options);
        service = std::make_unique<haymaw::ScoresService>(options, std::move(store));
        ASSERT_TRUE(service->KeepPublished(error)) << error;
        haymaw::ConfigServerOptions serverOptions{(base / "root").string(), "127.0.0.1", 0, [](const std::string&) {}};
        serverOptions.extraRoutes = [this](httplib::Server& s) { service->Register(s); };
        serverOptions.extraBodyLimit = service->BodyLimit();
        server = std::make_unique<haymaw::ConfigServer>(serverOptions);
        ASSERT_TRUE(server->Start(error)) << error;
    }

    Answer Get(const std::string& target) {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(120);
        auto res = client.Get(target.c_str());
        return res ? Answer{res->status, res->body} : Answer{};
    }
    // `forwardedFor`: an X-Forwarded-For header, as a load balancer (or a sender pretending) writes it.
    Answer Submit(const std::string& replay, const std::string& player = Player(1),
                  const std::string& name = "Calm Goat", const std::string& forwardedFor = "") {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(120);
        httplib::Headers headers;
        if (!forwardedFor.empty()) headers.emplace("X-Forwarded-For", forwardedFor);
        auto res = client.Post(("/scores?player=" + player + "&name=" + engine::UrlEncode(name)).c_str(), headers,
                               replay, "text/plain");
        return res ? Answer{res->status, res->body} : Answer{};
    }
    int RecordedScore() {
        std::smatch m;
        const std::string& r = HonestReplay();
        EXPECT_TRUE(std::regex_search(r, m, std::regex("mark end 1 (\\d+) over")));
        return m.empty() ? -1 : std::stoi(m[1]);
    }

    fs::path base;
    std::string pgServer, database;
    std::unique_ptr<haymaw::ScoresService> service;
    std::unique_ptr<haymaw::ConfigServer> server;
};

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::kSqlite ? "sqlite" : "postgres";
}
INSTANTIATE_TEST_SUITE_P(Sqlite, ScoresServiceTest, ::testing::Values(Backend::kSqlite), BackendName);
INSTANTIATE_TEST_SUITE_P(Postgres, ScoresServiceTest, ::testing::Values(Backend::kPostgres), BackendName);

}  // namespace

TEST_P(ScoresServiceTest, OnlyAnHonestRoundIsStoredAndEveryForgeryIsRefusedWithItsReason) {
    // One player sends the whole table: its pace is another test's.
    Serve([](haymaw::ScoresOptions& o) { o.perPlayerPerMinute = 100; });
    const std::string& honest = HonestReplay();
    const int score = RecordedScore();
    ASSERT_GT(score, 0);
    const std::size_t cap = haymaw::ScoresOptions{}.maxReplayBytes;
    const size_t lastLine = honest.rfind('\n', honest.size() - 2) + 1;
    struct Case {
        const char* what;
        std::string replay;
        int status;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"score edited", Replace(honest, "mark end 1 \\d+ over", "mark end 1 " + std::to_string(score + 50) + " over"),
         422, "score differs"},
        {"a drag left out", WithoutDrag(honest, 2), 422, "score differs"},
        {"a drag moved to another line", MovedDrag(honest, 1), 422, "score differs"},
        {"the round written twice in one file", honest + honest, 400, "damaged"},
        {"another configuration", Replace(honest, "config [0-9A-F]{32}", "config 0123456789ABCDEF0123456789ABCDEF"),
         422, "unknown configuration"},
        {"another version", Replace(honest, "version \\S+", "version 9.9"), 409, "another version"},
        {"truncated in a line", honest.substr(0, lastLine + 3), 400, "damaged"},
        {"truncated before its end", honest.substr(0, honest.find("mark end")), 422, "not a finished round"},
        {"not a replay", "hello\n", 400, "damaged"},
        {"oversized", honest + std::string(cap + 1 - honest.size(), '\n'), 413, "too big"},
        {"too long", honest + "w 300000\n", 413, "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.replay, honest);
        Answer a = Submit(c.replay);
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(a.body.rfind("{\"error\": \"" + c.reason, 0), 0u) << a.body;
    }
    // Far past the cap the body is not even read.
    EXPECT_EQ(Submit(honest + std::string(2 * cap, '\n')).status, 413);
    EXPECT_EQ(Get("/scores/top?n=10").body, "{\"top\": []}\n") << "a refused round was stored";

    const std::string stored = "{\"stored\": true, \"score\": " + std::to_string(score) + ", \"rank\": 1}\n";
    Answer first = Submit(honest);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, stored);
    // The same replay again, even under another player's name, is the round first recorded.
    Answer again = Submit(honest, Player(2), "Sly Hen");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, stored);
    EXPECT_EQ(Get("/scores/top?n=10").body,
              "{\"top\": [{\"rank\": 1, \"name\": \"Calm Goat\", \"score\": " + std::to_string(score) + "}]}\n");
    EXPECT_EQ(
        Get("/scores/rank?player=" + Player(1) + "&around=3").body,
        "{\"rows\": [{\"rank\": 1, \"name\": \"Calm Goat\", \"score\": " + std::to_string(score) + "}], \"own\": 0}\n");
    EXPECT_EQ(Get("/scores/rank?player=" + Player(2)).body, "{\"rows\": [], \"own\": null}\n");
    for (const std::string& bad :
         {std::string("/scores/top?n=0"), std::string("/scores/top?n=101"), std::string("/scores/top?n=x"),
          std::string("/scores/rank"), "/scores/rank?player=" + Player(1) + "&around=51"})
        EXPECT_EQ(Get(bad).status, 400) << bad;
}

TEST_P(ScoresServiceTest, ARoundPlayedWithAReplacedConfigurationIsCheckedWithTheKeptCopy) {
    // The same rules in another file: a line more makes another MD5.
    const std::string config = ReadAll(fs::path(HAYMAW_RESOURCE_DIR) / "Config" / "GameConfig.xml") + "\n\n";
    const std::string md5 = engine::Digest::Md5Hex(std::string_view(config));
    std::ofstream(base / "root" / "GameConfig_1.0.xml", std::ios::binary) << config;
    const std::string replay = Replace(HonestReplay(), "config [0-9A-F]{32}", "config " + md5);
    Serve();
    // Replaced since: the copy kept when it was served is what the round is checked with.
    std::ofstream(base / "root" / "GameConfig_1.0.xml", std::ios::binary) << "<replaced/>";
    Answer a = Submit(replay);
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_TRUE(fs::exists(base / "root" / ".published" / ("GameConfig-" + md5 + ".xml")));
    // The kept copies are not published.
    EXPECT_EQ(Get("/files/.published/GameConfig-" + md5 + ".xml").status, 400);
    // Without the kept copy that configuration is unknown.
    fs::remove_all(base / "root" / ".published");
    Answer b = Submit(Replace(replay, "\n$", "\nw 1\n"), Player(2));
    EXPECT_EQ(b.status, 422) << b.body;
    EXPECT_EQ(b.body.rfind("{\"error\": \"unknown configuration", 0), 0u) << b.body;
}

TEST_P(ScoresServiceTest, SubmissionsArePacedPerPlayerAndPerAddress) {
    Serve([](haymaw::ScoresOptions& o) {
        o.perPlayerPerMinute = 2;
        o.perAddressPerMinute = 3;
    });
    EXPECT_EQ(Submit("x\n", Player(1)).status, 400);
    EXPECT_EQ(Submit("x\n", Player(1)).status, 400);
    Answer player = Submit("x\n", Player(1));
    EXPECT_EQ(player.status, 429);
    EXPECT_NE(player.body.find("rate-limited"), std::string::npos) << player.body;
    // A sender's own X-Forwarded-For counts for nothing when no balancer is trusted.
    Answer address = Submit("x\n", Player(2), "Calm Goat", "203.0.113.9");
    EXPECT_EQ(address.status, 429) << "the fourth from one address";
    EXPECT_NE(address.body.find("this address"), std::string::npos) << address.body;
    for (const auto& [player, name] : std::vector<std::pair<std::string, std::string>>{{"", "A"}, {Player(1), ""}})
        EXPECT_EQ(Submit("x\n", player, name).status, 400);
}

TEST_P(ScoresServiceTest, BehindATrustedBalancerEachSenderIsPacedByTheAddressTheBalancerSaw) {
    Serve([](haymaw::ScoresOptions& o) {
        o.perPlayerPerMinute = 100;
        o.perAddressPerMinute = 2;
        o.trustedProxies = {"127.0.0.1"};
    });
    const std::string a = "198.51.100.1", b = "198.51.100.2";
    EXPECT_EQ(Submit("x\n", Player(1), "Calm Goat", a).status, 400);
    EXPECT_EQ(Submit("x\n", Player(2), "Calm Goat", a).status, 400);
    Answer third = Submit("x\n", Player(3), "Calm Goat", a);
    EXPECT_EQ(third.status, 429) << "the third from one sender";
    EXPECT_NE(third.body.find("this address"), std::string::npos) << third.body;
    // Another sender behind the same balancer is not held back by the first one's count, and what it writes in
    // front of the address the balancer appended does not make it someone else.
    EXPECT_EQ(Submit("x\n", Player(4), "Calm Goat", b).status, 400);
    EXPECT_EQ(Submit("x\n", Player(5), "Calm Goat", "203.0.113.7, " + b).status, 400);
    EXPECT_EQ(Submit("x\n", Player(6), "Calm Goat", "203.0.113.8, " + b).status, 429);
}

TEST(SenderAddress, ATrustedProxyGivesWayToTheAddressItWasReachedFrom) {
    const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
    struct Case {
        const char* connection;
        const char* forwardedFor;
        const char* sender;
    };
    const Case cases[] = {
        {"192.0.2.5", "198.51.100.1", "192.0.2.5"},  // not a proxy: its header is the sender's own writing
        {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
        {"10.0.0.1", " 198.51.100.1 ", "198.51.100.1"},
        {"10.0.0.1", "203.0.113.7, 198.51.100.1", "198.51.100.1"},  // the first entry is the sender's word
        {"10.0.0.2", "198.51.100.1, 10.0.0.1", "198.51.100.1"},     // through two balancers
        {"10.0.0.1", "", "10.0.0.1"},                               // a balancer that names no one
        {"10.0.0.1", "10.0.0.2, ,", "10.0.0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(haymaw::SenderAddress(c.connection, c.forwardedFor, proxies), c.sender)
            << c.connection << " / " << c.forwardedFor;
}

TEST_P(ScoresServiceTest, APlayerIdIsThirtyTwoLowerCaseHexDigitsAndNoOtherTextIsTaken) {
    Serve();
    const std::string good = Player(0xabcdef);
    std::string upper = good, withG = good;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    withG.back() = 'g';
    for (const std::string& bad : {std::string("p1"), std::string(), upper, good.substr(1), good + "0", withG,
                                   " " + good.substr(1), good.substr(1) + "\n", std::string(32, '-')}) {
        SCOPED_TRACE(bad);
        Answer submitted = Submit(HonestReplay(), engine::UrlEncode(bad));
        EXPECT_EQ(submitted.status, 400);
        EXPECT_EQ(submitted.body.rfind("{\"error\": \"the player id is not 32 lower-case hexadecimal digits", 0), 0u)
            << submitted.body;
        Answer rank = Get("/scores/rank?player=" + engine::UrlEncode(bad));
        EXPECT_EQ(rank.status, 400);
        EXPECT_EQ(rank.body, submitted.body);
    }
    EXPECT_EQ(Get("/scores/top?n=10").body, "{\"top\": []}\n") << "a round under a refused id was stored";
    EXPECT_EQ(Submit(HonestReplay(), good).status, 200);
    Answer own = Get("/scores/rank?player=" + good);
    EXPECT_EQ(own.status, 200);
    EXPECT_EQ(own.body.find(good), std::string::npos) << "the list shows the id: " << own.body;
    EXPECT_NE(own.body.find("\"own\": 0"), std::string::npos) << own.body;
}

TEST_P(ScoresServiceTest, TheConfigurationRoutesAnswerWhileVerificationsWaitAndAFullQueueSaysBusy) {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    Serve([&](haymaw::ScoresOptions& o) {
        o.workers = 1;
        o.queueLimit = 2;
        o.beforeVerify = [&] {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return open; });
        };
    });
    std::ofstream(base / "root" / "GameConfig_1.0.xml") << "<config/>";
    std::vector<std::future<Answer>> waiting;
    waiting.reserve(3);
    auto send = [&](int player) {
        waiting.push_back(
            std::async(std::launch::async, [this, player] { return Submit(HonestReplay(), Player(player)); }));
    };
    // Until `queued` holds, or the last submission was answered already (which the checks below then show).
    auto until = [&](const std::function<bool()>& queued) {
        while (!queued() && waiting.back().wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            std::this_thread::yield();
    };
    // One round held by the worker, then two waiting: the queue is full.
    send(0);
    until([&] { return service->Running() == 1; });
    send(1);
    until([&] { return service->Waiting() == 1; });
    send(2);
    until([&] { return service->Waiting() == 2; });
    // No ASSERT until the gate is open: a worker held at it would hold the server's end too.
    EXPECT_EQ(service->Waiting(), 2u);
    EXPECT_EQ(Get("/files/GameConfig_1.0.xml").body, "<config/>");
    httplib::Client client("127.0.0.1", server->Port());
    auto digest = client.Post("/hash", "path=GameConfig_1.0.xml", "application/x-www-form-urlencoded");
    EXPECT_EQ(digest ? digest->status : 0, 200);
    Answer busy = Submit(HonestReplay(), Player(9));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body.rfind("{\"error\": \"busy", 0), 0u) << busy.body;
    {
        std::lock_guard lock(m);
        open = true;
    }
    cv.notify_all();
    for (auto& w : waiting) EXPECT_EQ(w.get().status, 200);
    // The worker's gate lives on this stack: it goes first.
    server.reset();
    service.reset();
}

TEST_P(ScoresServiceTest, TwoWorkersCheckTwoRoundsAtOnce) {
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    Serve([&](haymaw::ScoresOptions& o) {
        o.workers = 2;
        // Each worker waits for the other: both replays are played at the same time.
        o.beforeVerify = [&] {
            std::unique_lock lock(m);
            ++arrived;
            cv.notify_all();
            cv.wait(lock, [&] { return arrived == 2; });
        };
    });
    // The client library sets itself up on its first use: once here, not on two threads at once.
    EXPECT_EQ(Get("/scores/top?n=5").status, 200);
    // Idle steps after the round's end leave its score as it was: another file, the same round.
    auto first = std::async(std::launch::async, [this] { return Submit(HonestReplay(), Player(1), "Calm Goat"); });
    auto second =
        std::async(std::launch::async, [this] { return Submit(HonestReplay() + "w 5\n", Player(2), "Sly Hen"); });
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(second.get().status, 200);
    const std::string top = Get("/scores/top?n=5").body;
    // Equal scores: the round checked first is ranked first, whichever worker that was.
    EXPECT_NE(top.find("\"name\": \"Calm Goat\""), std::string::npos) << top;
    EXPECT_NE(top.find("\"name\": \"Sly Hen\""), std::string::npos) << top;
    EXPECT_NE(top.find("\"rank\": 2"), std::string::npos) << top;
    // The workers' gate lives on this stack: they go first.
    server.reset();
    service.reset();
}
