/*
 * Holds the two word tables and turns a pair of positions in them into text. WireText joins the
 * English words, and Parse inverts it by comparing against every pair, so the two cannot drift
 * apart. Text builds the name for a locale, letting the animal's gender choose the adjective's
 * form, and falls back to WireText. Valid guards each lookup, since the tables are indexed without
 * further checks.
 */
#include "Assets/Code/PlayerNames.h"

#include <array>
#include <iterator>

namespace Assets::Code {

namespace {

using ELocale = LocalizedStrings::ELocale;

// N occurs only in the German column (Schwein, Schaf, Pferd). The values are not array positions:
// Agreeing maps them to slot 0 or 1.
enum Gender { M = 0, F = 1, N = 2 };

// Rows are filled by position, so a word and the gender after it must keep this order. Gender is
// kept per language because it differs: the duck is feminine in Russian and masculine in French.
struct Animal {
    const char* en;
    // Lower case, because in Russian the adjective opens the name and carries the capital.
    const char* ru;
    Gender ruGender;
    // Capitalised, like the Italian and Spanish animals, because here the animal comes first and
    // the adjective follows in lower case.
    const char* fr;
    Gender frGender;
    const char* it;
    Gender itGender;
    const char* de;
    Gender deGender;
    const char* es;
    Gender esGender;
    const char* zh;
    const char* ja;
    const char* ko;
};

// Each language's form that goes with the animal: Russian, French, Italian and Spanish by the animal's gender
// (masculine, feminine); German by a stem that takes the strong ending (-er, -e, -es) of a name without an article;
// Chinese, Japanese and Korean in their attributive form, which agrees with nothing.
struct Adjective {
    const char* en;
    // Slot 0 is masculine, slot 1 feminine. A word with one form for both is written twice, as
    // "calme" is, so that neither slot is empty.
    std::array<const char*, 2> ru;
    std::array<const char*, 2> fr;
    std::array<const char*, 2> it;
    // Must take each ending unchanged: "Ruhig" gives Ruhiger, Ruhige and Ruhiges.
    const char* deStem;
    std::array<const char*, 2> es;
    // Stored without the linking 的, which Text adds.
    const char* zh;
    // Already carries its own ending (な, の, い or た), so Text joins it to the animal directly.
    const char* ja;
    const char* ko;
};

// Appended to only: a name is the two positions.
const Animal kAnimals[] = {
    {"Goat", "коза", F, "Chèvre", F, "Capra", F, "Ziege", F, "Cabra", F, "山羊", "ヤギ", "염소"},
    {"Hen", "курица", F, "Poule", F, "Gallina", F, "Henne", F, "Gallina", F, "母鸡", "メンドリ", "암탉"},
    {"Pig", "поросёнок", M, "Cochon", M, "Maiale", M, "Schwein", N, "Cerdo", M, "小猪", "ブタ", "돼지"},
    {"Cow", "корова", F, "Vache", F, "Mucca", F, "Kuh", F, "Vaca", F, "奶牛", "ウシ", "젖소"},
    {"Sheep", "овечка", F, "Brebis", F, "Pecora", F, "Schaf", N, "Oveja", F, "绵羊", "ヒツジ", "양"},
    {"Duck", "утка", F, "Canard", M, "Anatra", F, "Ente", F, "Pato", M, "鸭子", "アヒル", "오리"},
    {"Horse", "конь", M, "Cheval", M, "Cavallo", M, "Pferd", N, "Caballo", M, "马儿", "ウマ", "말"},
    {"Rooster", "петух", M, "Coq", M, "Gallo", M, "Hahn", M, "Gallo", M, "公鸡", "オンドリ", "수탉"},
    {"Rabbit", "кролик", M, "Lapin", M, "Coniglio", M, "Hase", M, "Conejo", M, "兔子", "ウサギ", "토끼"},
    {"Donkey", "ослик", M, "Âne", M, "Asino", M, "Esel", M, "Burro", M, "毛驴", "ロバ", "당나귀"},
    {"Goose", "гусь", M, "Oie", F, "Oca", F, "Gans", F, "Oca", F, "大鹅", "ガチョウ", "거위"},
    {"Cat", "кот", M, "Chat", M, "Gatto", M, "Katze", F, "Gato", M, "小猫", "ネコ", "고양이"},
};

// Moving or removing a row would change names already given: position 0 has to stay "Calm". The
// English words must also differ from each other, because Parse returns the first pair that
// matches.
const Adjective kAdjectives[] = {
    {"Calm",
     {"Спокойный", "Спокойная"},
     {"calme", "calme"},
     {"calmo", "calma"},
     "Ruhig",
     {"tranquilo", "tranquila"},
     "淡定",
     "おだやかな",
     "차분한"},
    {"Sly",
     {"Хитрый", "Хитрая"},
     {"rusé", "rusée"},
     {"furbo", "furba"},
     "Schlau",
     {"astuto", "astuta"},
     "狡猾",
     "ちゃっかりした",
     "능청스러운"},
    {"Brave",
     {"Храбрый", "Храбрая"},
     {"courageux", "courageuse"},
     {"coraggioso", "coraggiosa"},
     "Mutig",
     {"valiente", "valiente"},
     "勇敢",
     "ゆうかんな",
     "용감한"},
    {"Happy",
     {"Счастливый", "Счастливая"},
     {"heureux", "heureuse"},
     {"felice", "felice"},
     "Froh",
     {"feliz", "feliz"},
     "快乐",
     "しあわせな",
     "행복한"},
    {"Quick",
     {"Быстрый", "Быстрая"},
     {"rapide", "rapide"},
     {"veloce", "veloce"},
     "Flink",
     {"veloz", "veloz"},
     "敏捷",
     "すばやい",
     "날쌘"},
    {"Sleepy",
     {"Сонный", "Сонная"},
     {"endormi", "endormie"},
     {"assonnato", "assonnata"},
     "Schläfrig",
     {"dormilón", "dormilona"},
     "贪睡",
     "ねむたい",
     "졸린"},
    {"Clever",
     {"Умный", "Умная"},
     {"malin", "maligne"},
     {"intelligente", "intelligente"},
     "Klug",
     {"listo", "lista"},
     "聪明",
     "りこうな",
     "똑똑한"},
    {"Proud",
     {"Гордый", "Гордая"},
     {"fier", "fière"},
     {"fiero", "fiera"},
     "Stolz",
     {"orgulloso", "orgullosa"},
     "骄傲",
     "ほこりたかい",
     "당당한"},
    {"Shy",
     {"Робкий", "Робкая"},
     {"timide", "timide"},
     {"timido", "timida"},
     "Scheu",
     {"tímido", "tímida"},
     "害羞",
     "てれやの",
     "수줍은"},
    {"Lucky",
     {"Везучий", "Везучая"},
     {"chanceux", "chanceuse"},
     {"fortunato", "fortunata"},
     "Glücklich",
     {"afortunado", "afortunada"},
     "幸运",
     "ラッキーな",
     "운 좋은"},
    {"Gentle",
     {"Ласковый", "Ласковая"},
     {"doux", "douce"},
     {"gentile", "gentile"},
     "Sanft",
     {"manso", "mansa"},
     "温柔",
     "やさしい",
     "상냥한"},
    {"Wise",
     {"Мудрый", "Мудрая"},
     {"sage", "sage"},
     {"saggio", "saggia"},
     "Weis",
     {"sabio", "sabia"},
     "睿智",
     "ものしりの",
     "지혜로운"},
    {"Curious",
     {"Любопытный", "Любопытная"},
     {"curieux", "curieuse"},
     {"curioso", "curiosa"},
     "Neugierig",
     {"curioso", "curiosa"},
     "好奇",
     "しりたがりの",
     "호기심 많은"},
    {"Jolly",
     {"Весёлый", "Весёлая"},
     {"joyeux", "joyeuse"},
     {"allegro", "allegra"},
     "Lustig",
     {"alegre", "alegre"},
     "欢乐",
     "ゆかいな",
     "유쾌한"},
    {"Plump",
     {"Пухленький", "Пухленькая"},
     {"dodu", "dodue"},
     {"paffuto", "paffuta"},
     "Mollig",
     {"regordete", "regordeta"},
     "圆滚滚",
     "まるまるした",
     "통통한"},
    {"Fluffy",
     {"Пушистый", "Пушистая"},
     {"duveteux", "duveteuse"},
     {"morbido", "morbida"},
     "Flauschig",
     {"esponjoso", "esponjosa"},
     "毛茸茸",
     "ふわふわの",
     "복슬복슬한"},
};

// Russian and the Romance languages here have no neuter animal; German's strong endings have all three.
const char* Agreeing(const std::array<const char*, 2>& forms, Gender g) { return forms[g == F ? 1 : 0]; }

// For the adjective "Ruhig": Hahn (M) gives Ruhiger Hahn, Ziege (F) Ruhige Ziege, Schwein (N)
// Ruhiges Schwein.
const char* GermanEnding(Gender g) { return g == M ? "er" : g == F ? "e" : "es"; }

}  // namespace

namespace PlayerNames {

// Both counts come from the tables themselves, so the bounds in Valid and the loops in Parse
// follow an appended row.
int AdjectiveCount() { return static_cast<int>(std::size(kAdjectives)); }
int AnimalCount() { return static_cast<int>(std::size(kAnimals)); }

// With 16 adjectives and 12 animals, {15, 11} is the last valid pair; {16, 0} and {0, -1} fail.
bool Valid(PlayerName name) {
    return name.adjective >= 0 && name.adjective < AdjectiveCount() && name.animal >= 0 && name.animal < AnimalCount();
}

// An invalid pair gives an empty text, not an error, so a caller that needs a name has to check
// for that.
std::string WireText(PlayerName name) {
    if (!Valid(name)) return {};
    return std::string(kAdjectives[name.adjective].en) + " " + kAnimals[name.animal].en;
}

// Tries up to 16 x 12 = 192 pairs and compares exactly, so "calm goat" or a doubled blank finds
// nothing. An empty text finds nothing either, since each pair tried is valid and has words.
std::optional<PlayerName> Parse(const std::string& text) {
    for (int a = 0; a < AdjectiveCount(); ++a)
        for (int b = 0; b < AnimalCount(); ++b)
            if (WireText({a, b}) == text) return PlayerName{a, b};
    return std::nullopt;
}

// The pair {0, 2}, "Calm Pig" on the wire, reads "Cochon calme" in French and "Ruhiges Schwein" in
// German.
std::string Text(PlayerName name, LocalizedStrings::ELocale locale) {
    if (!Valid(name)) return {};
    const Adjective& adj = kAdjectives[name.adjective];
    const Animal& animal = kAnimals[name.animal];
    // A std::string, because the table words are plain pointers, and two of those cannot be joined
    // with +.
    const std::string space = " ";
    switch (locale) {
        case ELocale::RU: return Agreeing(adj.ru, animal.ruGender) + space + animal.ru;
        case ELocale::FR: return animal.fr + space + Agreeing(adj.fr, animal.frGender);
        case ELocale::IT: return animal.it + space + Agreeing(adj.it, animal.itGender);
        // The ending is joined to the stem with no blank; the blank comes only before the noun.
        case ELocale::DE: return adj.deStem + std::string(GermanEnding(animal.deGender)) + space + animal.de;
        case ELocale::ES: return animal.es + space + Agreeing(adj.es, animal.esGender);
        case ELocale::ZH: return std::string(adj.zh) + "的" + animal.zh;
        case ELocale::JA: return std::string(adj.ja) + animal.ja;
        case ELocale::KO: return adj.ko + space + animal.ko;
        case ELocale::EN:
        // None has no words of its own and shares the English form below.
        case ELocale::None: break;
    }
    return WireText(name);
}

}  // namespace PlayerNames

}  // namespace Assets::Code
