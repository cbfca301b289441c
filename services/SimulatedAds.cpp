/*
 * Plays a pretend video as ordinary scene objects. A network checks that it was initialised and
 * that the screen is ready, then SimulatedAdScreen::Show builds the curtain and texts, attaches a
 * SimulatedAdPlayer and covers the input. The player's Update counts down and, at the end, gives
 * the screen and the input back before it calls the network's callback. Networks that share a
 * screen share player_ and readyAt, so a video of one makes the other unavailable too.
 */
#include "services/SimulatedAds.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/host/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Rendering.h"

namespace services {

// The video itself: a curtain over the whole view, following the camera, that counts down and goes.
class SimulatedAdPlayer : public engine::Component {
public:
    // Not owned, and read on every update, so the screen has to outlive the video.
    SimulatedAdScreen* screen = nullptr;
    std::string network;
    std::function<void()> finished;
    engine::Micros startedAt = 0;
    engine::TextRenderer* countdown = nullptr;

protected:
    void Update() override {
        engine::Engine& e = GetEngine();
        if (engine::Camera* cam = e.MainCamera()) {
            engine::Vec3 c = cam->GetObject().Position();
            GetObject().SetPosition({c.x, c.y, c.z + 1});
            // The children are laid out for a view one unit high, so the full view height is the
            // scale: a halfHeight of 5 gives 10, and the curtain becomes 40 wide.
            float h = cam->halfHeight * 2;
            GetObject().SetLocalScale({h, h, 1});
        }
        double elapsed = engine::MicrosToSeconds(e.Clock().RealNow() - startedAt);
        // Rounded up, so a video of 4 seconds starts at 4: after 0.5 s, 3.5 are left and 4 is
        // shown.
        int left = static_cast<int>(std::ceil(screen->lengthSeconds - elapsed));
        if (countdown) {
            std::string text = screen->shown_.countdown;
            auto at = text.find("{0}");
            if (at != std::string::npos) text.replace(at, 3, std::to_string(left > 0 ? left : 0));
            countdown->text = elapsed < screen->lengthSeconds ? text : screen->shown_.thanks;
        }
        // The thanks text stays for half a second after the countdown.
        if (elapsed < screen->lengthSeconds + 0.5) return;
        screen->player_ = nullptr;
        e.GetInput().SetCovered(false);
        screen->readyAt = e.Clock().RealNow() + engine::SecondsToMicros(screen->fillSeconds);
        GetScene().Destroy(&GetObject());
        // Moved to a local because this object has just been given to Destroy. By now the screen
        // is no longer showing and readyAt is set, so a callback that asks Ready gets the new
        // state.
        auto done = std::move(finished);
        if (done) done();
    }
};

SimulatedAdScreen::SimulatedAdScreen(engine::Engine& engine, std::function<SimulatedAdLook()> look)
    : engine_(engine), look_(std::move(look)) {
    // The first video waits for the default delay as well. A later change of fillSeconds takes
    // effect when the next video ends.
    readyAt = engine.Clock().RealNow() + engine::SecondsToMicros(fillSeconds);
}

SimulatedAdScreen::~SimulatedAdScreen() = default;

bool SimulatedAdScreen::Showing() const { return player_ != nullptr; }

bool SimulatedAdScreen::Ready() const { return !Showing() && engine_.Clock().RealNow() >= readyAt; }

// Does not check for a running video itself; callers ask Ready first, as both networks below do.
void SimulatedAdScreen::Show(const std::string& network, std::function<void()> finished) {
    engine::Scene& scene = engine_.GetScene();
    shown_ = look_ ? look_() : SimulatedAdLook{"Advertisement", "{0}", ""};
    engine::Object* root = scene.CreateObject("SimulatedAd");
    // Laid out in units of the view's height: the view is one unit high here.
    auto add = [&](const char* name, engine::Vec3 at) {
        engine::Object* o = scene.CreateObject(name, root);
        o->SetLocalPosition(at);
        return o;
    };
    auto* curtain = add("Curtain", {0, 0, 0})->AddComponent<engine::SpriteRenderer>();
    curtain->size = {4, 1};
    curtain->color = engine::Color::Hex(0x1d2a1a, 0.96f);
    auto text = [&](const char* name, engine::Vec3 at, float size, const std::string& value, unsigned rgb) {
        auto* t = add(name, at)->AddComponent<engine::TextRenderer>();
        t->fontSize = size;
        t->text = value;
        t->color = engine::Color::Hex(rgb);
        t->bold = true;
        return t;
    };
    text("Network", {0, 0.16f, -0.01f}, 0.07f, network, 0xfff6d8);
    text("Title", {0, 0.05f, -0.01f}, 0.04f, shown_.title, 0xbfe6a0);
    auto* count = text("Countdown", {0, -0.12f, -0.01f}, 0.035f, "", 0xfff6d8);
    // Runs after all the texts exist, since only renderers already on the root's children are
    // raised. Each gets a new material, so the queue change reaches nothing else in the scene.
    for (engine::Object* child : root->Children())
        for (auto& c : child->Components())
            if (auto* r = dynamic_cast<engine::Renderer*>(c.get())) {
                r->material = std::make_shared<engine::Material>();
                r->material->renderQueue = 5000;  // over everything
            }
    auto* player = root->AddComponent<SimulatedAdPlayer>();
    player->screen = this;
    player->network = network;
    player->finished = std::move(finished);
    player->startedAt = engine_.Clock().RealNow();
    player->countdown = count;
    player_ = player;
    // Like a real network's video, it takes the whole screen: the game gets no touch and no key meanwhile.
    engine_.GetInput().SetCovered(true);
    engine::Log::Info("Showing a simulated " + network + " video");
}

void SimulatedVungle::Init(const std::string& appId) {
    initialised_ = true;
    engine::Log::Info("Simulated Vungle ads started for " + appId);
}

bool SimulatedVungle::IsAdvertAvailable(const std::string&) { return initialised_ && screen_->Ready(); }

void SimulatedVungle::PlayAd(const std::string& placement) {
    // When nothing starts, onAdEnd stays silent, unlike UnityAds, which reports Failed at once.
    if (!IsAdvertAvailable(placement)) return;
    // The callback holds this pointer until the video ends, so the network object must live that
    // long; the placement is copied.
    screen_->Show("Vungle", [this, placement] {
        if (onAdEnd) onAdEnd(placement, FinishDetails{true});
    });
}

void SimulatedUnityAds::Initialize(const std::string& gameId, bool testMode) {
    initialised_ = true;
    engine::Log::Info("Simulated UnityAds started for " + gameId + (testMode ? " in test mode" : ""));
}

bool SimulatedUnityAds::IsReady() { return initialised_ && screen_->Ready(); }

void SimulatedUnityAds::Show(std::function<void(ShowResult)> resultCallback) {
    if (!IsReady()) {
        if (resultCallback) resultCallback(ShowResult::Failed);
        return;
    }
    screen_->Show("UnityAds", [resultCallback] {
        if (resultCallback) resultCallback(ShowResult::Finished);
    });
}

}  // namespace services
