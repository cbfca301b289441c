// The world leaderboard under load, on loopback: how many submitted rounds the server verifies per second and per
// core, and how fast the top list and a player's rank answer with a million stored scores, on SQLite and on
// PostgreSQL. Not a test: a bounded run whose figures go to bench/RESULTS.md.
//
//   haymaw-scores-load [--rounds N] [--workers W] [--clients C] [--fill N] [--queries Q] [--pause STEPS]
//                      [--seconds S] [--postgres CONNINFO] [--keep DIR]
//
// 1. Records N distinct rounds (different seeds), played to their end by the game headless, as the game writes them,
//    with STEPS idle steps after each drag (default 60: a second to look at the board).
// 2. Serves the scores routes on 127.0.0.1 (the real configuration server, W verification workers, a SQLite store)
//    and posts every round from C clients at once; each is replayed and stored. The figure per core is the rounds
//    verified per second of the process's CPU time while they were checked (the server's HTTP side and the
//    clients included, so it errs low).
// 3. Fills each store with N stored players' bests in bulk (one statement), then asks the routes for the top 10 and
//    100 and for Q random players' ranks with 5 rows around, and the last player's; prints each query's plan.
// Everything is bounded: at most 10,000 rounds, 10,000,000 rows and 100,000 queries, and the run stops with exit 1
// once it has taken more than S seconds (default 900).
#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Assets/Code/Rules/Drag.h"
#include "Assets/Scene/GameScene.h"
#include "apps/haymaw-config-server/ConfigServer.h"
#include "apps/haymaw-scores/ScoreSql.h"
#include "apps/haymaw-scores/ScoresService.h"
#include "apps/haymaw/Playback.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/headless/HeadlessPlatform.h"
#include "engine/host/Engine.h"
#include "engine/io/Files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Settings {
    int rounds = 48;
    int workers = 3;
    int clients = 8;
    long fill = 1'000'000;
    int queries = 200;
    int pause = 60;  // steps between two drags: a player who looks before each drag
    double seconds = 900;
    std::string postgres;
    std::string keep;
};

Clock::time_point g_start;
double g_limit = 900;

