/*
 * Holds what the back ends have in common: the checks a round or a single text must pass before it
 * is stored, and the choice of back end from one string. The checks keep no state; CheckScoreRound
 * runs CheckScoreText on each text field, which in turn relies on IsUtf8.
 */
#include "apps/haymaw-scores/ScoreStore.h"

namespace haymaw {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF. PostgreSQL refuses such bytes in a
// UTF-8 database while SQLite keeps them; refusing them here keeps the two back ends alike.
bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        // The smallest code point that needs this many bytes: C0 80 decodes to 0, below 0x80, and
        // is refused as overlong.
        unsigned int min = 0;
        unsigned int code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // The bytes left must outnumber the continuation bytes: E2 82 at the end leaves 2 for an
        // extra of 2 and is refused before text[i + 2] is read.
        if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Only the first failing test is reported, and error stays untouched on success. A NUL needs its
// own test, since IsUtf8 passes it as plain ASCII.
bool CheckScoreText(const char* what, const std::string& text, std::string& error) {
    if (text.empty()) {
        error = std::string(what) + " is empty";
    } else if (text.size() > kMaxScoreText) {
        error = std::string(what) + " is longer than " + std::to_string(kMaxScoreText) + " bytes";
    } else if (text.find('\0') != std::string::npos) {
        error = std::string(what) + " holds a NUL byte";
    } else if (!IsUtf8(text)) {
        error = std::string(what) + " is not UTF-8";
    } else {
        return true;
    }
    return false;
}

bool CheckScoreRound(const ScoreRound& round, std::string& error) {
    if (!CheckScoreText("the player id", round.playerId, error) ||
        !CheckScoreText("the player name", round.playerName, error) ||
        !CheckScoreText("the replay digest", round.replayDigest, error) ||
        !CheckScoreText("the configuration digest", round.configMd5, error)) {
        return false;
    }
    if (round.score < 0) {
        error = "the score is negative";
        return false;
    }
    return true;
}

// A key-value string such as "host=db" has neither prefix and is opened as a SQLite path.
std::unique_ptr<ScoreStore> OpenScores(const std::string& where, std::string& error) {
    if (StartsWith(where, "postgres://") || StartsWith(where, "postgresql://")) return OpenPostgresScores(where, error);
    return OpenSqliteScores(where, error);
}

}  // namespace haymaw
