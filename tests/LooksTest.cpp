// What the player sees must hold at every screen and in every language: texts inside their boxes, the
// chosen language kept and shown, the HUD and the board's frame inside the view at any aspect.
#include <gtest/gtest.h>

#include <sstream>

#include "Assets/Code/LanguageChoice.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"
#include "engine/render/Widget.h"

using Assets::Code::LanguageChoice;
using Assets::Code::LocalizedStrings;
using ELocale = LocalizedStrings::ELocale;

namespace {

// A font whose glyphs are 0.6 of the line high, broken into lines between words as a text renderer does; a word
// longer than the width stays whole.
engine::Vec2 Measure(const std::string& text, float size, float wrap) {
    const float glyph = 0.6f * size;
    if (wrap <= 0) return {glyph * static_cast<float>(text.size()), size};
    std::istringstream words(text);
    std::string word;
    float line = 0, widest = 0;
    int lines = 1;
    while (words >> word) {
        float w = glyph * static_cast<float>(word.size());
        float joined = line > 0 ? line + glyph + w : w;
        if (line > 0 && joined > wrap) {
            ++lines;
            line = w;
        } else {
            line = joined;
        }
        widest = std::max(widest, line);
    }
    return {widest, size * static_cast<float>(lines)};
}

bool Fits(engine::Vec2 extent, engine::Vec2 box) { return extent.x <= box.x && extent.y <= box.y; }

}  // namespace

TEST(TextFitTest, ATextNeverLeavesItsBox) {
    struct Case {
        const char* text;
        float size, minSize;
        engine::Vec2 box;
        bool shrinks, wraps;
    };
    const Case cases[] = {
        {"Play", 40, 26, {300, 80}, false, false},
        {"Bestenliste", 40, 26, {220, 80}, true, false},  // a little too wide: smaller, still one line
        {"Now slide the middle column two cells down", 40, 26, {300, 200}, false, true},  // room for lines
        {"Spielanleitungsbildschirmtaste", 40, 26, {160, 60}, true, true},  // one long word: below the minimum
        {"Slide the glowing row one cell to the right", 31, 20, {470, 60}, true, true},  // too tall to wrap big
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto measure = [&](float size, float wrap) { return Measure(c.text, size, wrap); };
        engine::TextFit fit = engine::FitText(c.size, c.minSize, c.box, measure);
        engine::Vec2 drawn = measure(fit.size, fit.wrap);
        EXPECT_LE(drawn.x, c.box.x);
        EXPECT_LE(drawn.y, c.box.y);
        EXPECT_EQ(fit.size < c.size, c.shrinks) << fit.size;
        EXPECT_EQ(fit.wrap > 0, c.wraps);
        // Below the readable minimum only when nothing else fits.
        if (fit.size < c.minSize) {
            EXPECT_GT(measure(c.minSize, 0).x, c.box.x);
            EXPECT_FALSE(Fits(measure(c.minSize, c.box.x), c.box));
        }
    }
    // Without a box nothing changes.
    engine::TextFit free = engine::FitText(40, 26, {}, [](float s, float) { return engine::Vec2{s * 100, s}; });
    EXPECT_EQ(free.size, 40);
    EXPECT_EQ(free.wrap, 0);
}

TEST(LanguageChoiceTest, TheSystemsFirstLanguageThatTheGameSpeaks) {
    struct Case {
        std::vector<std::string> preferred;
        ELocale expected;
    };
    const Case cases[] = {
        {{"de-AT"}, ELocale::DE},           {{"ja_JP", "en"}, ELocale::JA},
        {{"pt_BR", "zh_TW"}, ELocale::ZH},  {{"KO"}, ELocale::KO},
        {{"pt", "xx"}, ELocale::EN},        {{}, ELocale::EN},
        {{"", "fr_FR.UTF-8"}, ELocale::FR},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageChoice::FromSystem(c.preferred), c.expected) << c.preferred.size();
    EXPECT_EQ(LanguageChoice::Next(ELocale::KO), ELocale::EN);
    EXPECT_EQ(LanguageChoice::Next(ELocale::EN), ELocale::RU);
}

class LanguageTest : public GameTest {
protected:
    Assets::Code::UIManager& UI() { return *G().UI; }
    LanguageChoice& Choice() { return *S().FindObjectOfType<LanguageChoice>(); }
    std::string Shown(const std::string& object) {
        for (auto* t : S().FindObjectsOfType<engine::TextRenderer>(true))
            if (t->GetObject().name == object) return t->text;
        ADD_FAILURE() << "no label " << object;
        return {};
    }
    std::string Text(const char* key, ELocale locale) {
        return LocalizedStrings::Instance(S())->GetString(key, locale);
    }
    void Relaunch() {
        play.reset();
        MakeEngine();
        Build();
        play->Frames(3);
    }
};

