// Synthetic sample entries for large books and the benchmark: made from a
// seed with std::mt19937, whose sequence the language fixes, and our own
// arithmetic on its outputs, so every platform makes the same book.
#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "sample/sample_builder.h"

namespace lexoconv::sample {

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
            text += '\xFE';
            text += japaneseRun(r, 2, 6);
            text += "\xFF\xFF";
        } else {
            text += word;
        }
    }
    if (r.chance(30)) text += "; " + latinWord(r, 1, 2);
    text += ".";
    return text;
}

// ---- Cross-referenced entries ------------------------------------------------------

constexpr const char* kArrow = "\xFE\x81\xCB";  // "⇒" opening a double-byte run
constexpr const char* kRunEnd = "\xFF\xFF";
constexpr const char* kGaijiC8 = "\xFF\x88\xC8\xFF\xFF";  // a gaiji-mode pair ending in 0xC8
// Bytes that end a reference after a Latin word, each followed by more text.
const char* const kLatinEnds[] = {" see", ".", ",", ";", "|x", "\nmore", "(pl.)"};
const char* const kJapaneseEnds[] = {" see", ".", ",", ";", "\nmore"};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A headword as the link pass sees it: the key the converter takes from
// its record and the reference texts that are to name it.
struct LinkName {
    std::string key;
    std::vector<std::string> texts;
    std::string referenceBody;  // what follows the arrow's 0xFE, up to the reference's end
    bool japanese = false;
};

// The converter's key: the headword's length in bytes from index 1 (from 2
// after 0xFE), running on into the rest of the heading.
std::string converterKey(const SampleEntry& e) {
    std::string text = e.headword + e.headingRest + e.body;
    std::size_t start = text.size() > 1 && text[1] == '\xFE' ? 2 : 1;
    std::string key = text.substr(std::min(start, text.size()), e.headword.size());
    return key.substr(0, key.find('\0'));
}

// The keys and reference texts taken so far: a new name must not make a
// reference text the beginning of another entry's key.
struct TakenNames {
    std::set<std::string> keys;
    std::set<std::string> texts;

    bool clashes(const LinkName& candidate) const {
        for (const std::string& text : candidate.texts) {
            auto next = keys.lower_bound(text);
            if (next != keys.end() && startsWith(*next, text)) return true;
        }
        for (std::size_t length = 0; length <= candidate.key.size(); ++length) {
            if (texts.count(candidate.key.substr(0, length)) != 0) return true;
        }
        return false;
    }
    void take(const LinkName& name) {
        keys.insert(name.key);
        texts.insert(name.texts.begin(), name.texts.end());
    }
};

std::string withJapanese(Random& r, std::string run) {
    if (r.chance(50)) {
        // な, or a kanji whose second byte is 0xC8.
        std::string c8 = r.chance(50) ? std::string("\x82\xC8")
                                      : std::string(1, static_cast<char>(kKanjiLeads[r.below(8)])) + "\xC8";
        std::size_t at = 2 * static_cast<std::size_t>(r.below(static_cast<int>(run.size() / 2) + 1));
        run.insert(at, c8);
    }
    return run;
}

}  // namespace

