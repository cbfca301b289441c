// Text set with care in every language the game speaks: lines break where the language allows (between words, and
// between any two Chinese or Japanese characters) and never before a closing mark; a column of buttons reads at
// one size; titles keep off their plaque's nails, the tutorial's text inside its panel, the top bar below a
// phone's notch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Assets/Code/LeaderBoardView.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"
#include "engine/render/TextLayout.h"

namespace {

const char* const kLanguages[] = {"en", "ru", "fr", "it", "de", "es", "zh", "ja", "ko"};

float ModelWidth(std::string_view line) { return engine::ModelLine(1, line).x; }

// The text without the spaces a break may drop.
std::u32string Letters(std::string_view text) {
    std::u32string out;
    for (char32_t c : engine::DecodeUtf8(text))
        if (c != U' ' && c != U'\n') out += c;
    return out;
}

}  // namespace

TEST(LineBreakTest, LinesBreakWhereTheLanguageAllowsAndNeverBeforeAClosingMark) {
    struct Case {
        const char* name;
        std::string text;
        float width;  // in em
        size_t lines;
    };
    const Case cases[] = {
        {"French puts a space before its colon", "Musique : activée", 5, 2},
        {"and inside its quotes", "« Bravo » encore une fois", 4, 0},
        {"Japanese full-width colon", "ヒント：オン", 2.5f, 0},
        {"Japanese small kana and the long mark", "ちょっとまってねー。", 2.5f, 0},
        {"Chinese breaks between characters", "这里还没有成绩哦。登录后和好友比一比吧！", 8, 3},
        {"Chinese closing marks stay on their line", "三个相同的作物连成一线，就会合而为一，长得更大！", 6, 0},
        {"Korean breaks between words only", "아직 기록이 없어요", 4, 0},
        {"a word longer than the line stays whole", "Spielanleitungsbildschirm", 3, 1},
        {"a line break in the text always breaks", "Eins\nZwei", 40, 2},
        {"an opening bracket keeps its word", "Tap (twice) to go", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = engine::BreakLines(c.text, c.width, ModelWidth);
        if (c.lines) {
            EXPECT_EQ(lines.size(), c.lines);
        }
        std::u32string joined;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            const std::u32string cps = engine::DecodeUtf8(line);
            ASSERT_FALSE(cps.empty());
            EXPECT_FALSE(engine::IsClosingMark(cps.front())) << "a line starts with a closing mark";
            EXPECT_FALSE(engine::IsOpeningMark(cps.back())) << "a line ends with an opening mark";
            EXPECT_NE(cps.front(), U' ');
            EXPECT_NE(cps.back(), U' ');
            // Wider than the line only where no break was allowed.
            if (ModelWidth(line) > c.width) {
                EXPECT_EQ(engine::BreakLines(line, c.width, ModelWidth).size(), 1u);
            }
            joined += Letters(line);
        }
        EXPECT_EQ(joined, Letters(c.text)) << "nothing lost, nothing added";
        if (std::string(c.name).rfind("Korean", 0) == 0) {
            for (const std::string& line : lines) EXPECT_TRUE(line == "아직" || line == "기록이" || line == "없어요");
        }
    }
}

// A text of Chinese or Japanese takes more lines before it shrinks; a Latin caption shrinks a little first, to
// stay on one line.
TEST(LineBreakTest, ChineseAndJapaneseWrapBeforeTheyShrink) {
    auto model = [](float size, std::string_view line) { return engine::ModelLine(size, line); };
    const engine::LaidText zh =
        engine::LayOutText("这里还没有成绩哦。登录后和好友比一比吧！", 32, 21, {460, 150}, 0, model);
    EXPECT_EQ(zh.size, 32) << "the Chinese text keeps its size";
    EXPECT_EQ(zh.lines.size(), 2u);
    const engine::LaidText ja = engine::LayOutText("ランキング：まだだれもいません", 32, 21, {300, 150}, 0, model);
    EXPECT_EQ(ja.size, 32);
    EXPECT_GT(ja.lines.size(), 1u);
    const engine::LaidText de = engine::LayOutText("Einstellungen", 40, 26, {243, 75}, 0, model);
    EXPECT_LT(de.size, 40);
    EXPECT_EQ(de.lines.size(), 1u);
    // But a short word is not broken to leave a character or two alone on a line (a level's banner, with room
    // for two lines of five characters): it shrinks onto one.
    for (const char* word : {"レベルアップ！", "进入下一关！"}) {
        const engine::LaidText banner = engine::LayOutText(word, 32, 21, {170, 80}, 0, model);
        EXPECT_EQ(banner.lines.size(), 1u) << word << ": " << banner.lines.back();
        EXPECT_LT(banner.size, 32) << word;
    }
}

