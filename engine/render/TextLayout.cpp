/*
 * Turns UTF-8 text into lines at a size that fits a box. Where lines are to be broken, the text is
 * decoded to code points, cut into paragraphs at newlines, filled greedily up to the furthest
 * permitted break and encoded again. LayOutText gives FitText a measure that lays out the whole
 * text at each trial size, then lays it out once more with the size and wrap FitText picked.
 * LayOutList does this for a whole draw list, then brings the texts of a group down to the
 * smallest size among them.
 */
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

// The lead byte tells the length and each later byte carries six bits: U+3042 becomes E3 81 82.
void Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// BreakParagraph both measures and stores its lines through this trimming, so a space at a break
// does not count toward the width.
std::string Encode(const std::u32string& s, size_t from, size_t to) {
    // Spaces at either end of a line are not drawn: the line ends or starts at a break.
    while (from < to && IsSpace(s[from])) ++from;
    while (to > from && IsSpace(s[to - 1])) --to;
    std::string out;
    for (size_t i = from; i < to; ++i) Append(out, s[i]);
    return out;
}

// May a line end before s[k] (0 < k < size)?
bool BreakBefore(const std::u32string& s, size_t k) {
    const char32_t cur = s[k], prev = s[k - 1];
    // A run of spaces stays with the line before it, where Encode drops it. A closing mark is held
    // even after a space, so "a :" is not split.
    if (IsSpace(cur) || IsClosingMark(cur)) return false;
    size_t before = k;  // the last character before the spaces ahead of s[k]
    while (before > 0 && IsSpace(s[before - 1])) --before;
    if (before > 0 && IsOpeningMark(s[before - 1])) return false;
    // Only spaces lie ahead of s[k], and a break here would give an empty first line.
    if (before == 0) return false;
    if (IsSpace(prev)) return true;
    // One side is enough: a Latin letter may part from a kana beside it, but not from another
    // Latin letter.
    return BreaksByCharacter(prev) || BreaksByCharacter(cur);
}

// Greedy filling. With "ab cd" the breaks are 3 and 5; if "ab" fits and "ab cd" does not, "ab" is
// stored and break 5 is tried again from 3, giving "cd".
void BreakParagraph(const std::u32string& s, float width, const LineWidth& lineWidth, std::vector<std::string>& out) {
    std::vector<size_t> breaks;
    for (size_t k = 1; k < s.size(); ++k)
        if (BreakBefore(s, k)) breaks.push_back(k);
    breaks.push_back(s.size());
    size_t start = 0, fitted = 0;  // `fitted`: the furthest break whose line from `start` fits (0: none yet)
    for (size_t i = 0; i < breaks.size(); ++i) {
        const size_t end = breaks[i];
        // The first piece after `start` is taken even when too wide. That keeps an unbreakable
        // word whole, and it also ends the loop, since a retried break is then accepted.
        if (lineWidth(Encode(s, start, end)) <= width || fitted == 0) {
            fitted = end;
            continue;
        }
        out.push_back(Encode(s, start, fitted));
        start = fitted;
        fitted = 0;
        --i;  // the same break again, from the new start
    }
    // The last break is the end of the text, so what remains is one line. An empty paragraph gives
    // one empty line.
    out.push_back(Encode(s, start, s.size()));
}

LaidText Lay(std::string_view text, float size, float wrap, const LineMeasure& measure) {
    LaidText laid;
    laid.size = size;
    if (wrap > 0) {
        laid.lines = BreakLines(text, wrap, [&](std::string_view line) { return measure(size, line).x; });
    } else {
        laid.lines = {std::string(text)};
    }
    float height = 0;
    for (const std::string& line : laid.lines) {
        Vec2 e = measure(size, line);
        laid.extent.x = std::max(laid.extent.x, e.x);
        // The height of the last line measured stands for all of them, so the measure should give
        // one height per size.
        height = e.y;
    }
    laid.extent.y = height * static_cast<float>(laid.lines.size());
    return laid;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The sequence length read from the lead byte; 0 marks a byte that cannot start a
        // character.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size()) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool whole = true;
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) whole = false;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        out += whole ? cp : U'\uFFFD';
        // A broken sequence costs one byte, so that readable characters after its lead byte
        // survive: E3 41 42 reads as U+FFFD, "A", "B".
        i += whole ? n : 1;
    }
    return out;
}

// LayOutText also leaves these marks out when it counts the last line's characters, so a change
// here moves both the breaks and the point at which a text shrinks.
bool IsClosingMark(char32_t c) {
    static constexpr std::u32string_view kMarks =
        U")]},.:;!?%\u00BB\u203A\u201D\u2019\u2026\u203C\u2047\u2048\u2049"
        U"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\uFF09\uFF3D\uFF5D\u300D\u300F\u3011\u3015\u3009\u300B"
        U"\u3019\u3017\u301F\u30FC\u30FB\uFF5E\u301C\u3005\u309D\u309E\u30FD\u30FE"
        U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096"
        U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6";
    return kMarks.find(c) != std::u32string_view::npos;
}

bool IsOpeningMark(char32_t c) {
    static constexpr std::u32string_view kMarks =
        U"([{\u00AB\u2039\u201C\u2018\u201E\uFF08\uFF3B\uFF5B\u300C\u300E\u3010\u3014\u3008\u300A\u3018\u3016\u301D";
    return kMarks.find(c) != std::u32string_view::npos;
}

