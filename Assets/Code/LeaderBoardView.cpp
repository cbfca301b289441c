/*
 * Reads the server's score lists and draws them into a fixed set of row widgets. Open starts Load
 * under a new generation number; Load lets unsent scores go first, fetches the best rows and the
 * rows around the player, merges them by rank into entries_ and picks the state to show. Show
 * stores that state and calls Render, which redraws from the fields and the current locale and so
 * can be repeated at any time. A Load whose number no longer matches generation_ ends after its
 * wait without touching the screen.
 */
#include "Assets/Code/LeaderBoardView.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "Assets/Code/PlayerNames.h"
#include "Assets/Code/WorldScores.h"
#include "engine/core/Convert.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/web/WebRequest.h"

namespace Assets::Code {

namespace {

// A list is a few rows of JSON.
constexpr std::size_t kListCap = 64 << 10;

// Reads the flat objects of the server's lists: string and integer values, nothing nested.
class RowReader {
public:
    explicit RowReader(const std::string& text) : text_(text) {}

    // The number under `key`: nothing when it is missing, null or not a whole number.
    std::optional<int64_t> Number(const std::string& key) {
        const std::size_t at = text_.find("\"" + key + "\"");
        if (at == std::string::npos) return std::nullopt;
        // The 2 counts the quotes around the key, so reading goes on just after the closing one:
        // "own" found at 10 puts pos_ at 15.
        pos_ = at + key.size() + 2;
        if (!Take(':')) return std::nullopt;
        return Integer();
    }

    std::optional<std::vector<RankedItem>> List(const std::string& key) {
        const std::size_t at = text_.find("\"" + key + "\"");
        if (at == std::string::npos) return std::nullopt;
        pos_ = at + key.size() + 2;
        if (!Take(':') || !Take('[')) return std::nullopt;
        std::vector<RankedItem> out;
        // An empty list is a valid answer, distinct from nullopt: Load shows Empty for it and not
        // Failed.
        if (Take(']')) return out;
        do {
            auto row = Row();
            // One malformed row rejects the whole list, so a caller never gets part of one.
            if (!row) return std::nullopt;
            out.push_back(*row);
        } while (Take(','));
        if (!Take(']')) return std::nullopt;
        return out;
    }

private:
    void Skip() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    // Steps over white space and consumes the character only if it matches. After a mismatch the
    // caller can still try another one, as List does with ']' before it reads a row.
    bool Take(char c) {
        Skip();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\\') {
                if (pos_ >= text_.size()) return std::nullopt;
                c = text_[pos_++];
                // The names the game shows are plain letters: an escaped control character is no name.
                if (c != '"' && c != '\\' && c != '/') return std::nullopt;
            }
            out += c;
        }
        // The loop also stops at the end of the text; this check then fails, so a string that was
        // cut off is refused.
        if (!Take('"')) return std::nullopt;
        return out;
    }
    std::optional<int64_t> Integer() {
        Skip();
        std::size_t end = pos_;
        if (end < text_.size() && text_[end] == '-') ++end;
        while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
        // The bounds keep the result within 0 to INT32_MAX, which is what lets Row narrow a score
        // to int32_t.
        auto value = engine::ParseInteger(text_.substr(pos_, end - pos_), 0, INT32_MAX);
        pos_ = end;
        return value ? std::optional<int64_t>(*value) : std::nullopt;
    }
    // Reads one object with its fields in whatever order they come. Fields it does not know are
    // read as strings and dropped, so an unknown field with a number makes the row fail.
    std::optional<RankedItem> Row() {
        if (!Take('{')) return std::nullopt;
        RankedItem row;
        bool named = false;
        do {
            auto field = String();
            if (!field || !Take(':')) return std::nullopt;
            if (*field == "rank" || *field == "score") {
                auto n = Integer();
                if (!n) return std::nullopt;
                if (*field == "rank") row.rank = *n;
                if (*field == "score") row.item.Score = static_cast<int32_t>(*n);
            } else {
                auto value = String();
                if (!value) return std::nullopt;
                if (*field == "name") {
                    row.item.Name = *value;
                    named = true;
                }
            }
        } while (Take(','));
        // Render depends on this check: it dereferences the parsed name without testing it, and
        // takes a rank of 0 to mean that no row came before.
        if (!Take('}') || !named || row.rank < 1 || !PlayerNames::Parse(row.item.Name)) return std::nullopt;
        return row;
    }