class TextSettingTest : public GameTest {
protected:
    // Every text of the scene, shown or not, laid out as the headless back end lays out what it draws.
    struct Laid {
        const engine::TextRenderer* renderer;
        engine::DrawItem item;
        engine::LaidText laid;
    };
    std::vector<Laid> LayOutAll() {
        engine::DrawList list;
        std::vector<const engine::TextRenderer*> renderers;
        for (auto* t : S().FindObjectsOfType<engine::TextRenderer>(true)) {
            const size_t before = list.size();
            t->Collect(list);
            if (list.size() > before) renderers.push_back(t);
        }
        std::vector<engine::LaidText> laid = engine::LayOutList(list, engine::ModelLine);
        std::vector<Laid> out;
        for (size_t i = 0; i < list.size(); ++i) out.push_back({renderers[i], list[i], laid[i]});
        return out;
    }
    static std::string Path(const engine::Object& o) { return o.Parent() ? Path(*o.Parent()) + "/" + o.name : o.name; }
    static bool EndsWith(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }
    const Laid* Find(const std::vector<Laid>& all, const std::string& pathEnd) {
        for (const Laid& l : all)
            if (EndsWith(Path(l.renderer->GetObject()), pathEnd)) return &l;
        ADD_FAILURE() << "no text at " << pathEnd;
        return nullptr;
    }
    void BuildIn(const char* language, engine::Vec2 screen) {
        TearDown();
        platform.SetScreenSize(screen);
        SetUp();
        platform.preferredLanguages = {language};
        Build();
        play->Frames(3);
    }
    static std::string Name(const char* language, engine::Vec2 screen) {
        return std::string(language) + " " + std::to_string(static_cast<int>(screen.x)) + "x" +
               std::to_string(static_cast<int>(screen.y));
    }
};

