/*
 * Holds the game's texts by key and locale and hands them out in the current language. A
 * localization file is parsed into a fresh table, completed from the built-in texts and only then
 * put in place, so InitBuiltIn must come before InitFromXML for gaps to be filled. Readers go
 * through GetString, and GetFormatString puts arguments into the pattern found there. A new table
 * or a new locale calls the listeners, which are kept in a shared list that is replaced rather
 * than edited.
 */
#include "Assets/Code/LocalizedStrings.h"

#include <pugixml.hpp>

#include "Assets/Code/XmlText.h"
#include "engine/core/Convert.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace Assets::Code {

namespace {
// Both tables are indexed by the number of an ELocale, so their order must match the enum, with
// None at 9. The codes are what the file's locale attribute holds, compared in exact case.
constexpr const char* kNames[] = {"EN", "RU", "FR", "IT", "DE", "ES", "ZH", "JA", "KO", "None"};
constexpr const char* kCodes[] = {"en", "ru", "fr", "it", "de", "es", "zh", "ja", "ko", "none"};
}  // namespace

LocalizedStrings* LocalizedStrings::Instance(engine::Scene& scene) { return &scene.Shared<LocalizedStrings>(); }

const char* LocalizedStrings::LocaleName(ELocale locale) {
    int i = static_cast<int>(locale);
    return i >= 0 && i <= 9 ? kNames[i] : "None";
}

// An unknown code becomes None rather than an error, so two unknown locales in one string collide
// and Parse keeps the first.
LocalizedStrings::ELocale LocalizedStrings::LocaleFromString(const std::string& locale) {
    for (int i = 0; i <= 9; ++i)
        if (locale == kCodes[i]) return static_cast<ELocale>(i);
    return ELocale::None;
}

std::string LocalizedStrings::LocalizedString::GetString(ELocale locale) const {
    auto it = Entries.find(locale);
    if (it != Entries.end()) return it->second;
    engine::Log::Error("String with key " + Key + " does not exist for locale " + LocaleName(locale));
    return {};
}

// Only text without a usable root fails as a whole; a faulty string or entry is logged and
// skipped, and the rest is kept.
std::unique_ptr<LocalizedStrings::Table> LocalizedStrings::Parse(const std::string& text) {
    pugi::xml_document doc;
    pugi::xml_node root = LoadXmlRoot(doc, text, "The localization file");
    if (!root) return nullptr;
    auto table = std::make_unique<Table>();
    for (pugi::xml_node node : root.children("string")) {
        pugi::xml_attribute key = node.attribute("key");
        if (!key) {
            engine::Log::Error("A localized string without a key is skipped (offset " +
                               std::to_string(node.offset_debug()) + ")");
            continue;
        }
        std::map<ELocale, std::string> entries;
        for (pugi::xml_node entry : node.children("entry")) {
            pugi::xml_attribute locale = entry.attribute("locale");
            pugi::xml_attribute chars = entry.attribute("chars");
            if (!locale || !chars) {
                engine::Log::Error(std::string("An entry of ") + key.value() + " without locale or chars is skipped");
                continue;
            }
            if (!entries.emplace(LocaleFromString(locale.value()), chars.value()).second)
                engine::Log::Error(std::string("The string ") + key.value() + " has two entries for " + locale.value() +
                                   "; the first is kept");
        }
        if (!table->emplace(key.value(), LocalizedString(key.value(), std::move(entries))).second)
            engine::Log::Error(std::string("The string key ") + key.value() + " occurs twice; the first is kept");
    }
    return table;
}

bool LocalizedStrings::InitBuiltIn(const std::string& text) {
    auto table = Parse(text);
    if (!table) return false;
    builtIn_ = std::move(table);
    return true;
}

