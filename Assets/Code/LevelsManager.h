#pragma once
// The numbers of a round (score, moves, level, best score) and the game configuration they are ruled by.
#include <map>
#include <string>

#include "engine/core/Component.h"

namespace Assets::Code {

class AdvPlugManager;
using ConfigTable = std::map<std::string, std::string>;
class FXManager;
class GameManager;

enum class ConfigFiles { GameConfig = 0, Localize = 1 };
// The file's stem in every file name and resource path.
const char* ConfigFileName(ConfigFiles file);

class LevelsManager : public engine::Component {
public:
    AdvPlugManager* advPlugManager = nullptr;
    GameManager* GManager = nullptr;
    FXManager* FxManager = nullptr;
    int score = 0;
    int bestScore = 0;
    int moves = 0;
    int CurrentLevel = 1;
    bool IsAddMoves = false;
    const std::string XML_ROOT_NODE = "string";
    const std::string XML_ENTRY_NODE = "entry";
    const std::string XML_KEY_ATTR = "key";
    const std::string XML_CHARS_ATTR = "chars";
    ConfigTable Configs;
    // The MD5 of the game configuration text in use: a replay is only true to the configuration it was made with.
    std::string configDigest;

    void StartGame();
    int Score() const { return score; }
    void Score(int value);
    int Moves() const { return moves; }
    void Moves(int value);
    int BestScore() const { return bestScore; }
    void BestScore(int value);
    int getCurrentLevelScore() const;
    float GetLevelProgres() const;
    // The end of every video comes here: it pays the offered moves while the offer is on screen, else nothing.
    void AddMoves();
    // What a video ending now would pay.
    int MovesForVideo() const;
    void ReloadGame();

    void InitXMLConfigFile(ConfigFiles fileName);
    std::string GetConfigFilePath(const std::string& fileName) const;
    std::string GetConfigFileVersion(const std::string& fileName) const;
    // False (and logged) when the text is not a usable configuration; the table is then left as it was.
    bool InitFromXML(const std::string& text);
    // Why a text cannot serve as the game configuration (not XML, or a key the game needs missing or of the
    // wrong form), or the empty text when it can.
    static std::string GameConfigFault(const std::string& text);

    template <class T>
    T GetConfig(const std::string& key) const;

    // The update of one configuration file from the server: compare digests, download when they differ, and
    // put a verified download in place for the next start. The running game keeps what it loaded.
    engine::Routine CompareServerClientMD5(ConfigFiles fileName);
    // The upper-case MD5 of the local file for a stem, or the empty text when there is none.
    std::string GetClientsMD5(const std::string& fileName) const;
    engine::Routine DownloadServersConfigFile(std::string fileName, std::string serverMD5);

private:
    void StartConfigUpdate();
    // Parses a configuration text into `table`; false (logged, table untouched) when it is not XML with a root.
    static bool ParseConfigTable(const std::string& text, ConfigTable& table);
    template <class T, class Parse>
    T Typed(const std::string& key, const char* what, Parse parse) const;
    // The configured address of a server, or the built-in one when the configured one is no web address.
    std::string ServerAddress(const std::string& key) const;
    // Why a verified download of a stem still must not replace the local copy; empty when it may.
    std::string UnusableDownload(const std::string& stem, const std::string& text) const;

    ConfigTable builtInConfigs_;
};

template <>
int LevelsManager::GetConfig<int>(const std::string& key) const;
template <>
bool LevelsManager::GetConfig<bool>(const std::string& key) const;
template <>
std::string LevelsManager::GetConfig<std::string>(const std::string& key) const;

}  // namespace Assets::Code
