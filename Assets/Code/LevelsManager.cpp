/*
 * Keeps a round's score, moves and level, and reads, checks and updates the configuration that
 * rules them. InitXMLConfigFile fills Configs from the local copy or the built-in resource and
 * must run before StartGame, because StartGame and the setters read their rules through GetConfig.
 * Score may raise the level and pay moves through Moves, and both pass their number to the UI. Two
 * routines compare the local files' digests with the server's and install a checked download on
 * disk, leaving Configs alone. ReloadGame sets up the next round on the same objects.
 */
#include "Assets/Code/LevelsManager.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "Assets/Code/AdvPlugManager.h"
#include "Assets/Code/FXManager.h"
#include "Assets/Code/GameManager.h"
#include "Assets/Code/LocalizedStrings.h"
#include "Assets/Code/Saturate.h"
#include "Assets/Code/States/ReviewShuffleState.h"
#include "Assets/Code/Tiles/GameTile.h"
#include "Assets/Code/TurnObserver.h"
#include "Assets/Code/Tutorial.h"
#include "Assets/Code/UIManager.h"
#include "Assets/Code/XmlText.h"
#include "engine/core/Convert.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/io/Digest.h"
#include "engine/io/Files.h"
#include "engine/io/KeyValueStore.h"
#include "engine/io/Resources.h"
#include "engine/web/WebRequest.h"

namespace Assets::Code {

const char* ConfigFileName(ConfigFiles file) { return file == ConfigFiles::GameConfig ? "GameConfig" : "Localize"; }

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A 32-bit signed decimal with an optional sign and white space around it.
bool ParseInt32(const std::string& text, int& out) {
    auto v = engine::ParseInteger(Trim(text), INT32_MIN, INT32_MAX);
    if (v) out = static_cast<int>(*v);
    return v.has_value();
}

// Despite its name, kRootNode is not the document's root but the name of the root's children, one
// for each configuration key.
constexpr const char* kRootNode = "string";
constexpr const char* kEntryNode = "entry";
constexpr const char* kKeyAttr = "key";
constexpr const char* kCharsAttr = "chars";

// No configuration file of ours comes near this; a larger answer is not one.
constexpr size_t kConfigBodyCap = size_t{1} << 20;

bool ParseBool(const std::string& text, bool& out) {
    std::string t = Trim(text);
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true") return out = true, true;
    if (t == "false") return out = false, true;
    return false;
}

enum class KeyType { Integer, Boolean, Text, Address };

// Every key the game reads, with the form its value must take.
constexpr std::pair<const char*, KeyType> kGameKeys[] = {
    {"startMoves", KeyType::Integer},
    {"movesByLevel", KeyType::Integer},
    {"increaseLevel", KeyType::Integer},
    {"minMovesToOffer", KeyType::Integer},
    {"addedMoves", KeyType::Integer},
    {"ScorePerTile", KeyType::Integer},
    {"ShowAdvOnLevelFinish", KeyType::Boolean},
    {"ShowAdvOnGameOver", KeyType::Boolean},
    {"UnityAds", KeyType::Integer},
    {"Vungle", KeyType::Integer},
    {"AndroidIdVungle", KeyType::Text},
    {"AndroidIdUnityAds", KeyType::Text},
    {"FlurryIDAndroid", KeyType::Text},
    {"GetHashCodePath", KeyType::Address},
    {"ServersConfigFile", KeyType::Address},
};

// Uses the same parsers as GetConfig, so a number or boolean accepted here also converts when the
// game reads it. Text passes whatever it holds, even nothing.
bool Converts(const std::string& value, KeyType type) {
    int i = 0;
    bool b = false;
    switch (type) {
        case KeyType::Integer: return ParseInt32(value, i);
        case KeyType::Boolean: return ParseBool(value, b);
        case KeyType::Text: return true;
        case KeyType::Address: return engine::WebService::IsFetchable(value);
    }
    return false;
}

// The first key the game needs that `table` lacks or holds in a form that does not convert; empty when none.
std::string FirstUnusableKey(const ConfigTable& table) {
    for (auto [key, type] : kGameKeys) {
        auto it = table.find(key);
        if (it == table.end() || !Converts(it->second, type)) return key;
    }
    return {};
}

}  // namespace

