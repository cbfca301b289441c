// The big moments of a round, as a player sees them frame by frame: a cascade's later passes, a level finished,
// few moves left, a new best, and the lessons' glow and arrow.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Assets/Code/Banner.h"
#include "Assets/Code/CharacterAnimation.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/MovesBadge.h"
#include "Assets/Code/Rules/Turn.h"
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "GameFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/Physics.h"

using Assets::Code::TutorialSteps;

namespace {

bool Overlap(engine::Rect a, engine::Rect b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

engine::Rect RectOf(const engine::Object& o, engine::Vec2 size) {
    engine::Vec3 s = o.LossyScale(), p = o.Position();
    return {p.x - size.x * s.x / 2, p.y - size.y * s.y / 2, size.x * s.x, size.y * s.y};
}

engine::Rect ArtRect(const engine::Object& o) {
    auto* art = o.GetComponent<engine::SpriteRenderer>();
    return RectOf(o, art ? art->size : engine::Vec2{});
}

engine::Object* FindDeep(engine::Object* o, const std::string& name) {
    for (engine::Object* c : o->Children()) {
        if (c->name == name) return c;
        if (engine::Object* d = FindDeep(c, name)) return d;
    }
    return nullptr;
}

std::string SizeName(engine::Vec2 size) {
    return std::to_string(static_cast<int>(size.x)) + "x" + std::to_string(static_cast<int>(size.y));
}

// The screens of the tour: phones from 9:20 to 3:4 and the desktop window.
const engine::Vec2 kTourSizes[] = {{540, 960}, {1080, 1920}, {768, 1024}, {540, 1200}, {1170, 2532}, {1280, 720}};

}  // namespace

class MomentsTest : public GameTest {
protected:
    Assets::Code::UIManager& UI() { return *G().UI; }
    Assets::Code::FXManager& FX() { return *Assets::Code::FXManager::Instance(S()); }
    void SetBoard(const BoardRows& rows) {
        for (int i = 0; i < 5; ++i)
            for (int x = 0; x < 5; ++x) Tile(x, 4 - i)->SetSprite(rows[static_cast<size_t>(i)][static_cast<size_t>(x)]);
    }
    // In a game at rest: the board `rows` is resolved as after a drag along no line.
    void Review(const BoardRows& rows) {
        SetBoard(rows);
        G().direction = Directions::unknown;
        G().SetState<Assets::Code::States::ReviewShuffleState>();
    }
    void Resize(engine::Vec2 size) {
        TearDown();
        platform.SetScreenSize(size);
        SetUp();
    }
    // The critter's face, ears to chin, from its head's joint (its art is drawn on a 256-unit canvas, the head's
    // joint at (128, 152) of it, y down).
    engine::Rect CritterFace() {
        engine::Object* head = FindDeep(&G().CharAnimation->GetObject(), "head");
        EXPECT_NE(head, nullptr);
        if (!head) return {};
        const float k = 260.0f / 256.0f * head->LossyScale().x;
        const engine::Vec3 p = head->Position();
        return {p.x - 72 * k, p.y - 28 * k, 144 * k, 160 * k};
    }
    // Every crop away from its cell: in a slide or a flight to the critter.
    std::vector<engine::Rect> CropsOnTheirWay() {
        std::vector<engine::Rect> out;
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) {
                GameTile* t = Tile(x, y);
                engine::Vec3 cell = G().GetPosition(static_cast<float>(x), static_cast<float>(y));
                engine::Vec3 at = t->GetObject().LocalPosition();
                if (std::abs(at.x - cell.x) + std::abs(at.y - cell.y) < 1) continue;
                for (engine::Object* c : t->GetObject().Children())
                    if (auto* art = c->GetComponent<engine::SpriteRenderer>(); art && c->name != "Shadow")
                        out.push_back(RectOf(*c, art->size));
            }
        return out;
    }
    std::vector<engine::Object*> RisingPoints() {
        std::vector<engine::Object*> out;
        for (engine::Object* o : FX().collapseFX->GetObject().Parent()->Children())
            if (o->name == "Points") out.push_back(o);
        return out;
    }
};

