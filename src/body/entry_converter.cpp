// The entry converter: reads one SourceRecord's text (heading, then body) in
// a single forward pass and writes the entry's EPWING text at HONMON's
// position. Under -l it hands entries and references to the link hooks.
//
// Every entry has this shape: indent level 1, the keyword mark, begin narrow,
// the heading, the heading end (newline, indent level 2), the body with its
// line breaks, and the entry end that closes what is still open.
#include "body/entry_converter.h"

#include <algorithm>

#include "body/converter_state.h"
#include "body/letter_run.h"
#include "body/link_table.h"
#include "body/markup.h"
#include "source/source_markup.h"

namespace lexoconv::body {
namespace {

// Unless -n: the heading ends its line, closing what it left open.
void endHeading(EntryConversion& c) {
    ConverterState& s = c.state;
    if (!c.settings.noBreakAfterHeadword) {
        closeNoBreakRun(c);
        endDecoration(c.out);  // whether a decoration is open or not
        s.boldOpen = false;
        s.italicOpen = false;
        bool narrow = s.mode != SourceMode::doubleByte;
        if (narrow) endNarrow(c.out);
        writeNewline(c.out);
        if (!c.settings.noIndent) setIndent(c.out, kBodyIndent);
        if (narrow) beginNarrow(c.out);
    }
    s.inHeading = false;
    s.skipLeadingPunctuation = true;
    s.atLineStart = true;
}

// A source newline at p; decorations stay open across it.
void breakLine(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    closeNoBreakRun(c);
    bool narrow = s.mode != SourceMode::doubleByte;
    if (narrow) endNarrow(c.out);
    writeNewline(c.out);
    if (p < c.length - 1) {
        if (!c.settings.noIndent) setIndent(c.out, kBodyIndent);
        if (narrow) beginNarrow(c.out);
    }
    s.atLineStart = true;
}

// Whether the byte at p ends a pending reference: a listed byte, "★" or
// "《", the byte after the control byte that ends a raised run, a "(" that
// does not open one.
bool endsPendingReference(const EntryConversion& c, std::int32_t p) {
    std::uint8_t b = c.text[p];
    return isInList(b, kEndsReference) || endsReference(c.text + p) || p == c.state.raisedRunEnd ||
           (b == '(' && previousByte(c, p) != source::kBeginRaised);
}

// kEnterDoubleByte: enters double-byte mode (again, if already in it).
void enterDoubleByte(EntryConversion& c, std::int32_t p) {
    if (c.state.noBreakOpen && !doubleByteKeepsRun(pairKinds(), c.text, p)) closeNoBreakRun(c);
    endNarrow(c.out);
    c.state.mode = SourceMode::doubleByte;
}

// "<SC>" and "</SC>" vanish, "<R>" and "</R>" mark a subscript; any other
// "<" is a character.
std::int32_t convertTag(EntryConversion& c, std::int32_t p) {
    const char* at = reinterpret_cast<const char*>(c.text + p);
    for (const source::TagText& tag : source::kTags) {
        if (!std::equal(at, at + tag.length, tag.text)) continue;
        if (tag.tag == source::Tag::beginSubscript) beginSubscript(c.out);
        if (tag.tag == source::Tag::endSubscript) endSubscript(c.out);
        return tag.length;
    }
    return convertSingleByte(c, p);
}

// A byte of single-byte meaning at p: a control byte or a character. The
// cases that break take the byte as a character after all.
std::int32_t convertControlOrCharacter(EntryConversion& c, std::int32_t p) {
    using source::Control;
    ConverterState& s = c.state;
    const run::RunSettings& settings = c.settings;
    switch (source::controlOf(c.text[p])) {
    case Control::none:
    case Control::newline:  // never here: the main loop takes it first
        break;
    case Control::dropped:
        return 1;
    case Control::beginRaised: {  // followed by "(" "/", a lowered run: a subscript
        std::int32_t consumed = 1;
        if (c.text[p + 1] == '(') ++consumed;
        if (c.text[p + 2] == '/') {
            beginSubscript(c.out);
            s.subscriptOpen = true;
            ++consumed;
        } else {
            beginSuperscript(c.out);
        }
        return consumed;
    }
    case Control::endRaised:
        s.raisedRunEnd = p + 1;
        if (s.subscriptOpen) {
            endSubscript(c.out);
            s.subscriptOpen = false;
        } else {
            endSuperscript(c.out);
        }
        return 1;
    case Control::toggleSuppressed:
        s.suppressed = !s.suppressed;
        return 1;
    case Control::longVowel:
        if (settings.macronToOneVowel || settings.macronToTwoVowels) return convertLongVowel(c, p);
        break;
    case Control::endBold:
        endDecoration(c.out);
        s.boldOpen = false;
        return 1;
    case Control::endGerman:
        if (settings.dropGerman) s.droppingGerman = false;
        if (settings.dropRomaji) s.droppingRomaji = true;
        return 1;
    case Control::beginGerman:
        if (settings.dropGerman) s.droppingGerman = true;
        return 1;
    case Control::beginBold:
        if (s.italicOpen) {
            endDecoration(c.out);
            s.italicOpen = false;
        }
        if (settings.ignoreAllBold || (settings.ignoreBodyBold && !s.inHeading)) return 1;
        beginBold(c.out);
        s.boldOpen = true;
        return 1;
    case Control::beginItalic:
        if (s.boldOpen) {
            endDecoration(c.out);
            s.boldOpen = false;
        }
        beginItalic(c.out);
        s.italicOpen = true;
        return 1;
    case Control::endDecoration:
        if (s.boldOpen || s.italicOpen) {
            endDecoration(c.out);
            s.boldOpen = false;
            s.italicOpen = false;
        }
        return 1;
    case Control::beginSuppressed:
        s.suppressed = true;
        return 1;
    case Control::endSuppressed:
        s.suppressed = false;
        return 1;
    case Control::enterDoubleByte:
        enterDoubleByte(c, p);
        return 1;
    case Control::enterGaiji:  // single-byte mode only: double-byte mode took it before
        closeNoBreakRun(c);
        endNarrow(c.out);
        s.mode = SourceMode::gaiji;
        return 1;
    case Control::labelMark:
        if (settings.enclosedAsGaiji) return convertLabel(c, p);
        break;
    case Control::tag:
        return convertTag(c, p);
    }
    return convertSingleByte(c, p);
}

// The bytes from p in double-byte or gaiji mode; 0 when the byte has its
// single-byte meaning.
std::int32_t convertModeUnit(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    std::uint8_t b = c.text[p];
    if (s.mode == SourceMode::doubleByte) {
        s.skipLeadingPunctuation = false;
        if (b == source::kLeaveRun) {  // the unit FF x ends the run, x whatever it is
            beginNarrow(c.out);
            s.mode = SourceMode::singleByte;
            return 2;
        }
        if (s.droppingGerman) return 1;
        if (charset::isSjisLeadByte(b)) return convertDoubleByteChar(c, p);
        if (source::gaijiLeadOf(b) != source::GaijiLead::none) return convertGaijiPair(c, p);
        return 0;
    }
    if (b == source::kLeaveRun) {
        beginNarrow(c.out);
        s.mode = SourceMode::singleByte;
        return 2;
    }
    writeCode(c, gaijiModeCode(b, c.text[p + 1]));
    return 2;
}

// What is still open at the end of the text, unless a newline ended it.
void endEntry(EntryConversion& c) {
    ConverterState& s = c.state;
    std::uint8_t last = c.length > 0 ? c.text[c.length - 1] : 0;
    if (last != source::kNewline) {
        if (s.boldOpen || s.italicOpen) endDecoration(c.out);
        if (s.noBreakOpen) endNoBreak(c);
        if (s.mode != SourceMode::doubleByte) endNarrow(c.out);
        writeNewline(c.out);
    }
    if (c.settings.breakBeforeHeadword) writeNewline(c.out);
}

}  // namespace

void convertEntry(source::SourceRecord& record, book::OutputFile& out, const run::RunSettings& settings,
                  ConversionLog& log, LetterPath letters) {
    // The record's reader keeps the length within the buffer; a length out of
    // range is read as none rather than outside the text.
    std::int32_t length = std::clamp<std::int32_t>(record.textLength, 0, source::kMaxRecordText);
    EntryConversion c{record,
                      record.recordText,
                      length,
                      static_cast<std::int32_t>(record.headwordLength) + record.headingRestLength,
                      ConverterState{},
                      out,
                      settings,
                      log};

    setIndent(out, kHeadingIndent);  // under -i too
    writeKeywordMark(out);
    beginNarrow(out);

    std::int32_t p = 0;
    while (p < length) {
        if (p == c.headingLength) endHeading(c);
        if (c.state.linkPending && endsPendingReference(c, p)) {
            closeLinkSite(c.log.references, p, record, out);
            c.state.linkPending = false;
        }
        if (c.text[p] == source::kNewline) {
            breakLine(c, p);
            p += 1;
            continue;
        }
        if (c.state.mode != SourceMode::singleByte) {
            std::int32_t consumed = convertModeUnit(c, p);
            if (consumed > 0) {
                p += consumed;
                continue;
            }
        }
        if (letters == LetterPath::run && isAsciiLetterOrDigit(c.text[p])) {
            p += convertLetterRun(c, p);
            continue;
        }
        p += convertControlOrCharacter(c, p);
    }
    endEntry(c);
}

}  // namespace lexoconv::body