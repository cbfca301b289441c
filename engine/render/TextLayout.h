#pragma once
// Where a text may break into lines, and the size and lines at which it fits its box, for every language the
// game speaks: between words, and in Chinese and Japanese between any two characters; never before a closing
// mark (a colon, a full stop, "」", a small kana), never after an opening one. A back end gives the width of a
// line at a size; the rest is the same on every back end.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Rendering.h"

namespace engine {

// The code points of a UTF-8 text; a broken byte sequence reads as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
bool IsClosingMark(char32_t c);
bool IsOpeningMark(char32_t c);
// Han, kana and the CJK marks: written without spaces, broken between any two of them.
bool BreaksByCharacter(char32_t c);
bool HasCjk(std::string_view text);

// A call passed down to be made there and then, never kept: a lambda or a function, without std::function's
// copy and the code each kind of it adds to a build.
template <class Signature>
class CallRef;
template <class R, class... A>
class CallRef<R(A...)> {
public:
    CallRef(R (*fn)(A...)) noexcept  // NOLINT(google-explicit-constructor)
        : fn_(fn), call_([](const CallRef& r, A... a) { return r.fn_(a...); }) {}
    template <class F, class = std::enable_if_t<!std::is_pointer_v<std::decay_t<F>> &&
                                                !std::is_same_v<std::decay_t<F>, CallRef> &&
                                                std::is_invocable_r_v<R, const F&, A...>>>
    CallRef(const F& f) noexcept  // NOLINT(google-explicit-constructor): stands in for the callable it is given
        : object_(&f), call_([](const CallRef& r, A... a) { return (*static_cast<const F*>(r.object_))(a...); }) {}
    R operator()(A... a) const { return call_(*this, a...); }

private:
    const void* object_ = nullptr;
    R (*fn_)(A...) = nullptr;
    R (*call_)(const CallRef&, A...);
};

// The width of one line of text (no line breaks in it) at the size the caller has in mind.
using LineWidth = CallRef<float(std::string_view line)>;
// Lines no wider than `width` where the text allows it; a part that has no place to break stays whole on a line
// of its own (its size must shrink instead). A "\n" in the text always breaks. Spaces at a break are dropped.
std::vector<std::string> BreakLines(std::string_view text, float width, const LineWidth& lineWidth);

struct LaidText {
    float size = 0;  // line height
    std::vector<std::string> lines;
    Vec2 extent;  // widest line, all lines' height
};
// Measures one line at a size: its width and its line height.
using LineMeasure = CallRef<Vec2(float size, std::string_view line)>;
// The text of `item` laid out as the back end will draw it, at `size` (pixels of the measure) in a box of `box`
// (0 in x: none; then `wrap` > 0 breaks lines there) with `minSize` the smallest a Latin text shrinks to before it
// breaks. A text in Chinese or Japanese breaks into lines before it shrinks at all, unless its last line would
// hold fewer than three characters.
LaidText LayOutText(std::string_view text, float size, float minSize, Vec2 box, float wrap, const LineMeasure& measure);
// The same text again at a given size (one a group of texts shares), broken at the box's width if it must be.
LaidText LayOutTextAt(std::string_view text, float size, Vec2 box, float wrap, const LineMeasure& measure);

// Every text of a draw list laid out in world units as a back end would (texts of one group at their shared
// size); sprites get an empty entry, so that entry i belongs to list[i].
std::vector<LaidText> LayOutList(const DrawList& list, const LineMeasure& measure);

// A model of a sans-serif face for back ends without fonts: Latin letters 0.56 of the line high, narrow ones
// less, CJK characters a full em.
Vec2 ModelLine(float size, std::string_view line);

}  // namespace engine