// Three passes in one turn: a row of seedlings grows the middle crop, which completes a column of young crops, whose
// middle crop completes a row of grown ones, eaten. Each later pass is called out, warmer and bigger, and cheered.
TEST_F(MomentsTest, EveryLaterPassOfACascadeIsCalledOutBiggerAndCheered) {
    Start(kCalmBoard);
    Review(DrawBoard({"..b..", ".rbr.", ".aaa.", ".....", "....."}));
    struct Pass {
        int pass;
        const char* callout;  // empty: no call
        bool cheered;
        const char* sound;  // the collapse sound: higher for each later pass
    };
    const Pass passes[] = {
        {1, "", false, "combine"}, {2, "Chain x2!", true, "combine2"}, {3, "Chain x3!", true, "combine3"}};
    const char* collapseSounds[] = {"combine", "combine2", "combine3"};
    float lastSize = 0;
    const size_t before = play->scans.size();
    for (const Pass& p : passes) {
        SCOPED_TRACE("pass " + std::to_string(p.pass));
        std::vector<int> heard;
        for (const char* c : collapseSounds) heard.push_back(SoundsPlayed(c));
        for (int f = 0; f < 100 && play->scans.size() < before + static_cast<size_t>(p.pass); ++f) play->Frames(1);
        for (size_t c = 0; c < heard.size(); ++c)
            EXPECT_EQ(SoundsPlayed(collapseSounds[c]) > heard[c], std::string(collapseSounds[c]) == p.sound)
                << collapseSounds[c];
        ASSERT_EQ(play->scans.size(), before + static_cast<size_t>(p.pass));
        ASSERT_FALSE(play->scans.back().groups.empty());
        EXPECT_EQ(FX().Chain(), p.pass);
        EXPECT_EQ(FX().chainCallout->ActiveInHierarchy(), *p.callout != '\0');
        if (*p.callout) {
            EXPECT_EQ(FX().chainLabel->text, p.callout);
        }
        EXPECT_EQ(G().CharAnimation->Cheering(), p.cheered);
        // The group's points: bigger than the last pass's, and above its crop, not over it.
        const auto grow = play->scans.back().groups[0].grow;
        ASSERT_TRUE(grow);
        const std::vector<engine::Object*> points = RisingPoints();
        ASSERT_FALSE(points.empty());
        engine::Object* rising = points.back();
        auto* text = rising->FindChild("Text")->GetComponent<engine::TextRenderer>();
        EXPECT_GT(text->fontSize, lastSize);
        lastSize = text->fontSize;
        const engine::Vec3 crop = Tile(grow->first, grow->second)->GetObject().Position();
        const float cropTop = crop.y + 0.5f * 124 * Tile(grow->first, grow->second)->GetObject().LossyScale().y;
        for (int f = 0; f < 24; ++f) {  // while the crop grows
            const float bottom = rising->Position().y - text->fontSize * 0.5f * rising->LossyScale().y;
            ASSERT_GE(bottom, cropTop - 1e-4f) << "frame " << f << ": the points stand over the crop";
            play->Frames(1);
        }
    }
    ASSERT_TRUE(play->Quiet());
    EXPECT_FALSE(FX().chainCallout->ActiveInHierarchy());
    // The next turn's first pass is a pass of its own.
    Review(DrawBoard({".....", ".....", ".aaa.", ".....", "....."}));
    play->Frames(2);
    EXPECT_EQ(FX().Chain(), 1);
    EXPECT_FALSE(FX().chainCallout->ActiveInHierarchy());
}

// A level finished while a crop flies into the critter's mouth, on every screen of the tour: the level's banner, every
// frame it is up, stands in view and clear of the critter's face and of every crop on its way; and it says its words
// with a burst and its own sound.
TEST_F(MomentsTest, TheLevelBannerNeverCoversTheCrittersFaceNorTheEat) {
    struct Eat {
        const char* name;
        BoardRows board;  // its first group is eaten
    };
    const Eat eats[] = {
        {"a crop eaten next to the board's top left corner", DrawBoard({"r....", "r....", "r....", ".....", "....."})},
        {"a crop eaten on the top row", DrawBoard({"rrr..", ".....", ".....", ".....", "....."})},
        {"a crop eaten on the top row's right", DrawBoard({"..rrr", ".....", ".....", ".....", "....."})},
    };
    for (engine::Vec2 size : kTourSizes) {
        for (const Eat& eat : eats) {
            SCOPED_TRACE(std::string(eat.name) + " at " + SizeName(size));
            Resize(size);
            Start(kCalmBoard);
            Assets::Code::Banner& banner = *UI().banner;
            L().score = L().getCurrentLevelScore() - 1;  // the next group finishes the level
            const int bursts = UI().levelUpBurst->TimesPlayed(), sounds = SoundsPlayed("nextLevel");
            Review(eat.board);
            int shown = 0, flights = 0, cheered = 0;
            for (int f = 0; f < 120; ++f) {
                play->Frames(1);
                cheered += G().CharAnimation->Cheering();
                if (!banner.Face->ActiveInHierarchy()) continue;
                ++shown;
                const engine::Rect face = ArtRect(*banner.Face);
                const engine::Rect view = E().MainCamera()->ViewRect();
                ASSERT_TRUE(face.x >= view.x && face.x + face.w <= view.x + view.w && face.y >= view.y &&
                            face.y + face.h <= view.y + view.h)
                    << "frame " << f << ": the banner leaves the view";
                ASSERT_FALSE(Overlap(face, CritterFace())) << "frame " << f << ": the banner over the critter's face";
                for (engine::Object* hud :
                     {UI().scorePanel->FindChild("ScoreBarBack"), UI().scorePanel, UI().MovePanel})
                    ASSERT_FALSE(Overlap(face, ArtRect(*hud))) << "frame " << f << ": the banner over " << hud->name;
                for (engine::Rect crop : CropsOnTheirWay()) {
                    ++flights;
                    ASSERT_FALSE(Overlap(face, crop)) << "frame " << f << ": the banner over a crop on its way";
                }
            }
            EXPECT_GT(shown, 30) << "the banner was up";
            EXPECT_GT(flights, 0) << "crops flew while it was up";
            EXPECT_EQ(UI().levelUpBurst->TimesPlayed(), bursts + 1);
            EXPECT_EQ(SoundsPlayed("nextLevel"), sounds + 1);
            EXPECT_GT(cheered, 0) << "the critter cheers the level";
            if (HasFailure()) return;
        }
    }
}

