// haymaw in a browser page: the same engine, scene and back end as on the desktop, with the page's files
// (/res for the resources, /fonts, /data for what is kept) laid out by the page before the game starts.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LevelsManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/States/BaseState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/TutorialPopUp.h"
#include "Assets/Code/UIManager.h"
#include "Assets/Scene/GameScene.h"
#include "apps/replay/RoundRecorder.h"
#include "engine/backends/sdl/SdlPlatform.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/io/KeyValueStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Physics.h"
#include "engine/ui/Widget.h"

namespace {

using Assets::Code::GameManager;

// Both live as long as the page: the browser calls the frames after main has returned.
std::unique_ptr<engine::SdlPlatform> gPlatform;
std::unique_ptr<engine::Engine> gGame;
std::unique_ptr<haymaw::RoundRecorder> gRecorder;

// A rectangle of the world (lower left and upper right corners) in CSS pixels of the canvas.
void AppendRect(std::ostringstream& out, engine::Vec3 low, engine::Vec3 high) {
    const engine::Camera* camera = gGame->MainCamera();
    if (!camera) {
        out << "null";
        return;
    }
    engine::Vec2 a = gPlatform->ScreenToWindow(camera->WorldToScreenPoint(low));
    engine::Vec2 b = gPlatform->ScreenToWindow(camera->WorldToScreenPoint(high));
    out << "{\"x\":" << a.x << ",\"y\":" << b.y << ",\"w\":" << (b.x - a.x) << ",\"h\":" << (a.y - b.y) << "}";
}

void AppendRect(std::ostringstream& out, const engine::BoxCollider& box) {
    engine::Vec3 half = box.size * 0.5f;
    const engine::Object& o = box.GetObject();
    AppendRect(out, o.TransformPoint(box.center - half), o.TransformPoint(box.center + half));
}

// How long the game's own frame step takes, over the last few seconds of frames.
std::vector<double> gStepMs;
size_t gNextStep = 0;

void RecordStep(double ms) {
    if (gStepMs.size() < 240)
        gStepMs.push_back(ms);
    else
        gStepMs[gNextStep++ % gStepMs.size()] = ms;
}

double MedianStepMs() {
    if (gStepMs.empty()) return 0;
    std::vector<double> sorted = gStepMs;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
}

// A lesson's text takes taps once it has come to rest over the game; a tap sends it up and away (to y 8).
bool LessonShown(const engine::Object& o) {
    auto* popup = o.GetComponent<Assets::Code::TutorialPopUp>();
    return o.ActiveInHierarchy() && popup && popup->isShow && !gGame->GetScene().Tweens().IsMoving(o) &&
           o.Position().y < 7;
}

// The code of the language the texts are shown in ("en", "de", ...).
std::string Language() {
    std::string code = Assets::Code::LocalizedStrings::LocaleName(
        Assets::Code::LocalizedStrings::Instance(gGame->GetScene())->CurrentLocale());
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

}  // namespace

// What the page's own test reads: the round, the popups and where the board and the pause button are, in CSS
// pixels of the canvas. Only reads.
extern "C" EMSCRIPTEN_KEEPALIVE const char* haymaw_probe() {
    static std::string text;
    std::ostringstream out;
    GameManager* game = gGame ? GameManager::Instance(gGame->GetScene()) : nullptr;
    if (!game) return "{}";
    auto& ui = *game->UI;
    auto& store = gGame->Store();
    out << "{\"state\":\"" << (game->CurState ? game->CurState->ClassName() : "") << "\""
        << ",\"score\":" << game->LManager->score << ",\"moves\":" << game->LManager->moves
        << ",\"best\":" << store.GetInt("BestScore", 0) << ",\"tutorialSeen\":" << store.GetInt("IsFirsrGame", 0)
        << ",\"tutorialStep\":" << static_cast<int>(game->tutorial->tutorialSteps)
        << ",\"pause\":" << (ui.PausePopUp->ActiveInHierarchy() ? "true" : "false") << ",\"lesson\":"
        << (LessonShown(*ui.TutorialFirstPopUp) || LessonShown(*ui.TutorialSecondPopUp) ? "true" : "false")
        << ",\"gameOver\":" << (ui.gameOverPopUp->ActiveInHierarchy() ? "true" : "false") << ",\"language\":\""
        << Language() << "\",\"board\":[";
    for (int y = GameManager::FieldSize - 1; y >= 0; --y) {
        out << (y == GameManager::FieldSize - 1 ? "[" : ",[");
        for (int x = 0; x < GameManager::FieldSize; ++x)
            out << (x ? "," : "") << (game->tiles[x][y] ? game->tiles[x][y]->Value() : 0);
        out << "]";
    }
    auto corners = game->Container->WorldCorners();  // lower left first, upper right third
    out << "],\"boardRect\":";
    AppendRect(out, corners[0], corners[2]);
    out << ",\"pauseButton\":";
    AppendRect(out, *ui.pauseBotton->GetObject().GetComponent<engine::BoxCollider>());
    out << ",\"playButton\":";
    AppendRect(out, *ui.playBotton->GetObject().GetComponent<engine::BoxCollider>());
    out << ",\"stepMedianMs\":" << MedianStepMs();
    out << ",\"pauseButtonShown\":" << (ui.pauseBotton->GetObject().ActiveInHierarchy() ? "true" : "false") << "}";
    text = out.str();
    return text.c_str();
}

int main() {
    engine::SdlOptions sdl;
    sdl.title = haymaw::kAppTitle;
    sdl.fontFile = "/fonts/DejaVuSans.ttf";
    sdl.boldFontFile = "/fonts/DejaVuSans-Bold.ttf";
    sdl.cjkFontFile = "/fonts/Cjk.ttf";
    sdl.jaFontFile = "/fonts/Ja.otf";
    sdl.jaBoldFontFile = "";  // one face fewer to download
    sdl.sideImage = "/res/Art/Decor/side.svg";
    // Without WebGL the game draws in software, into a canvas of the page's own points: three times the
    // pixels would be nine times the work, and the software path cannot scale its picture up to them.
    sdl.highDpi = EM_ASM_INT({
        var probe = document.createElement('canvas');
        return (probe.getContext('webgl2') || probe.getContext('webgl')) ? 1 : 0;
    });
    std::string error;
    gPlatform = engine::SdlPlatform::Create(sdl, error);
    if (!gPlatform) {
        std::fprintf(stderr, "haymaw: %s\n", error.c_str());
        return 1;
    }
    gGame = std::make_unique<engine::Engine>(
        *gPlatform, engine::EngineOptions{"/res", "", std::nullopt, true, false, haymaw::kAppName, haymaw::kAppTitle});
    haymaw::BuildGameScene(*gGame);
    gRecorder = std::make_unique<haymaw::RoundRecorder>(*gGame, gGame->DataFolderPath() + "/replays");
    engine::SdlPlatform::RunLoop([] {
        double start = emscripten_get_now();
        gGame->Step();
        RecordStep(emscripten_get_now() - start);
        return true;  // a page is never done: it stops when it is closed
    });
    return 0;
}