TEST_F(LanguageTest, TheSystemsLanguageFirstThenThePlayersChoiceAtEveryLaunch) {
    platform.preferredLanguages = {"pt_BR", "ja_JP"};
    Start();
    EXPECT_EQ(LocalizedStrings::Instance(S())->CurrentLocale(), ELocale::JA);
    EXPECT_EQ(platform.textLanguage, "ja");
    EXPECT_EQ(Shown("MovesCaption"), Text("Moves", ELocale::JA));
    EXPECT_EQ(Choice().languageLabel->text, "日本語");
    EXPECT_FALSE(E().Store().HasKey(LanguageChoice::StoreKey)) << "nothing is chosen until the player chooses";

    // The button steps to the next language; every text already shown follows at once.
    Choice().languageButton->OnClick();
    EXPECT_EQ(LocalizedStrings::Instance(S())->CurrentLocale(), ELocale::KO);
    EXPECT_EQ(platform.textLanguage, "ko");
    EXPECT_EQ(Choice().languageLabel->text, "한국어");
    EXPECT_EQ(Shown("MovesCaption"), Text("Moves", ELocale::KO));
    EXPECT_EQ(UI().levelLabel->text, Text("Level", ELocale::KO) + "1");
    EXPECT_EQ(UI().musicLabel->text, Text("MusicOn", ELocale::KO));
    EXPECT_EQ(E().Store().GetInt(LanguageChoice::StoreKey, -1), static_cast<int>(ELocale::KO));

    // A switch's caption keeps telling its state in the new language.
    UI().musicButton->OnClick();
    Choice().languageButton->OnClick();
    EXPECT_EQ(LocalizedStrings::Instance(S())->CurrentLocale(), ELocale::EN);
    EXPECT_EQ(UI().musicLabel->text, Text("MusicOff", ELocale::EN));

    // The next launch speaks the chosen language, whatever the system says now.
    Choice().languageButton->OnClick();  // Russian
    platform.preferredLanguages = {"fr"};
    Relaunch();
    EXPECT_EQ(LocalizedStrings::Instance(S())->CurrentLocale(), ELocale::RU);
    EXPECT_EQ(Shown("MovesCaption"), Text("Moves", ELocale::RU));

    // A stored value that names no language is the system's language again.
    E().Store().SetInt(LanguageChoice::StoreKey, 42);
    E().Store().Save();
    Relaunch();
    EXPECT_EQ(LocalizedStrings::Instance(S())->CurrentLocale(), ELocale::FR);
}

class LayoutTest : public GameTest {
protected:
    // The world rectangle a sprite covers.
    static engine::Rect Bounds(const engine::Object& o) {
        auto* sprite = o.GetComponent<engine::SpriteRenderer>();
        engine::Vec2 size = sprite->size;
        if (auto* w = o.GetComponent<engine::Widget>())
            size = {static_cast<float>(w->width), static_cast<float>(w->height)};
        engine::Vec3 s = o.LossyScale(), p = o.Position();
        return {p.x - size.x * s.x / 2, p.y - size.y * s.y / 2, size.x * s.x, size.y * s.y};
    }
    const engine::Object& Find(const std::string& name) {
        for (auto* r : S().FindObjectsOfType<engine::Renderer>(true))
            if (r->GetObject().name == name) return r->GetObject();
        ADD_FAILURE() << "no " << name;
        return *S().FindObject("UI Root");
    }
    void ExpectInView(const engine::Object& o) {
        engine::Rect view = E().MainCamera()->ViewRect();
        engine::Rect r = Bounds(o);
        const float eps = 1e-4f;
        EXPECT_GE(r.x, view.x - eps) << o.name;
        EXPECT_GE(r.y, view.y - eps) << o.name;
        EXPECT_LE(r.x + r.w, view.x + view.w + eps) << o.name;
        EXPECT_LE(r.y + r.h, view.y + view.h + eps) << o.name;
    }
    void ExpectGameScreenFits() {
        for (const char* name : {"ScorePanel", "MovePanel", "PauseButton", "GameField", "ScoreBarBack"})
            ExpectInView(Find(name));
        // The moves caption stays clear of the level bar.
        engine::Rect bar = Bounds(Find("ScoreBarBack"));
        engine::Vec3 caption = Find("MovesCaption").Position();
        EXPECT_FALSE(bar.Contains({caption.x, caption.y}));
        // The board's frame keeps a margin from the bottom of the view.
        engine::Rect soil = Bounds(Find("GameField"));
        EXPECT_GT(soil.y, E().MainCamera()->ViewRect().y + 0.02f);
    }
};

TEST_F(LayoutTest, TheHudAndTheBoardAreInViewAtEveryAspectAndAfterAResize) {
    const engine::Vec2 sizes[] = {{768, 1024}, {540, 960}, {540, 1200}, {1170, 2532}};
    for (engine::Vec2 size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        TearDown();
        platform.SetScreenSize(size);
        SetUp();
        Start(kCalmBoard);
        ExpectGameScreenFits();
        // Turned to the other extreme while playing: laid out again for the new shape.
        platform.SetScreenSize(size.x / size.y > 0.6f ? engine::Vec2{432, 960} : engine::Vec2{720, 960});
        play->Frames(3);
        ExpectGameScreenFits();
        if (HasFailure()) break;
    }
}

class FirstFrameTest : public GameTest {};

TEST_F(FirstFrameTest, TheFirstPictureIsTheMenuWithoutThePopupsThatStartHidden) {
    Build();
    Frames(1);
    ASSERT_EQ(platform.FramesRendered(), 1u);
    auto& ui = *G().UI;
    EXPECT_FALSE(ui.gameOverPopUp->ActiveSelf());
    EXPECT_FALSE(ui.PausePopUp->ActiveSelf());
    for (const engine::DrawItem& item : platform.LastDrawList())
        for (const engine::Object* o = item.object; o; o = o->Parent())
            EXPECT_TRUE(o != ui.gameOverPopUp && o != ui.PausePopUp && o->name != "Veil")
                << o->name << " shows in the first frame (a dark veil over the menu, for one)";
}