// Fills a text that is missing or empty. For a key with a good EN text, an empty FR one and none
// in DE, the built-in FR and DE texts are put in and EN stays. Built-in texts that are empty
// themselves are passed over.
void LocalizedStrings::Complete(Table& table) const {
    std::vector<std::string> replaced;
    // A text too long to show is dropped first, so that the built-in one can take its place.
    for (auto& [key, string] : table) {
        for (auto it = string.Entries.begin(); it != string.Entries.end();) {
            if (it->second.size() <= kMaxTextBytes) {
                ++it;
                continue;
            }
            engine::Log::Error("The text of " + key + " in " + kCodes[static_cast<int>(it->first)] + " is " +
                               std::to_string(it->second.size()) + " bytes long; it is not shown");
            it = string.Entries.erase(it);
        }
    }
    if (!builtIn_) return;
    for (const auto& [key, builtIn] : *builtIn_) {
        auto at = table.find(key);
        // A key absent from the file gets a string without entries here, which the loop below then
        // fills.
        if (at == table.end()) at = table.emplace(key, LocalizedString(key, {})).first;
        for (const auto& [locale, text] : builtIn.Entries) {
            auto mine = at->second.Entries.find(locale);
            if (text.empty() || (mine != at->second.Entries.end() && !mine->second.empty())) continue;
            at->second.Entries[locale] = text;
            replaced.push_back(key + " in " + kCodes[static_cast<int>(locale)]);
        }
    }
    if (replaced.empty()) return;
    std::string some;
    for (size_t i = 0; i < replaced.size() && i < 3; ++i) some += (i ? ", " : "") + replaced[i];
    engine::Log::Error("The localization file has no usable text for " + std::to_string(replaced.size()) +
                       " of the built-in ones (" + some + (replaced.size() > 3 ? ", ..." : "") +
                       "); the built-in texts are shown for them");
}

bool LocalizedStrings::InitFromXML(const std::string& text) {
    auto table = Parse(text);
    if (!table) return false;
    // Completed while still private, so GetString never meets the unfilled table. The listeners
    // are called last, so that a text they read comes from the new table. A failed parse returns
    // earlier and leaves the old texts in use.
    Complete(*table);
    Strings = std::move(table);
    initialized = true;
    RaiseLocaleChanged();
    return true;
}

// Gaps that InitFromXML would fill from the built-in texts are refused here: the first empty or
// too long text, or the first built-in key or locale that is missing, is reported. Extra keys are
// allowed, and when the built-in text does not parse only the first checks apply.
std::string LocalizedStrings::DownloadFault(const std::string& text, const std::string& builtIn) {
    auto table = Parse(text);
    if (!table) return "not a localization file";
    for (const auto& [key, string] : *table) {
        for (const auto& [locale, chars] : string.Entries) {
            const std::string where = key + " in " + kCodes[static_cast<int>(locale)];
            if (chars.empty()) return "an empty text for " + where;
            if (chars.size() > kMaxTextBytes)
                return "a text of " + std::to_string(chars.size()) + " bytes for " + where + ", more than " +
                       std::to_string(kMaxTextBytes);
        }
    }
    auto needed = Parse(builtIn);
    if (!needed) return {};
    for (const auto& [key, string] : *needed) {
        auto at = table->find(key);
        if (at == table->end()) return "no text for " + key;
        for (const auto& [locale, chars] : string.Entries)
            if (!at->second.Entries.count(locale))
                return "no text for " + key + " in " + kCodes[static_cast<int>(locale)];
    }
    return {};
}

std::optional<std::set<std::string>> LocalizedStrings::KeysIn(const std::string& text) {
    pugi::xml_document doc;
    pugi::xml_node root = LoadXmlRoot(doc, text, "The localization file");
    if (!root) return std::nullopt;
    std::set<std::string> keys;
    for (pugi::xml_node node : root.children("string"))
        if (pugi::xml_attribute key = node.attribute("key")) keys.insert(key.value());
    return keys;
}