bool BreaksByCharacter(char32_t c) {
    // CJK marks, kana, Han (with its extensions and compatibility forms) and the full-width forms. Korean is
    // written with spaces between words and breaks there, as Latin text does.
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0x20000 && c <= 0x3FFFF);
}

// Full-width marks count too: a single U+FF01 in a Latin text sends it down the CJK path of
// LayOutText.
bool HasCjk(std::string_view text) {
    for (char32_t c : DecodeUtf8(text))
        if (BreaksByCharacter(c)) return true;
    return false;
}

// Empty paragraphs keep their line, so "a\n\nb" gives "a", "" and "b", and the result has at least
// one entry even for an empty text.
std::vector<std::string> BreakLines(std::string_view text, float width, const LineWidth& lineWidth) {
    std::vector<std::string> lines;
    const std::u32string all = DecodeUtf8(text);
    size_t from = 0;
    while (true) {
        const size_t nl = all.find(U'\n', from);
        const size_t to = nl == std::u32string::npos ? all.size() : nl;
        BreakParagraph(all.substr(from, to - from), width, lineWidth, lines);
        if (nl == std::u32string::npos) break;
        from = nl + 1;
    }
    return lines;
}

LaidText LayOutText(std::string_view text, float size, float minSize, Vec2 box, float wrap,
                    const LineMeasure& measure) {
    if (!(box.x > 0)) return Lay(text, size, wrap, measure);
    auto fitted = [&](float shrinkTo) {
        TextFit fit = FitText(size, shrinkTo, box, [&](float s, float w) { return Lay(text, s, w, measure).extent; });
        return Lay(text, fit.size, fit.wrap, measure);
    };
    // FitText raises its guess to the minimum, so a minimum above `size` would enlarge the text.
    const float shrinkTo = std::min(minSize, size);
    if (!HasCjk(text)) return fitted(shrinkTo);
    // Chinese and Japanese have a place to break after nearly every character: they keep their size and take
    // more lines, where Latin words shrink a little first so that a caption stays on one line. Unless that leaves
    // a character or two alone on the last line (a short word broken, "レベルアッ / プ！"): then they shrink as
    // Latin words do.
    LaidText whole = fitted(size);
    // With the minimum equal to `size`, FitText skips shrinking on one line and goes straight to
    // wrapping; the size drops only if the wrapped lines are too tall.
    if (whole.lines.size() < 2) return whole;
    int last = 0;
    for (char32_t c : DecodeUtf8(whole.lines.back()))
        if (!IsClosingMark(c) && c != U' ') ++last;
    // In the example above the last line counts as 1, because "！" is a closing mark, so the text
    // is fitted again with room to shrink.
    return last >= 3 ? whole : fitted(shrinkTo);
}

// With a box, `wrap` is ignored and only the box's width decides between one line and several.
LaidText LayOutTextAt(std::string_view text, float size, Vec2 box, float wrap, const LineMeasure& measure) {
    LaidText one = Lay(text, size, 0, measure);
    if (!(box.x > 0)) return wrap > 0 ? Lay(text, size, wrap, measure) : one;
    if (one.extent.x <= box.x) return one;
    return Lay(text, size, box.x, measure);
}

// Two passes, because a group's smallest size is known only once all its texts are laid out. If
// two captions fit at 0.10 and 0.08, the first is laid out again at 0.08 and the second stays as
// it is.
std::vector<LaidText> LayOutList(const DrawList& list, const LineMeasure& measure) {
    std::vector<LaidText> laid(list.size());
    std::vector<std::pair<int, float>> groups;  // group, smallest size
    for (size_t i = 0; i < list.size(); ++i) {
        const DrawItem& item = list[i];
        if (item.kind != DrawItem::Kind::Text) continue;
        laid[i] = LayOutText(item.text, item.size.y, item.minSize, item.box, item.wrapWidth, measure);
        if (item.fitGroup == 0 || !(item.box.x > 0)) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](auto& e) { return e.first == item.fitGroup; });
        if (g == groups.end()) {
            groups.emplace_back(item.fitGroup, laid[i].size);
        } else {
            g->second = std::min(g->second, laid[i].size);
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const DrawItem& item = list[i];
        if (item.kind != DrawItem::Kind::Text || item.fitGroup == 0 || !(item.box.x > 0)) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](auto& e) { return e.first == item.fitGroup; });
        // The group is always found, since this pass skips the same items as the first; keep the
        // two conditions alike.
        if (g->second < laid[i].size) laid[i] = LayOutTextAt(item.text, g->second, item.box, 0, measure);
    }
    return laid;
}

Vec2 ModelLine(float size, std::string_view line) {
    float width = 0;
    for (char32_t c : DecodeUtf8(line)) {
        // Hangul syllables are a full em wide as well, though they do not break by character.
        if (BreaksByCharacter(c) || (c >= 0xAC00 && c <= 0xD7AF)) {
            width += 1.0f;
        } else if (c == U' ' || c == U'i' || c == U'l' || c == U'.' || c == U',' || c == U':' || c == U';' ||
                   c == U'!' || c == U'\'') {
            width += 0.32f;
        } else if (c >= U'A' && c <= U'Z') {
            width += 0.68f;
        } else {
            width += 0.56f;
        }
    }
    // Width grows in proportion to size: "Hi!" is 0.68 + 0.32 + 0.32 = 1.32, so 13.2 wide at size
    // 10.
    return {width * size, size};
}

}  // namespace engine
