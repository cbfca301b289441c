// No text, however long, costs more to lay out than a short one: it is cut before it is laid out, and fitting it
// into its box lays it out a bounded number of times.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"

namespace {

// No character cut in two: every lead byte is followed by all of its continuation bytes.
bool WholeCharacters(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Repeat(const std::string& piece, size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += piece;
    return s;
}

}  // namespace

TEST(TextLayoutTest, ALongTextIsCutAtACharacterBeforeItIsLaidOut) {
    const size_t cap = engine::kMaxLaidOutTextBytes;
    struct Case {
        const char* name;
        std::string text;
        bool cut;
    };
    const Case cases[] = {
        {"short", "Play", false},
        {"exactly the cap", std::string(cap, 'x'), false},
        {"a byte over", std::string(cap + 1, 'x'), true},
        {"60,000 characters", std::string(60000, 'x'), true},
        {"two-byte letters", Repeat("Уровень ", cap + 5), true},
        {"three-byte signs", Repeat("关卡", cap * 3), true},
        {"four-byte signs, offset", "ab" + Repeat("\xF0\x9F\x8C\xBD", cap * 2), true},
        {"ten megabytes", std::string(10 << 20, 'y'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string laid = engine::CapLaidOutText(c.text);
        EXPECT_LE(laid.size(), cap);
        EXPECT_TRUE(WholeCharacters(laid));
        if (!c.cut) {
            EXPECT_EQ(laid, c.text);
            continue;
        }
        const std::string ellipsis = "\xE2\x80\xA6";
        ASSERT_GE(laid.size(), ellipsis.size());
        EXPECT_EQ(laid.substr(laid.size() - ellipsis.size()), ellipsis) << "the cut shows";
        const std::string kept = laid.substr(0, laid.size() - ellipsis.size());
        EXPECT_EQ(c.text.compare(0, kept.size(), kept), 0) << "the text's own beginning";
        EXPECT_GT(kept.size(), cap - 8) << "no more is cut than one character and the sign";
    }
}

// Each measure of a long text lays all of it out: the search for its size must not take many.
TEST(TextLayoutTest, FittingATextMeasuresItABoundedNumberOfTimes) {
    struct Case {
        const char* name;
        engine::Vec2 box;
        int characters;
        bool fitsAtAll;
    };
    const Case cases[] = {
        {"a word a little too wide", {220, 80}, 10, true},
        {"a paragraph in a small box", {300, 200}, 280, true},
        {"too long to fit at any size", {40, 10}, 28000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // Glyphs 0.6 of the line high, lines broken anywhere.
        auto measure = [&](float size, float wrap) {
            ++calls;
            const float width = 0.6f * size * static_cast<float>(c.characters);
            if (wrap <= 0) return engine::Vec2{width, size};
            return engine::Vec2{std::min(width, wrap), size * std::ceil(width / wrap)};
        };
        engine::TextFit fit = engine::FitText(40, 26, c.box, measure);
        EXPECT_LE(calls, engine::kFitMeasures);
        if (c.fitsAtAll) {
            engine::Vec2 drawn = measure(fit.size, fit.wrap);
            EXPECT_LE(drawn.x, c.box.x);
            EXPECT_LE(drawn.y, c.box.y);
        }
    }
}

// The real back end, drawing a published text of 5,000 characters into a button's box: what reaches SDL_ttf is
// cut to the cap. (The draw log names every texture drawn with the text it was made from.)
TEST(TextLayoutTest, TheSdlBackEndLaysOutNoMoreThanTheCap) {
    engine::Log::SetEcho(false);
    const auto dir = std::filesystem::temp_directory_path() / ("haymaw-test-layout-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::SdlOptions options;
    options.forceOffscreen = true;
    options.fixedStep = true;
    options.width = 270;
    options.height = 480;
    options.drawLog = (dir / "draw.log").string();
    const std::string text = Repeat("Tap to continue ", 5000);
    {
        std::string error;
        auto platform = engine::SdlPlatform::Create(options, error);
        ASSERT_TRUE(platform) << error;
        engine::Engine engine(*platform, engine::EngineOptions{HAYMAW_RESOURCE_DIR, (dir / "data").string(),
                                                               uint64_t{1}, false, true, "haymaw-test", ""});
        engine.GetScene().CreateObject("camera")->AddComponent<engine::Camera>();
        auto* label = engine.GetScene().CreateObject("label")->AddComponent<engine::TextRenderer>();
        label->text = text;
        label->fontSize = 0.08f;
        label->box = {1.0f, 0.3f};
        engine.Step();
        engine.Step();
    }
    std::ifstream log(dir / "draw.log");
    std::string line;
    int texts = 0;
    while (std::getline(log, line)) {
        if (line.rfind("T ", 0) != 0 || line.find(" text ") == std::string::npos) continue;
        ++texts;
        EXPECT_LT(line.size(), engine::kMaxLaidOutTextBytes + 64) << line.substr(0, 80);
        EXPECT_NE(line.find("Tap to continue"), std::string::npos);
    }
    EXPECT_EQ(texts, 1) << "the label is drawn";
    std::filesystem::remove_all(dir);
    engine::Log::SetEcho(true);
}