TEST_F(TextSettingTest, EveryLanguageAndAspectSetsItsTextsWithCare) {
    const engine::Vec2 screens[] = {{540, 960}, {768, 1024}, {1170, 2532}};
    // The columns of buttons, by the end of their captions' paths.
    const std::vector<std::vector<std::string>> columns = {
        {"MainMenuButtonsPanel/PlayButton/Caption", "MainMenuButtonsPanel/SettingsButton/Caption",
         "MainMenuButtonsPanel/LeaderboardButton/Caption"},
        {"MusicButton/Caption", "SoundsButton/Caption", "HintsButton/Caption", "HelpButton/Caption",
         "LanguageButton/Caption", "MainMenuButtonsPanel/BackButton/Caption"},
        {"PausePopUp/ResumeButton/Caption", "PausePopUp/RestartButton/Caption", "PausePopUp/LeaderboardButton/Caption",
         "PausePopUp/MenuButton/Caption"},
        {"GameOverPopUp/PlayAgainButton/Caption", "GameOverPopUp/MenuButton/Caption"},
    };
    for (engine::Vec2 screen : screens) {
        for (const char* language : kLanguages) {
            SCOPED_TRACE(Name(language, screen));
            BuildIn(language, screen);
            const std::vector<Laid> all = LayOutAll();
            const float px = G().UI->PausePopUp->Parent()->LossyScale().x;  // world units per virtual pixel

            for (const Laid& l : all) {
                SCOPED_TRACE(Path(l.renderer->GetObject()) + ": " + l.item.text);
                // No line opens with a closing mark, and a fitted text stays in its box.
                for (const std::string& line : l.laid.lines) {
                    const std::u32string cps = engine::DecodeUtf8(line);
                    if (!cps.empty()) {
                        EXPECT_FALSE(engine::IsClosingMark(cps.front())) << line;
                    }
                }
                if (l.item.box.x > 0) {
                    EXPECT_LE(l.laid.extent.x, l.item.box.x * 1.001f);
                    EXPECT_LE(l.laid.extent.y, l.item.box.y * 1.001f);
                }
            }

            // The popups' titles keep 8 pixels or more from the nails of their plaques (inner edges 158.5 from
            // the middle of the 600-unit-wide art).
            for (const char* popup : {"PausePopUp", "GameOverPopUp", "LeaderBoard"}) {
                const Laid* title = Find(all, std::string(popup) + "/Title");
                ASSERT_NE(title, nullptr);
                const engine::Object& board = *title->renderer->GetObject().Parent();
                const float artWidth = board.GetComponent<engine::SpriteRenderer>()->size.x * px;
                const float nail = 158.5f / 600 * artWidth;
                const float reach = std::fabs(title->item.center.x - board.Position().x) + title->item.box.x / 2;
                EXPECT_LE(reach + 8 * px, nail) << popup << ": the title's box reaches the nails";
            }

            // One size per column of buttons.
            for (const auto& column : columns) {
                std::map<float, std::string> sizes;
                for (const std::string& caption : column)
                    if (const Laid* l = Find(all, caption)) sizes[l->laid.size] = l->item.text;
                EXPECT_EQ(sizes.size(), 1u) << column.front() << " and its column: " << sizes.size() << " sizes";
            }

            // The tutorial's instruction and the line that asks for a tap under it keep a margin of 8 pixels or
            // more inside the inner rim of their plaque (x 24..276, y 24..120 of its 300 x 150 art), and off each
            // other: what is drawn (the lines laid out), not only the box.
            for (const char* panel : {"TutorialFirstPopUp", "TutorialSecondPopUp"}) {
                const Laid* text = Find(all, std::string(panel) + "/Text");
                const Laid* tap = Find(all, std::string(panel) + "/Tap");
                ASSERT_NE(text, nullptr);
                ASSERT_NE(tap, nullptr);
                const engine::Object& plaque = *text->renderer->GetObject().Parent();
                const engine::Vec2 art = plaque.GetComponent<engine::SpriteRenderer>()->size * px;
                const engine::Vec3 c = plaque.Position();
                const float left = c.x - art.x / 2 + art.x * 24 / 300, right = c.x - art.x / 2 + art.x * 276 / 300;
                const float top = c.y + art.y / 2 - art.y * 24 / 150, bottom = c.y + art.y / 2 - art.y * 120 / 150;
                for (const Laid* l : {text, tap}) {
                    const engine::Vec3 t = l->item.center;
                    const engine::Vec2 ink = l->laid.extent;
                    SCOPED_TRACE(std::string(panel) + ": " + l->item.text);
                    EXPECT_GE(t.x - ink.x / 2, left + 8 * px);
                    EXPECT_LE(t.x + ink.x / 2, right - 8 * px);
                    EXPECT_LE(t.y + ink.y / 2, top - 8 * px);
                    EXPECT_GE(t.y - ink.y / 2, bottom + 8 * px);
                }
                EXPECT_GE(text->item.center.y - text->laid.extent.y / 2, tap->item.center.y + tap->laid.extent.y / 2)
                    << panel << ": the instruction runs into the line that asks for a tap";
            }

            // Chinese and Japanese wrap before they shrink: the leaderboard's state line keeps its size.
            if (std::string(language) == "zh" || std::string(language) == "ja") {
                auto* view = S().FindObjectOfType<Assets::Code::LeaderBoardView>(true);
                ASSERT_NE(view, nullptr);
                view->ShowFriends();  // its longest line: the friends' list needs a sign-in service
                const std::vector<Laid> shown = LayOutAll();
                const Laid* status = Find(shown, "LeaderBoard/Status");
                ASSERT_NE(status, nullptr);
                EXPECT_FLOAT_EQ(status->laid.size, status->item.size.y) << status->item.text;
                EXPECT_GT(status->laid.lines.size(), 1u) << status->item.text;
            }
            if (HasFailure()) return;
        }
    }
}

