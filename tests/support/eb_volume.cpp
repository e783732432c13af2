/*
 * Builds the CATALOGS file of a volume with a single book in memory and writes it in one go, with
 * the title turned into two-byte full-width JIS codes. The same conversion, passed on through
 * jisToUtf8, gives the UTF-8 form in which the reader shows such text.
 */
#include "support/eb_volume.h"

#include "book/byte_order.h"
#include "charset/jis.h"
#include "platform/platform.h"
#include "support/eb_reader.h"
#include "support/index_bytes.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace lexoconv::testsupport {

void writeSingleBookCatalog(const std::string& destDir, std::uint8_t bookType, const std::string& directory,
                            const std::string& asciiTitle) {
    std::string catalog(2048, '\0');
    book::putBE16(catalog.data(), 1);  // one book
    book::putBE16(catalog.data() + 2, 1);
    std::size_t entry = 16;
    catalog[entry] = static_cast<char>(bookType);
    // Each character takes two bytes, so 39 of them fill 78 and end before the directory name at
    // entry + 82.
    std::string title = fullWidthJis(asciiTitle.substr(0, 39));
    catalog.replace(entry + 2, title.size(), title);
    catalog.replace(entry + 82, 8, directory.substr(0, 8));
    book::putBE16(catalog.data() + entry + 94, 1);
    writeFileBytes(destDir + "/CATALOGS", catalog);
}

std::string fullWidthJis(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        std::uint16_t code = charset::fullWidthCode(static_cast<std::uint8_t>(c));
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code);
    }
    return out;
}

std::string fullWidth(const std::string& ascii) { return jisToUtf8(fullWidthJis(ascii)); }

}  // namespace lexoconv::testsupport
