// The embedded back end: one SQLite file in WAL mode, so that readers of the board never wait for a writer.
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include "apps/haymaw-scores/ScoreSql.h"
#include "apps/haymaw-scores/ScoreStore.h"

namespace haymaw {
namespace {

// How long a call waits for another connection's write lock (another process on the same file) before it fails.
constexpr int kBusyTimeoutMs = 5000;

// Each step brings the schema from the version before it to its own (step i makes version i + 1).
constexpr const char* kSteps[] = {
    "CREATE TABLE rounds (id INTEGER PRIMARY KEY, player_id TEXT NOT NULL, player_name TEXT NOT NULL,"
    " score INTEGER NOT NULL, replay_digest TEXT NOT NULL UNIQUE, config_md5 TEXT NOT NULL,"
    " time_ms INTEGER NOT NULL);"
    "CREATE TABLE best (player_id TEXT PRIMARY KEY, round_id INTEGER NOT NULL REFERENCES rounds (id),"
    " score INTEGER NOT NULL, time_ms INTEGER NOT NULL);"
    "CREATE INDEX best_board ON best (score DESC, time_ms, round_id);"
    "CREATE TABLE attempts (player_id TEXT NOT NULL, address TEXT NOT NULL, time_ms INTEGER NOT NULL);"
    "CREATE INDEX attempts_player ON attempts (player_id, time_ms);"
    "CREATE INDEX attempts_address ON attempts (address, time_ms);"
    "CREATE INDEX attempts_time ON attempts (time_ms);",
};
// A new version needs both a new step at the end and a higher kScoreSchemaVersion. A step already
// in use must stay as it is, since a database past it never runs it again.
static_assert(std::size(kSteps) == kScoreSchemaVersion);

// Owns one prepared statement and finalizes it once, hence no copies. Prepare overwrites stmt_
// without finalizing an older one, so each object is prepared a single time.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    bool Prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, 0, &stmt_, nullptr) == SQLITE_OK;
    }
    // Ready for a new run: the last run's row and parameters are gone.
    sqlite3_stmt* Fresh() {
        // Both calls are needed: SQLite refuses new bindings on a statement that is still being
        // stepped, and a reset alone keeps the old values.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return stmt_;
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Parameters count from 1, result columns from 0. SQLITE_TRANSIENT makes SQLite take its own copy,
// so the string need not outlive the call.
void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void Bind(sqlite3_stmt* stmt, int index, std::int64_t value) { sqlite3_bind_int64(stmt, index, value); }

// The text is fetched before its length, because the fetch may convert the value and so change its
// size. The bytes are copied, since SQLite's pointer dies with the next step or reset.
std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, column)) : std::string();
}

// Reads six columns from first on, in the order of ScoreRound's fields: id, name, score, replay
// digest, configuration digest, time. A query read through it must select them in that order.
ScoreRound ReadRound(sqlite3_stmt* stmt, int first) {
    return ScoreRound{Text(stmt, first),     Text(stmt, first + 1), sqlite3_column_int64(stmt, first + 2),
                      Text(stmt, first + 3), Text(stmt, first + 4), sqlite3_column_int64(stmt, first + 5)};
}

// One connection and its prepared statements, shared by all callers. Each public call but Open
// takes mutex_, which is not recursive, so a public method must not call another while holding it;
// the private helpers take no lock of their own. Open runs before the store is handed out: it
// opens the file, migrates, then prepares the statements.
class SqliteScoreStore final : public ScoreStore {
public:
    explicit SqliteScoreStore(std::string path) : path_(std::move(path)) {}
    ~SqliteScoreStore() override {
        // The statements go first: a connection with statements left open cannot close.
        statements_.reset();
        // A failed open can leave a connection that still has to be closed; on a null db_ this
        // does nothing.
        sqlite3_close_v2(db_);
    }