// While the score counts up to a finished level, the plaque never shows a level ahead of its number (no "0 / Level
// 2"), and its bar stays within the level it names.
TEST_F(MomentsTest, TheHudNeverShowsALevelAheadOfItsCount) {
    Start(kCalmBoard);
    const int increase = L().GetConfig<int>("increaseLevel");
    struct Write {
        const char* name;
        std::function<void()> act;
    };
    const Write writes[] = {
        {"a write that finishes a level", [&] { L().Score(L().getCurrentLevelScore()); }},
        {"a write past the next level's target", [&] { L().Score(L().getCurrentLevelScore() + increase / 2); }},
        {"a cascade that finishes a level",
         [&] {
             L().score = L().getCurrentLevelScore() - 1;
             UI().ScoreLabel(L().score);
             UI().ShowScoreNow();
             Review(DrawBoard({"..b..", ".rbr.", ".aaa.", ".....", "....."}));
         }},
    };
    const std::string level = "Level ";
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        const int before = L().CurrentLevel;
        w.act();
        for (int f = 0; f < 200; ++f) {
            const int shownScore = std::stoi(UI().scoreLabel->text);
            ASSERT_EQ(UI().levelLabel->text.rfind(level, 0), 0u);
            const int shownLevel = std::stoi(UI().levelLabel->text.substr(level.size()));
            ASSERT_GE(shownScore, Assets::Code::Rules::LevelTarget(shownLevel - 1, increase))
                << "frame " << f << ": " << shownScore << " under " << UI().levelLabel->text;
            ASSERT_GE(UI().scoreFilledBar->fill, 0.0f) << "frame " << f;
            play->Frames(1);
        }
        EXPECT_GT(L().CurrentLevel, before);
        EXPECT_EQ(UI().levelLabel->text, level + std::to_string(L().CurrentLevel)) << "the count ends on the level";
        EXPECT_EQ(UI().scoreLabel->text, std::to_string(L().score));
    }
}

