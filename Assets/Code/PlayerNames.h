#pragma once
// A player's display name on the world list: an adjective and a farm animal, picked from the lists below and never
// typed, so that nothing a player writes ever reaches a public list.
//
// On the wire and in the server's store a name is its English form ("Calm Goat"): the server accepts a name only
// when it is one of these pairs, and every game shows it in its own player's language. The lists only ever grow at
// their ends, so that a name once given keeps its meaning.
#include <optional>
#include <string>

#include "Assets/Code/LocalizedStrings.h"

namespace Assets::Code {

struct PlayerName {
    int adjective = 0;
    int animal = 0;
    bool operator==(const PlayerName&) const = default;
};

namespace PlayerNames {

int AdjectiveCount();
int AnimalCount();
bool Valid(PlayerName name);
// "Calm Goat": the form sent to the server.
std::string WireText(PlayerName name);
// The pair a wire text names, exactly as WireText writes it; nothing for any other text.
std::optional<PlayerName> Parse(const std::string& text);
// The name as a player of `locale` reads it, with the adjective agreeing with the animal where the language wants it.
std::string Text(PlayerName name, LocalizedStrings::ELocale locale);

}  // namespace PlayerNames

}  // namespace Assets::Code
