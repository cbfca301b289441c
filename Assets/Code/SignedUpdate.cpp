#include "Assets/Code/SignedUpdate.h"

#include <pugixml.hpp>

#include <optional>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/io/Signature.h"
#include "engine/web/WebRequest.h"

namespace Assets::Code {

namespace {

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// None for the empty text, the key for 64 hexadecimal digits, nothing for anything else.
std::optional<UpdateKey> ParseKey(const std::string& text) {
    std::string value = Trim(text);
    if (value.empty()) return UpdateKey{};
    auto key = engine::Signature::FromHex(value, engine::Signature::kPublicKeyBytes);
    if (!key) return std::nullopt;
    return UpdateKey{UpdateKey::Kind::Key, std::move(*key)};
}

// The value a configuration text gives `key`, read as the game reads it at start (the first entry counts).
// Nothing when the text is not a configuration or lacks the key: the other checks of a download speak of that.
std::optional<std::string> PublishedValue(const std::string& text, const char* key) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return std::nullopt;
    for (pugi::xml_node entry : doc.document_element().children("string")) {
        pugi::xml_attribute chars = entry.child("entry").attribute("chars");
        if (chars && std::string(entry.attribute("key").value()) == key) return std::string(chars.value());
    }
    return std::nullopt;
}

std::string SignatureFault(const UpdateKey& key, const std::string& name, const std::string& content,
                           const engine::WebRequest* signatures) {
    if (key.kind == UpdateKey::Kind::Unusable) return "no public key to check its signature with";
    if (!signatures) return "no signature was asked for";
    if (!signatures->Succeeded()) return "no signature: " + signatures->Error();
    const std::string message = engine::Signature::FileMessage(name, content);
    std::istringstream lines(signatures->Text());
    bool any = false;
    for (std::string line; std::getline(lines, line);) {
        auto signature = engine::Signature::FromHex(Trim(line), engine::Signature::kSignatureBytes);
        if (!signature) continue;
        any = true;
        if (engine::Signature::Verify(message, *signature, key.key)) return {};
    }
    return any ? "not signed with the configured public key" : "no signature in the answer";
}

}  // namespace

UpdateKey ReadUpdateKey(const std::string* configured, const std::string* builtIn) {
    std::optional<UpdateKey> key;
    if (configured) {
        key = ParseKey(*configured);
        if (!key)
            engine::Log::Error(std::string("The configuration value of ") + kUpdateKeyName +
                               " is not a public key (64 hexadecimal digits): \"" + *configured + "\"");
    }
    if (!key) {
        // No built-in value is no key: the game as shipped checks downloads by digest alone.
        key = builtIn ? ParseKey(*builtIn) : UpdateKey{};
        if (key && configured)
            engine::Log::Error(std::string("The built-in value of ") + kUpdateKeyName + " is used: \"" +
                               (builtIn ? *builtIn : std::string()) + "\"");
    }
    if (!key) {
        engine::Log::Error(std::string("Haymaw >>> no usable ") + kUpdateKeyName +
                           ": no configuration update is installed");
        return UpdateKey{UpdateKey::Kind::Unusable, {}};
    }
    if (key->Checks() && !engine::Signature::Available()) {
        // The page, its built-in configuration and its key all come over the connection a signature would guard:
        // whoever can change the files on it can change the key as well.
        engine::Log::Info("Haymaw >>> signatures are not checked in a page; downloads are checked by digest alone");
        return UpdateKey{};
    }
    return *key;
}

std::string SignedDownloadFault(const UpdateKey& key, const std::string& name, bool gameConfig,
                                const std::string& content, const engine::WebRequest* signatures,
                                const std::string* builtInKey) {
    if (key.Checks()) {
        std::string fault = SignatureFault(key, name, content, signatures);
        if (!fault.empty()) return fault;
    }
    if (!gameConfig) return {};
    // A configuration whose key cannot be read would leave the game unable to install the copy that mends it.
    auto value = PublishedValue(content, kUpdateKeyName);
    if (value && !ParseKey(*value)) return std::string("no usable value of ") + kUpdateKeyName;
    // Checking is turned off by a published empty key alone, never by one left out (when the key is changed, say).
    if (key.Checks() && !value) {
        std::optional<UpdateKey> builtIn = builtInKey ? ParseKey(*builtInKey) : std::nullopt;
        if (!builtIn || !builtIn->Checks())
            return std::string("no ") + kUpdateKeyName + ": the next start would check no signatures";
    }
    return {};
}

}  // namespace Assets::Code