void CheckTime(const char* where) {
    double spent = std::chrono::duration<double>(Clock::now() - g_start).count();
    if (spent > g_limit) {
        std::cerr << "scores-load: over " << g_limit << " s (" << where << "): stopped\n";
        std::exit(1);
    }
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The posted rounds' players, numbered apart from the filled ones.
constexpr long kLoadPlayers = 100'000'000'000L;

// A player's id in the form the game makes and the server takes (32 hexadecimal digits): the number k, padded.
std::string PlayerId(long k) {
    char id[40];
    std::snprintf(id, sizeof id, "%032ld", k);
    return id;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One round played to its end as the test's good player plays it: a few best drags, then any, till the moves run out.
std::string RecordRound(const fs::path& scratch, uint64_t seed, int pause, long& steps) {
    namespace R = Assets::Code::Rules;
    const fs::path data = scratch / ("round-" + std::to_string(seed));
    fs::remove_all(data);
    {
        engine::HeadlessPlatform p;
        engine::Engine e(p,
                         {HAYMAW_RESOURCE_DIR, data.string(), seed, true, true, haymaw::kAppName, haymaw::kAppTitle});
        haymaw::BuildGameScene(e);
        haymaw::Playback play(e, p);
        play.Attach();
        haymaw::RoundRecorder recorder(e, (data / "replays").string());
        if (!play.EnterGame()) return {};
        for (int i = 0; i < 400 && !play.RoundOver(); ++i) {
            auto best = i < 3 ? R::BestDrag(R::FromRows(play.Board()), 10) : std::nullopt;
            R::Drag d = best ? best->drag : R::AllDrags()[(static_cast<uint64_t>(i) * 7 + seed) % 40];
            if (!play.Drag(d.direction, d.line, d.cells)) break;
            play.Frames(pause);
        }
        play.Frames(30);
    }
    std::string text;
    for (const std::string& n : engine::Files::ListFiles((data / "replays").string()))
        if (n.rfind("replay-", 0) == 0) text = ReadAll(data / "replays" / n);
    fs::remove_all(data);
    steps = 0;
    std::regex wait("^w (\\d+)$");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        std::smatch m;
        steps += std::regex_match(line, m, wait) ? std::stol(m[1]) : 1;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return text;
}

struct Served {
    std::unique_ptr<haymaw::ScoresService> service;
    std::unique_ptr<haymaw::ConfigServer> server;
};

Served Serve(const fs::path& root, std::unique_ptr<haymaw::ScoreStore> store, int workers) {
    haymaw::ScoresOptions options{root.string(), HAYMAW_RESOURCE_DIR, "*"};
    options.workers = workers;
    options.queueLimit = 10'000;
    options.perAddressPerMinute = 1'000'000;  // every client is 127.0.0.1
    options.waitSeconds = 600;
    Served s;
    s.service = std::make_unique<haymaw::ScoresService>(options, std::move(store));
    std::string error;
    if (!s.service->KeepPublished(error)) {
        std::cerr << "scores-load: " << error << "\n";
        std::exit(1);
    }
    haymaw::ConfigServerOptions serverOptions{root.string(), "127.0.0.1", 0, [](const std::string&) {}};
    auto* service = s.service.get();
    serverOptions.extraRoutes = [service](httplib::Server& server) { service->Register(server); };
    serverOptions.extraBodyLimit = s.service->BodyLimit();
    s.server = std::make_unique<haymaw::ConfigServer>(serverOptions);
    if (!s.server->Start(error)) {
        std::cerr << "scores-load: " << error << "\n";
        std::exit(1);
    }
    return s;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void PrintLatencies(const char* what, const std::vector<double>& ms) {
    std::printf("  %-34s n=%-5zu median %8.3f ms  p90 %8.3f ms  max %8.3f ms\n", what, ms.size(), Percentile(ms, 0.5),
                Percentile(ms, 0.9), Percentile(ms, 1.0));
}

// Times GETs of the routes: the top lists, random players' ranks and the last player's rank.
void TimeQueries(int port, long players, int queries) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60);
    client.set_keep_alive(true);
    auto timed = [&](const std::string& target) {
        auto t0 = Clock::now();
        auto res = client.Get(target.c_str());
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!res || res->status != 200) {
            std::cerr << "scores-load: " << target << " answered " << (res ? res->status : 0) << "\n";
            std::exit(1);
        }
        return ms;
    };
    std::mt19937_64 random(7);
    std::vector<double> top10, top100, rank, last, first;
    for (int i = 0; i < queries; ++i) {
        CheckTime("queries");
        top10.push_back(timed("/scores/top?n=10"));
        top100.push_back(timed("/scores/top?n=100"));
        long player = static_cast<long>(random() % static_cast<uint64_t>(players));
        rank.push_back(timed("/scores/rank?player=" + PlayerId(player) + "&around=5"));
    }
    for (int i = 0; i < std::max(1, queries / 10); ++i) {
        // The fill gives player k the score players - k: player 0 leads, the last one trails the whole board.
        first.push_back(timed("/scores/rank?player=" + PlayerId(0) + "&around=5"));
        last.push_back(timed("/scores/rank?player=" + PlayerId(players - 1) + "&around=5"));
    }
    PrintLatencies("GET /scores/top?n=10", top10);
    PrintLatencies("GET /scores/top?n=100", top100);
    PrintLatencies("GET /scores/rank, a random player", rank);
    PrintLatencies("GET /scores/rank, the first player", first);
    PrintLatencies("GET /scores/rank, the last player", last);
}

// The statements' parameters for a player in the middle of the board.
std::string Numbered(const char* sql) { return std::regex_replace(sql, std::regex("\\?(\\d)"), "$$$1"); }

struct Statement {
    const char* name;
    const char* sql;
    std::vector<std::string> values;
};

std::vector<Statement> Statements(long players) {
    const std::string mid = std::to_string(players / 2), id = std::to_string(players / 2 + 1);
    return {
        {"top", haymaw::sql::kTop, {"100"}},
        {"best of a player", haymaw::sql::kBestOf, {PlayerId(players / 2)}},
        {"count ahead (rank)", haymaw::sql::kCountAhead, {mid, "1000", id}},
        {"rows above", haymaw::sql::kAbove, {mid, "1000", id, "5"}},
        {"rows below", haymaw::sql::kBelow, {mid, "1000", id, "5"}},
    };
}

bool SqliteExec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::cerr << "scores-load: sqlite: " << (message ? message : "?") << "\n";
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Players 0.. (their ids the number padded to 32 digits) with the scores players..1, each with one round of its own,
// all verified at time 1000.
constexpr const char* kFillRounds =
    "INSERT INTO rounds (player_id, player_name, score, replay_digest, config_md5, time_ms) "
    "SELECT substr('00000000000000000000000000000000' || CAST(k AS TEXT), length(CAST(k AS TEXT)) + 1, 32), "
    "'Calm Goat', %ld - k, 'fill-digest-' || k, 'FILL', 1000 FROM %s";
constexpr const char* kFillBest =
    "INSERT INTO best (player_id, round_id, score, time_ms) "
    "SELECT player_id, id, score, time_ms FROM rounds WHERE config_md5 = 'FILL'";