// The top bar of the game keeps below what the phone keeps for itself: the pause button and the score plaque
// lie wholly under a notch (47 points of a 3x phone) or an island (59 points), whatever the screen.
TEST_F(TextSettingTest, TheTopBarKeepsBelowTheSafeAreaInset) {
    const engine::Vec2 screens[] = {{1170, 2532}, {1080, 1920}, {828, 1792}};
    const float insets[] = {0, 141, 177};
    for (engine::Vec2 screen : screens) {
        for (float inset : insets) {
            SCOPED_TRACE(Name("inset", screen) + " " + std::to_string(static_cast<int>(inset)));
            TearDown();
            platform.SetScreenSize(screen);
            platform.SetSafeInsets({inset, inset > 0 ? 102.0f : 0.0f, 0, 0});
            SetUp();
            Start(kCalmBoard);
            play->Frames(60);
            const engine::Rect view = E().MainCamera()->ViewRect();
            const float limit = view.y + view.h - inset * view.h / screen.y;
            for (const char* name : {"PauseButton", "ScorePanel"}) {
                const engine::Object* o = nullptr;
                for (auto* r : S().FindObjectsOfType<engine::SpriteRenderer>())
                    if (r->GetObject().name == name) o = &r->GetObject();
                ASSERT_NE(o, nullptr) << name;
                const auto* sprite = o->GetComponent<engine::SpriteRenderer>();
                const float top = o->Position().y + sprite->size.y * o->LossyScale().y / 2;
                EXPECT_LE(top, limit + 1e-4f) << name << " reaches under the inset";
            }
            // And the board's frame still keeps clear of the bottom of the view.
            const float boardBottom = G().Container->WorldCorners()[0].y;
            EXPECT_GT(boardBottom, view.y) << "the board slid off the bottom";
            if (HasFailure()) return;
        }
    }
}

namespace {

struct Label {
    std::string text;
    float y;
    engine::Vec2 box;
    int group = 0;
};

// The pixel size at which the real back end drew each label (its draw log names each text's texture with its
// size), in a 540 x 960 window with texts in `language`.
std::map<std::string, int> SdlTextSizes(const std::string& language, const std::vector<Label>& labels) {
    engine::Log::SetEcho(false);
    const auto dir = std::filesystem::temp_directory_path() / ("haymaw-test-setting-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::SdlOptions options;
    options.forceOffscreen = true;
    options.fixedStep = true;
    options.width = 540;
    options.height = 960;
    options.drawLog = (dir / "draw.log").string();
    {
        std::string error;
        auto platform = engine::SdlPlatform::Create(options, error);
        EXPECT_TRUE(platform) << error;
        if (!platform) return {};
        platform->SetTextLanguage(language);
        engine::Engine engine(*platform, engine::EngineOptions{HAYMAW_RESOURCE_DIR, (dir / "data").string(),
                                                               uint64_t{1}, false, true, "haymaw-test", ""});
        engine.GetScene().CreateObject("camera")->AddComponent<engine::Camera>();
        for (const Label& l : labels) {
            auto* label = engine.GetScene().CreateObject(l.text)->AddComponent<engine::TextRenderer>();
            label->text = l.text;
            label->fontSize = 0.1f;  // 48 pixels
            label->box = l.box;
            label->fitGroup = l.group;
            label->GetObject().SetPosition({0, l.y, 0});
        }
        engine.Step();
        engine.Step();
    }
    std::ifstream log(dir / "draw.log");
    std::map<std::string, int> px;
    for (std::string line; std::getline(log, line);) {
        const size_t at = line.find(" text ");
        if (line.rfind("T ", 0) != 0 || at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + 6));
        int size = 0, bold = 0, wrap = 0, align = 0, cjk = 0;
        fields >> size >> bold >> wrap >> align >> cjk;
        std::string text;
        std::getline(fields >> std::ws, text);
        px[text] = size;
    }
    std::filesystem::remove_all(dir);
    engine::Log::SetEcho(true);
    return px;
}

}  // namespace

// The real back end draws what the layout says: a Chinese note at its full size, and the captions of one group at
// the size the longest of them needs.
TEST(SdlTextSettingTest, TheSdlBackEndWrapsChineseAndSharesAGroupsSize) {
    const std::string note = "这里还没有成绩哦。登录后和好友比一比吧！";
    // Room for one line of each caption, or for two of the note.
    auto px = SdlTextSizes("zh", {{note, 0.6f, {1.1f, 0.4f}},
                                  {"Play", 0, {0.9f, 0.12f}, 1},
                                  {"Einstellungen und Hilfe", -0.4f, {0.9f, 0.12f}, 1}});
    ASSERT_EQ(px.count(note), 1u);
    EXPECT_EQ(px[note], 48) << "the Chinese note breaks into lines at its full size";
    ASSERT_EQ(px.count("Play"), 1u);
    ASSERT_EQ(px.count("Einstellungen und Hilfe"), 1u);
    EXPECT_LT(px["Einstellungen und Hilfe"], 48);
    EXPECT_EQ(px["Play"], px["Einstellungen und Hilfe"]) << "one size for the group";
}

