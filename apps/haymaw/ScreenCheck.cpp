#include "apps/haymaw/ScreenCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Assets/Code/Banner.h"
#include "Assets/Code/States/ShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/TutorialPopUp.h"
#include "Assets/Code/UIManager.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"
#include "engine/time/Tween.h"
#include "engine/ui/Physics.h"
#include "engine/ui/UI.h"

namespace haymaw {

using engine::Object;
using engine::Rect;

namespace {

// World units: a little more than one design pixel on a 9:16 screen, so that art that only touches the edge of
// the view or of another's art is not a fault.
constexpr float kSlack = 0.002f;

bool Under(const Object* o, const Object* root) {
    for (; o; o = o->Parent())
        if (o == root) return true;
    return false;
}

std::string PathOf(const Object& o) {
    std::string path = o.name;
    for (const Object* p = o.Parent(); p && p->Parent(); p = p->Parent()) path = p->name + "/" + path;
    return path;
}

std::string Text(const Rect& r) {
    char s[96];
    std::snprintf(s, sizeof s, "[%.3f, %.3f to %.3f, %.3f]", r.x, r.y, r.x + r.w, r.y + r.h);
    return s;
}

Rect Box(const std::array<engine::Vec3, 4>& c) {
    const float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    const float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Inside(const Rect& box, const Rect& view) {
    return box.x >= view.x - kSlack && box.y >= view.y - kSlack && box.x + box.w <= view.x + view.w + kSlack &&
           box.y + box.h <= view.y + view.h + kSlack;
}

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w - kSlack && b.x < a.x + a.w - kSlack && a.y < b.y + b.h - kSlack && b.y < a.y + a.h - kSlack;
}

// Whether `a` is drawn after (over) `b`, by the draw list's own order: queue, order, far before near, creation.
bool DrawnOver(const engine::DrawItem& a, const engine::DrawItem& b) {
    if (a.queue != b.queue) return a.queue > b.queue;
    if (a.order != b.order) return a.order > b.order;
    if (a.center.z != b.center.z) return a.center.z < b.center.z;
    return a.object && b.object && a.object->Id() > b.object->Id();
}

// The art an object draws itself, if it shows any.
std::optional<engine::DrawItem> OwnArt(const Object& o) {
    auto* sprite = o.GetComponent<engine::SpriteRenderer>();
    if (!sprite || !sprite->Enabled()) return std::nullopt;
    engine::DrawList list;
    sprite->Collect(list);
    if (list.empty()) return std::nullopt;
    return list.front();
}

struct Cover {
    const Object* root;  // the popup, banner or instruction it belongs to
    engine::DrawItem art;
    Rect box;
};

void CollectCovers(const Object& o, const Object* root, std::vector<Cover>& out) {
    if (!o.ActiveInHierarchy()) return;
    if (auto art = OwnArt(o); art && art->color.a > 0.01f) out.push_back({root, *art, engine::SpriteBounds(*art)});
    for (const Object* child : o.Children()) CollectCovers(*child, root, out);
}

class Checker {
public:
    Checker(engine::Engine& engine, const Assets::Code::GameManager& game, ScreenUp screen)
        : engine_(engine),
          game_(game),
          ui_(*game.UI),
          screen_(screen),
          camera_(*engine.MainCamera()),
          view_(camera_.ViewRect()) {
        const Object* banner = ui_.banner ? ui_.banner->Face : nullptr;
        for (const Object* root : std::initializer_list<const Object*>{ui_.PausePopUp, ui_.gameOverPopUp, banner,
                                                                       ui_.TutorialFirstPopUp, ui_.TutorialSecondPopUp})
            if (root) CollectCovers(*root, root, covers_);
    }

    std::string Run();

private:
    // A key widget of the screen: shown, whole in view and, unless it is a popup's own board (whose buttons are
    // what counts), not drawn over by another's art; a button is also reached by a touch at its middle.
    enum class Need { Seen, Touched, InView };
    void Widget(const Object* o, Need need);
    void Board();
    void Instructions();
    // Buttons outside `allowed` must not take touches in this screen's view.
    void NoForeignButtons(std::initializer_list<const Object*> allowed);
    const Object* TouchAt(engine::Vec3 world) const;
    void DrawnOver(const Object& o, const engine::DrawItem& art, const Rect& box);
    void Fail(const Object& o, const std::string& what) {
        if (fault_.empty()) fault_ = std::string("on the ") + ScreenName(screen_) + ", " + PathOf(o) + " " + what;
    }

