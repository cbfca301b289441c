#pragma once
// The language of the game's texts: the one the player chose in the settings (kept in the store), else the
// first of the system's preferred languages that the game speaks, else English. Its button steps through the
// nine languages, each caption shown in its own language.
#include <string>
#include <vector>

#include "Assets/Code/LocalizedStrings.h"
#include "engine/core/Component.h"
#include "engine/render/Rendering.h"
#include "engine/ui/UI.h"

namespace Assets::Code {

class LanguageChoice : public engine::Component {
public:
    using ELocale = LocalizedStrings::ELocale;
    static constexpr const char* StoreKey = "Language";

    engine::Button* languageButton = nullptr;       // scene
    engine::TextRenderer* languageLabel = nullptr;  // scene: the current language's own name

    // The first of `preferred` ("ja_JP", "pt-BR", "fr") the game speaks, matched by its language part; EN if none.
    static ELocale FromSystem(const std::vector<std::string>& preferred);
    // The language after `locale`, in the order of ELocale, wrapping round.
    static ELocale Next(ELocale locale);

    void NextLanguage();

protected:
    void Start() override;

private:
    // Makes `locale` current and shows every text in it.
    void Apply(ELocale locale);
};

}  // namespace Assets::Code
