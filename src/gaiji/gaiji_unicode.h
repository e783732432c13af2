// The book's character map: for every gaiji code the converted text can hold
// whose meaning is known, the Unicode text its glyph stands for. The readers'
// map files (book/reader_maps.h) are made from it. Derived from the drawing table
// of the -T fonts (rendered_gaiji.h) and the label tables of the entry
// converter (body/markup.h); fills no process-wide table.
//
// What a book's text holds, and what the map gives for it:
// - half-width codes, in every dictionary: the CharMap's gaiji, the source's
//   pairs A1xx and A2xx, and 0xA24D for the byte 0xA5 of a double-byte run.
//   The 153 codes 0xA121-0xA25B are the glyphs of the half-width fonts (taken
//   from a disc font of 145 glyphs plus the 8 assembled ones, or drawn under
//   -T) and are all mapped; under -g the text also holds their bold variants,
//   153 glyphs on (0xA25C-0xA438), mapped to the same text. Dictionary 24 has
//   no half-width fonts, yet its text holds these codes with these meanings,
//   so its map has them too.
// - full-width codes: the part-of-speech labels and enclosed letters that -e
//   writes, 0xB277-0xB27E and 0xB321-0xB349, which are also the disc's own
//   glyphs for them, so a source pair B2xx or B3xx of those codes means the
//   same. The books of 36 and 37 copy the disc's full-width fonts; the others
//   but 24 have none, and the map is then all that shows the label. Dictionary
//   24 gets none of them: its full-width fonts are its character font laid out
//   from 0xA121 in the order of gaiji mode, in which these codes are glyphs of
//   its own, unknown to the program like every other glyph of that font and
//   every full-width glyph of the disc beyond the labels (its text under -e
//   holds its labels as text; see body/markup.h).
#pragma once

#include <vector>

#include "book/reader_maps.h"

namespace lexoconv::gaiji {

using book::CharacterMapEntry;
using book::GaijiWidth;

// The character map of a book of the dictionary numbered dictionaryNumber,
// converted with or without -g (boldGaiji): the half-width codes, then the
// full-width ones, each part in code order, each code once.
// Every text is of characters below U+10000.
std::vector<CharacterMapEntry> characterMap(int dictionaryNumber, bool boldGaiji);

}  // namespace lexoconv::gaiji