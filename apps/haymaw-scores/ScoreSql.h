#pragma once
// The statements both back ends prepare, in the SQL that SQLite and PostgreSQL share. Parameters are written ?1,
// ?2, ... as SQLite reads them; the PostgreSQL store prepares them as $1, $2, ... Only the tables' column types
// differ between the two, so each back end keeps its own schema.
//
// Board order: score descending, then time, then the round's id (the order rounds were recorded in), which makes
// every position on the board distinct.
namespace haymaw::sql {

// A round's columns, in the order ReadRound reads them.
#define HAYMAW_ROUND_COLUMNS "r.player_id, r.player_name, r.score, r.replay_digest, r.config_md5, r.time_ms"
#define HAYMAW_BOARD_ROWS "SELECT " HAYMAW_ROUND_COLUMNS " FROM best b JOIN rounds r ON r.id = b.round_id "
// Ahead of (?1 score, ?2 time, ?3 round id) on the board, and behind it. The plain bound on the score comes first
// so that both databases read only that side of the board index: PostgreSQL takes the OR alone for a filter and
// reads the whole table, which for a rank at a million players is tens of milliseconds more.
#define HAYMAW_AHEAD                                                                                             \
    "(b.score >= ?1 AND (b.score > ?1 OR (b.score = ?1 AND (b.time_ms < ?2 OR (b.time_ms = ?2 AND b.round_id < " \
    "?3)))))"
#define HAYMAW_BEHIND                                                                                            \
    "(b.score <= ?1 AND (b.score < ?1 OR (b.score = ?1 AND (b.time_ms > ?2 OR (b.time_ms = ?2 AND b.round_id > " \
    "?3)))))"

inline constexpr const char* kInsertRound =
    "INSERT INTO rounds (player_id, player_name, score, replay_digest, config_md5, time_ms) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (replay_digest) DO NOTHING RETURNING id";
inline constexpr const char* kRoundByDigest =
    "SELECT " HAYMAW_ROUND_COLUMNS " FROM rounds r WHERE r.replay_digest = ?1";
// A later round of the same score and time never displaces the best: the earlier one stays ahead on the board.
inline constexpr const char* kUpsertBest =
    "INSERT INTO best AS b (player_id, round_id, score, time_ms) VALUES (?4, ?3, ?1, ?2) "
    "ON CONFLICT (player_id) DO UPDATE SET round_id = excluded.round_id, score = excluded.score, "
    "time_ms = excluded.time_ms WHERE " HAYMAW_BEHIND;
inline constexpr const char* kTop = HAYMAW_BOARD_ROWS "ORDER BY b.score DESC, b.time_ms, b.round_id LIMIT ?1";
inline constexpr const char* kBestOf = "SELECT b.score, b.time_ms, b.round_id, " HAYMAW_ROUND_COLUMNS
                                       " FROM best b JOIN rounds r ON r.id = b.round_id WHERE b.player_id = ?1";
inline constexpr const char* kCountAhead = "SELECT count(*) FROM best b WHERE " HAYMAW_AHEAD;
inline constexpr const char* kAbove =
    HAYMAW_BOARD_ROWS "WHERE " HAYMAW_AHEAD " ORDER BY b.score, b.time_ms DESC, b.round_id DESC LIMIT ?4";
inline constexpr const char* kBelow =
    HAYMAW_BOARD_ROWS "WHERE " HAYMAW_BEHIND " ORDER BY b.score DESC, b.time_ms, b.round_id LIMIT ?4";
inline constexpr const char* kInsertAttempt = "INSERT INTO attempts (player_id, address, time_ms) VALUES (?1, ?2, ?3)";
inline constexpr const char* kCountAttempts =
    "SELECT (SELECT count(*) FROM attempts WHERE player_id = ?1 AND time_ms >= ?3), "
    "(SELECT count(*) FROM attempts WHERE address = ?2 AND time_ms >= ?3)";
inline constexpr const char* kForgetAttempts = "DELETE FROM attempts WHERE time_ms < ?1";

#undef HAYMAW_ROUND_COLUMNS
#undef HAYMAW_BOARD_ROWS
#undef HAYMAW_AHEAD
#undef HAYMAW_BEHIND

}  // namespace haymaw::sql
