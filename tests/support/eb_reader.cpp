// The EB library behind eb_reader.h; EUC-JP to and from UTF-8 through iconv.
#include "support/eb_reader.h"

#include <eb/eb.h>
#include <eb/error.h>
#include <eb/font.h>
#include <eb/text.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>

namespace lexoconv::testsupport {

// Wraps one EB library book and its hooks, and turns what the library delivers in EUC-JP into
// UTF-8 strings. A volume is constructed, bound by openEbVolume and given a current book by
// selectEbBook; searches, text reads and glyph reads then work on that book. The positions in a
// search hit are what readHeading and readText take. While text is read, the hooks write gaiji,
// narrow runs and references into it as ASCII markers, which pass through the conversion
// unchanged. Failures that are reported leave their message in volume.error, and a later success
// does not clear it.
struct EbVolumeState {
    EB_Book book;
    EB_Hookset hooks;
    bool bound = false;
};

namespace {

// Converts in pieces of up to 1024 output bytes, with iconv moving in and inLeft past what it has
// used. When no converter can be opened, the input comes back unchanged.
std::string convert(const std::string& input, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return input;
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* at = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t done = iconv(cd, &in, &inLeft, &at, &outLeft);
        // Appended before the result is looked at, because iconv may have converted good
        // characters before it stopped at a bad one.
        out.append(buffer, static_cast<std::size_t>(at - buffer));
        // E2BIG only means that the buffer is full, so the loop goes on with the rest. After any
        // other error one input byte is replaced by '?' and skipped; without that step iconv would
        // stop at the same byte forever.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';  // a byte the conversion does not know
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

std::string eucToUtf8(const std::string& euc) { return convert(euc, "UTF-8", "EUC-JP"); }
std::string utf8ToEuc(const std::string& utf8) { return convert(utf8, "EUC-JP", "UTF-8"); }

// The static local runs its initializer once per process, however many volumes are made, and the
// constructor calls this before it touches a book.
void libraryOnce() {
    static bool done = [] {
        eb_initialize_library();
        return true;
    }();
    (void)done;
}

EB_Error_Code writeMarker(EB_Book* book, const char* text) { return eb_write_text_string(book, text); }

// argv[0] is the character code: 0xA121 gives <gaiji=hA121>. Even eight hex digits would fit the
// 32 bytes.
EB_Error_Code narrowFont(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int* argv) {
    char marker[32];
    std::snprintf(marker, sizeof marker, "<gaiji=h%04X>", argv[0]);
    return writeMarker(book, marker);
}

EB_Error_Code wideFont(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int* argv) {
    char marker[32];
    std::snprintf(marker, sizeof marker, "<gaiji=z%04X>", argv[0]);
    return writeMarker(book, marker);
}

EB_Error_Code beginNarrow(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int*) {
    return writeMarker(book, "<narrow>");
}

EB_Error_Code endNarrow(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int*) {
    return writeMarker(book, "</narrow>");
}

EB_Error_Code beginReference(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int*) {
    return writeMarker(book, "<reference>");
}

// The library tells the target only at the end of a reference, so the closing marker carries it:
// argv[1] is the block, argv[2] the offset. Two ten-digit numbers make 34 characters, within the
// 48 bytes.
EB_Error_Code endReference(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int* argv) {
    char marker[48];
    std::snprintf(marker, sizeof marker, "</reference=%u:%u>", argv[1], argv[2]);
    return writeMarker(book, marker);
}

EB_Error_Code newline(EB_Book* book, EB_Appendix*, void*, EB_Hook_Code, int, const unsigned int*) {
    return writeMarker(book, "\n");
}

// The EB_HOOK_NULL entry ends the table; eb_set_hooks reads on until it finds it. Codes not listed
// keep what eb_initialize_hookset gave them.
void installHooks(EB_Hookset& hooks) {
    eb_initialize_hookset(&hooks);
    const EB_Hook table[] = {
        {EB_HOOK_NARROW_FONT, narrowFont},
        {EB_HOOK_WIDE_FONT, wideFont},
        {EB_HOOK_BEGIN_NARROW, beginNarrow},
        {EB_HOOK_END_NARROW, endNarrow},
        {EB_HOOK_BEGIN_REFERENCE, beginReference},
        {EB_HOOK_END_REFERENCE, endReference},
        {EB_HOOK_NEWLINE, newline},
        {EB_HOOK_NULL, nullptr},
    };
    eb_set_hooks(&hooks, table);
}

using Reader = EB_Error_Code (*)(EB_Book*, EB_Appendix*, EB_Hookset*, void*, size_t, char*, ssize_t*);

// Seeks once, then calls the reader until it delivers nothing or maxBytes is reached; each call
// goes on where the last one stopped. A failed seek gives an empty string, a failure later on
// keeps the text read so far, and both set volume.error.
std::string readAt(EbVolume& volume, const EbPosition& position, std::size_t maxBytes, Reader reader) {
    EB_Position at{position.block, position.offset};
    EB_Error_Code code = eb_seek_text(&volume.state->book, &at);
    if (code != EB_SUCCESS) {
        volume.error = eb_error_message(code);
        return {};
    }
    std::string euc;
    char buffer[2048];
    while (euc.size() < maxBytes) {
        ssize_t length = 0;
        // One byte of the buffer is held back for the terminating zero that the library writes.
        code = reader(&volume.state->book, nullptr, &volume.state->hooks, nullptr, sizeof buffer - 1, buffer, &length);
        if (code != EB_SUCCESS) {
            volume.error = eb_error_message(code);
            break;
        }
        if (length <= 0) break;
        euc.append(buffer, static_cast<std::size_t>(length));
    }
    // The limit counts EUC-JP bytes, before the conversion: a kanji of two bytes here mostly
    // becomes three in UTF-8. A character cut in half by the limit ends as '?'.
    return eucToUtf8(euc.substr(0, maxBytes));
}

}  // namespace

EbVolume::EbVolume() : state(std::make_unique<EbVolumeState>()) {
    libraryOnce();
    eb_initialize_book(&state->book);
    installHooks(state->hooks);
}

// Defined here, where EbVolumeState is complete, so that the unique_ptr can delete it. The state
// is freed after this body, so both library objects are still there to be finalized.
EbVolume::~EbVolume() {
    eb_finalize_hookset(&state->hooks);
    eb_finalize_book(&state->book);
}

bool openEbVolume(EbVolume& volume, const std::string& path) {
    EB_Error_Code code = eb_bind(&volume.state->book, path.c_str());
    if (code != EB_SUCCESS) {
        volume.error = eb_error_message(code);
        return false;
    }
    volume.state->bound = true;
    return true;
}

std::vector<EbBookInfo> listEbBooks(EbVolume& volume) {
    std::vector<EbBookInfo> books;
    EB_Subbook_Code codes[EB_MAX_SUBBOOKS];
    int count = 0;
    if (eb_subbook_list(&volume.state->book, codes, &count) != EB_SUCCESS) return books;
    for (int i = 0; i < count; ++i) {
        // The zeroed buffers are valid empty strings even if a call below writes nothing.
        char title[EB_MAX_TITLE_LENGTH + 1] = {};
        char directory[EB_MAX_DIRECTORY_NAME_LENGTH + 1] = {};
        eb_subbook_title2(&volume.state->book, codes[i], title);
        eb_subbook_directory2(&volume.state->book, codes[i], directory);
        books.push_back(EbBookInfo{directory, eucToUtf8(title)});
    }
    return books;
}

// The index counts places in the library's list, and the code found there is what selects the
// book. count is compared only after the list call has succeeded.
bool selectEbBook(EbVolume& volume, int index) {
    EB_Subbook_Code codes[EB_MAX_SUBBOOKS];
    int count = 0;
    if (eb_subbook_list(&volume.state->book, codes, &count) != EB_SUCCESS || index < 0 || index >= count) {
        volume.error = "no such book";
        return false;
    }
    EB_Error_Code code = eb_set_subbook(&volume.state->book, codes[index]);
    if (code != EB_SUCCESS) {
        volume.error = eb_error_message(code);
        return false;
    }
    return true;
}

bool hasWordSearch(EbVolume& volume) { return eb_have_word_search(&volume.state->book) != 0; }

namespace {

// The start function decides the kind of search; the hits are then fetched in batches of up to 64
// until a batch is empty. 130 hits come as 64, 64, 2 and 0. Hits gathered before a failure are
// still returned.
std::vector<EbHit> search(EbVolume& volume, const std::string& utf8Query,
                          EB_Error_Code (*start)(EB_Book*, const char*)) {
    std::vector<EbHit> hits;
    std::string query = utf8ToEuc(utf8Query);
    EB_Error_Code code = start(&volume.state->book, query.c_str());
    if (code != EB_SUCCESS) {
        volume.error = eb_error_message(code);
        return hits;
    }
    EB_Hit found[64];
    for (;;) {
        int count = 0;
        code = eb_hit_list(&volume.state->book, 64, found, &count);
        if (code != EB_SUCCESS) {
            volume.error = eb_error_message(code);
            break;
        }
        if (count == 0) break;
        for (int i = 0; i < count; ++i) {
            hits.push_back(EbHit{{found[i].text.page, found[i].text.offset},
                                 {found[i].heading.page, found[i].heading.offset}});
        }
    }
    return hits;
}

}  // namespace

std::vector<EbHit> searchWord(EbVolume& volume, const std::string& utf8Query) {
    return search(volume, utf8Query, eb_search_word);
}

std::vector<EbHit> searchExactWord(EbVolume& volume, const std::string& utf8Query) {
    return search(volume, utf8Query, eb_search_exactword);
}

std::vector<std::string> readGlyphs(EbVolume& volume, int height, bool wide) {
    std::vector<std::string> glyphs;
    EB_Book* book = &volume.state->book;
    const EB_Font_Code code = height == 16 ? EB_FONT_16 : height == 24 ? EB_FONT_24 : height == 30 ? EB_FONT_30 : EB_FONT_48;
    if (eb_set_font(book, code) != EB_SUCCESS) return glyphs;
    int start = 0;
    int end = 0;
    if ((wide ? eb_wide_font_start(book, &start) : eb_narrow_font_start(book, &start)) != EB_SUCCESS ||
        (wide ? eb_wide_font_end(book, &end) : eb_narrow_font_end(book, &end)) != EB_SUCCESS) {
        return glyphs;
    }
    // Rows are padded to whole bytes: at height 16 a wide glyph takes 16 * 2 = 32 bytes and a
    // narrow one 16 * 1 = 16; at height 30 a narrow one is 15 dots wide and takes 30 * 2 = 60.
    const std::size_t size = static_cast<std::size_t>(height) * static_cast<std::size_t>(wide ? (height + 7) / 8 : (height / 2 + 7) / 8);
    // The low byte of a code runs from 0x21 to 0x7E, so 0xA17E is followed by 0xA100 + 0x121 =
    // 0xA221. The end code is included.
    for (int c = start; c <= end; c = (c & 0xFF) == 0x7E ? (c & 0xFF00) + 0x121 : c + 1) {
        char bitmap[EB_SIZE_WIDE_FONT_48] = {};
        const EB_Error_Code error =
            wide ? eb_wide_font_character_bitmap(book, c, bitmap) : eb_narrow_font_character_bitmap(book, c, bitmap);
        // A code without a glyph still gets an entry, so that places in the list keep matching the
        // codes.
        glyphs.push_back(error == EB_SUCCESS ? std::string(bitmap, size) : "<no glyph>");
    }
    return glyphs;
}

std::string jisToUtf8(const std::string& jis) {
    std::string euc = jis;
    // EUC-JP is the JIS code with the high bit set in both bytes: 30 21 becomes B0 A1.
    for (char& c : euc) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    return eucToUtf8(euc);
}

std::string readHeading(EbVolume& volume, const EbPosition& position, std::size_t maxBytes) {
    return readAt(volume, position, maxBytes, eb_read_heading);
}

std::string readText(EbVolume& volume, const EbPosition& position, std::size_t maxBytes) {
    return readAt(volume, position, maxBytes, eb_read_text);
}

}  // namespace lexoconv::testsupport
