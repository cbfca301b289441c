// The score store, the same cases against both back ends: SQLite on a file in a fresh folder, and a real
// PostgreSQL server (tools/pg-test.sh, started by ctest) on a fresh database of its own per test.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>
#include <utility>

#include "apps/haymaw-scores/ScoreSql.h"
#include "apps/haymaw-scores/ScoreStore.h"

namespace {

using haymaw::ScoreRound;
using haymaw::ScoreStore;

// Short (PostgreSQL cuts names at 63 bytes), plain, and never the same in two tests running at once.
std::string UniqueName() {
    static std::atomic<int> serial{0};
    return "haymaw_scores_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
}

// A fresh, empty database on one back end for each test.
class TestDatabase {
public:
    virtual ~TestDatabase() = default;
    virtual void SetUp() = 0;
    virtual void TearDown() = 0;
    virtual std::unique_ptr<ScoreStore> Open(std::string& error) const = 0;
    // A store where none can be, and what its error names.
    virtual std::unique_ptr<ScoreStore> OpenUnreachable(std::string& error) const = 0;
    virtual const char* Unreachable() const = 0;
    // Another program's hand on the same database.
    virtual void Exec(const char* text) const = 0;
    // How the database would run `sql` (parameters ?1, ?2, ... given as text), one line a step.
    virtual std::string Plan(const char* sql, const std::vector<std::string>& values) const = 0;
};

class SqliteDatabase final : public TestDatabase {
public:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / UniqueName();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::unique_ptr<ScoreStore> Open(std::string& error) const override {
        return haymaw::OpenSqliteScores((folder / "scores.db").string(), error);
    }
    std::unique_ptr<ScoreStore> OpenUnreachable(std::string& error) const override {
        return haymaw::OpenSqliteScores((folder / "no-such-folder" / "scores.db").string(), error);
    }
    const char* Unreachable() const override { return "no-such-folder/scores.db: unable to open"; }
    void Exec(const char* text) const override {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "scores.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::string Plan(const char* sql, const std::vector<std::string>& values) const override {
        sqlite3* db = nullptr;
        sqlite3_stmt* plan = nullptr;
        std::string lines;
        if (sqlite3_open((folder / "scores.db").c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + std::string(sql)).c_str(), -1, &plan, nullptr) ==
                SQLITE_OK) {
            for (size_t i = 0; i < values.size(); ++i)
                sqlite3_bind_text(plan, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(plan) == SQLITE_ROW)
                lines += reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)) + std::string("\n");
        }
        sqlite3_finalize(plan);
        sqlite3_close(db);
        return lines;
    }

private:
    std::filesystem::path folder;
};