// The moves badge: moves that come in count up on it one at a time; it warns (red number, beating badge) from two
// moves before the offer of moves down to the last.
TEST_F(MomentsTest, TheMovesBadgeCountsUpAndWarnsBeforeTheOffer) {
    Start(kCalmBoard);
    Assets::Code::MovesBadge& badge = *UI().movesBadge;
    const int offer = L().GetConfig<int>("minMovesToOffer");
    ASSERT_GT(offer, 0);
    struct Case {
        int moves;
        bool warns;
    };
    const Case cases[] = {{offer + 6, false}, {offer + 3, false}, {offer + 2, true}, {offer + 1, true},
                          {offer, true},      {1, true},          {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("moves " + std::to_string(c.moves));
        L().Moves(c.moves);
        EXPECT_EQ(UI().movesLabel->text, std::to_string(c.moves)) << "a move spent shows at once";
        EXPECT_EQ(badge.Warning(), c.warns);
        EXPECT_EQ(UI().movesLabel->color.r > 0.7f && UI().movesLabel->color.g < 0.4f, c.warns) << "red when it warns";
        float low = 10, high = 0;
        for (int f = 0; f < 60; ++f) {
            play->Frames(1);
            low = std::min(low, UI().MovePanel->LocalScale().x);
            high = std::max(high, UI().MovePanel->LocalScale().x);
        }
        if (c.warns)
            EXPECT_GT(high - low, 0.1f) << "the badge beats";
        else
            EXPECT_EQ(high, low) << "a badge at rest stays still";
    }
    // A level finished: its moves come in one by one.
    L().Moves(10);
    play->Frames(120);
    ASSERT_EQ(UI().movesLabel->text, "10");
    const int bonus = L().GetConfig<int>("movesByLevel");
    ASSERT_GT(bonus, 1);
    L().Score(L().getCurrentLevelScore());
    ASSERT_EQ(L().moves, 10 + bonus);
    std::vector<int> seen = {std::stoi(UI().movesLabel->text)};
    for (int f = 0; f < 60; ++f) {
        play->Frames(1);
        const int shown = std::stoi(UI().movesLabel->text);
        if (shown != seen.back()) seen.push_back(shown);
    }
    std::vector<int> oneByOne;
    for (int m = 11; m <= 10 + bonus; ++m) oneByOne.push_back(m);
    EXPECT_EQ(seen, oneByOne) << "the first move of the bonus shows at once, the others follow";
}

// The round's result at game over: a new best is cheered with its ribbon, in place of the level reached; without one
// the level reached is shown. Neither stands over the numbers or the buttons.
TEST_F(MomentsTest, GameOverShowsTheResultAndCheersANewBest) {
    for (bool best : {true, false}) {
        SCOPED_TRACE(best ? "a new best" : "no new best");
        Resize({540, 960});
        Start(kCalmBoard);
        L().BestScore(best ? 0 : 100000);
        UI().ScoreLabel(0);  // the round begins with that best
        L().Score(120);
        const int sounds = SoundsPlayed("nextLevel");
        L().Moves(1);
        ASSERT_TRUE(play->Drag(Directions::horizontal, 1, 1));
        ASSERT_TRUE(play->RoundOver());
        play->Frames(40);
        ASSERT_TRUE(UI().gameOverPopUp->ActiveSelf());
        EXPECT_EQ(UI().newBestLabel->ActiveInHierarchy(), best);
        EXPECT_EQ(UI().levelReachedLabel->GetObject().ActiveInHierarchy(), !best);
        EXPECT_EQ(UI().levelReachedLabel->text, "Level " + std::to_string(L().CurrentLevel));
        EXPECT_EQ(SoundsPlayed("nextLevel") - sounds, best ? 1 : 0);
        engine::Object* result = best ? UI().newBestLabel : &UI().levelReachedLabel->GetObject();
        const engine::Rect r = best ? ArtRect(*result) : RectOf(*result, UI().levelReachedLabel->box);
        if (best) {
            auto* stars = UI().newBestLabel->FindChild("Stars")->GetComponent<engine::ParticleEmitter>();
            EXPECT_GT(stars->ParticleCount(), 0) << "stars thrown out";
        }
        for (engine::Clickable* b :
             std::initializer_list<engine::Clickable*>{UI().resetGameOverBotton, UI().exitButtonUpGameOver}) {
            auto* box = b->GetObject().GetComponent<engine::BoxCollider>();
            EXPECT_FALSE(Overlap(r, RectOf(b->GetObject(), {box->size.x, box->size.y * 0.8f}))) << b->GetObject().name;
        }
        for (engine::TextRenderer* number : {UI().finishScoreLabel, UI().finishBestScoreLabel})
            EXPECT_FALSE(Overlap(r, RectOf(number->GetObject(), {200, number->fontSize}))) << number->GetObject().name;
    }
    Resize({540, 960});
}

// The lessons show what they say: the taught line glows while the lesson waits for the drag (and gives way to the
// drag's own highlight once a crop is held), the second lesson's arrow lies over the column it teaches, and that
// lesson's bigger crops score more than the first lesson's seedlings.
TEST_F(MomentsTest, TheLessonsGlowOverTheTaughtLineAndPointAtIt) {
    haymaw::BuildGameScene(E());
    UseFakeServices();
    play = std::make_unique<haymaw::Playback>(E(), platform);
    play->Attach(true);  // a first launch: the lessons come with the first play
    ASSERT_TRUE(play->EnterGame());
    Assets::Code::Tutorial& lessons = *G().tutorial;
    ASSERT_EQ(lessons.tutorialSteps, TutorialSteps::first);
    ASSERT_NE(lessons.TaughtLine, nullptr);
    engine::Object& line = lessons.TaughtLine->GetObject();
    struct Lesson {
        const char* name;
        bool horizontal;
        int index;  // the row or column
    };
    const Lesson taught[] = {{"the first lesson's row", true, 3}, {"the second lesson's column", false, 2}};
    int lessonPoints[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Lesson& l = taught[i];
        SCOPED_TRACE(l.name);
        // At rest before the drag: lit all the time, along the taught line.
        float dimmest = 1;
        for (int f = 0; f < 90; ++f) {
            play->Frames(1);
            ASSERT_TRUE(line.ActiveInHierarchy()) << "frame " << f;
            dimmest = std::min(dimmest, lessons.TaughtLine->color.a);
        }
        EXPECT_GT(dimmest, 0.15f) << "the line glows at rest";
        const engine::Vec3 at = line.Position();
        if (l.horizontal) {
            EXPECT_NEAR(at.y, At(2, l.index).y, 1e-3f);
            EXPECT_NEAR(at.x, At(2, 2).x, 1e-3f);
            EXPECT_FLOAT_EQ(line.LocalRotation(), 90.0f);
        } else {
            EXPECT_NEAR(at.x, At(l.index, 2).x, 1e-3f);
            EXPECT_NEAR(at.y, At(2, 2).y, 1e-3f);
            EXPECT_FLOAT_EQ(line.LocalRotation(), 0.0f);
            // The arrow: over the taught column through its whole sweep.
            engine::Object* arrow = UI().ArrowPopUp;
            const float cellLeft = At(2, 2).x - play->CellWorld() / 2, cellRight = cellLeft + play->CellWorld();
            float least = 1;
            for (int f = 0; f < 150; ++f) {
                const engine::Rect a = ArtRect(*arrow);
                const float over = std::max(0.0f, std::min(a.x + a.w, cellRight) - std::max(a.x, cellLeft));
                least = std::min(least, over / a.w);
                play->Frames(1);
            }
            EXPECT_GT(least, 0.9f) << "share of the arrow over the taught column";
        }
        // A crop held: the drag's own highlight shows, the lesson's glow gives way.
        const engine::Vec3 start = l.horizontal ? At(1, l.index) : At(l.index, 2);
        play->Down(start);
        play->Move(start + engine::Vec3{0.01f, 0.01f, 0});
        play->Frames(2);
        EXPECT_EQ(lessons.TaughtLine->color.a, 0.0f);
        play->Up();
        ASSERT_TRUE(play->Quiet());
        const size_t scans = play->scans.size();
        ASSERT_TRUE(l.horizontal ? play->Drag(Directions::horizontal, 3, 1) : play->Drag(Directions::vertical, 2, -2));
        ASSERT_GT(play->scans.size(), scans);
        ASSERT_FALSE(play->scans[scans].groups.empty()) << "the taught move matches";
        lessonPoints[i] = play->scans[scans].groups[0].score;
        ASSERT_TRUE(play->Quiet());
    }
    EXPECT_GT(lessonPoints[1], lessonPoints[0]) << "bigger crops score more, as the second lesson says";
    EXPECT_FALSE(line.ActiveInHierarchy()) << "the lessons are over";
}

// The call of a cascade, every frame it is up on every screen of the tour, stays in view and clear of the critter's
// face and of the offer of moves.
TEST_F(MomentsTest, TheChainCallStaysInViewClearOfTheCritterAndTheOffer) {
    for (engine::Vec2 size : kTourSizes) {
        SCOPED_TRACE(SizeName(size));
        Resize(size);
        Start(kCalmBoard);
        UI().getMoves->GetObject().SetActive(true);  // the offer stands
        Review(DrawBoard({"..b..", ".rbr.", ".aaa.", ".....", "....."}));
        int shown = 0;
        for (int f = 0; f < 150; ++f) {
            play->Frames(1);
            if (!FX().chainCallout->ActiveInHierarchy()) continue;
            ++shown;
            // The text's box, as wide as "Chain x3!" may be drawn.
            const engine::Rect call = RectOf(*FX().chainLabel->GetObject().Parent(), FX().chainLabel->box);
            const engine::Rect view = E().MainCamera()->ViewRect();
            ASSERT_TRUE(call.x >= view.x && call.x + call.w <= view.x + view.w) << "frame " << f << ": out of view";
            ASSERT_FALSE(Overlap(call, CritterFace())) << "frame " << f << ": over the critter's face";
            auto* box = UI().getMoves->GetObject().GetComponent<engine::BoxCollider>();
            ASSERT_FALSE(Overlap(call, RectOf(UI().getMoves->GetObject(), {box->size.x, box->size.y * 0.6f})))
                << "frame " << f << ": over the offer";
        }
        EXPECT_GT(shown, 60) << "called for the second and the third pass";
        if (HasFailure()) return;
    }
}