// The three managers are set first because Score and Moves use them at once. The update comes last
// and changes only files on disk, so the round keeps the values already in Configs.
void LevelsManager::StartGame() {
    FxManager = FXManager::Instance(GetScene());
    GManager = GameManager::Instance(GetScene());
    advPlugManager = GManager->AdvlManager;
    bestScore = GetEngine().Store().GetInt("BestScore", 0);
    Score(0);
    Moves(GetConfig<int>("startMoves"));
    StartConfigUpdate();
}

void LevelsManager::StartConfigUpdate() {
    if (!GetEngine().Web().InternetReachable()) {
        engine::Log::Info("No Internet connection! Cannot update config files!");
        return;
    }
    // Side by side: neither file waits for the other, and the round waits for neither.
    StartRoutine(CompareServerClientMD5(ConfigFiles::GameConfig));
    StartRoutine(CompareServerClientMD5(ConfigFiles::Localize));
}

// GetConfig already covers a missing key. This covers a value that is present but is no address,
// which the text form lets through. When the built-in value is no address either, the configured
// one is returned unchanged.
std::string LevelsManager::ServerAddress(const std::string& key) const {
    std::string address = GetConfig<std::string>(key);
    if (engine::WebService::IsFetchable(address)) return address;
    // A broken address must not cut the game off from the copy that would mend it.
    auto builtIn = builtInConfigs_.find(key);
    if (builtIn == builtInConfigs_.end() || !engine::WebService::IsFetchable(builtIn->second)) return address;
    engine::Log::Error("The configuration value of " + key + " is not a web address: \"" + address +
                       "\"; the built-in " + builtIn->second + " is used");
    return builtIn->second;
}