    // A reference, not a copy: the text must outlive the reader. The parse functions below use a
    // temporary reader within a single statement.
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<RankedItem>> ParseScoreRows(const std::string& json, const std::string& key) {
    return RowReader(json).List(key);
}

std::optional<int64_t> ParseOwnRank(const std::string& json) {
    auto rows = ParseScoreRows(json, "rows");
    auto own = RowReader(json).Number("own");
    // "own" is a position in "rows" counted from 0, not a rank: with rows ranked 7, 8 and 9 and
    // "own" at 1, the result is 8.
    if (!rows || !own || *own >= static_cast<int64_t>(rows->size())) return std::nullopt;
    return (*rows)[static_cast<std::size_t>(*own)].rank;
}

LeaderBoardView* LeaderBoardView::Instance(engine::Scene& scene) {
    return scene.FindObjectOfType<LeaderBoardView>(true);
}

void LeaderBoardView::Start() {
    // Must come before the Show below, because Render takes the player's name from scores_.
    scores_ = WorldScores::Instance(GetScene());
    if (retryButton) retryButton->onClick.Add([this] { Open(); });
    if (worldButton) worldButton->onClick.Add([this] { ShowWorld(); });
    if (friendsButton) friendsButton->onClick.Add([this] { ShowFriends(); });
    if (newNameButton)
        newNameButton->onClick.Add([this] {
            if (scores_) scores_->RollName();
            Render();
        });
    Show(state_);
}

void LeaderBoardView::Update() {
    // The names are drawn in the player's language: a change of language draws them again.
    if (LocalizedStrings::Instance(GetScene())->CurrentLocale() != renderedLocale_) Render();
}

void LeaderBoardView::Open() {
    Show(State::Loading);
    // Raising the number makes an earlier Load that is still waiting give up at its next check:
    // after a second Open, the first one holds 1 while generation_ is 2.
    StartRoutine(Load(++generation_));
}

void LeaderBoardView::ShowWorld() {
    // A list that is shown, empty or still loading is left alone, so pressing the tab again sends
    // no new requests.
    if (state_ == State::Friends || state_ == State::Closed || state_ == State::Failed) Open();
}

void LeaderBoardView::ShowFriends() {
    ++generation_;  // a list that comes now is not shown
    Show(State::Friends);
}

engine::Routine LeaderBoardView::Load(uint64_t generation) {
    WorldScores* scores = scores_;
    const std::string address = scores ? scores->Address() : std::string();
    if (!scores || address.empty() || GetEngine().Web().Offline()) {
        Show(State::Failed);
        co_return;
    }
    // A round that waits to be sent goes first, so that the list the player sees has it.
    scores->SendWaiting();
    while (scores->Sending()) co_await engine::WaitForNextFrame();
    // The player may have gone to the friends tab or opened the list again during the wait; the
    // requests are then not sent at all.
    if (generation != generation_) co_return;
    // Both at once: the screen waits for the slower of the two, not for their sum.
    auto top = GetEngine().Web().Get(address + "/top?n=" + std::to_string(kTopRows), kListCap);
    auto rank = GetEngine().Web().Get(
        address + "/rank?player=" + engine::UrlEncode(scores->PlayerId()) + "&around=" + std::to_string(kAroundRows),
        kListCap);
    co_await engine::WaitForJob(top);
    co_await engine::WaitForJob(rank);
    // Checked again because the downloads took time too; past this point nothing waits, so the
    // fields and the screen change together.
    if (generation != generation_) co_return;
    auto best = top->Succeeded() ? ParseScoreRows(top->Text(), "top") : std::nullopt;
    auto around = rank->Succeeded() ? ParseScoreRows(rank->Text(), "rows") : std::nullopt;
    // Both lists are needed: if either fails to arrive or to parse, the screen shows Failed and
    // entries_ keeps its old content.
    if (!best || !around) {
        engine::Log::Info("The world leaderboard could not be read (" +
                          (top->Succeeded() ? rank->Error() : top->Error()) + ")");
        Show(State::Failed);
        co_return;
    }
    // The best rows and the player's rows, by rank, each once; the player's own is the one the server points at
    // (the lists name no player by id).
    std::map<int64_t, RankedItem> byRank;
    // The map sorts by rank, and emplace keeps the entry already there: best rows 1, 2, 3 and
    // nearby rows 3, 4, 5 give 1 to 5, with 3 taken from the best rows.
    for (const RankedItem& r : *best) byRank.emplace(r.rank, r);
    for (const RankedItem& r : *around) byRank.emplace(r.rank, r);
    const std::optional<int64_t> ownRank = ParseOwnRank(rank->Text());
    entries_.clear();
    ownRow_ = -1;
    for (auto& [rankNumber, r] : byRank) {
        // The size before the push is the index this row will get. An empty ownRank equals no
        // number, so ownRow_ then stays -1 and no row is highlighted.
        if (rankNumber == ownRank) ownRow_ = static_cast<int>(entries_.size());
        entries_.push_back(r);
    }
    Show(entries_.empty() ? State::Empty : State::List);
}

void LeaderBoardView::Show(State state) {
    state_ = state;
    Render();
}

void LeaderBoardView::Render() {
    LocalizedStrings* strings = LocalizedStrings::Instance(GetScene());
    // Update compares against this value, so it has to be noted on each drawing; otherwise a
    // change of language would redraw the screen every frame.
    renderedLocale_ = strings->CurrentLocale();
    const char* statusKey = state_ == State::Loading   ? "LeaderboardLoading"
                            : state_ == State::Failed  ? "LeaderboardFailed"
                            : state_ == State::Empty   ? "LeaderboardEmpty"
                            : state_ == State::Friends ? "FriendsNeedSignIn"
                                                       : nullptr;
    if (status) {
        status->GetObject().SetActive(statusKey != nullptr);
        if (statusKey) status->text = strings->GetString(statusKey);
    }
    if (retryButton) retryButton->GetObject().SetActive(state_ == State::Failed);
    const bool list = state_ == State::List;
    // Rows, with a gap row where ranks are skipped between the best and the player's own.
    std::size_t slot = 0;
    // Zero means no row has been drawn yet, so no gap is put before the first one, whatever its
    // rank.
    int64_t previous = 0;
    // Hands out the row widgets in order, for entries and gaps alike, and null once they are used
    // up.
    auto next = [&]() -> LeaderBoardItem* { return slot < rows.size() ? rows[slot++] : nullptr; };
    for (std::size_t i = 0; list && i < entries_.size(); ++i) {
        const RankedItem& e = entries_[i];
        // After rank 3, rank 4 follows directly, but rank 7 is greater than 4 and gets a gap row
        // first.
        if (previous && e.rank > previous + 1) {
            if (LeaderBoardItem* gap = next()) {
                gap->GetObject().SetActive(true);
                gap->Index->text = "...";
                gap->Name->text.clear();
                gap->Score->text.clear();
                gap->Id.clear();
            }
        }
        previous = e.rank;
        LeaderBoardItem* row = next();
        // Gap rows use up widgets too; entries that find none left are not drawn.
        if (!row) break;
        row->GetObject().SetActive(true);
        row->Id = e.item.ID;
        row->Index->text = std::to_string(e.rank);
        row->Name->text = PlayerNames::Text(*PlayerNames::Parse(e.item.Name), renderedLocale_);
        row->Score->text = std::to_string(e.item.Score);
        const bool own = static_cast<int>(i) == ownRow_;
        for (engine::TextRenderer* t : {row->Index, row->Name, row->Score}) {
            t->color = own ? ownColor : inkColor;
            // Rank and score are bold in every entry, the name only in the player's own.
            t->bold = own || t != row->Name;
        }
    }
    // Hides the widgets left over from a longer list. In the states other than List the loop above
    // does not run, so slot is still 0 and all rows are hidden.
    for (; slot < rows.size(); ++slot) rows[slot]->GetObject().SetActive(false);
    if (playerLabel && scores_)
        playerLabel->text = strings->GetFormatString("PlayerNameIs", renderedLocale_,
                                                     {PlayerNames::Text(scores_->Name(), renderedLocale_)});
    // The chosen tab stands out; the other is dimmed.
    for (auto [button, chosen] :
         {std::pair{worldButton, state_ != State::Friends}, std::pair{friendsButton, state_ == State::Friends}})
        if (button)
            if (auto* art = button->GetComponent<engine::SpriteRenderer>()) art->color.a = chosen ? 1.0f : 0.55f;
}

}  // namespace Assets::Code
