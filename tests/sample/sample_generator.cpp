// Synthetic sample entries for large books and the benchmark: made from a
// seed with std::mt19937, whose sequence the language fixes, and our own
// arithmetic on its outputs, so every platform makes the same book.
#include <random>
#include <set>

#include "sample/sample_builder.h"

namespace sample {

namespace {

const char* const kSyllables[] = {"ka", "ro", "mi", "ten", "sal", "bor", "ne", "lu", "dri", "fa",
                                  "gon", "pe", "vi", "sto", "qua", "ze", "hul", "mar", "ix", "od",
                                  "bel", "cra", "du", "ep", "gli", "har", "jo", "kle", "mun", "nor"};
constexpr int kSyllableCount = sizeof kSyllables / sizeof kSyllables[0];

// Single source bytes of accented letters and phonetic symbols that the
// converter maps.
constexpr std::uint8_t kAccented[] = {0x82, 0x81, 0x84, 0x94, 0xA4, 0x87, 0x8A, 0xA0, 0xE1, 0x0D};
constexpr std::uint8_t kPhonetic[] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB5, 0xB6, 0xBE, 0xEE};
// Shift_JIS kanji lead/trail pairs in the first level block (0x889F ..).
constexpr std::uint8_t kKanjiLeads[] = {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F};

struct Random {
    std::mt19937 engine;
    explicit Random(std::uint32_t seed) : engine(seed) {}
    int below(int n) { return static_cast<int>(engine() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

std::string latinWord(Random& r, int minSyllables, int maxSyllables) {
    std::string word;
    int count = minSyllables + r.below(maxSyllables - minSyllables + 1);
    for (int k = 0; k < count; ++k) word += kSyllables[r.below(kSyllableCount)];
    return word;
}

// One Shift_JIS character: mostly hiragana, some kanji.
std::string japaneseChar(Random& r) {
    std::string pair(2, '\0');
    if (r.chance(70)) {
        pair[0] = '\x82';
        pair[1] = static_cast<char>(0x9F + r.below(0xF1 - 0x9F + 1));
    } else {
        pair[0] = static_cast<char>(kKanjiLeads[r.below(sizeof kKanjiLeads)]);
        pair[1] = static_cast<char>(0x9F + r.below(0xFC - 0x9F + 1));
    }
    return pair;
}

std::string japaneseRun(Random& r, int minChars, int maxChars) {
    std::string run;
    int count = minChars + r.below(maxChars - minChars + 1);
    for (int k = 0; k < count; ++k) run += japaneseChar(r);
    return run;
}

// A sense of the body in single-byte mode on entry and on exit.
std::string sense(Random& r, int number) {
    std::string text = std::to_string(number) + " ";
    int words = 2 + r.below(8);
    for (int w = 0; w < words; ++w) {
        if (w > 0) text += r.chance(15) ? ", " : " ";
        std::string word = latinWord(r, 1, 3);
        if (r.chance(12)) word[static_cast<std::size_t>(r.below(static_cast<int>(word.size())))] =
            static_cast<char>(kAccented[r.below(sizeof kAccented)]);
        int style = r.below(100);
        if (style < 8) {
            text += "\xDC" + word + "\xD8";
        } else if (style < 14) {
            text += "\xDE" + word + "\xDF";
        } else if (style < 26) {
            text += "\xFE" + japaneseRun(r, 2, 6) + "\xFF\xFF";
        } else {
            text += word;
        }
    }
    if (r.chance(30)) text += "; " + latinWord(r, 1, 2);
    text += ".";
    return text;
}

}  // namespace

void generateEntries(SampleBook& book, int count, std::uint32_t seed) {
    Random r(seed);
    std::set<std::string> usedKeys;
    for (const BodyPiece& piece : book.body) {
        for (const SampleKey& key : piece.entry.keys) usedKeys.insert(key.key);
    }
    for (int i = 0; i < count; ++i) {
        SampleEntry entry;
        std::string key;
        if (r.chance(20)) {
            std::string word = japaneseRun(r, 2, 4);
            while (!usedKeys.insert(word).second) word += japaneseChar(r);
            entry.headword = "\xFE" + word + "\xFF\xFF";
            key = word;
            entry.headingRest = " [" + latinWord(r, 2, 3) + "]";
        } else {
            std::string word = latinWord(r, 2, 4);
            while (!usedKeys.insert(defaultKey(word)).second) word += kSyllables[r.below(kSyllableCount)];
            entry.headword = word;
            key = defaultKey(word);
            if (r.chance(50)) {
                entry.headingRest = " [";
                for (char c : word.substr(0, 4)) {
                    entry.headingRest += r.chance(30) ? static_cast<char>(kPhonetic[r.below(sizeof kPhonetic)]) : c;
                }
                entry.headingRest += "]";
            } else {
                entry.headingRest = r.chance(50) ? " n." : " v.";
            }
        }
        int senses = 1 + r.below(3);
        for (int s = 1; s <= senses; ++s) {
            if (s > 1) entry.body += "\n";
            entry.body += sense(r, s);
        }
        entry.keys.push_back({key, 0});
        addEntry(book, std::move(entry));
    }
}

}  // namespace sample
