// haymaw in a browser page: the same engine, scene and back end as on the desktop, with the page's files
// (/res for the resources, /fonts, /data for what is kept) laid out by the page before the game starts.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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
#include "engine/render/Rendering.h"
#include "engine/render/Widget.h"
#include "engine/ui/Physics.h"
#include "engine/ui/UI.h"

namespace {

using Assets::Code::GameManager;

// Both live as long as the page: the browser calls the frames after main has returned.
std::unique_ptr<engine::SdlPlatform> gPlatform;
std::unique_ptr<engine::Engine> gGame;
std::unique_ptr<haymaw::RoundRecorder> gRecorder;
std::unique_ptr<haymaw::GameSceneSteps> gScene;  // the scene while it is built, a few parts a frame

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

// The shorter side of the smallest button of the game as laid out now, in CSS pixels. A finger needs 44 or more:
// below that, in a wide and low window, the page asks the player to turn the phone upright.
extern "C" EMSCRIPTEN_KEEPALIVE double haymaw_smallest_button() {
    const engine::Camera* camera = gGame ? gGame->MainCamera() : nullptr;
    if (!camera) return 0;
    double smallest = 0;
    for (const engine::Object* o : gGame->GetScene().Objects()) {
        if (!o->GetComponent<engine::Clickable>()) continue;
        const auto* box = o->GetComponent<engine::BoxCollider>();
        if (!box) continue;
        engine::Vec3 half = box->size * 0.5f;
        engine::Vec2 a = gPlatform->ScreenToWindow(camera->WorldToScreenPoint(o->TransformPoint(box->center - half)));
        engine::Vec2 b = gPlatform->ScreenToWindow(camera->WorldToScreenPoint(o->TransformPoint(box->center + half)));
        double side = std::min(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
        if (side > 0 && (smallest == 0 || side < smallest)) smallest = side;
    }
    return smallest;
}

// The page calls this at once when it is hidden, frozen or closed (Back, a closed tab, the system taking the
// page away): such a page may draw no further frame, so the score made so far is kept as the best here rather
// than at the next frame. The copy in the browser's IndexedDB is written later, if the page lives long enough;
// the one in localStorage is written now, and the next start takes the larger of the two.
extern "C" EMSCRIPTEN_KEEPALIVE void haymaw_leaving() {
    GameManager* game = gGame ? GameManager::Instance(gGame->GetScene()) : nullptr;
    if (!game || !game->LManager) return;
    game->LManager->BestScore(game->LManager->score);
    const int best = std::max(game->LManager->BestScore(), gGame->Store().GetInt("BestScore", 0));
    EM_ASM(
        {
            try {
                localStorage.setItem('haymaw.best', String($0));
            } catch (e) {
                console.warn('Haymaw: the best score could not be kept in localStorage: ' + e);
            }
            try {
                if (FS.lookupPath('/data').node.mount.type == IDBFS)
                    FS.syncfs(
                        false, function(err) {
                            if (err) console.error('saving to IndexedDB on leaving failed', err);
                        });
            } catch (e) {
                console.error('saving to IndexedDB on leaving failed', e);
            }
        },
        best);
}

namespace {
// The best score the page kept in localStorage when it was last left, if it beats the saved one.
void TakeBestKeptOnLeaving(engine::KeyValueStore& store) {
    const int kept = EM_ASM_INT({
        try {
            var v = parseInt(localStorage.getItem('haymaw.best'), 10);
            return v > 0 && v < 2147483647 ? v : 0;
        } catch (e) {
            return 0;
        }
    });
    if (kept <= store.GetInt("BestScore", 0)) return;
    store.SetInt("BestScore", kept);
    store.Save();
}
}  // namespace

namespace {

engine::SdlOptions PageOptions() {
    engine::SdlOptions sdl;
    sdl.title = haymaw::kAppTitle;
    sdl.fontFile = "/fonts/DejaVuSans.ttf";
    sdl.boldFontFile = "/fonts/DejaVuSans-Bold.ttf";
    sdl.cjkFontFile = "/fonts/Cjk.ttf";
    sdl.jaFontFile = "/fonts/Ja.otf";
    sdl.jaBoldFontFile = "";  // one face fewer to download
    sdl.sideImage = "/res/Art/Decor/side.svg";
    sdl.soundLater = true;
    // Without WebGL the game draws in software, into a canvas of the page's own points: three times the
    // pixels would be nine times the work, and the software path cannot scale its picture up to them.
    // (The page has most often had a worker ask already: see WebGLAsked.)
    sdl.highDpi = EM_ASM_INT({
        if (Module.haymawWebGL) return 1;
        var probe = document.createElement('canvas');
        if (probe.getContext('webgl2') || probe.getContext('webgl')) return 1;
        console.warn('Haymaw: WebGL is not available here; the game draws in software, which is slower.');
        return 0;
    });
    return sdl;
}

// The start, a piece a frame of the page: a slow phone spends seconds on it, and a page that does it all in one
// go freezes its loader for as long. The game's first step waits until the art its first frames show is made.
enum class Start { Window, Sound, Game, Scene, Draft, Art, Playing };
Start gStart = Start::Window;
// The work of one frame of the start; a step of art takes up to a band of a large image more.
constexpr double kStartSliceMs = 8;
size_t gArtAsked = 0;
// The page's worker asks the browser for WebGL while the files download (its first context holds the thread
// that makes it for half a second on a slow phone); the window waits for the answer, though not for long.
constexpr double kWebGLWaitMs = 1500;
double gWindowAsked = -1;
bool gHighDpi = false;  // the window has the screen's pixels, not the page's points

bool WebGLAsked() {
    return EM_ASM_INT({ return Module.haymawWebGLAsked ? 1 : 0; }) == 0;
}

// The first picture's art is made at the page's own points, a ninth of the pixels on a phone of three pixels a
// point; the art at the screen's pixels follows, a step a frame, once the game is shown.
float DraftScale() {
    const double ratio = EM_ASM_DOUBLE({ return window.devicePixelRatio || 1; });
    return ratio > 1.5 ? static_cast<float>(1 / ratio) : 1.0f;
}

// How far the start has come, from 0 to 1, for the page's loader.
void ShowStart(double done) {
    EM_ASM(
        {
            if (Module.onStartProgress) Module.onStartProgress($0);
        },
        done);
}

bool StartStep() {
    switch (gStart) {
        case Start::Window: {
            if (gWindowAsked < 0) gWindowAsked = emscripten_get_now();
            if (!WebGLAsked() && emscripten_get_now() - gWindowAsked < kWebGLWaitMs) return true;
            std::string error;
            const engine::SdlOptions options = PageOptions();
            gHighDpi = options.highDpi;
            gPlatform = engine::SdlPlatform::Create(options, error);
            if (!gPlatform) {
                std::fprintf(stderr, "haymaw: %s\n", error.c_str());
                return false;
            }
            // The start's slices follow each other as fast as the page lets them, not one a display refresh (the
            // renderer just made asked for those): the browser still paints the loader whenever a frame is due.
            emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
            gStart = Start::Sound;
            ShowStart(0.1);
            return true;
        }
        case Start::Sound:
            gPlatform->OpenSound();
            gStart = Start::Game;
            ShowStart(0.15);
            return true;
        case Start::Game:
            gGame = std::make_unique<engine::Engine>(
                *gPlatform,
                engine::EngineOptions{"/res", "", std::nullopt, true, false, haymaw::kAppName, haymaw::kAppTitle});
            TakeBestKeptOnLeaving(gGame->Store());
            gScene = std::make_unique<haymaw::GameSceneSteps>(*gGame);
            gStart = Start::Scene;
            ShowStart(0.2);
            return true;
        case Start::Scene: {
            // A few parts of the scene a frame.
            const double start = emscripten_get_now();
            bool more = true;
            while ((more = gScene->Next()) && emscripten_get_now() - start < kStartSliceMs) {
            }
            if (more) return true;
            gScene.reset();
            gRecorder = std::make_unique<haymaw::RoundRecorder>(*gGame, gGame->DataFolderPath() + "/replays");
            gStart = Start::Draft;
            ShowStart(0.25);
            return true;
        }
        case Start::Draft: {
            // What the scene shows as built: its art at the sizes drawn (what waits hidden comes later, as the
            // game prepares it ahead of need, a step a frame).
            engine::DrawList art;
            engine::BuildDrawList(gGame->GetScene(), art);
            gPlatform->PrepareDraft(art, gGame->MainCamera(), gHighDpi ? DraftScale() : 1.0f);
            gArtAsked = std::max<size_t>(1, gPlatform->ArtWaiting());
            gStart = Start::Art;
            ShowStart(0.3);
            return true;
        }
        case Start::Art:
            if (gPlatform->PrepareSome(kStartSliceMs)) {
                gStart = Start::Playing;
                emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);  // the game's frames: one a display refresh
            }
            ShowStart(0.3 + 0.7 * (1 - static_cast<double>(gPlatform->ArtWaiting()) / static_cast<double>(gArtAsked)));
            return true;
        case Start::Playing: break;
    }
    return true;
}

}  // namespace

int main() {
    engine::SdlPlatform::RunLoop([] {
        if (gStart != Start::Playing) return StartStep();
        double start = emscripten_get_now();
        gGame->Step();
        RecordStep(emscripten_get_now() - start);
        static bool shown = false;
        if (!shown) {
            shown = true;
            EM_ASM({
                if (Module.onFirstFrame) Module.onFirstFrame();
            });
        }
        return true;  // a page is never done: it stops when it is closed
    });
    return 0;
}