    bool Open(std::string& error) {
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            return Fail(error);
        }
        sqlite3_extended_result_codes(db_, 1);
        // Set before the first statement runs, so that the migration waits for another process's
        // lock too.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // WAL keeps readers off the writer's lock; NORMAL sync in WAL loses at most the last commits on a power
        // cut and never corrupts the file.
        if (!Exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON", error) ||
            !Migrate(error)) {
            return false;
        }
        // Only after Migrate: preparing a statement compiles it against the tables, which a new
        // file does not have before.
        statements_ = std::make_unique<Statements>();
        const std::pair<Statement*, const char*> all[] = {
            {&statements_->insertRound, sql::kInsertRound},
            {&statements_->roundByDigest, sql::kRoundByDigest},
            {&statements_->upsertBest, sql::kUpsertBest},
            {&statements_->top, sql::kTop},
            {&statements_->bestOf, sql::kBestOf},
            {&statements_->countAhead, sql::kCountAhead},
            {&statements_->above, sql::kAbove},
            {&statements_->below, sql::kBelow},
            {&statements_->insertAttempt, sql::kInsertAttempt},
            {&statements_->countAttempts, sql::kCountAttempts},
            {&statements_->forgetAttempts, sql::kForgetAttempts},
        };
        for (const auto& [statement, text] : all) {
            if (!statement->Prepare(db_, text)) return Fail(error);
        }
        return true;
    }

    bool Migrate(std::string& error) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE: two servers starting on one file migrate one after the other.
        if (!Exec("BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error)) {
            // If BEGIN itself failed, no transaction is open and Abandon does nothing but return
            // false.
            return Abandon();
        }
        const auto version = ReadVersion(error);
        if (!version) return Abandon();
        if (*version > kScoreSchemaVersion) {
            error = "scores " + path_ + ": the database has schema version " + std::to_string(*version) +
                    ", newer than this server's " + std::to_string(kScoreSchemaVersion) +
                    "; it is left as it is: run a newer server";
            return Abandon();
        }
        // Version v still needs the steps from index v on: a new file reads 0 and runs kSteps[0],
        // a current one at 1 runs none. All steps share one transaction, so a failure leaves the
        // old schema whole.
        for (int step = *version; step < kScoreSchemaVersion; ++step) {
            if (!Exec(kSteps[step], error)) return Abandon();
        }
        Statement set;
        // Keeps the table at a single row. A current database skips this and commits without a
        // change.
        if (*version != kScoreSchemaVersion) {
            if (!Exec("DELETE FROM schema_version", error) ||
                !set.Prepare(db_, "INSERT INTO schema_version (version) VALUES (?1)")) {
                // Fail always gives false, so Abandon runs as well. The order matters: the
                // rollback would replace the message Fail reads.
                return Fail(error) || Abandon();
            }
            auto* stmt = set.Fresh();
            Bind(stmt, 1, std::int64_t{kScoreSchemaVersion});
            if (sqlite3_step(stmt) != SQLITE_DONE) return Fail(error) || Abandon();
        }
        // A failed COMMIT can leave the transaction open, so it is rolled back.
        return Exec("COMMIT", error) || Abandon();
    }

    std::optional<int> SchemaVersion(std::string& error) override {
        std::lock_guard lock(mutex_);
        return ReadVersion(error);
    }

    // Inserts the round, then updates the player's best, in one write transaction, so no reader
    // sees one without the other. The insert hands back the new row's id as a result row; ending
    // without a row means the replay digest was there already, and the stored round is read back
    // instead.
    std::optional<Recorded> Record(const ScoreRound& round, std::string& error) override {
        if (!CheckScoreRound(round, error)) return std::nullopt;
        std::lock_guard lock(mutex_);
        if (!Exec("BEGIN IMMEDIATE", error)) return std::nullopt;
        auto* insert = statements_->insertRound.Fresh();
        Bind(insert, 1, round.playerId);
        Bind(insert, 2, round.playerName);
        Bind(insert, 3, round.score);
        Bind(insert, 4, round.replayDigest);
        Bind(insert, 5, round.configMd5);
        Bind(insert, 6, round.timeMs);
        const int inserted = sqlite3_step(insert);
        if (inserted == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(insert, 0);
            // A write statement still in mid-run would make COMMIT fail, so it is reset once its
            // id is read.
            sqlite3_reset(insert);
            auto* best = statements_->upsertBest.Fresh();
            Bind(best, 1, round.score);
            Bind(best, 2, round.timeMs);
            Bind(best, 3, id);
            Bind(best, 4, round.playerId);
            if (sqlite3_step(best) != SQLITE_DONE || !Exec("COMMIT", error)) return FailWrite(error);
            return Recorded{round, true};
        }
        if (inserted != SQLITE_DONE) return FailWrite(error);
        // Nothing inserted: this replay is on the board already.
        auto* existing = statements_->roundByDigest.Fresh();
        Bind(existing, 1, round.replayDigest);
        if (sqlite3_step(existing) != SQLITE_ROW) return FailWrite(error);
        Recorded recorded{ReadRound(existing, 0), false};
        sqlite3_reset(existing);
        if (!Exec("COMMIT", error)) return FailWrite(error);
        return recorded;
    }

    std::optional<std::vector<RankedScore>> Top(int count, std::string& error) override {
        if (!CheckCount("count", count, error)) return std::nullopt;
        std::lock_guard lock(mutex_);
        auto* top = statements_->top.Fresh();
        Bind(top, 1, std::int64_t{count});
        std::vector<RankedScore> rows;
        int step = 0;
        while ((step = sqlite3_step(top)) == SQLITE_ROW) {
            // The rank is the position in the result: the size is still 0 for the first row,
            // giving 1. This rests on the query returning the best first.
            rows.push_back({static_cast<std::int64_t>(rows.size()) + 1, ReadRound(top, 0)});
        }
        if (step != SQLITE_DONE) return Fail(error), std::nullopt;
        sqlite3_reset(top);
        return rows;
    }

    std::optional<Standing> StandingOf(const std::string& playerId, int around, std::string& error) override {
        if (!CheckScoreText("the player id", playerId, error) || !CheckCount("around", around, error)) {
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        // One read transaction: the rank and the rows around it come from the same board.
        if (!Exec("BEGIN", error)) return std::nullopt;
        // A player without a round gives an empty Standing, not nullopt, so that case commits like
        // the others; nullopt means failure alone.
        auto standing = ReadStanding(playerId, around, error);
        if (!standing || !Exec("COMMIT", error)) {
            Abandon();
            return std::nullopt;
        }
        return standing;
    }

    // Inserts before it counts, in one write transaction: nine earlier submissions in the window
    // give 10, and two servers on one file cannot each miss the other's entry.
    std::optional<AttemptCounts> RecordAttempt(const std::string& playerId, const std::string& address,
                                               std::int64_t timeMs, std::int64_t sinceMs, std::string& error) override {
        if (!CheckScoreText("the player id", playerId, error) || !CheckScoreText("the address", address, error)) {
            return std::nullopt;
        }
        std::lock_guard lock(mutex_);
        if (!Exec("BEGIN IMMEDIATE", error)) return std::nullopt;
        auto* insert = statements_->insertAttempt.Fresh();
        Bind(insert, 1, playerId);
        Bind(insert, 2, address);
        Bind(insert, 3, timeMs);
        if (sqlite3_step(insert) != SQLITE_DONE) return FailWrite(error);
        auto* count = statements_->countAttempts.Fresh();
        Bind(count, 1, playerId);
        Bind(count, 2, address);
        Bind(count, 3, sinceMs);
        if (sqlite3_step(count) != SQLITE_ROW) return FailWrite(error);
        const AttemptCounts counts{sqlite3_column_int64(count, 0), sqlite3_column_int64(count, 1)};
        sqlite3_reset(count);
        if (!Exec("COMMIT", error)) return FailWrite(error);
        return counts;
    }

    // A single statement outside BEGIN is its own transaction, so there is nothing to roll back
    // here.
    bool ForgetAttemptsBefore(std::int64_t beforeMs, std::string& error) override {
        std::lock_guard lock(mutex_);
        auto* forget = statements_->forgetAttempts.Fresh();
        Bind(forget, 1, beforeMs);
        return sqlite3_step(forget) == SQLITE_DONE || Fail(error);
    }

private:
    struct Statements {
        Statement insertRound, roundByDigest, upsertBest, top, bestOf, countAhead, above, below;
        Statement insertAttempt, countAttempts, forgetAttempts;
    };

    static bool CheckCount(const char* what, int count, std::string& error) {
        if (count >= 0 && count <= kMaxScoreRows) return true;
        error = std::string(what) + " must be 0 to " + std::to_string(kMaxScoreRows) + ", not " + std::to_string(count);
        return false;
    }

    // The connection's last error, named by the file; always false.
    bool Fail(std::string& error) const {
        // Reads the connection's latest error, so it must run before any other call on db_. A null
        // db_ means SQLite could not even allocate one.
        error = "scores " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    // Ends an open transaction after a failure (if SQLite has not already); always false.
    bool Abandon() {
        // Autocommit is off while a transaction is open; a ROLLBACK outside one would be an error.
        // The message the caller already holds is left as it was.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // A write that failed half way: its transaction is rolled back, so it left nothing behind.
    std::nullopt_t FailWrite(std::string& error) {
        Fail(error);
        Abandon();
        return std::nullopt;
    }

    bool Exec(const char* sqlText, std::string& error) {
        return sqlite3_exec(db_, sqlText, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(error);
    }

    std::optional<int> ReadVersion(std::string& error) {
        Statement read;
        // An aggregate returns one row even from an empty table, so a missing row is a failure.
        // The statement is prepared on the spot, because Migrate first runs before statements_
        // exists.
        if (!read.Prepare(db_, "SELECT max(version) FROM schema_version")) return Fail(error), std::nullopt;
        auto* stmt = read.Fresh();
        if (sqlite3_step(stmt) != SQLITE_ROW) return Fail(error), std::nullopt;
        // No row yet (NULL reads as 0): nothing has been made here.
        return static_cast<int>(sqlite3_column_int64(stmt, 0));
    }

    // Needs mutex_ held and a read transaction open, since its queries must all see one board. It
    // finds the player's best, counts those ahead, and fetches both sides from that position.
    std::optional<Standing> ReadStanding(const std::string& playerId, int around, std::string& error) {
        auto* own = statements_->bestOf.Fresh();
        Bind(own, 1, playerId);
        const int found = sqlite3_step(own);
        if (found == SQLITE_DONE) return Standing{};
        if (found != SQLITE_ROW) return Fail(error), std::nullopt;
        // These three values fix a place on the board; with the unique roundId last, no two rows
        // tie.
        const std::int64_t score = sqlite3_column_int64(own, 0);
        const std::int64_t timeMs = sqlite3_column_int64(own, 1);
        const std::int64_t roundId = sqlite3_column_int64(own, 2);
        const ScoreRound best = ReadRound(own, 3);
        sqlite3_reset(own);

        auto* ahead = statements_->countAhead.Fresh();
        Bind(ahead, 1, score);
        Bind(ahead, 2, timeMs);
        Bind(ahead, 3, roundId);
        if (sqlite3_step(ahead) != SQLITE_ROW) return Fail(error), std::nullopt;
        // Four players ahead make rank 5.
        const std::int64_t rank = sqlite3_column_int64(ahead, 0) + 1;
        sqlite3_reset(ahead);

        // Both queries are taken to return the row nearest to the player first. With rank 5, above
        // gives 5 - 1 = 4, then 3; below gives 6, then 7.
        const auto side = [&](Statement& statement, std::vector<RankedScore>& rows, std::int64_t direction) {
            auto* stmt = statement.Fresh();
            Bind(stmt, 1, score);
            Bind(stmt, 2, timeMs);
            Bind(stmt, 3, roundId);
            Bind(stmt, 4, std::int64_t{around});
            int step = 0;
            while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
                rows.push_back({rank + direction * static_cast<std::int64_t>(rows.size() + 1), ReadRound(stmt, 0)});
            }
            sqlite3_reset(stmt);
            return step == SQLITE_DONE || Fail(error);
        };
        Standing standing;
        std::vector<RankedScore> below;
        if (!side(statements_->above, standing.rows, -1) || !side(statements_->below, below, 1)) return std::nullopt;
        // The rows above came as ranks 4, 3 and are turned to 3, 4. Their number, 2, is then the
        // player's index, and the list ends as 3, 4, 5, 6, 7.
        std::reverse(standing.rows.begin(), standing.rows.end());
        standing.own = standing.rows.size();
        standing.rows.push_back({rank, best});
        standing.rows.insert(standing.rows.end(), below.begin(), below.end());
        return standing;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> statements_;
    std::mutex mutex_;
};

}  // namespace

// On failure the half-opened store is destroyed here, which closes its connection, and error holds
// the reason.
std::unique_ptr<ScoreStore> OpenSqliteScores(const std::string& path, std::string& error) {
    auto store = std::make_unique<SqliteScoreStore>(path);
    if (!store->Open(error)) return nullptr;
    return store;
}

}  // namespace haymaw