std::string Format(const char* format, long n, const char* source) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, n, source);
    return buffer;
}

void FillSqlite(const std::string& path, long players) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    auto t0 = Clock::now();
    bool ok = SqliteExec(db, "BEGIN") &&
              SqliteExec(db, Format(kFillRounds, players,
                                    ("(WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                                     std::to_string(players - 1) + ") SELECT k FROM n)")
                                        .c_str())) &&
              SqliteExec(db, kFillBest) && SqliteExec(db, "COMMIT") && SqliteExec(db, "ANALYZE");
    if (!ok) std::exit(1);
    std::printf("  filled %ld players in %.1f s\n", players, std::chrono::duration<double>(Clock::now() - t0).count());
    for (const Statement& s : Statements(players)) {
        sqlite3_stmt* plan = nullptr;
        sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + std::string(s.sql)).c_str(), -1, &plan, nullptr);
        for (size_t i = 0; i < s.values.size(); ++i)
            sqlite3_bind_text(plan, static_cast<int>(i + 1), s.values[i].c_str(), -1, SQLITE_TRANSIENT);
        std::printf("  plan, %s:", s.name);
        while (sqlite3_step(plan) == SQLITE_ROW)
            std::printf(" [%s]", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
        std::printf("\n");
        sqlite3_finalize(plan);
    }
    sqlite3_close(db);
}

bool PgExec(PGconn* conn, const std::string& sql) {
    PGresult* r = PQexec(conn, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::cerr << "scores-load: postgres: " << PQerrorMessage(conn) << "\n";
    PQclear(r);
    return ok;
}

void FillPostgres(const std::string& conninfo, long players) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    auto t0 = Clock::now();
    bool ok = PgExec(conn, "BEGIN") &&
              PgExec(conn, Format(kFillRounds, players,
                                  ("generate_series(0, " + std::to_string(players - 1) + ") AS g(k)").c_str())) &&
              PgExec(conn, kFillBest) && PgExec(conn, "COMMIT") && PgExec(conn, "VACUUM ANALYZE");
    if (!ok) std::exit(1);
    std::printf("  filled %ld players in %.1f s\n", players, std::chrono::duration<double>(Clock::now() - t0).count());
    int n = 0;
    for (const Statement& s : Statements(players)) {
        std::string name = "plan" + std::to_string(n++);
        PGresult* prepared = PQprepare(conn, name.c_str(), Numbered(s.sql).c_str(), 0, nullptr);
        PQclear(prepared);
        std::string values;
        for (const std::string& v : s.values) values += (values.empty() ? "'" : ", '") + v + "'";
        PGresult* plan = PQexec(conn, ("EXPLAIN (ANALYZE, COSTS OFF) EXECUTE " + name + "(" + values + ")").c_str());
        std::printf("  plan, %s:", s.name);
        for (int row = 0; row < PQntuples(plan); ++row) std::printf(" [%s]", PQgetvalue(plan, row, 0));
        std::printf("\n");
        PQclear(plan);
    }
    PQfinish(conn);
}

