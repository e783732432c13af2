// Test helpers of the body converter: records built from byte strings,
// converted into a temporary HONMON, and the bytes compared by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "body/entry_converter.h"
#include "body/link_table.h"
#include "cli/command_line.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/run_binary.h"

namespace lexoconv::bodytest {

// "1F 09 00 01" -> the four bytes.
inline std::string hex(const char* text) {
    std::string bytes;
    std::istringstream in(text);
    unsigned value;
    while (in >> std::hex >> value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Entry start: indent 1, keyword mark, begin narrow.
inline const std::string kStart = hex("1F 09 00 01 1F 41 01 91 1F 61 1F 04");
// Heading end with a run open: end no-break, end decoration, end narrow,
// newline, indent 2, begin narrow.
inline const std::string kHeadingEnd = hex("1F 11 1F E1 1F 05 1F 0A 1F 09 00 02 1F 04");
// Entry end in single-byte mode, with and without a run open.
inline const std::string kEndRun = hex("1F 11 1F 05 1F 0A");
inline const std::string kEnd = hex("1F 05 1F 0A");

constexpr int kWholeHeading = -1;  // the heading is the whole text: no heading end

// The settings of the option letters, for the dictionary numbered
// dictionary (0: none, as for most dictionaries the converter does not ask).
inline run::RunSettings settingsFor(const char* options, int dictionary = 0) {
    run::RunSettings settings;
    for (const char* o = options; *o != '\0'; ++o) EXPECT_EQ(cli::findOption(settings, *o), 0) << *o;
    settings.dictionary = run::findDictionary(dictionary);
    EXPECT_TRUE(dictionary == 0 || settings.dictionary != nullptr) << dictionary;
    return settings;
}

inline void fillRecord(source::SourceRecord& record, const std::string& text, int headingLength) {
    std::memset(record.recordText, 0, sizeof record.recordText);
    std::memcpy(record.recordText, text.data(), text.size());
    int n = static_cast<int>(text.size());
    int h = headingLength == kWholeHeading ? n : headingLength;
    record.headwordLength = static_cast<std::int16_t>(h);
    record.headingRestLength = 0;
    record.bodyLength = static_cast<std::int16_t>(n - h);
    record.textLength = n;
    record.textFileOffset = 6;
}

// One entry converted at out's position with its log applied at once, as
// the body pass applies it: under -l the target (captured before) and the
// sites go to links, the messages go to the console.
inline void convertApplied(source::SourceRecord& record, book::OutputFile& out, const run::RunSettings& settings,
                           body::LinkTable& links, body::LetterPath letters = body::LetterPath::run) {
    // The sites keep their references' bytes as the record held them.
    std::vector<std::uint8_t> text;
    const std::int64_t entryOffset = book::outputTell(out);
    if (settings.makeLinks) {
        body::captureLinkTarget(links, record, out);
        text.assign(record.recordText, record.recordText + record.textLength);
    }
    body::ConversionLog log;
    body::convertEntry(record, out, settings, log, letters);
    // The placeholders' offsets are out's own.
    body::recordLinkSites(links, log.references.closed.data(), log.references.closed.size(), 0, entryOffset,
                          body::SourceBytes{text.data(), record.textFileOffset, text.size()});
    platform::writeSystemText(log.messages);
}

// Converts the records one after another into one file; returns its bytes.
inline std::string convertAll(const std::vector<std::pair<std::string, int>>& entries, const char* options,
                              body::LetterPath letters = body::LetterPath::run, int dictionary = 0) {
    run::RunSettings settings = settingsFor(options, dictionary);
    testsupport::TempDir dir;
    std::string path = dir / "HONMON";
    auto record = std::make_unique<source::SourceRecord>();
    auto links = std::make_unique<body::LinkTable>();
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, path);
    for (const auto& [text, headingLength] : entries) {
        fillRecord(*record, text, headingLength);
        convertApplied(*record, out, settings, *links, letters);
    }
    book::closeOutput(out);
    return testsupport::readFileBytes(path);
}

inline std::string convert(const std::string& text, int headingLength, const char* options = "",
                           body::LetterPath letters = body::LetterPath::run, int dictionary = 0) {
    return convertAll({{text, headingLength}}, options, letters, dictionary);
}

inline std::string withoutNoBreak(const std::string& bytes) {
    std::string result;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x1F && i + 1 < bytes.size() && (bytes[i + 1] == 0x10 || bytes[i + 1] == 0x11)) {
            ++i;
            continue;
        }
        result.push_back(bytes[i]);
    }
    return result;
}

struct Case {
    const char* name;
    std::string text;
    int headingLength;
    const char* options;
    std::string expected;
    int dictionary = 0;  // see settingsFor
};

// Each case's bytes, under -w without the no-break sequences, and the same
// through the per-byte path: the letter run must write exactly what it does.
inline void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string got = convert(c.text, c.headingLength, c.options, body::LetterPath::run, c.dictionary);
        EXPECT_EQ(testsupport::hex(got), testsupport::hex(c.expected)) << c.name;
        EXPECT_EQ(testsupport::hex(
                      convert(c.text, c.headingLength, c.options, body::LetterPath::perByte, c.dictionary)),
                  testsupport::hex(c.expected))
            << c.name << " byte by byte";
        // Under -w only the no-break sequences go; every other byte stays.
        std::string options = std::string(c.options) + "w";
        EXPECT_EQ(testsupport::hex(
                      convert(c.text, c.headingLength, options.c_str(), body::LetterPath::run, c.dictionary)),
                  testsupport::hex(withoutNoBreak(c.expected)))
            << c.name << " under -w";
    }
}

}  // namespace lexoconv::bodytest