class PostgresDatabase final : public TestDatabase {
public:
    void SetUp() override {
        const char* file = std::getenv("HAYMAW_TEST_POSTGRES");
        ASSERT_TRUE(file) << "HAYMAW_TEST_POSTGRES names no server: run through ctest, or start one with "
                             "tools/pg-test.sh start DIR and set HAYMAW_TEST_POSTGRES=DIR/conninfo";
        std::ifstream in(file);
        ASSERT_TRUE(std::getline(in, server)) << "no connection string in " << file;
        database = UniqueName();
        Admin(("CREATE DATABASE " + database).c_str());
    }
    void TearDown() override {
        if (!database.empty()) Admin(("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str());
    }
    // The last of a repeated keyword wins in a libpq connection string.
    std::string Conninfo() const { return server + " dbname=" + database; }
    std::unique_ptr<ScoreStore> Open(std::string& error) const override {
        return haymaw::OpenPostgresScores(Conninfo(), error);
    }
    std::unique_ptr<ScoreStore> OpenUnreachable(std::string& error) const override {
        return haymaw::OpenPostgresScores(server + " host=/nonexistent/haymaw connect_timeout=2", error);
    }
    const char* Unreachable() const override { return "scores (PostgreSQL): connection to server on socket"; }
    void Exec(const char* text) const override { Run(Conninfo(), text); }
    // The same database as a postgresql:// address, the form an operator passes on the command line.
    std::string Address() const {
        PQconninfoOption* options = PQconninfoParse(Conninfo().c_str(), nullptr);
        std::string host, port, user;
        for (auto* option = options; option && option->keyword; ++option) {
            const std::string keyword = option->keyword;
            const std::string value = option->val ? option->val : "";
            if (keyword == "host") host = value;
            if (keyword == "port") port = value;
            if (keyword == "user") user = value;
        }
        PQconninfoFree(options);
        return "postgresql://" + user + "@/" + database + "?host=" + host + "&port=" + port;
    }
    std::string Plan(const char* sql, const std::vector<std::string>& values) const override {
        PGconn* conn = PQconnectdb(Conninfo().c_str());
        std::string numbered = sql, arguments, lines;
        for (size_t at = numbered.find('?'); at != std::string::npos; at = numbered.find('?', at)) numbered[at] = '$';
        PQclear(PQprepare(conn, "plan", numbered.c_str(), 0, nullptr));
        for (const std::string& v : values) arguments += (arguments.empty() ? "'" : ", '") + v + "'";
        PGresult* plan = PQexec(conn, ("EXPLAIN (COSTS OFF) EXECUTE plan(" + arguments + ")").c_str());
        EXPECT_EQ(PQresultStatus(plan), PGRES_TUPLES_OK) << PQresultErrorMessage(plan);
        for (int row = 0; row < PQntuples(plan); ++row) lines += PQgetvalue(plan, row, 0) + std::string("\n");
        PQclear(plan);
        PQfinish(conn);
        return lines;
    }
    // Cuts every connection to the database, as a restarted server does.
    void DropConnections() const {
        Admin(("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database + "'").c_str());
    }

private:
    void Admin(const char* text) const { Run(server, text); }
    static void Run(const std::string& conninfo, const char* text) {
        PGconn* conn = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        PGresult* result = PQexec(conn, text);
        EXPECT_TRUE(PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK)
            << text << ": " << PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
    }

    std::string server;  // the test server's connection string, on its maintenance database
    std::string database;
};

enum class Backend { kSqlite, kPostgres };
void PrintTo(Backend backend, std::ostream* out) { *out << (backend == Backend::kSqlite ? "sqlite" : "postgres"); }

// Rank and player of each row, the shape the board is checked in.
using Board = std::vector<std::pair<std::int64_t, std::string>>;

class ScoreStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::kSqlite) {
            backend = std::make_unique<SqliteDatabase>();
        } else {
            backend = std::make_unique<PostgresDatabase>();
        }
        backend->SetUp();
        if (HasFatalFailure()) return;
        store = backend->Open(error);
        ASSERT_TRUE(store) << error;
    }
    void TearDown() override {
        store.reset();
        backend->TearDown();
    }

    // A round of its own replay, one per player, score and time.
    static ScoreRound Round(const std::string& player, std::int64_t score, std::int64_t timeMs) {
        return ScoreRound{player,
                          "name of " + player,
                          score,
                          "replay-" + player + "-" + std::to_string(score) + "-" + std::to_string(timeMs),
                          "0123456789ABCDEF0123456789ABCDEF",
                          timeMs};
    }
    void Record(const ScoreRound& round) {
        const auto recorded = store->Record(round, error);
        ASSERT_TRUE(recorded) << error;
        EXPECT_TRUE(recorded->fresh) << round.replayDigest;
    }
    static Board Rows(const std::vector<haymaw::RankedScore>& rows) {
        Board board;
        board.reserve(rows.size());
        for (const auto& row : rows) board.emplace_back(row.rank, row.round.playerId);
        return board;
    }
    Board Top(int count) {
        const auto top = store->Top(count, error);
        EXPECT_TRUE(top) << error;
        return top ? Rows(*top) : Board{};
    }

    std::unique_ptr<TestDatabase> backend;
    std::unique_ptr<ScoreStore> store;
    std::string error;
};

// ctest runs the PostgreSQL instance with the server it starts for it.
INSTANTIATE_TEST_SUITE_P(Sqlite, ScoreStoreTest, ::testing::Values(Backend::kSqlite));
INSTANTIATE_TEST_SUITE_P(Postgres, ScoreStoreTest, ::testing::Values(Backend::kPostgres));

TEST_P(ScoreStoreTest, KeepsHostileTextExactlyAsGiven) {
    // Each name is a player id, a display name and a replay digest at once: all three go in as data, never as SQL.
    const std::vector<std::string> texts = {
        "O'Brien",
        "Robert'); DROP TABLE rounds; --",
        "'; DROP TABLE best; SELECT '",
        "\"double\" `back` \\slash\\ \\'",
        "?1 $1 %s %n :name @name",
        "Ünïcödé 🐄 中文 עברית",
        "tab\tnew\nline\r\x01\x7f",
        " leading and trailing spaces ",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ScoreRound round{texts[i], texts[i], static_cast<std::int64_t>(100 - i),
                         texts[i], texts[i], static_cast<std::int64_t>(i)};
        ASSERT_NO_FATAL_FAILURE(this->Record(round));
    }
    const auto top = this->store->Top(haymaw::kMaxScoreRows, this->error);
    ASSERT_TRUE(top) << this->error;
    ASSERT_EQ(top->size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& round = (*top)[i].round;
        EXPECT_EQ(round.playerId, texts[i]);
        EXPECT_EQ(round.playerName, texts[i]);
        EXPECT_EQ(round.replayDigest, texts[i]);
        EXPECT_EQ(round.configMd5, texts[i]);
        const auto standing = this->store->StandingOf(texts[i], 0, this->error);
        ASSERT_TRUE(standing) << this->error;
        ASSERT_EQ(standing->rows.size(), 1u) << texts[i];
        EXPECT_EQ(standing->rows[0].round.playerName, texts[i]);
        EXPECT_EQ(standing->rows[0].rank, static_cast<std::int64_t>(i + 1));
    }
}

TEST_P(ScoreStoreTest, TheSameReplayIsOneRound) {
    const ScoreRound first{"ann", "Brave Goat", 420, "digest-1", "0123456789ABCDEF0123456789ABCDEF", 1000};
    ASSERT_NO_FATAL_FAILURE(this->Record(first));
    // The same replay again, even claimed by another player with another score: the first round, unchanged.
    for (const ScoreRound& again : {first, ScoreRound{"bob", "Sly Duck", 9999, "digest-1", "FFFF", 2000}}) {
        const auto recorded = this->store->Record(again, this->error);
        ASSERT_TRUE(recorded) << this->error;
        EXPECT_FALSE(recorded->fresh);
        EXPECT_EQ(recorded->round.playerId, "ann");
        EXPECT_EQ(recorded->round.playerName, "Brave Goat");
        EXPECT_EQ(recorded->round.score, 420);
        EXPECT_EQ(recorded->round.configMd5, "0123456789ABCDEF0123456789ABCDEF");
        EXPECT_EQ(recorded->round.timeMs, 1000);
    }
    EXPECT_EQ(this->Top(10), (Board{{1, "ann"}}));
    const auto bob = this->store->StandingOf("bob", 3, this->error);
    ASSERT_TRUE(bob) << this->error;
    EXPECT_TRUE(bob->rows.empty());
}

TEST_P(ScoreStoreTest, RanksEachPlayerByTheirBestThenByTheEarlierRound) {
    struct Case {
        const char* player;
        std::int64_t score;
        std::int64_t timeMs;
    };
    // In the order they are recorded.
    const Case rounds[] = {
        {"cat", 100, 50},  // tied with dog and eel at 100: the latest of them
        {"ant", 200, 90},  // the top
        {"dog", 100, 30},  // tied with eel at the same time too: recorded first, so ahead
        {"eel", 100, 30},  {"fox", 50, 10}, {"fox", 40, 5},  // a worse round later leaves fox's best alone
        {"cat", 100, 20},   // the same score earlier: cat's best moves ahead of dog and eel
        {"gnu", 10, 1},     //
        {"gnu", 300, 100},  // a better round: gnu goes to the top
        {"dog", 100, 40},   // the same score later: dog's best stays at 30
    };
    for (const auto& round : rounds) {
        ASSERT_NO_FATAL_FAILURE(this->Record(Round(round.player, round.score, round.timeMs)));
    }
    const Board board{{1, "gnu"}, {2, "ant"}, {3, "cat"}, {4, "dog"}, {5, "eel"}, {6, "fox"}};
    EXPECT_EQ(this->Top(100), board);
    EXPECT_EQ(this->Top(3), (Board{board.begin(), board.begin() + 3}));
    EXPECT_EQ(this->Top(0), Board{});
    const auto top = this->store->Top(6, this->error);
    ASSERT_TRUE(top) << this->error;
    EXPECT_EQ((*top)[2].round.timeMs, 20);
    EXPECT_EQ((*top)[3].round.timeMs, 30);
    EXPECT_EQ((*top)[5].round.score, 50);
    // Each player's own rank and neighbours agree with the board, ties included.
    for (std::size_t i = 0; i < board.size(); ++i) {
        const auto standing = this->store->StandingOf(board[i].second, 1, this->error);
        ASSERT_TRUE(standing) << this->error;
        const std::size_t first = i == 0 ? 0 : i - 1;
        const Board around(board.begin() + first, board.begin() + std::min(i + 2, board.size()));
        EXPECT_EQ(Rows(standing->rows), around) << board[i].second;
        EXPECT_EQ(standing->own, i - first) << board[i].second;
    }
}

TEST_P(ScoreStoreTest, ShowsAPlayersRankWithTheRowsAroundIt) {
    for (int i = 1; i <= 7; ++i) {
        ASSERT_NO_FATAL_FAILURE(this->Record(Round("p" + std::to_string(i), 1000 - i, i)));
    }
    struct Case {
        const char* player;
        int around;
        Board rows;
        std::size_t own;
    };
    const Case cases[] = {
        {"p1", 2, {{1, "p1"}, {2, "p2"}, {3, "p3"}}, 0},
        {"p7", 2, {{5, "p5"}, {6, "p6"}, {7, "p7"}}, 2},
        {"p4", 2, {{2, "p2"}, {3, "p3"}, {4, "p4"}, {5, "p5"}, {6, "p6"}}, 2},
        {"p2", 3, {{1, "p1"}, {2, "p2"}, {3, "p3"}, {4, "p4"}, {5, "p5"}}, 1},
        {"p4", 0, {{4, "p4"}}, 0},
        {"p6", 1000, {{1, "p1"}, {2, "p2"}, {3, "p3"}, {4, "p4"}, {5, "p5"}, {6, "p6"}, {7, "p7"}}, 5},
        {"nobody", 2, {}, 0},
    };
    for (const auto& c : cases) {
        const auto standing = this->store->StandingOf(c.player, c.around, this->error);
        ASSERT_TRUE(standing) << this->error;
        EXPECT_EQ(Rows(standing->rows), c.rows) << c.player << " with " << c.around << " around";
        EXPECT_EQ(standing->own, c.own) << c.player;
        if (!standing->rows.empty()) {
            EXPECT_EQ(standing->rows[standing->own].round.playerId, c.player);
        }
    }
}

TEST_P(ScoreStoreTest, RefusesBadInputWithAReasonAndStoresNothing) {
    const auto good = Round("ann", 10, 1);
    struct Case {
        ScoreRound round;
        const char* reason;
    };
    auto with = [&](auto change) {
        ScoreRound round = good;
        change(round);
        return round;
    };
    const Case cases[] = {
        {with([](ScoreRound& r) { r.playerName = std::string("Brave\0Goat", 10); }), "the player name holds a NUL"},
        {with([](ScoreRound& r) { r.playerName = "Brave \xC3\x28 Goat"; }), "the player name is not UTF-8"},
        {with([](ScoreRound& r) { r.playerName = "over\xC0\xAFlong"; }), "the player name is not UTF-8"},
        {with([](ScoreRound& r) { r.playerName = "cut \xE4\xB8"; }), "the player name is not UTF-8"},
        {with([](ScoreRound& r) { r.playerId.clear(); }), "the player id is empty"},
        {with([](ScoreRound& r) { r.replayDigest.assign(haymaw::kMaxScoreText + 1, 'a'); }),
         "the replay digest is longer than"},
        {with([](ScoreRound& r) { r.score = -1; }), "the score is negative"},
    };
    for (const auto& c : cases) {
        this->error.clear();
        EXPECT_FALSE(this->store->Record(c.round, this->error));
        EXPECT_NE(this->error.find(c.reason), std::string::npos) << this->error;
    }
    for (const int count : {-1, haymaw::kMaxScoreRows + 1}) {
        EXPECT_FALSE(this->store->Top(count, this->error));
        EXPECT_NE(this->error.find("count must be 0 to"), std::string::npos) << this->error;
        EXPECT_FALSE(this->store->StandingOf("ann", count, this->error));
        EXPECT_NE(this->error.find("around must be 0 to"), std::string::npos) << this->error;
    }
    EXPECT_EQ(this->Top(10), Board{});
    // The store goes on working after every refusal.
    ASSERT_NO_FATAL_FAILURE(this->Record(good));
    EXPECT_EQ(this->Top(10), (Board{{1, "ann"}}));
}

TEST_P(ScoreStoreTest, CountsAttemptsSinceTheWindowStarted) {
    auto attempt = [&](const char* player, const char* address, std::int64_t timeMs, std::int64_t sinceMs) {
        const auto counts = this->store->RecordAttempt(player, address, timeMs, sinceMs, this->error);
        EXPECT_TRUE(counts) << this->error;
        return counts ? std::pair(counts->byPlayer, counts->byAddress) : std::pair<std::int64_t, std::int64_t>{};
    };
    using Counts = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(attempt("ann", "10.0.0.1", 0, -60000), Counts(1, 1));
    EXPECT_EQ(attempt("ann", "10.0.0.1", 30000, -30000), Counts(2, 2));
    EXPECT_EQ(attempt("bob", "10.0.0.1", 59000, -1000), Counts(1, 3));
    // A minute after the first: that one is out of the window, one made right at its start is in.
    EXPECT_EQ(attempt("ann", "10.0.0.2", 60001, 1), Counts(2, 1));
    EXPECT_EQ(attempt("ann", "10.0.0.1", 90000, 30000), Counts(3, 3));
    ASSERT_TRUE(this->store->ForgetAttemptsBefore(59000, this->error)) << this->error;
    EXPECT_EQ(attempt("bob", "10.0.0.1", 90001, 0), Counts(2, 3));
    EXPECT_FALSE(this->store->RecordAttempt("", "10.0.0.1", 1, 0, this->error));
    EXPECT_FALSE(this->store->RecordAttempt("ann", std::string("10.0.0.1\0", 9), 1, 0, this->error));
}

TEST_P(ScoreStoreTest, MigratingAgainChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(this->Record(Round("ann", 10, 1)));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(this->store->Migrate(this->error)) << this->error;
        EXPECT_EQ(this->store->SchemaVersion(this->error), haymaw::kScoreSchemaVersion) << this->error;
    }
    // A second server on the same database migrates nothing and finds the same board; both go on working.
    auto second = this->backend->Open(this->error);
    ASSERT_TRUE(second) << this->error;
    ASSERT_TRUE(second->Record(Round("bob", 20, 2), this->error)) << this->error;
    EXPECT_EQ(this->Top(10), (Board{{1, "bob"}, {2, "ann"}}));
}