    engine::Engine& engine_;
    const Assets::Code::GameManager& game_;
    const Assets::Code::UIManager& ui_;
    ScreenUp screen_;
    const engine::Camera& camera_;
    Rect view_;
    std::vector<Cover> covers_;
    std::string fault_;
};

const Object* Checker::TouchAt(engine::Vec3 world) const {
    auto hit =
        engine::Physics::Raycast(engine_.GetScene(), camera_.ScreenPointToRay(camera_.WorldToScreenPoint(world)));
    return hit ? hit->object : nullptr;
}

void Checker::DrawnOver(const Object& o, const engine::DrawItem& art, const Rect& box) {
    for (const Cover& c : covers_) {
        if (Under(&o, c.root) || !::haymaw::DrawnOver(c.art, art) || !Overlap(c.box, box)) continue;
        Fail(o, "is drawn over by " + PathOf(*c.art.object) + " " + Text(c.box));
        return;
    }
}

void Checker::Widget(const Object* o, Need need) {
    if (!o || !fault_.empty()) return;
    if (!o->ActiveInHierarchy()) return Fail(*o, "is not shown");
    auto art = OwnArt(*o);
    if (!art) return Fail(*o, "draws nothing");
    const Rect box = engine::SpriteBounds(*art);
    if (!Inside(box, view_)) return Fail(*o, "lies outside the view: " + Text(box) + " in " + Text(view_));
    if (need == Need::InView) return;
    if (need == Need::Touched) {
        auto* button = o->GetComponent<engine::Clickable>();
        const Object* reached = TouchAt(art->center);
        if (button && !button->IsActiveAndEnabled()) return Fail(*o, "is switched off");
        if (!Under(reached, o))
            return Fail(*o, "takes no touch at its middle: it reaches " + (reached ? PathOf(*reached) : "nothing"));
    }
    DrawnOver(*o, *art, box);
}

void Checker::Board() {
    if (!fault_.empty()) return;
    const Object& field = game_.Container->GetObject();
    const Rect box = Box(game_.Container->WorldCorners());
    if (!Inside(box, view_))
        return Fail(field, "(the board) lies outside the view: " + Text(box) + " in " + Text(view_));
    if (!game_.tiles[2][2]) return;
    if (auto* art = game_.tiles[2][2]->GetObject().GetComponentInChildren<engine::SpriteRenderer>()) {
        engine::DrawList list;
        art->Collect(list);
        if (!list.empty()) DrawnOver(field, list.front(), box);
    }
    // A touch on each cell reaches its crop, once the board waits for a drag.
    auto* shuffle = dynamic_cast<const Assets::Code::States::ShuffleState*>(game_.CurState);
    if (!shuffle || !shuffle->HasStarted() || shuffle->selectedTile) return;
    for (auto& column : game_.tiles)
        for (const Assets::Code::Tiles::GameTile* tile : column) {
            if (!tile) continue;
            const Object& t = tile->GetObject();
            const Object* reached = TouchAt(t.Position());
            if (!Under(reached, &t)) {
                return Fail(t, "takes no touch at its middle: it reaches " + (reached ? PathOf(*reached) : "nothing"));
            }
        }
}

void Checker::Instructions() {
    // Only one that has come to rest in view counts: a sent-away instruction waits above it.
    for (const Object* o : {ui_.TutorialFirstPopUp, ui_.TutorialSecondPopUp}) {
        auto* instruction = o ? o->GetComponent<Assets::Code::TutorialPopUp>() : nullptr;
        if (!instruction || !o->ActiveInHierarchy()) continue;
        auto at = camera_.WorldToScreenPoint(o->Position());
        const engine::Vec2 screen = camera_.ScreenSize();
        if (at.x < 0 || at.y < 0 || at.x > screen.x || at.y > screen.y) continue;
        Widget(o, Need::Touched);
    }
}

void Checker::NoForeignButtons(std::initializer_list<const Object*> allowed) {
    if (!fault_.empty()) return;
    for (engine::Clickable* c : engine_.GetScene().FindObjectsOfType<engine::Clickable>()) {
        const Object& o = c->GetObject();
        if (!c->IsActiveAndEnabled()) continue;
        if (std::any_of(allowed.begin(), allowed.end(), [&](const Object* root) { return Under(&o, root); })) continue;
        auto art = OwnArt(o);
        engine::Vec3 middle = art ? art->center : o.Position();
        if (!view_.Contains({middle.x, middle.y}) || !Under(TouchAt(middle), &o)) continue;
        return Fail(o, "(of another screen) takes touches in this view");
    }
}

std::string Checker::Run() {
    const Object* board = &game_.Container->GetObject();
    const Object* offer = &ui_.getMoves->GetObject();
    switch (screen_) {
        case ScreenUp::Passing:
        case ScreenUp::Covered: return {};
        case ScreenUp::Menu:
            for (const engine::Clickable* b :
                 std::initializer_list<const engine::Clickable*>{ui_.playBotton, ui_.settingButton, ui_.lBBottonStart})
                Widget(&b->GetObject(), Need::Touched);
            NoForeignButtons({&ui_.MainMenuButtonsPanel->GetObject()});
            break;
        case ScreenUp::Settings:
            Widget(&ui_.exitButtonLeft->GetObject(), Need::Touched);
            NoForeignButtons({&ui_.MainMenuButtonsPanel->GetObject()});
            break;
        case ScreenUp::Leaderboard:
            Widget(&ui_.exitButtonDown->GetObject(), Need::Touched);
            NoForeignButtons({ui_.exitButtonDown->GetObject().Parent()});
            break;
        case ScreenUp::Game:
            Board();
            Widget(&ui_.pauseBotton->GetObject(), Need::Touched);
            Widget(ui_.scorePanel, Need::Seen);
            Widget(ui_.MovePanel, Need::Seen);
            if (offer->ActiveSelf()) Widget(offer, Need::Touched);
            Instructions();
            NoForeignButtons({ui_.TopScreenPosition, offer, board, ui_.PausePopUp, ui_.gameOverPopUp});
            break;
        case ScreenUp::Paused:
        case ScreenUp::GameOver: {
            const Object* popup = screen_ == ScreenUp::Paused ? ui_.PausePopUp : ui_.gameOverPopUp;
            Widget(popup, Need::InView);
            for (const Object* child : popup->Children())
                if (child->ActiveSelf() && child->GetComponent<engine::Clickable>()) Widget(child, Need::Touched);
            Instructions();
            NoForeignButtons({popup});
            break;
        }
    }
    return fault_;
}

}  // namespace

const char* ScreenName(ScreenUp screen) {
    switch (screen) {
        case ScreenUp::Passing: return "screen change";
        case ScreenUp::Covered: return "video";
        case ScreenUp::Menu: return "main menu";
        case ScreenUp::Settings: return "settings";
        case ScreenUp::Leaderboard: return "leaderboard";
        case ScreenUp::Game: return "game screen";
        case ScreenUp::Paused: return "pause popup";
        case ScreenUp::GameOver: return "game-over popup";
    }
    return "screen";
}

ScreenUp WhichScreen(engine::Engine& engine, const Assets::Code::GameManager& game) {
    if (engine.GetInput().Covered()) return ScreenUp::Covered;
    const Assets::Code::UIManager& ui = *game.UI;
    const auto& tweens = engine.GetScene().Tweens();
    for (const Object* o : ui.Cameras)
        if (tweens.IsMoving(*o)) return ScreenUp::Passing;
    for (const Object* o : {&ui.MainMenuButtonsPanel->GetObject(), ui.TopScreenPosition, &ui.getMoves->GetObject(),
                            ui.TutorialFirstPopUp, ui.TutorialSecondPopUp})
        if (o && tweens.IsMoving(*o)) return ScreenUp::Passing;
    const engine::Vec3 camera = ui.Cameras.front()->Position();
    const engine::Vec3 menu = ui.StartCamerasPosition->Position(), leader = ui.LeaderBoardPosition->Position();
    if (std::fabs(camera.y - ui.gameCamerasPositionY) < std::fabs(camera.y - menu.y)) {
        if (ui.gameOverPopUp->ActiveInHierarchy()) return ScreenUp::GameOver;
        if (ui.PausePopUp->ActiveInHierarchy()) return ScreenUp::Paused;
        return ScreenUp::Game;
    }
    if (std::fabs(camera.x - leader.x) < std::fabs(camera.x - menu.x)) return ScreenUp::Leaderboard;
    const engine::Vec3 panel = ui.MainMenuButtonsPanel->GetObject().Position();
    const float toMenu = std::fabs(panel.x - ui.MMBPStartPosition.x),
                toSettings = std::fabs(panel.x - ui.MMBPSettingPosition.x);
    return toSettings < toMenu ? ScreenUp::Settings : ScreenUp::Menu;
}

std::string ScreenFault(engine::Engine& engine, const Assets::Code::GameManager& game) {
    if (!game.UI || !engine.MainCamera()) return "no interface or no camera";
    const ScreenUp screen = WhichScreen(engine, game);
    return Checker(engine, game, screen).Run();
}

}  // namespace haymaw
