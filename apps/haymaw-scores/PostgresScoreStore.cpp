// The shared back end: one PostgreSQL database for several server instances at once. A replay is one round however
// many instances receive it (a unique digest, inserted with ON CONFLICT), a player's best moves only forward (an
// upsert whose condition PostgreSQL checks against the row it has locked), and every call that reads or writes
// more than one row runs in one transaction.
#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <mutex>
#include <utility>

#include "apps/haymaw-scores/ScoreSql.h"
#include "apps/haymaw-scores/ScoreStore.h"

namespace haymaw {
namespace {

// Held while a server migrates, so that instances starting together migrate one after the other.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7203142501)";

// Each step brings the schema from the version before it to its own (step i makes version i + 1).
constexpr const char* kSteps[] = {
    "CREATE TABLE rounds (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, player_id TEXT NOT NULL,"
    " player_name TEXT NOT NULL, score BIGINT NOT NULL, replay_digest TEXT NOT NULL UNIQUE,"
    " config_md5 TEXT NOT NULL, time_ms BIGINT NOT NULL);"
    "CREATE TABLE best (player_id TEXT PRIMARY KEY, round_id BIGINT NOT NULL REFERENCES rounds (id),"
    " score BIGINT NOT NULL, time_ms BIGINT NOT NULL);"
    "CREATE INDEX best_board ON best (score DESC, time_ms, round_id);"
    "CREATE TABLE attempts (player_id TEXT NOT NULL, address TEXT NOT NULL, time_ms BIGINT NOT NULL);"
    "CREATE INDEX attempts_player ON attempts (player_id, time_ms);"
    "CREATE INDEX attempts_address ON attempts (address, time_ms);"
    "CREATE INDEX attempts_time ON attempts (time_ms);",
};
// Migrate indexes kSteps by version up to kScoreSchemaVersion, so a step added without raising
// that constant, or the reverse, must not compile.
static_assert(std::size(kSteps) == kScoreSchemaVersion);

// The statements, prepared on every connection under their index as name.
enum Query {
    kInsertRound,
    kRoundByDigest,
    kUpsertBest,
    kTop,
    kBestOf,
    kCountAhead,
    kAbove,
    kBelow,
    kInsertAttempt,
    kCountAttempts,
    kForgetAttempts,
    kQueryCount
};
// Same order as Query: Ready prepares entry i as "q" plus i, and Run picks a statement by its
// enumerator. Two swapped entries would still compile and send parameters to the wrong statement.
constexpr const char* kQueries[kQueryCount] = {
    sql::kInsertRound,   sql::kRoundByDigest, sql::kUpsertBest,     sql::kTop,
    sql::kBestOf,        sql::kCountAhead,    sql::kAbove,          sql::kBelow,
    sql::kInsertAttempt, sql::kCountAttempts, sql::kForgetAttempts,
};

// SQLite's ?N as PostgreSQL's $N; the statements hold no question mark but their parameters.
std::string Dollars(const char* text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '?', '$');
    return out;
}

// Frees the libpq result on every early return. Values from PQgetvalue point into the result, so
// they are copied out before it goes.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "unknown error" : text;
}

// Results are requested in text format, so a number arrives as decimal digits. An empty field
// leaves the value at 0.
std::int64_t Number(const PGresult* result, int row, int column) {
    const char* text = PQgetvalue(result, row, column);
    std::int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result, row, column), value);
    return value;
}

