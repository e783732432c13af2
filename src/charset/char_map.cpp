// The single-byte character map; see char_map.h.
#include "charset/char_map.h"

namespace lexoconv::charset {

// Bytes 0x80-0xAF and 0xE0-0xFA follow code page 437; 0x0B-0x0F and
// 0x1B-0x1F are the source's Scandinavian letters; 0xB0-0xC6 are mostly
// phonetic symbols; 0xD2-0xD7 vowels with a length mark. Characters without a
// JIS X 0208 form stand as a look-alike (φ for ø, Ａ for Æ, ？ for ¿ ...);
// several bytes share a code.
constexpr std::array<CharMapRow, kCharMapDefinitionRows> kCharMapDefinition = {{
    {0x07, 0x0000},  // unmapped
    {0x0B, 0xA121},  // æ (gaiji)
    {0x0C, 0x2655},  // ø as φ
    {0x0D, 0xA259},  // å (gaiji)
    {0x0E, 0xA231},  // ä (gaiji)
    {0x0F, 0xA234},  // ö (gaiji)
    {0x1B, 0x2341},  // Æ as Ａ
    {0x1C, 0x2635},  // Ø as Φ
    {0x1D, 0x2272},  // Å
    {0x1E, 0xA254},  // Ä (gaiji)
    {0x1F, 0xA255},  // Ö (gaiji)
    {0x80, 0xA137},  // ç (gaiji)
    {0x81, 0xA235},  // ü (gaiji)
    {0x82, 0xA16A},  // é (gaiji)
    {0x83, 0xA236},  // â (gaiji)
    {0x84, 0xA231},  // ä (gaiji)
    {0x85, 0xA22B},  // à (gaiji)
    {0x87, 0xA137},  // ç (gaiji)
    {0x88, 0xA237},  // ê (gaiji)
    {0x89, 0xA232},  // ë (gaiji)
    {0x8A, 0xA22C},  // è (gaiji)
    {0x8B, 0xA233},  // ï (gaiji)
    {0x8C, 0xA238},  // î (gaiji)
    {0x8D, 0xA22D},  // ì (gaiji)
    {0x8E, 0xA254},  // Ä (gaiji)
    {0x8F, 0x2272},  // Å
    {0x90, 0xA155},  // É (gaiji)
    {0x91, 0xA121},  // æ (gaiji)
    {0x92, 0x2341},  // Æ as Ａ
    {0x93, 0xA239},  // ô (gaiji)
    {0x94, 0xA234},  // ö (gaiji)
    {0x95, 0xA22E},  // ò (gaiji)
    {0x96, 0xA25A},  // û (gaiji)
    {0x97, 0xA22F},  // ù (gaiji)
    {0x99, 0xA255},  // Ö (gaiji)
    {0x9A, 0xA256},  // Ü (gaiji)
    {0x9C, 0x2172},  // £
    {0xA0, 0xA140},  // á (gaiji)
    {0xA1, 0xA142},  // í (gaiji)
    {0xA2, 0xA143},  // ó (gaiji)
    {0xA3, 0xA172},  // ú (gaiji)
    {0xA4, 0xA242},  // ñ (gaiji)
    {0xA5, 0xA25B},  // Ñ (gaiji)
    {0xA6, 0x2361},  // ª as ａ
    {0xA8, 0x2129},  // ¿ as ？
    {0xAD, 0x212A},  // ¡ as ！
    {0xAE, 0x2154},  // « as 《
    {0xAF, 0x2155},  // » as 》
    {0xB0, 0xA122},  // ɔ (gaiji)
    {0xB1, 0xA125},  // ə (gaiji)
    {0xB2, 0xA128},  // ð (gaiji)
    {0xB3, 0xA129},  // ʃ (gaiji)
    {0xB4, 0xA12A},  // ʒ (gaiji)
    {0xB5, 0xA12B},  // ŋ (gaiji)
    {0xB6, 0xA12D},  // ɑ (gaiji)
    {0xB7, 0x237A},  // ｚ
    {0xB8, 0x2369},  // ｉ
    {0xB9, 0xA128},  // ð (gaiji)
    {0xBA, 0xA12A},  // ʒ (gaiji)
    {0xBB, 0xA23F},  // ɑ̃ (gaiji)
    {0xBC, 0xA130},  // œ (gaiji)
    {0xBD, 0xA240},  // œ̃ (gaiji)
    {0xBE, 0xA123},  // ʌ (gaiji)
    {0xBF, 0x2769},  // ч
    {0xC0, 0x2372},  // ｒ
    {0xC1, 0xA23E},  // ɛ̃ (gaiji)
    {0xC2, 0x236C},  // ｌ
    {0xC4, 0xA23D},  // ɔ̃ (gaiji)
    {0xC5, 0xA242},  // ñ (gaiji)
    {0xC6, 0x234F},  // Œ as Ｏ
    {0xD0, 0x2642},  // ß as β
    {0xD2, 0xA23C},  // ō (gaiji)
    {0xD3, 0xA23A},  // ā (gaiji)
    {0xD4, 0xA257},  // ī (gaiji)
    {0xD5, 0xA258},  // ū (gaiji)
    {0xD6, 0xA23B},  // ē (gaiji)
    {0xD7, 0xA23C},  // ō (gaiji)
    {0xE0, 0x2641},  // α
    {0xE1, 0x2642},  // ß as β
    {0xE2, 0x2623},  // Γ
    {0xE3, 0x2650},  // π
    {0xE5, 0x2652},  // σ
    {0xE6, 0x264C},  // μ
    {0xE9, 0xA127},  // Ѳ (gaiji)
    {0xEB, 0x2644},  // δ
    {0xED, 0xA125},  // ə (gaiji)
    {0xEE, 0xA126},  // ɛ (gaiji)
    {0xF0, 0x0000},  // unmapped
    {0xF6, 0x2160},  // ÷
    {0xF7, 0x2262},  // ≒
    {0xF8, 0x216B},  // °
    {0xFA, 0x2126},  // ・
}};

namespace {

// The CharMap: 256 codes indexed by the unsigned source byte. Every byte
// without a row, and the rows of code 0, are unmapped.
using CharMap = std::array<std::uint16_t, 256>;
constexpr CharMap kCharMap = [] {
    CharMap map{};
    for (const CharMapRow& row : kCharMapDefinition) map[row.sourceByte] = row.code;
    return map;
}();

}  // namespace

std::uint16_t charMapCode(std::uint8_t byte) { return kCharMap[byte]; }

}  // namespace lexoconv::charset