engine::Routine LevelsManager::CompareServerClientMD5(ConfigFiles fileName) {
    const std::string stem = ConfigFileName(fileName);
    const std::string name = GetConfigFileVersion(stem);
    // Empty when there is no local copy, which cannot equal a valid digest, so a first run goes on
    // to download.
    const std::string clientMD5 = GetClientsMD5(stem);
    auto request = GetEngine().Web().Post(ServerAddress("GetHashCodePath"), {{"path", name}}, kConfigBodyCap);
    co_await engine::WaitForJob(request);
    if (!request->Succeeded()) {
        engine::Log::Info("Haymaw >>> the server's MD5 of " + name + " could not be fetched (" + request->Error() +
                          "); the local copy stays");
        co_return;
    }
    std::string serverMD5 = request->Text();
    // The comparison below is by exact text, and the local digest is in upper case.
    for (char& c : serverMD5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Without a digest there is nothing a download could be checked against, so none is made.
    if (!engine::Digest::IsMd5Hex(serverMD5)) {
        engine::Log::Info("Haymaw >>> the server's answer for " + name + " is not an MD5 digest; the local copy stays");
        co_return;
    }
    if (clientMD5 == serverMD5) co_return;
    StartRoutine(DownloadServersConfigFile(stem, serverMD5));
}

// Both strings are taken by value because the routine is suspended during the download, while the
// caller that started it finishes and its locals are gone.
engine::Routine LevelsManager::DownloadServersConfigFile(std::string fileName, std::string serverMD5) {
    // With version 1.2 the address ends in GameConfig_1.2.xml, and the temporary file below is
    // GameConfig_new_1.2.xml, in the same folder as the copy it is to replace.
    const std::string url = ServerAddress("ServersConfigFile") + GetConfigFileVersion(fileName);
    auto request = GetEngine().Web().Get(url, kConfigBodyCap);
    co_await engine::WaitForJob(request);
    // From here to the end nothing waits: the download is written, checked, put in place and cleared away in one
    // step, so no other code ever sees the temporary file.
    const std::string temp = GetConfigFilePath(fileName + "_new");
    if (!request->Succeeded()) {
        engine::Log::Info("Haymaw >>> the download of " + url + " failed (" + request->Error() +
                          "); the local copy stays");
        engine::Files::RemoveLeftover(temp);  // from a run that ended mid-download
        co_return;
    }
    using Outcome = engine::Files::Install::Outcome;
    // The callback judges the content besides the digest, since a text can match the server's
    // digest and still lack a key this game needs.
    const auto install =
        engine::Files::InstallChecked(GetConfigFilePath(fileName), temp, request->Text(), serverMD5,
                                      [&](const std::string& text) { return UnusableDownload(fileName, text); });
    if (install.outcome == Outcome::NotWritten) {
        engine::Log::Error("Haymaw >>> the download of " + url + " could not be written to " + temp +
                           "; the local copy stays");
        co_return;
    }
    engine::Log::Info("Haymaw >>> " + temp + " has MD5 = " + install.digest);
    engine::Log::Info("Haymaw >>> server file has MD5 = " + serverMD5);
    switch (install.outcome) {
        case Outcome::Unusable:
            engine::Log::Error("Haymaw >>> the new " + fileName + " cannot be used (" + install.fault +
                               "); the local copy stays");
            break;
        case Outcome::DigestDiffers:
            engine::Log::Info("Haymaw >>> the download does not match the server's MD5; the local copy stays");
            break;
        case Outcome::Installed: engine::Log::Info("Haymaw >>> replace config"); break;
        case Outcome::NotRenamed:
            engine::Log::Info("Haymaw >>> replace config");
            engine::Log::Error("Haymaw >>> the new " + fileName + " could not be put in place; the local copy stays");
            break;
        case Outcome::NotWritten: break;
    }
}

// Stricter than loading: a download lacking one key is refused whole, while a local copy lacking
// it is loaded and Typed fills the gap from the built-in values.
std::string LevelsManager::GameConfigFault(const std::string& text) {
    ConfigTable table;
    if (!ParseConfigTable(text, table)) return "not a configuration file";
    std::string key = FirstUnusableKey(table);
    return key.empty() ? std::string() : "no usable value of " + key;
}

// The game configuration is judged by its values, the localization file by its keys alone: each
// key of the built-in file must be in the download, and extra ones are allowed. If the built-in
// file is missing or does not parse, any localization text that parses is accepted.
std::string LevelsManager::UnusableDownload(const std::string& stem, const std::string& text) const {
    if (stem == ConfigFileName(ConfigFiles::GameConfig)) return GameConfigFault(text);
    auto keys = LocalizedStrings::KeysIn(text);
    if (!keys) return "not a localization file";
    auto builtIn = GetEngine().GetResources().LoadText("Config/" + stem);
    auto needed = builtIn ? LocalizedStrings::KeysIn(*builtIn) : std::nullopt;
    if (needed)
        for (const std::string& key : *needed)
            if (!keys->count(key)) return "no text for " + key;
    return {};
}

std::string LevelsManager::GetClientsMD5(const std::string& fileName) const {
    const std::string path = GetConfigFilePath(fileName);
    if (!engine::Files::Exists(path)) return {};
    // Read whole and closed again before the digest is returned: the caller may rename or delete the file next.
    auto bytes = engine::Files::ReadAllBytes(path);
    return bytes ? engine::Digest::Md5Hex(*bytes) : std::string();
}

// The total score at which the current level ends, not the points within it: with increaseLevel
// 1000, level 3 ends at 3000.
int LevelsManager::getCurrentLevelScore() const { return SatMul(CurrentLevel, GetConfig<int>("increaseLevel")); }

// The share of the current level already earned. With increaseLevel 1000, level 3 and score 2500,
// base is 2000, the numerator 500 and the denominator 3000 - 2000 = 1000, so the result is 0.5. It
// is not clamped: a score below base gives a negative share.
float LevelsManager::GetLevelProgres() const {
    int increase = GetConfig<int>("increaseLevel");
    int base = SatMul(increase, SatAdd(CurrentLevel, -1));
    // Widened to 64 bits before subtracting, since the difference of two ints may not fit an int.
    int numerator = Saturate(static_cast<int64_t>(score) - base);
    int denominator = Saturate(static_cast<int64_t>(getCurrentLevelScore()) - base);
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

// Reaching the level's end pays movesByLevel and raises the level by one. With increaseLevel 1000
// at level 2, Score(2100) passes 2000, and the next level then ends at 3000. One call raises one
// level at most, however far the score has jumped.
void LevelsManager::Score(int value) {
    score = value;
    if (value >= getCurrentLevelScore()) {
        if (GetConfig<bool>("ShowAdvOnLevelFinish")) advPlugManager->PlayAd();
        FxManager->PlayAddedMovesFX();
        Moves(SatAdd(moves, GetConfig<int>("movesByLevel")));
        CurrentLevel = SatAdd(CurrentLevel, 1);
    }
    GManager->UI->ScoreLabel(score);
}

// A negative count becomes zero. IsAddMoves holds the offer to one a round: it is set when the
// offer is shown and cleared by ReloadGame.
void LevelsManager::Moves(int value) {
    moves = value < 0 ? 0 : value;
    GManager->UI->Moves(moves);
    if (IsAddMoves) return;
    // The count must land exactly on minMovesToOffer: with 5, a step from 6 to 5 can raise the
    // offer, and a step from 6 to 4 does not.
    if (moves == GetConfig<int>("minMovesToOffer") && advPlugManager->PlugsCondition()) {
        IsAddMoves = true;
        GManager->UI->getMoves->GetObject().SetActive(true);
    }
}

// An equal or lower value returns before the store is touched. If saving fails, the new best still
// holds in memory.
void LevelsManager::BestScore(int value) {
    if (value <= bestScore) return;
    bestScore = value;
    auto& store = GetEngine().Store();
    store.SetInt("BestScore", value);
    if (!store.Save()) engine::Log::Error("The best score could not be saved");
}

int LevelsManager::MovesForVideo() const {
    if (!GManager->UI->getMoves->GetObject().ActiveSelf()) return 0;
    return std::max(0, GetConfig<int>("addedMoves"));  // a video never takes moves away
}

void LevelsManager::AddMoves() {
    engine::Object* offer = &GManager->UI->getMoves->GetObject();
    if (!offer->ActiveSelf()) return;
    // Read before the offer is hidden, because MovesForVideo gives 0 for a hidden offer. Once it
    // is hidden, the end of a second video pays nothing.
    const int reward = MovesForVideo();
    FxManager->PlayAddedMovesFX();
    offer->SetActive(false);
    Moves(SatAdd(moves, reward));
}

void LevelsManager::ReloadGame() {
    engine::Log::Info("Reloading game!");
    // Told before Score(0) below, so that the observer gets the finished round's score.
    if (GManager->observer) GManager->observer->OnRoundEnd(*GManager, score);
    GManager->tutorial->SetTutorialParams(TutorialSteps::third);
    GManager->UI->getMoves->GetObject().SetActive(false);
    CurrentLevel = 1;
    Score(0);
    // Cleared before Moves sets the starting count, because Moves skips the offer while this is
    // set.
    IsAddMoves = false;
    for (auto& column : GManager->tiles) {
        for (Tiles::GameTile* tile : column) {
            tile->StopAndReturn();
            tile->GetObject().SetActive(true);
            tile->SetNewParams();
        }
    }
    GManager->MakeFieldWithoutMatches();
    GManager->BoardReady();
    Moves(GetConfig<int>("startMoves"));
    GManager->SetState<States::ReviewShuffleState>();
}

// Builds the name from the first two numbers of Config/version and ignores further ones: "1.2.7"
// splits into 1, 2 and 7, and the stem GameConfig gives GameConfig_1.2.xml. A version of "3" gets
// the minor number 0. The server is asked for this same name, so both sides compare the file of
// one version.
std::string LevelsManager::GetConfigFileVersion(const std::string& fileName) const {
    auto version = GetEngine().GetResources().LoadText("Config/version");
    if (!version) {
        engine::Log::Error("The resource Config/version is missing; version 0.0 is assumed");
        version = "0.0";
    }
    std::string text;
    for (char c : *version)
        if (c != ' ') text += c;
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (pieces.size() < 2) {
        engine::Log::Error("The version \"" + text + "\" has no minor number; .0 is assumed");
        pieces.push_back("0");
    }
    return fileName + "_" + pieces[0] + "." + pieces[1] + ".xml";
}

std::string LevelsManager::GetConfigFilePath(const std::string& fileName) const {
    return GetEngine().DataFolderPath() + "/" + GetConfigFileVersion(fileName);
}

// Tries the local copy first and the built-in text second. A local copy of the game configuration
// counts as loaded once it parses, even with bad values in it; those are replaced one by one when
// Typed reads them.
void LevelsManager::InitXMLConfigFile(ConfigFiles fileName) {
    const std::string stem = ConfigFileName(fileName);
    const std::string path = GetConfigFilePath(stem);
    const bool gameConfig = fileName == ConfigFiles::GameConfig;
    auto builtIn = GetEngine().GetResources().LoadText("Config/" + stem);
    if (!builtIn) engine::Log::Error("The built-in resource Config/" + stem + " is missing");
    // The built-in values stand behind every key a downloaded copy lacks or spoils.
    if (gameConfig && builtIn && !ParseConfigTable(*builtIn, builtInConfigs_)) builtInConfigs_.clear();
    auto load = [&](const std::string& text) {
        if (!gameConfig) return LocalizedStrings::Instance(GetScene())->InitFromXML(text);
        if (!InitFromXML(text)) return false;
        // Taken only after the text is accepted, so the digest belongs to the configuration in
        // use, whether local or built-in.
        configDigest = engine::Digest::Md5Hex(std::string_view(text));
        return true;
    };
    if (engine::Files::Exists(path)) {
        auto text = engine::Files::ReadAllText(path);
        if (text && load(*text)) return;
        // A damaged copy must never keep the game from starting.
        engine::Log::Error("The local copy " + path + " cannot be used; reading the built-in " + stem + " instead");
    }
    if (builtIn) load(*builtIn);
}

bool LevelsManager::ParseConfigTable(const std::string& text, ConfigTable& table) {
    pugi::xml_document doc;
    pugi::xml_node root = LoadXmlRoot(doc, text, "The game configuration");
    if (!root) return false;
    // Cleared only once the text has a root, so a failed parse leaves the caller's table alone.
    table.clear();
    // Each child holds its key as an attribute and its value in the chars attribute of its first
    // entry child, for example key startMoves with chars 30.
    for (pugi::xml_node entry : root.children(kRootNode)) {
        pugi::xml_attribute key = entry.attribute(kKeyAttr);
        pugi::xml_node value = entry.child(kEntryNode);
        pugi::xml_attribute chars = value.attribute(kCharsAttr);
        if (!key || !value || !chars) {
            engine::Log::Error("A configuration entry without key, entry or chars is skipped (offset " +
                               std::to_string(entry.offset_debug()) + ")");
            continue;
        }
        if (!table.emplace(key.value(), chars.value()).second)
            engine::Log::Error(std::string("The configuration key ") + key.value() +
                               " occurs twice; the first is kept");
    }
    return true;
}

// Parses into a table of its own and moves it over Configs at the end, so a text that fails cannot
// disturb the values in use.
bool LevelsManager::InitFromXML(const std::string& text) {
    ConfigTable table;
    if (!ParseConfigTable(text, table)) return false;
    Configs = std::move(table);
    return true;
}

namespace {
// The pointer refers into the map, so it is good only until that table is replaced; Typed uses it
// straight away.
const std::string* Lookup(const std::map<std::string, std::string>& configs, const std::string& key) {
    if (key.empty()) {
        engine::Log::Error("Key is null or empty");
        return nullptr;
    }
    auto it = configs.find(key);
    if (it == configs.end()) {
        engine::Log::Error("String with key " + key + " does not exist or LocalizedStrings wasn't intialized");
        return nullptr;
    }
    return &it->second;
}
}  // namespace

// A key that is missing or does not convert falls back to the built-in value, so that no copy of the file can
// leave the game without its rules; only where that fails too does the caller get T's default.
template <class T, class Parse>
T LevelsManager::Typed(const std::string& key, const char* what, Parse parse) const {
    // If Configs holds "abc" for startMoves and the built-in table "30", the parse fails, the
    // error is logged and 30 is returned. A missing key ends the same way, but an empty key
    // returns T's default without a look at the built-in table.
    const std::string* v = Lookup(Configs, key);
    T out{};
    if (!v) {
        if (key.empty()) return out;
    } else if (parse(*v, out)) {
        return out;
    } else {
        engine::Log::Error("The configuration value of " + key + " is not " + what + ": \"" + *v + "\"");
    }
    auto builtIn = builtInConfigs_.find(key);
    if (builtIn == builtInConfigs_.end() || !parse(builtIn->second, out)) return T{};
    engine::Log::Error("The built-in value of " + key + " is used: \"" + builtIn->second + "\"");
    return out;
}

template <>
int LevelsManager::GetConfig<int>(const std::string& key) const {
    return Typed<int>(key, "a 32-bit integer", ParseInt32);
}

template <>
bool LevelsManager::GetConfig<bool>(const std::string& key) const {
    return Typed<bool>(key, "true or false", ParseBool);
}

template <>
std::string LevelsManager::GetConfig<std::string>(const std::string& key) const {
    return Typed<std::string>(key, "text", [](const std::string& text, std::string& out) {
        out = text;
        return true;
    });
}

}  // namespace Assets::Code
