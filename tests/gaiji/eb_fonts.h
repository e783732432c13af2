// Reading a book's gaiji fonts back through the EB library, for the tests
// of the gaiji stages and the end-to-end runs.
#pragma once

#include <eb/eb.h>
#include <eb/error.h>
#include <eb/font.h>
#include <gtest/gtest.h>

#include <string>

#include "gaiji/gaiji_font.h"
#include "gaiji_fixtures.h"

namespace lexoconv::gaijitest {

// The first (only) book of a volume, bound and selected.
struct ReaderBook {
    EB_Book book;
    bool bound = false;
    explicit ReaderBook(const std::string& path) {
        eb_initialize_library();
        eb_initialize_book(&book);
        EB_Subbook_Code subbooks[EB_MAX_SUBBOOKS];
        int count = 0;
        bound = eb_bind(&book, path.c_str()) == EB_SUCCESS && eb_subbook_list(&book, subbooks, &count) == EB_SUCCESS &&
                count == 1 && eb_set_subbook(&book, subbooks[0]) == EB_SUCCESS;
    }
    ReaderBook(const ReaderBook&) = delete;
    ReaderBook& operator=(const ReaderBook&) = delete;
    ~ReaderBook() {
        eb_finalize_book(&book);
        eb_finalize_library();
    }
};

inline EB_Font_Code fontCode(int height) {
    switch (height) {
        case 16: return EB_FONT_16;
        case 24: return EB_FONT_24;
        case 30: return EB_FONT_30;
        default: return EB_FONT_48;
    }
}

// Every code of the font at height h, read by the library, equals the glyph
// of the file; returns the number of codes compared.
inline int compareFont(ReaderBook& reader, const std::string& file, int height, bool wide, int expectedCount) {
    EXPECT_EQ(eb_set_font(&reader.book, fontCode(height)), EB_SUCCESS) << height;
    int start = 0;
    int end = 0;
    if (wide) {
        EXPECT_EQ(eb_wide_font_start(&reader.book, &start), EB_SUCCESS);
        EXPECT_EQ(eb_wide_font_end(&reader.book, &end), EB_SUCCESS);
    } else {
        EXPECT_EQ(eb_narrow_font_start(&reader.book, &start), EB_SUCCESS);
        EXPECT_EQ(eb_narrow_font_end(&reader.book, &end), EB_SUCCESS);
    }
    EXPECT_EQ(start, 0xA121);
    size_t length = static_cast<size_t>(height) * static_cast<size_t>(wide ? (height + 7) / 8 : (height / 2 + 7) / 8);
    int compared = 0;
    for (int k = 0; k < expectedCount; ++k) {
        int code = gaiji::glyphCode(0xA121, k);
        char bitmap[EB_SIZE_WIDE_FONT_48] = {};
        EB_Error_Code error = wide ? eb_wide_font_character_bitmap(&reader.book, code, bitmap)
                                   : eb_narrow_font_character_bitmap(&reader.book, code, bitmap);
        EXPECT_EQ(error, EB_SUCCESS) << std::hex << code;
        Glyph read(bitmap, bitmap + length);
        EXPECT_EQ(read, gaijitest::glyphAt(file, k, length)) << "height " << height << ", code " << std::hex << code;
        ++compared;
    }
    EXPECT_EQ(end, gaiji::glyphCode(0xA121, expectedCount - 1)) << height;
    return compared;
}

}  // namespace lexoconv::gaijitest