// Japanese, in its own face, reads as large as Chinese and the Latin languages do in the same box: a title on one
// line of 1.2 em, a note on three such lines.
TEST(SdlTextSettingTest, JapaneseFitsItsBoxAsTheOtherLanguagesDo) {
    const std::string title = "一時停止", note = "まだスコアがないよ。ログインしてフレンドと競おう！";
    const engine::Vec2 line{0.9f, 0.1f * 1.2f}, threeLines{1.1f, 0.1f * 1.2f * 3};
    for (const char* language : {"zh", "ja"}) {
        SCOPED_TRACE(language);
        auto px = SdlTextSizes(language, {{title, 0.4f, line}, {note, -0.2f, threeLines}, {"Pause", -0.6f, line}});
        ASSERT_EQ(px.count(title), 1u);
        ASSERT_EQ(px.count(note), 1u);
        EXPECT_EQ(px[title], 48);
        EXPECT_EQ(px[note], 48);
        EXPECT_EQ(px["Pause"], 48);
    }
}

// The menu's lower third is a meadow that reaches the foot of the view at every aspect, with the best score on
// it once there is one; the settings' title sits on a plaque between its nails, as the popups' titles do.
TEST_F(TextSettingTest, TheMenusLowerThirdAndTheSettingsTitle) {
    const engine::Vec2 screens[] = {{540, 960}, {540, 1200}, {768, 1024}};
    for (engine::Vec2 screen : screens) {
        SCOPED_TRACE(Name("en", screen));
        BuildIn("en", screen);
        const float px = G().UI->PausePopUp->Parent()->LossyScale().x;
        const engine::Rect view = E().MainCamera()->ViewRect();
        const engine::Object* meadow = nullptr;
        const engine::Object* plaque = nullptr;
        const engine::Object* best = nullptr;
        for (auto* r : S().FindObjectsOfType<engine::SpriteRenderer>(true)) {
            if (r->GetObject().name == "MenuBest") best = &r->GetObject();
            if (r->GetObject().name == "Meadow" && !meadow) meadow = &r->GetObject();
            if (r->GetObject().name == "SettingsPlaque") plaque = &r->GetObject();
        }
        ASSERT_NE(meadow, nullptr);
        ASSERT_NE(plaque, nullptr);
        const engine::Vec2 size = meadow->GetComponent<engine::SpriteRenderer>()->size * px;
        const float crest = meadow->Position().y + size.y / 2 - 96 * px;  // the art's crest starts 96 down
        const engine::Object& last = G().UI->lBBottonStart->GetObject();
        EXPECT_LT(crest, last.Position().y - 54 * px) << "the meadow's crest lies under the last button";
        EXPECT_LE(meadow->Position().y - size.y / 2, view.y) << "the meadow reaches the foot of the view";
        EXPECT_GT(crest, view.y + view.h / 6) << "and fills the lower third";

        ASSERT_NE(best, nullptr);
        EXPECT_FALSE(best->ActiveInHierarchy()) << "no best score yet: no plaque for one";
        L().BestScore(340);
        play->Frames(2);
        EXPECT_TRUE(best->ActiveInHierarchy());
        const engine::Object* number = best->FindChild("Number");
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->GetComponent<engine::TextRenderer>()->text, "340");

        const std::vector<Laid> all = LayOutAll();
        const Laid* title = Find(all, "SettingsTitle");
        ASSERT_NE(title, nullptr);
        const float artWidth = plaque->GetComponent<engine::SpriteRenderer>()->size.x * px;
        const float nail = (374 - 210 - 5.5f) / 420 * artWidth;  // the nails' inner edges, from the middle
        EXPECT_LE(std::fabs(title->item.center.x - plaque->Position().x) + title->item.box.x / 2 + 8 * px, nail);
        EXPECT_LE(title->laid.extent.x, title->item.box.x * 1.001f);
        if (HasFailure()) return;
    }
}