TEST_P(ScoreStoreTest, RefusesANewerSchemaAndLeavesItAlone) {
    ASSERT_NO_FATAL_FAILURE(this->Record(Round("ann", 10, 1)));
    this->backend->Exec("UPDATE schema_version SET version = version + 1");
    const std::string newer = "schema version " + std::to_string(haymaw::kScoreSchemaVersion + 1) +
                              ", newer than this server's " + std::to_string(haymaw::kScoreSchemaVersion);
    EXPECT_FALSE(this->store->Migrate(this->error));
    EXPECT_NE(this->error.find(newer), std::string::npos) << this->error;
    this->error.clear();
    EXPECT_FALSE(this->backend->Open(this->error));
    EXPECT_NE(this->error.find(newer), std::string::npos) << this->error;
    EXPECT_EQ(this->store->SchemaVersion(this->error), haymaw::kScoreSchemaVersion + 1) << this->error;
    EXPECT_EQ(this->Top(10), (Board{{1, "ann"}}));
}

TEST_P(ScoreStoreTest, SaysWhyWhenItCannotOpen) {
    std::string error;
    EXPECT_FALSE(this->backend->OpenUnreachable(error));
    EXPECT_NE(error.find(this->backend->Unreachable()), std::string::npos) << error;
}

TEST_P(ScoreStoreTest, ServersRecordingTheSameRoundsAtOnceStoreEachOnce) {
    // Four servers on one database receive the same forty replays at once (a player retrying through a load
    // balancer): each is stored once, each player's best is their highest, and every player has one row.
    constexpr int kServers = 4;
    constexpr int kRounds = 40;
    std::vector<std::unique_ptr<ScoreStore>> servers;
    for (int i = 0; i < kServers; ++i) {
        servers.push_back(this->backend->Open(this->error));
        ASSERT_TRUE(servers.back()) << this->error;
    }
    std::atomic<int> fresh{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(kServers);
    for (int s = 0; s < kServers; ++s) {
        threads.emplace_back([&, s] {
            std::string error;
            for (int i = 0; i < kRounds; ++i) {
                // Each server goes through them in its own order.
                const int r = (i * (2 * s + 1) + s) % kRounds;
                const auto round = Round("p" + std::to_string(r % 5), r, 1000);
                const auto recorded = servers[s]->Record(round, error);
                if (!recorded) ++failures;
                if (recorded && recorded->fresh) ++fresh;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(fresh, kRounds);
    EXPECT_EQ(this->Top(10), (Board{{1, "p4"}, {2, "p3"}, {3, "p2"}, {4, "p1"}, {5, "p0"}}));
    const auto top = this->store->Top(1, this->error);
    ASSERT_TRUE(top) << this->error;
    EXPECT_EQ((*top)[0].round.score, kRounds - 1);
}

// What only a database on a server does: drop its connections.
class PostgresScoresTest : public ScoreStoreTest {};
INSTANTIATE_TEST_SUITE_P(Postgres, PostgresScoresTest, ::testing::Values(Backend::kPostgres));

TEST_P(PostgresScoresTest, ComeBackAfterTheDatabaseDroppedTheirConnection) {
    ASSERT_NO_FATAL_FAILURE(this->Record(Round("ann", 10, 1)));
    static_cast<const PostgresDatabase&>(*this->backend).DropConnections();
    // The call that finds the connection gone fails with the reason; the next one connects again.
    if (!this->store->Top(10, this->error)) {
        EXPECT_NE(this->error.find("scores (PostgreSQL): "), std::string::npos) << this->error;
    }
    EXPECT_EQ(this->Top(10), (Board{{1, "ann"}}));
    ASSERT_NO_FATAL_FAILURE(this->Record(Round("bob", 20, 2)));
    EXPECT_EQ(this->Top(10), (Board{{1, "bob"}, {2, "ann"}}));
}

TEST_P(PostgresScoresTest, OpenFromAPostgresqlAddress) {
    const auto address = static_cast<const PostgresDatabase&>(*this->backend).Address();
    auto other = haymaw::OpenScores(address, this->error);
    ASSERT_TRUE(other) << address << ": " << this->error;
    ASSERT_TRUE(other->Record(Round("ann", 10, 1), this->error)) << this->error;
    EXPECT_EQ(this->Top(10), (Board{{1, "ann"}}));
}

// Readers of the board never wait for a writer: the file is in WAL mode, which a store opened later keeps.
TEST(SqliteScoresTest, KeepTheirFileInWalMode) {
    const auto folder = std::filesystem::temp_directory_path() / UniqueName();
    std::filesystem::create_directories(folder);
    const auto path = (folder / "scores.db").string();
    std::string error;
    // A plain path is a SQLite file, through either door.
    ASSERT_TRUE(haymaw::OpenScores(path, error)) << error;
    ASSERT_TRUE(haymaw::OpenSqliteScores(path, error)) << error;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
}

}  // namespace

// A player's rank and the rows around them read the board index from the player on, on a board large enough that
// reading it all would show: never the whole board filtered row by row.
TEST_P(ScoreStoreTest, TheRowsAroundAPlayerAreReadFromTheBoardIndex) {
    // Players p0.. with the scores 20000 down to 1, as an operator's bulk load would leave them.
    backend->Exec(
        "INSERT INTO rounds (player_id, player_name, score, replay_digest, config_md5, time_ms) "
        "SELECT 'p' || k, 'Calm Goat', 20000 - k, 'digest-' || k, '0123456789ABCDEF0123456789ABCDEF', 1000 FROM "
        "(WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < 19999) SELECT k FROM n) AS g");
    backend->Exec(
        "INSERT INTO best (player_id, round_id, score, time_ms) SELECT player_id, id, score, time_ms FROM rounds");
    backend->Exec("ANALYZE");
    const bool sqlite = GetParam() == Backend::kSqlite;
    // Near the top, and in the middle of the board.
    for (const std::vector<std::string>& at :
         {std::vector<std::string>{"19990", "1000", "11"}, std::vector<std::string>{"10000", "1000", "10001"}}) {
        SCOPED_TRACE(at[0]);
        for (const char* sql : {haymaw::sql::kAbove, haymaw::sql::kBelow}) {
            const std::string plan = backend->Plan(sql, {at[0], at[1], at[2], "5"});
            SCOPED_TRACE(plan);
            if (sqlite) {
                EXPECT_NE(plan.find("USING COVERING INDEX best_board (score"), std::string::npos);
            } else {
                EXPECT_NE(plan.find("using best_board on best b"), std::string::npos);
                EXPECT_NE(plan.find("Index Cond: (score"), std::string::npos) << "the index is read whole";
            }
        }
    }
    // Few are ahead of a player near the top: the count reads those few.
    const std::string count = backend->Plan(haymaw::sql::kCountAhead, {"19990", "1000", "11"});
    SCOPED_TRACE(count);
    EXPECT_EQ(count.find(sqlite ? "SCAN" : "Seq Scan"), std::string::npos);
    EXPECT_NE(count.find(sqlite ? "INDEX best_board (score" : "Index Cond: (score"), std::string::npos);
    // And what the store answers from that board is still right.
    const auto standing = store->StandingOf("p10", 2, error);
    ASSERT_TRUE(standing) << error;
    EXPECT_EQ(Rows(standing->rows), (Board{{9, "p8"}, {10, "p9"}, {11, "p10"}, {12, "p11"}, {13, "p12"}}));
}