std::string LocalizedStrings::GetString(const std::string& key, ELocale locale) const {
    if (key.empty()) {
        engine::Log::Error("Key is null or empty");
        return {};
    }
    if (!Strings || Strings->count(key) == 0) {
        engine::Log::Error("String with key " + key + " does not exist or LocalizedStrings wasn't intialized");
        return {};
    }
    auto it = Strings->find(key);
    // None stands for the current locale, which is how the GetFormatString without a locale
    // argument works.
    if (locale == ELocale::None) locale = currentLocale;
    return it->second.GetString(locale);
}

// Copies the pattern, putting args[N] for {N} and a single brace for a doubled one. With the
// arguments 3 and 10, "{0} of {1}" gives "3 of 10" and "{{0}}" gives "{0}". "{5}" is out of range:
// it is copied as it stands and ok turns false, while the rest is still filled in.
std::string LocalizedStrings::Format(const std::string& pattern, const std::vector<std::string>& args, bool& ok) {
    ok = true;
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '{' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out += '}';
            ++i;
        } else if (c == '{') {
            size_t close = pattern.find('}', i);
            std::string number = close == std::string::npos ? "" : pattern.substr(i + 1, close - i - 1);
            // Only digits: "{+1}" and "{ 1}" are no placeholders.
            auto n = number.find_first_not_of("0123456789") == std::string::npos
                         ? engine::ParseInteger(number, 0, 99999)
                         : std::nullopt;
            // Without a number the index becomes args.size(), the first one out of range, so the
            // comparison below covers both a malformed and a too large placeholder.
            size_t index = n ? static_cast<size_t>(*n) : args.size();
            if (index < args.size()) {
                out += args[index];
                i = close;
            } else {
                ok = false;  // leave the placeholder as it stands
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string LocalizedStrings::GetFormatString(const std::string& key, ELocale locale,
                                              const std::vector<std::string>& args) const {
    std::string pattern = GetString(key, locale);
    bool ok = true;
    std::string text = Format(pattern, args, ok);
    if (!ok) engine::Log::Error("The text of " + key + " has a placeholder without an argument: \"" + pattern + "\"");
    return text;
}

std::string LocalizedStrings::GetFormatString(const std::string& key, const std::vector<std::string>& args) const {
    return GetFormatString(key, ELocale::None, args);
}

void LocalizedStrings::CurrentLocale(ELocale locale) {
    // GetString reads None as the current locale, so None itself must not become current; English
    // takes its place.
    if (locale == ELocale::None) locale = ELocale::EN;
    if (locale == currentLocale) return;
    currentLocale = locale;
    RaiseLocaleChanged();
}

// Copies the list, adds the listener and swaps the copy in only if the list has not been replaced
// meanwhile. When the exchange fails it reloads current, and the copy is made afresh, so no other
// subscriber is lost. The returned id is what UnsubscribeLocaleChanged takes.
int LocalizedStrings::SubscribeLocaleChanged(const Listener& listener) {
    int id = nextListener_++;
    auto current = std::atomic_load(&OnLocaleChanged);
    while (true) {
        auto next = std::make_shared<List>(*current);
        next->push_back({id, listener});
        if (std::atomic_compare_exchange_weak(&OnLocaleChanged, &current, std::shared_ptr<const List>(std::move(next))))
            return id;
    }
}

// Follows the same copy and swap; an id that is not in the list removes nothing.
void LocalizedStrings::UnsubscribeLocaleChanged(int id) {
    auto current = std::atomic_load(&OnLocaleChanged);
    while (true) {
        auto next = std::make_shared<List>();
        for (auto& s : *current)
            if (s.id != id) next->push_back(s);
        if (std::atomic_compare_exchange_weak(&OnLocaleChanged, &current, std::shared_ptr<const List>(std::move(next))))
            return;
    }
}

// Works on the list as it stood at the start, so a listener may subscribe or unsubscribe while
// being called. The change shows at the next raise, and one removed meanwhile can still be called
// in this one.
void LocalizedStrings::RaiseLocaleChanged() {
    auto listeners = std::atomic_load(&OnLocaleChanged);
    for (auto& s : *listeners)
        if (s.listener) s.listener();
}

}  // namespace Assets::Code