int ParseArgs(int argc, char** argv, Settings& s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return 2;
        std::string v = argv[++i];
        if (a == "--rounds")
            s.rounds = std::clamp(std::stoi(v), 1, 10'000);
        else if (a == "--workers")
            s.workers = std::clamp(std::stoi(v), 1, 64);
        else if (a == "--clients")
            s.clients = std::clamp(std::stoi(v), 1, 256);
        else if (a == "--fill")
            s.fill = std::clamp(std::stol(v), 1L, 10'000'000L);
        else if (a == "--pause")
            s.pause = std::clamp(std::stoi(v), 0, 3600);
        else if (a == "--queries")
            s.queries = std::clamp(std::stoi(v), 1, 100'000);
        else if (a == "--seconds")
            s.seconds = std::stod(v);
        else if (a == "--postgres")
            s.postgres = v;
        else if (a == "--keep")
            s.keep = v;
        else
            return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    if (ParseArgs(argc, argv, s) != 0) {
        std::cerr << "usage: haymaw-scores-load [--rounds N] [--workers W] [--clients C] [--fill N] [--queries Q] "
                     "[--pause STEPS] [--seconds S] [--postgres CONNINFO] [--keep DIR]\n";
        return 2;
    }
    g_start = Clock::now();
    g_limit = s.seconds;
    const fs::path scratch = s.keep.empty()
                                 ? fs::temp_directory_path() / ("haymaw-scores-load-" + std::to_string(getpid()))
                                 : fs::path(s.keep);
    fs::remove_all(scratch);
    fs::create_directories(scratch / "root");
    std::ofstream(scratch / "root" / "Localize_1.0.xml") << "<texts/>";

    // 1. The rounds, recorded on as many threads as there are workers.
    std::printf("recording %d rounds on %d threads\n", s.rounds, s.workers);
    std::vector<std::string> rounds(static_cast<size_t>(s.rounds));
    std::vector<long> steps(rounds.size());
    std::atomic<int> next{0};
    auto t0 = Clock::now();
    std::vector<std::thread> recorders;
    recorders.reserve(static_cast<size_t>(s.workers));
    for (int w = 0; w < s.workers; ++w)
        recorders.emplace_back([&] {
            for (int i = next++; i < s.rounds; i = next++) {
                rounds[static_cast<size_t>(i)] =
                    RecordRound(scratch, 1000 + static_cast<uint64_t>(i), s.pause, steps[static_cast<size_t>(i)]);
                CheckTime("recording");
            }
        });
    for (auto& t : recorders) t.join();
    long allSteps = 0;
    for (size_t i = 0; i < rounds.size(); ++i) {
        if (rounds[i].empty()) {
            std::cerr << "scores-load: round " << i << " was not recorded\n";
            return 1;
        }
        allSteps += steps[i];
    }
    std::printf("  %.1f s; %ld steps a round on average (%.0f s of play)\n",
                std::chrono::duration<double>(Clock::now() - t0).count(), allSteps / s.rounds,
                static_cast<double>(allSteps) / s.rounds / 60);

    // 2. Their verification over loopback.
    {
        std::string error;
        auto store = haymaw::OpenSqliteScores((scratch / "verify.db").string(), error);
        if (!store) {
            std::cerr << "scores-load: " << error << "\n";
            return 1;
        }
        Served served = Serve(scratch / "root", std::move(store), s.workers);
        const int port = served.server->Port();
        std::atomic<int> taken{0}, stored{0}, refused{0};
        const double cpu0 = CpuSeconds();
        const auto wall0 = Clock::now();
        std::vector<std::thread> clients;
        clients.reserve(static_cast<size_t>(s.clients));
        for (int c = 0; c < s.clients; ++c)
            clients.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(600);
                for (int i = taken++; i < s.rounds; i = taken++) {
                    auto res =
                        client.Post(("/scores?player=" + PlayerId(kLoadPlayers + i) + "&name=Calm%20Goat").c_str(),
                                    rounds[static_cast<size_t>(i)], "text/plain");
                    if (res && res->status == 200 && res->body.find("\"stored\": true") != std::string::npos)
                        ++stored;
                    else {
                        ++refused;
                        std::cerr << "  refused: " << (res ? res->status : 0) << " " << (res ? res->body : "") << "\n";
                    }
                }
            });
        for (auto& t : clients) t.join();
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;
        CheckTime("verifying");
        std::printf("verified %d rounds (%d stored, %d refused) with %d workers, %d clients\n", s.rounds, stored.load(),
                    refused.load(), s.workers, s.clients);
        std::printf(
            "  wall %.2f s: %.2f verifications/s; CPU %.2f s: %.2f verifications per CPU-second (per core), "
            "%.1f ms CPU each, %.0f steps per CPU-second\n",
            wall, s.rounds / wall, cpu, s.rounds / cpu, 1000 * cpu / s.rounds, allSteps / cpu);
        if (refused) return 1;
    }

    // 3. The queries at a million stored scores, on each back end.
    // Opens the store twice: once to make its schema before the bulk fill, then for the server.
    auto queries = [&](const char* name, const std::string& where, auto open, auto fill) {
        std::printf("%s, %ld stored players\n", name, s.fill);
        std::string error;
        if (!open(where, error)) {
            std::cerr << "scores-load: " << error << "\n";
            std::exit(1);
        }
        fill(where, s.fill);
        CheckTime(name);
        Served served = Serve(scratch / "root", open(where, error), 1);
        TimeQueries(served.server->Port(), s.fill, s.queries);
    };
    queries("SQLite", (scratch / "fill.db").string(), haymaw::OpenSqliteScores, FillSqlite);
    if (!s.postgres.empty()) {
        PGconn* admin = PQconnectdb(s.postgres.c_str());
        const std::string db = "haymaw_load_" + std::to_string(getpid());
        if (!PgExec(admin, "CREATE DATABASE " + db)) return 1;
        queries("PostgreSQL", s.postgres + " dbname=" + db, haymaw::OpenPostgresScores, FillPostgres);
        PgExec(admin, "DROP DATABASE " + db + " WITH (FORCE)");
        PQfinish(admin);
    }
    if (s.keep.empty()) fs::remove_all(scratch);
    std::printf("done in %.0f s\n", std::chrono::duration<double>(Clock::now() - g_start).count());
    return 0;
}
