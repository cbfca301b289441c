// The game's texts (Localize): read into the table or refused, and every text read can be looked up and formatted.
#include "Assets/Code/LocalizedStrings.h"
#include "FuzzText.h"

using Assets::Code::LocalizedStrings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = FuzzText(data, size);
    auto keys = LocalizedStrings::KeysIn(text);
    LocalizedStrings strings;
    if (!strings.InitFromXML(text) || !keys) return 0;
    int looked = 0;
    for (const std::string& key : *keys) {
        if (++looked > 64) break;
        for (auto locale : {LocalizedStrings::ELocale::EN, LocalizedStrings::ELocale::JA}) {
            bool ok = false;
            (void)LocalizedStrings::Format(strings.GetString(key, locale), {"1", "two"}, ok);
        }
    }
    return 0;
}