std::string Text(const PGresult* result, int row, int column) {
    return std::string(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

// Reads six consecutive columns starting at first: 0 for statements that select only a round, 3
// for kBestOf, which puts the score, time and round id in front.
ScoreRound ReadRound(const PGresult* result, int row, int first) {
    return ScoreRound{Text(result, row, first),     Text(result, row, first + 1), Number(result, row, first + 2),
                      Text(result, row, first + 3), Text(result, row, first + 4), Number(result, row, first + 5)};
}

// Public methods take the mutex, directly or through Migrate, and the private helpers expect it to
// be held. The mutex is not recursive, so a helper must not lock it again, nor may one locking
// method call another while holding it.
class PostgresScoreStore final : public ScoreStore {
public:
    explicit PostgresScoreStore(std::string conninfo) : conninfo_(std::move(conninfo)) {}
    ~PostgresScoreStore() override { PQfinish(conn_); }

    // PQconnectdb returns null only when it cannot allocate. A refused connection still gives an
    // object with a bad status, which Connected, reached through Migrate, tries to reset once
    // before reporting the error.
    bool Open(std::string& error) {
        conn_ = PQconnectdb(conninfo_.c_str());
        if (!conn_) {
            error = "scores (PostgreSQL): out of memory";
            return false;
        }
        return Migrate(error);
    }

    bool Migrate(std::string& error) override {
        std::lock_guard lock(mutex_);
        if (!Connected(error) || !Exec("BEGIN", error)) return false;
        // The lock belongs to the transaction and goes with COMMIT or ROLLBACK. It has to come
        // before the version is read: an instance that waited here then reads, under PostgreSQL's
        // default isolation, the version the first one committed.
        if (!Exec(kMigrationLock, error) ||
            !Exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error)) {
            return Abandon();
        }
        const auto version = ReadVersion(error);
        if (!version) return Abandon();
        if (*version > kScoreSchemaVersion) {
            error = "scores (PostgreSQL): the database has schema version " + std::to_string(*version) +
                    ", newer than this server's " + std::to_string(kScoreSchemaVersion) +
                    "; it is left as it is: run a newer server";
            return Abandon();
        }
        if (*version != kScoreSchemaVersion) {
            // An empty database reads as version 0, so it runs kSteps[0] and is recorded as
            // version 1. PostgreSQL's schema changes are transactional, so a failing step takes
            // the earlier ones back with it.
            for (int step = *version; step < kScoreSchemaVersion; ++step) {
                // Exec uses PQexec, which accepts several statements in one string, as a step
                // needs; PQexecParams accepts only one.
                if (!Exec(kSteps[step], error)) return Abandon();
            }
            if (!Exec("DELETE FROM schema_version", error)) return Abandon();
            const std::string current = std::to_string(kScoreSchemaVersion);
            const char* values[] = {current.c_str()};
            Result set(PQexecParams(conn_, "INSERT INTO schema_version (version) VALUES ($1)", 1, nullptr, values,
                                    nullptr, nullptr, 0));
            // Failed fills in the error and returns false, so Abandon runs next and the whole
            // expression is false.
            if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) return Failed(set.get(), error) || Abandon();
        }
        // The statements are prepared only now that the tables exist. If preparing fails, the
        // migration stays committed: the connection is idle by then and Abandon sends nothing.
        return (Exec("COMMIT", error) && Ready(error)) || Abandon();
    }

    // Asks for Connected and not Ready, so the version can be read even when the statements cannot
    // be prepared against the present schema.
    std::optional<int> SchemaVersion(std::string& error) override {
        std::lock_guard lock(mutex_);
        if (!Connected(error)) return std::nullopt;
        return ReadVersion(error);
    }

    std::optional<Recorded> Record(const ScoreRound& round, std::string& error) override {
        if (!CheckScoreRound(round, error)) return std::nullopt;
        std::lock_guard lock(mutex_);
        // Ready comes before BEGIN because it may reopen the connection, and a transaction would
        // not survive that.
        if (!Ready(error) || !Exec("BEGIN", error)) return std::nullopt;
        const std::string score = std::to_string(round.score);
        const std::string timeMs = std::to_string(round.timeMs);
        auto inserted =
            Run(kInsertRound, {round.playerId, round.playerName, score, round.replayDigest, round.configMd5, timeMs},
                error);
        if (!inserted) return Abandon(), std::nullopt;
        std::optional<Recorded> recorded;
        // RETURNING id yields one row for a new round and none when the digest was already there.
        if (PQntuples(inserted.get()) == 1) {
            // The order follows the numbering in kUpsertBest: score, time, round id, player. The
            // update applies only if the stored best is behind the new round: with a best of 500,
            // a 620 replaces it, while a 400 changes no row. Both count as success, and the round
            // stays in rounds either way.
            if (!Run(kUpsertBest, {score, timeMs, Text(inserted.get(), 0, 0), round.playerId}, error)) {
                return Abandon(), std::nullopt;
            }
            recorded = Recorded{round, true};
        } else {
            // Nothing inserted: this replay is on the board already, perhaps through another instance just now.
            auto existing = Run(kRoundByDigest, {round.replayDigest}, error);
            if (!existing) return Abandon(), std::nullopt;
            // An INSERT that meets another instance's uncommitted row with this digest waits for
            // that transaction to end. Under the default isolation, this later statement then sees
            // the committed row.
            if (PQntuples(existing.get()) != 1) {
                error = "scores (PostgreSQL): the round of replay " + round.replayDigest + " is missing";
                return Abandon(), std::nullopt;
            }
            recorded = Recorded{ReadRound(existing.get(), 0, 0), false};
        }
        // The result is handed out only once COMMIT has succeeded. After a failure the caller may
        // send the same round again: if it did get in, the digest finds it and the answer carries
        // false.
        if (!Exec("COMMIT", error)) return Abandon(), std::nullopt;
        return recorded;
    }

    std::optional<std::vector<RankedScore>> Top(int count, std::string& error) override {
        if (!CheckCount("count", count, error)) return std::nullopt;
        std::lock_guard lock(mutex_);
        if (!Ready(error)) return std::nullopt;
        auto top = Run(kTop, {std::to_string(count)}, error);
        if (!top) return std::nullopt;
        std::vector<RankedScore> rows;
        rows.reserve(PQntuples(top.get()));
        // Board positions are distinct, so the rank is simply the row's place: row 0 is rank 1. A
        // count of 0 gives an empty list, while nullopt means failure.
        for (int row = 0; row < PQntuples(top.get()); ++row) rows.push_back({row + 1, ReadRound(top.get(), row, 0)});
        return rows;
    }

    std::optional<Standing> StandingOf(const std::string& playerId, int around, std::string& error) override {
        if (!CheckScoreText("the player id", playerId, error) || !CheckCount("around", around, error)) {
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        // One snapshot: the rank and the rows around it come from the same board, whatever other instances write.
        if (!Ready(error) || !Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", error)) return std::nullopt;
        auto standing = ReadStanding(playerId, around, error);
        if (!standing || !Exec("COMMIT", error)) return Abandon(), std::nullopt;
        return standing;
    }

    std::optional<AttemptCounts> RecordAttempt(const std::string& playerId, const std::string& address,
                                               std::int64_t timeMs, std::int64_t sinceMs, std::string& error) override {
        if (!CheckScoreText("the player id", playerId, error) || !CheckScoreText("the address", address, error)) {
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        if (!Ready(error) || !Exec("BEGIN", error)) return std::nullopt;
        // Inserted before counting, so an attempt whose timeMs is not before sinceMs is included
        // in its own counts: a first attempt gives 1 for the player and 1 for the address.
        if (!Run(kInsertAttempt, {playerId, address, std::to_string(timeMs)}, error)) return Abandon(), std::nullopt;
        auto count = Run(kCountAttempts, {playerId, address, std::to_string(sinceMs)}, error);
        if (!count || !Exec("COMMIT", error)) return Abandon(), std::nullopt;
        return AttemptCounts{Number(count.get(), 0, 0), Number(count.get(), 0, 1)};
    }

    // The bound is strict: an attempt at exactly beforeMs stays. Counting uses time_ms >= sinceMs,
    // so forgetting up to the start of a window leaves that window's counts unchanged. Deleting
    // nothing is also success.
    bool ForgetAttemptsBefore(std::int64_t beforeMs, std::string& error) override {
        std::lock_guard lock(mutex_);
        return Ready(error) && Run(kForgetAttempts, {std::to_string(beforeMs)}, error) != nullptr;
    }

private:
    // The value ends up in a LIMIT, where PostgreSQL rejects a negative number. StandingOf applies
    // it to each side, so an around of 5 can return 11 rows.
    static bool CheckCount(const char* what, int count, std::string& error) {
        if (count >= 0 && count <= kMaxScoreRows) return true;
        error = std::string(what) + " must be 0 to " + std::to_string(kMaxScoreRows) + ", not " + std::to_string(count);
        return false;
    }

    // A working connection: a dropped one (the database restarted) is opened again, and must prepare again.
    bool Connected(std::string& error) {
        // PQstatus reports what libpq last knew and does not ask the server. A drop is therefore
        // noticed by the call that fails on it, and the next call reconnects.
        if (PQstatus(conn_) == CONNECTION_OK && configured_) return true;
        if (PQstatus(conn_) != CONNECTION_OK) PQreset(conn_);
        // Prepared statements and the client encoding belong to the server session, so neither
        // flag may outlive a reset.
        prepared_ = false;
        configured_ = false;
        if (PQstatus(conn_) != CONNECTION_OK) {
            error = "scores (PostgreSQL): " + Trimmed(PQerrorMessage(conn_));
            return false;
        }
        // Our own text, always UTF-8, whatever the server's default; and no notices on the server's output.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        if (PQsetClientEncoding(conn_, "UTF8") != 0) {
            error = "scores (PostgreSQL): " + Trimmed(PQerrorMessage(conn_));
            return false;
        }
        configured_ = true;
        return true;
    }

    // Connected, with every statement prepared on this connection (they need the tables the migration makes).
    bool Ready(std::string& error) {
        if (!Connected(error)) return false;
        if (prepared_) return true;
        for (int query = 0; query < kQueryCount; ++query) {
            const std::string name = "q" + std::to_string(query);
            // No parameter types are given, so the server infers them from the statement. That
            // lets Run send every value as text, numbers included.
            Result result(PQprepare(conn_, name.c_str(), Dollars(kQueries[query]).c_str(), 0, nullptr));
            if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return Failed(result.get(), error);
        }
        prepared_ = true;
        return true;
    }

    // A null result carries no message, so the text then comes from the connection. Always false,
    // so that callers can return it directly.
    bool Failed(const PGresult* result, std::string& error) {
        error = "scores (PostgreSQL): " + Trimmed(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
        return false;
    }

    // Ends an open transaction after a failure; always false.
    bool Abandon() {
        // After an error inside a transaction, PostgreSQL refuses further statements until
        // ROLLBACK, so skipping this would make later calls on the connection fail.
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
        return false;
    }

    // Our own constant text, never anything a caller gave.
    bool Exec(const char* sqlText, std::string& error) {
        Result result(PQexec(conn_, sqlText));
        const auto status = PQresultStatus(result.get());
        // Taking the advisory lock is a SELECT and returns a row, hence PGRES_TUPLES_OK counts as
        // success too.
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || Failed(result.get(), error);
    }

    // Needs Ready first. Null means failure with error filled in; a statement that finds nothing
    // returns a non-null result with no rows, so callers check the two separately.
    Result Run(Query query, const std::vector<std::string>& params, std::string& error) {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const auto& param : params) values.push_back(param.c_str());
        const std::string name = "q" + std::to_string(query);
        Result result(
            PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            Failed(result.get(), error);
            return nullptr;
        }
        return result;
    }

    std::optional<int> ReadVersion(std::string& error) {
        Result result(PQexec(conn_, "SELECT coalesce(max(version), 0) FROM schema_version"));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return Failed(result.get(), error), std::nullopt;
        return static_cast<int>(Number(result.get(), 0, 0));
    }

    std::optional<Standing> ReadStanding(const std::string& playerId, int around, std::string& error) {
        auto own = Run(kBestOf, {playerId}, error);
        if (!own) return std::nullopt;
        // A player without a best score is not an error: the standing is empty and the caller
        // still commits.
        if (PQntuples(own.get()) == 0) return Standing{};
        const std::string score = Text(own.get(), 0, 0);
        const std::string timeMs = Text(own.get(), 0, 1);
        const std::string roundId = Text(own.get(), 0, 2);
        auto ahead = Run(kCountAhead, {score, timeMs, roundId}, error);
        if (!ahead) return std::nullopt;
        const std::int64_t rank = Number(ahead.get(), 0, 0) + 1;
        const std::vector<std::string> params{score, timeMs, roundId, std::to_string(around)};
        auto above = Run(kAbove, params, error);
        // Below runs only if above succeeded, so one null check covers both.
        auto below = above ? Run(kBelow, params, error) : nullptr;
        if (!below) return std::nullopt;
        Standing standing;
        // Above comes nearest first.
        for (int row = PQntuples(above.get()) - 1; row >= 0; --row) {
            // With rank 10 and an around of 2, row 1 is pushed first as rank 8, then row 0 as rank
            // 9.
            standing.rows.push_back({rank - row - 1, ReadRound(above.get(), row, 0)});
        }
        // The index of the player's own row: 2 in that example, and 0 for the leader, who has
        // nobody above.
        standing.own = standing.rows.size();
        standing.rows.push_back({rank, ReadRound(own.get(), 0, 3)});
        for (int row = 0; row < PQntuples(below.get()); ++row) {
            standing.rows.push_back({rank + row + 1, ReadRound(below.get(), row, 0)});
        }
        return standing;
    }

    std::string conninfo_;
    PGconn* conn_ = nullptr;
    bool configured_ = false;
    bool prepared_ = false;
    // One connection cannot serve two threads at once. Holding this for a whole call also keeps
    // another thread's statements out of an open transaction.
    std::mutex mutex_;
};

}  // namespace

// A store that is returned has been migrated and has its statements prepared. On failure the
// result is null, error says why, and the destructor closes the connection.
std::unique_ptr<ScoreStore> OpenPostgresScores(const std::string& conninfo, std::string& error) {
    auto store = std::make_unique<PostgresScoreStore>(conninfo);
    if (!store->Open(error)) return nullptr;
    return store;
}

}  // namespace haymaw
