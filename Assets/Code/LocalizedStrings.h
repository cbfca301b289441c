#pragma once
// The table of the game's texts in nine languages, loaded once from the localization file.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace Assets::Code {

class LocalizedStrings {
public:
    LocalizedStrings() = default;
    enum class ELocale { EN = 0, RU = 1, FR = 2, IT = 3, DE = 4, ES = 5, ZH = 6, JA = 7, KO = 8, None = 9 };

    struct LocalizedString {
        std::string Key;
        std::map<ELocale, std::string> Entries;
        LocalizedString(std::string key, std::map<ELocale, std::string> entries)
            : Key(std::move(key)), Entries(std::move(entries)) {}
        std::string GetString(ELocale locale) const;
    };

    const std::string XML_ROOT_NODE = "string";
    const std::string XML_ENTRY_NODE = "entry";
    const std::string XML_KEY_ATTR = "key";
    const std::string XML_LOCALE_ATTR = "locale";
    const std::string XML_CHARS_ATTR = "chars";

    // The table of the scene's game, made at the first call; each scene has its own.
    static LocalizedStrings* Instance(engine::Scene& scene);

    // No text of ours comes near this many bytes. A longer one is never shown, and a published file holding one
    // is refused: laying a text out costs more than its length, and one text must not hold a frame.
    static constexpr size_t kMaxTextBytes = 1024;

    // The texts shipped with the game. Loaded before the file, they stand behind every text the file lacks,
    // leaves empty or holds too long, key by key and language by language, so that no copy of the file can
    // blank a button. False (and logged) when the text is not a localization file.
    bool InitBuiltIn(const std::string& text);
    // False (and logged) when the text is not a usable localization file; the table is then left as it was.
    bool InitFromXML(const std::string& text);
    // Why a downloaded localization text must not replace the local copy: not a localization file, a key or a
    // language of `builtIn` without its text, an empty text, or one longer than kMaxTextBytes. Empty when it may.
    static std::string DownloadFault(const std::string& text, const std::string& builtIn);
    // The keys a localization text holds, or nothing when it is not one; the table is not touched.
    static std::optional<std::set<std::string>> KeysIn(const std::string& text);
    std::string GetString(const std::string& key, ELocale locale = ELocale::None) const;
    std::string GetFormatString(const std::string& key, ELocale locale, const std::vector<std::string>& args) const;
    std::string GetFormatString(const std::string& key, const std::vector<std::string>& args) const;
    ELocale CurrentLocale() const { return currentLocale; }
    void CurrentLocale(ELocale locale);
    bool Initialized() const { return initialized; }
    static ELocale LocaleFromString(const std::string& locale);
    static const char* LocaleName(ELocale locale);

    // Subscribing and unsubscribing are safe from any thread.
    using Listener = std::function<void()>;
    int SubscribeLocaleChanged(const Listener& listener);
    void UnsubscribeLocaleChanged(int id);

    // "{0} moves" with {0}, {1} ... replaced by the arguments; "{{" and "}}" stand for braces.
    static std::string Format(const std::string& pattern, const std::vector<std::string>& args, bool& ok);

private:
    using Table = std::map<std::string, LocalizedString>;
    // The texts of a localization file, or nothing (logged) when it is not one.
    static std::unique_ptr<Table> Parse(const std::string& text);
    // Fills in from the built-in texts what `table` lacks, leaves empty or holds too long.
    void Complete(Table& table) const;
    void RaiseLocaleChanged();

    ELocale currentLocale = ELocale::EN;
    std::unique_ptr<Table> Strings;
    std::unique_ptr<Table> builtIn_;
    bool initialized = false;

    struct Subscriber {
        int id;
        Listener listener;
    };
    using List = std::vector<Subscriber>;
    // Read and replaced only through std::atomic_load / std::atomic_compare_exchange_weak: every standard
    // library has those for a shared_ptr, not all have std::atomic<std::shared_ptr>.
    std::shared_ptr<const List> OnLocaleChanged = std::make_shared<const List>();
    std::atomic<int> nextListener_{1};
};

}  // namespace Assets::Code
