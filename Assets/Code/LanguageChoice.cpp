/*
 * Picks the language at start-up from the stored number or the system's list, and moves to the
 * next one when the button is pressed. Both ways end in Apply, which makes the locale current
 * before it redraws the labels. The store is written only on a button press, so until the player
 * has pressed it the system's preferences are consulted again at each start.
 */
#include "Assets/Code/LanguageChoice.h"

#include <cctype>

#include "Assets/Code/GameManager.h"
#include "Assets/Code/LocalizeComponent.h"
#include "Assets/Code/UIManager.h"
#include "engine/host/Engine.h"
#include "engine/host/Platform.h"
#include "engine/io/KeyValueStore.h"

namespace Assets::Code {

namespace {
// Relies on None standing right after the last language: its number then serves as their count.
constexpr int kLanguages = static_cast<int>(LocalizedStrings::ELocale::None);
}

LocalizedStrings::ELocale LanguageChoice::FromSystem(const std::vector<std::string>& preferred) {
    for (const std::string& name : preferred) {
        std::string code;
        // Keeps the letters before the first other character, in lower case: "pt-BR" gives "pt",
        // "ja_JP" gives "ja".
        for (char c : name) {
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        ELocale locale = LocalizedStrings::LocaleFromString(code);
        if (locale != ELocale::None) return locale;
    }
    return ELocale::EN;
}

LocalizedStrings::ELocale LanguageChoice::Next(ELocale locale) {
    // The last language has number kLanguages - 1, so adding one and taking the remainder gives 0,
    // the first.
    return static_cast<ELocale>((static_cast<int>(locale) + 1) % kLanguages);
}

void LanguageChoice::Start() {
    auto& store = GetEngine().Store();
    int stored = store.GetInt(StoreKey, -1);
    // A missing entry reads as -1 and, like a number past the last language, falls back to the
    // system's list.
    ELocale locale = stored >= 0 && stored < kLanguages ? static_cast<ELocale>(stored)
                                                        : FromSystem(GetEngine().GetPlatform().PreferredLanguages());
    if (languageButton) languageButton->onClick.Add([this] { NextLanguage(); });
    Apply(locale);
}

void LanguageChoice::NextLanguage() {
    ELocale locale = Next(LocalizedStrings::Instance(GetScene())->CurrentLocale());
    auto& store = GetEngine().Store();
    store.SetInt(StoreKey, static_cast<int>(locale));
    store.Save();
    Apply(locale);
}

void LanguageChoice::Apply(ELocale locale) {
    LocalizedStrings::Instance(GetScene())->CurrentLocale(locale);
    std::string code = LocalizedStrings::LocaleName(locale);
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    GetEngine().GetPlatform().SetTextLanguage(code);
    // Labels that have localized themselves already take the new text now; the rest do when they first start.
    for (auto* label : GetScene().FindObjectsOfType<LocalizeComponent>(true))
        if (label->started) label->Localize();
    if (languageLabel) languageLabel->text = LocalizedStrings::Instance(GetScene())->GetString("LanguageName");
    if (GameManager* gm = GameManager::Instance(GetScene()); gm && gm->UI) gm->UI->ShowTexts();
}

}  // namespace Assets::Code