std::vector<SampleReference> generateLinkedEntries(SampleBook& book, int count, std::uint32_t seed) {
    Random r(seed);
    std::size_t first = book.body.size();
    std::vector<SampleEntry> entries;
    std::vector<LinkName> names;
    TakenNames taken;

    // A family of one or two headwords, made afresh until none clashes.
    while (static_cast<int>(entries.size()) < count) {
        int room = count - static_cast<int>(entries.size());
        int kind = r.below(100);
        std::vector<SampleEntry> family;
        std::vector<LinkName> familyNames;
        auto add = [&](const std::string& headword, const std::string& rest, const std::string& text,
                       const std::string& referenceBody, bool japanese) {
            SampleEntry e;
            e.headword = "\xDC" + headword;
            e.headingRest = rest;
            family.push_back(e);
            LinkName name;
            name.key = converterKey(e);
            name.texts.push_back(text);
            name.referenceBody = referenceBody;
            name.japanese = japanese;
            familyNames.push_back(name);
        };
        if (kind < 25) {
            std::string run = withJapanese(r, japaneseRun(r, 1, 4));
            add("\xFE" + run + kRunEnd, " [" + latinWord(r, 1, 2) + "]", run + kRunEnd, run, true);
            familyNames.back().texts.push_back(run);  // the form ended by a star inside the run
        } else if (kind < 40 && room >= 2) {
            std::string word = latinWord(r, 1, 3);
            for (const char* digit : {"1", "2"}) {
                std::string name = word + "\xC7(" + digit + ")\xC8";
                add(name, " n.", name, std::string(kRunEnd) + name, false);
            }
        } else if (kind < 50 && room >= 2) {
            std::string word = latinWord(r, 1, 2);
            for (int k = 0; k < 2; ++k) {
                std::string name = word + kGaijiC8 + latinWord(r, 1, 2);
                add(name, " v.", name, std::string(kRunEnd) + name, false);
            }
        } else {
            std::string word = latinWord(r, 2, 4);
            add(word, r.chance(50) ? " n." : " v.", word, std::string(kRunEnd) + word, false);
        }
        TakenNames earlier;  // the family's own names
        bool fits = true;
        for (const LinkName& name : familyNames) {
            fits = fits && !taken.clashes(name) && !earlier.clashes(name);
            earlier.take(name);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < family.size(); ++i) {
            taken.take(familyNames[i]);
            entries.push_back(family[i]);
            names.push_back(familyNames[i]);
        }
    }

    // Bodies: senses with references between them.
    std::vector<SampleReference> references;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SampleEntry& e = entries[i];
        char number[16];
        std::snprintf(number, sizeof number, "%05u", static_cast<unsigned>(first + i));
        e.keys.push_back({std::string("L") + number, 0});
        e.displayText = std::string("l") + number;
        e.body = sense(r, 1);
        int referenceCount = r.below(4);
        for (int k = 0; k < referenceCount; ++k) {
            std::size_t target = static_cast<std::size_t>(r.below(static_cast<int>(entries.size())));
            const LinkName& name = names[target];
            e.body += " ";
            int form = r.below(100);
            if (form < 8) {  // names no entry
                e.body += std::string(kArrow) + kRunEnd + "qq" + std::to_string(r.below(1000)) + " see";
                references.push_back({first + i, -1});
                continue;
            }
            if (form < 12) {
                e.body += std::string(kArrow) + "\x83\x41\x83\x43" + kRunEnd + ".";  // アイ
                references.push_back({first + i, -1});
                continue;
            }
            e.body += kArrow + name.referenceBody;
            if (name.japanese) {
                if (form < 30) {
                    e.body += r.chance(50) ? "\x81\x9A" : "\x81\x73\x82\xA0\x81\x74";  // ★, 《あ》
                    e.body += kRunEnd;
                } else {
                    e.body += std::string(kRunEnd) + kJapaneseEnds[r.below(5)];
                }
            } else {
                // After a raised homonym number the next byte ends it, whatever it is.
                if (name.referenceBody.back() == '\xC8' && r.chance(50)) e.body += "s";
                e.body += kLatinEnds[r.below(7)];
            }
            references.push_back({first + i, static_cast<std::int64_t>(first + target)});
        }
        if (r.chance(10)) {
            e.body += "\n" + sense(r, 2);
        }
        if (r.chance(5)) {  // open at the end of the text: never closed
            e.body += std::string(" ") + kArrow + kRunEnd + latinWord(r, 1, 2);
        }
    }
    for (SampleEntry& e : entries) addEntry(book, std::move(e));
    return references;
}


// "⇒" in a double-byte run of its own.
constexpr const char* kReferenceArrow = "\xFE\x81\xCB\xFF\xFF";
constexpr std::uint8_t kBoldByte = 0xDC;

void generateEntries(SampleBook& book, int count, std::uint32_t seed, const GenerateOptions& options) {
    Random r(seed);
    Random references(seed ^ 0x9E3779B9u);
    std::vector<std::size_t> generated;  // body pieces of this call's entries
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
        int senses = options.minSenses + r.below(options.maxSenses - options.minSenses + 1);
        for (int s = 1; s <= senses; ++s) {
            if (s > 1) entry.body += "\n";
            entry.body += sense(r, s);
        }
        if (options.referencePercent > 0) {
            if (!generated.empty() && references.chance(options.referencePercent)) {
                const SampleEntry& target = book.body[generated[static_cast<std::size_t>(
                    references.below(static_cast<int>(generated.size())))]].entry;
                // The headword without its bold byte; a Shift_JIS one stays in
                // the arrow's run.
                std::string_view word = std::string_view(target.headword).substr(1);
                entry.body += "\n";
                if (static_cast<std::uint8_t>(word[0]) == 0xFE) {
                    entry.body += "\xFE\x81\xCB";
                    entry.body += word.substr(1);
                } else {
                    entry.body += kReferenceArrow;
                    entry.body += word;
                }
                entry.body += ".";
            }
            entry.headword.insert(entry.headword.begin(), static_cast<char>(kBoldByte));
        }
        entry.keys.push_back({key, 0});
        generated.push_back(book.body.size());
        addEntry(book, std::move(entry));
    }
}

}  // namespace lexoconv::sample