// Disc images as the source: what a path names by its content, the cue
// sheet's and the Nero footer's first track, the checks of the extents, the
// case-insensitive look-up, and images of a sample tree (made by
// genisoimage, as raw and cooked .bin, as Nero images) held and read through
// the platform's source calls as a folder is, and refused when damaged.
#include "platform/disc_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sample/sample_builder.h"
#include "sample/sample_images.h"
#include "support/run_binary.h"

using namespace lexoconv;
using platform::ImageEntry;
using platform::ImageFault;
using testsupport::TempDir;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

namespace {

// ---- Parsers and checks -------------------------------------------------------------

TEST(CueSheet, FindsTheFirstTrack) {
    // The expectations hold for a refused sheet as well, so file, mode and index1 give what the
    // track carries even when found is false.
    struct Case {
        const char* text;
        bool found;
        const char* file;
        const char* mode;
        // INDEX 01 as a count of sectors, from minutes, seconds and frames at 75 frames a second:
        // 00:02:05 is 2 * 75 + 5 = 155. It is -1 when the sheet has no INDEX 01, and an INDEX 00
        // before it does not count.
        std::int64_t index1;
    };
    const Case cases[] = {
        {"FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", true, "disc.bin", "MODE1/2352", 0},
        {"\xEF\xBB\xBFREM made by hand\r\nfile \"My Disc.BIN\" binary\r\ntrack 1 mode1/2048\r\nindex 1 00:02:05\r\n", true,
         "My Disc.BIN", "MODE1/2048", 155},
        {"FILE disc.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\nTRACK 02 AUDIO\n", true,
         "disc.bin", "MODE1/2352", 150},
        {"FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2352\n", true, "a.bin", "MODE2/2352", -1},
        {"TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", false, "", "", -1},
        {"FILE \"a.bin\" BINARY\n", false, "a.bin", "", -1},
        {"", false, "", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new track for each sheet, so that nothing read from the sheet before can make up for a
        // value this one lacks.
        platform::CueTrack track;
        EXPECT_EQ(platform::readCueSheet(c.text, track), c.found);
        // Compared after a refusal too: a sheet with a FILE line but no TRACK is not found, yet
        // its file name is in the track. A TRACK without a FILE before it leaves both the name and
        // the mode empty.
        EXPECT_EQ(track.file, c.file);
        EXPECT_EQ(track.mode, c.mode);
        EXPECT_EQ(track.index1, c.index1);
    }
}

TEST(NeroFooter, FindsTheFirstTrackAndRefusesWhatPointsAstray) {
    // 40 sectors of 2048 bytes, 81920 bytes in all. The damaged copies below count their offsets
    // from this length, since the footer's chunks begin right after the track's data.
    const std::string iso(40 * 2048, 'x');
    platform::NeroTrack track;
    const std::string tao = sample::neroImage(iso, sample::NeroLayout::trackAtOnce);
    ASSERT_TRUE(platform::readNeroFooter(tao, static_cast<std::int64_t>(tao.size()), track));
    EXPECT_EQ(track.start, 0);
    EXPECT_EQ(track.length, 40 * 2048);
    EXPECT_EQ(track.sectorSize, 2048);
    EXPECT_EQ(track.mode, 0);
    // The tail alone, as the reader gives it.
    const std::string tail = tao.substr(tao.size() - 200);
    // The footer's offsets count from the start of the image, so the reader needs the size of the
    // whole image to place a tail within it. The 200 bytes reach back far enough to hold the
    // chunks.
    EXPECT_TRUE(platform::readNeroFooter(tail, static_cast<std::int64_t>(tao.size()), track));

    const std::string dao = sample::neroImage(iso, sample::NeroLayout::discAtOnce);
    ASSERT_TRUE(platform::readNeroFooter(dao, static_cast<std::int64_t>(dao.size()), track));
    // In this layout the track's data begins 150 sectors into the file, two seconds of the disc,
    // while its length stays that of the 40 sectors.
    EXPECT_EQ(track.start, 150 * 2048);
    EXPECT_EQ(track.length, 40 * 2048);
    EXPECT_EQ(track.sectorSize, 2048);

    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string beyond = tao;
    // The offset is big-endian and ends the file, so this is its lowest byte: 81920 is 0x14000,
    // and the change makes it 0x1407F, 127 bytes further on.
    beyond[beyond.size() - 1] = '\x7F';  // the chunks' offset past the footer
    std::string longChunk = tao;
    // A chunk starts with a four-byte name and then a four-byte big-endian length. This sets the
    // length's highest byte, which makes it more than a gigabyte.
    longChunk[iso.size() + 4] = '\x40';  // ETN2's length past the footer
    std::string longTrack = tao;
    // After the 8 bytes of the chunk's header come the track's 8-byte offset and its 8-byte
    // length, and this is the length's lowest byte. The track starts at 0, so 81920 + 127 = 82047
    // bytes end behind 81920, where the chunks begin.
    longTrack[iso.size() + 8 + 15] = '\x7F';  // the track's length past the chunks
    const Damage damages[] = {
        {"no footer", iso},
        {"too short", "NER5"},
        {"chunks past the footer", beyond},
        {"a chunk past the footer", longChunk},
        {"a track past the chunks", longTrack},
        {"the tail without the chunks", tao.substr(tao.size() - 20)},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // The shortened tail is passed with the size of the whole image, so it is refused because
        // the chunks lie before its first byte and not because of a wrong size. The name is
        // compared as a std::string because comparing two char pointers would compare addresses.
        const auto size = static_cast<std::int64_t>(damage.what == std::string("the tail without the chunks")
                                                         ? tao.size()
                                                         : damage.bytes.size());
        EXPECT_FALSE(platform::readNeroFooter(damage.bytes, size, track));
    }
}

// Extents are given as a first sector and a length in bytes; the last field tells a directory from
// a file.
ImageEntry file(const char* path, std::int64_t sector, std::int64_t size) { return {path, sector, size, false}; }
// A directory of these tests takes up exactly one sector.
ImageEntry directory(const char* path, std::int64_t sector) { return {path, sector, 2048, true}; }

// Where two extents collide, "where" is the one that starts later, or the larger one if both start
// at the same sector, and "other" is the one it runs into. Two entries with the same start and the
// same size count as one file under two names and are allowed.
TEST(ImageExtents, AreInsideTheImageAndApart) {
    struct Case {
        const char* what;
        std::vector<ImageEntry> entries;
        ImageFault fault;
        const char* where;
        const char* other;
    };
    const Case cases[] = {
        {"apart", {directory("/A", 20), file("/A/X;1", 21, 4096), file("/A/Y;1", 23, 1)}, ImageFault::none, "", ""},
        {"the last sector", {file("/X;1", 99, 2048)}, ImageFault::none, "", ""},
        {"empty files have no extent", {file("/X;1", 30, 0), file("/Y;1", 30, 0), file("/Z;1", 30, 5)},
         ImageFault::none, "", ""},
        {"one file under two names", {file("/X;1", 30, 5000), file("/Y;1", 30, 5000)}, ImageFault::none, "", ""},
        {"a directory past the end", {file("/X;1", 200, 1), directory("/A", 100)}, ImageFault::directoryOutside,
         "/A", ""},
        {"a file past the end", {file("/X;1", 99, 2049)}, ImageFault::cutShort, "/X;1", ""},
        {"a file at a negative sector", {file("/X;1", -1, 1)}, ImageFault::cutShort, "/X;1", ""},
        {"overlapping files", {file("/X;1", 30, 4097), file("/Y;1", 32, 10)}, ImageFault::extentsOverlap, "/Y;1",
         "/X;1"},
        {"same start, other size", {file("/X;1", 30, 10), file("/Y;1", 30, 3000)}, ImageFault::extentsOverlap,
         "/Y;1", "/X;1"},
        {"a file in a directory", {directory("/A", 30), file("/A/X;1", 30, 10)}, ImageFault::extentsOverlap, "/A",
         "/A/X;1"},
        {"inside a long one", {file("/X;1", 30, 20000), file("/Y;1", 31, 10), file("/Z;1", 35, 10)},
         ImageFault::extentsOverlap, "/Y;1", "/X;1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The image has 100 sectors, 0 to 99. A file of 2048 bytes at sector 99 just fits, and one
        // more byte would need sector 100. Lengths are rounded up to whole sectors: 4097 bytes at
        // sector 30 take 30 to 32 and so meet a file at 32. A directory outside is reported ahead
        // of a file outside, even if the file comes first in the list.
        const platform::ImageProblem problem = platform::checkImageEntries(c.entries, 100);
        EXPECT_EQ(problem.fault, c.fault);
        EXPECT_EQ(problem.where, c.where);
        EXPECT_EQ(problem.other, c.other);
    }
}

TEST(ImageNames, AreFoundWhateverTheirCase) {
    // Built so that look-ups have to choose: a directory and a file whose names differ only in
    // case, and two files that differ in case and in the version number.
    const std::vector<ImageEntry> entries = {
        directory("/KENDATA", 20),        file("/KENDATA/VODIRI37.DAT;1", 21, 5), file("/KENDATA/README.;1", 22, 5),
        directory("/fontdata", 23),       file("/fontdata/GAI16X16.FNT", 24, 5), file("/Kendata", 25, 5),
        file("/KENDATA/vodiri37.dat", 26, 5),
    };
    struct Case {
        const char* relative;
        const char* found;  // nullptr: none
    };
    // A name with exactly the same letters wins over one that differs in case, and a version
    // number, or the dot left before it, may be missing from the path asked for. The choice is
    // made at each step of the path and not taken back: "Kendata" is exactly the file's name, so
    // "Kendata/vodiri37.dat" finds nothing although /KENDATA holds such a file.
    const Case cases[] = {
        {"kendata/vodiri37.dat", "/KENDATA/vodiri37.dat"},  // the same letters before a version's
        {"KENDATA/VODIRI37.DAT;1", "/KENDATA/VODIRI37.DAT;1"},
        {"kendata/vodiri37.dat;1", "/KENDATA/VODIRI37.DAT;1"},
        {"kendata/readme", "/KENDATA/README.;1"},
        {"FONTDATA/gai16x16.fnt", "/fontdata/GAI16X16.FNT"},
        {"Kendata", "/Kendata"},
        {"kendata", "/KENDATA"},
        {"Kendata/vodiri37.dat", nullptr},  // a file is no directory
        {"kendata/vodiri36.dat", nullptr},
        {"none", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        // The separator is passed in, so the cases read the same on a platform whose own separator
        // is another character.
        const ImageEntry* entry = platform::findImageEntry(entries, c.relative, '/');
        if (c.found == nullptr) {
            EXPECT_EQ(entry, nullptr);
        } else {
            // Has to end the test on a null entry, because the next line reads through the
            // pointer.
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->path, c.found);
        }
    }
}

// ---- Images of a sample tree ----------------------------------------------------------

// A small sample disc (two dictionaries and the fonts) and its .iso images.
struct SampleImages {
    // Has to stay declared before tree, whose initializer uses it: members are initialized in the
    // order of their declaration.
    TempDir root;
    std::string tree = root / "disc";
    // The checks in here are EXPECT and not ASSERT because a fatal assertion returns from its
    // function with a value, which a constructor does not allow. After a failure the remaining
    // steps therefore still run.
    SampleImages() {
        // Dictionaries 36 and 1 are the ones whose files expectSameFiles opens. Number 37 is left
        // out, and its file serves there as the missing one.
        std::vector<sample::SampleBook> books(2);
        books[0].dictionary = 36;
        books[1].dictionary = 1;
        sample::generateEntries(books[0], 400, 3);
        sample::generateEntries(books[1], 30, 4);
        std::vector<sample::WrittenTree> written;
        std::string error;
        EXPECT_TRUE(sample::writeSampleDisc(books, tree, written, error)) << error;
        for (auto [names, name] : {std::pair{sample::IsoNames::plain, "plain.iso"},
                                   std::pair{sample::IsoNames::joliet, "joliet.iso"},
                                   std::pair{sample::IsoNames::rockRidge, "rock.iso"}}) {
            EXPECT_TRUE(sample::writeIsoImage(tree, root / name, names, error)) << error;
        }
    }
    // Reads the file anew at each call, so a test can damage its copy without touching the image
    // the other tests use.
    std::string image(const char* name) const { return readFileBytes(root / name); }
};
const SampleImages& sampleImages() {
    // Built at the first call and then shared by the tests of the process, so the images are made
    // only once. Tests may add files to its root but must leave the tree and the three images as
    // they are.
    static const SampleImages images;
    return images;
}

// The source's files as a folder gives them and as an image held gives them.
void expectSameFiles(const std::string& image) {
    // A failed ASSERT in this function ends only this function; the test that called it goes on
    // with its next image.
    const SampleImages& sample = sampleImages();
    // The image must be held before the calls below, which then take a path with the image's name
    // in front as one into the image.
    ASSERT_EQ(platform::holdSourceImage(image).fault, ImageFault::none) << image;
    const std::string sourceDir = image + platform::kSeparator;
    // With a separator at its end the image's path looks like a folder's, but it still has to be
    // told apart by what the file holds.
    EXPECT_EQ(platform::sourceKind(sourceDir) == platform::SourceKind::folder, false);
    // The names are spelled as the tree on disk has them, because the expected bytes are read from
    // there by the same spelling. An image may store them in other letters, such as
    // KENDATA/VODIRI36.DAT;1 in plain.iso, so resolving them also puts the case-insensitive
    // look-up to work.
    for (const char* relative : {"kendata/vodiri36.dat", "indexall/san00x01.idx", "anaydata/vodiri01.dat",
                                 "anaydata/san07x01.idx", "FONTDATA/GAI08X16.FNT", "FONTDATA/CHR16X16.fnt"}) {
        SCOPED_TRACE(relative);
        const std::string path = platform::resolveSourcePath(sourceDir, relative);
        // A path into an image is the image's path, then ":/", then the entry's path. The 2 added
        // to the length takes in those two characters.
        EXPECT_EQ(path.compare(0, image.size() + 2, image + ":/"), 0) << path;
        EXPECT_TRUE(platform::pathExists(path));
        const std::string expected = readFileBytes(sample.tree + "/" + relative);
        platform::FileHandle handle;
        ASSERT_TRUE(platform::openFile(handle, path, platform::OpenMode::read));
        EXPECT_EQ(platform::fileSize(handle), static_cast<std::int64_t>(expected.size()));
        // Ten bytes more than the file has: a read that ran on into the rest of the last sector
        // would return more than the file's size and show up here.
        std::string got(expected.size() + 10, '\0');
        EXPECT_EQ(platform::readFile(handle, got.data(), got.size()), static_cast<std::int64_t>(expected.size()));
        got.resize(expected.size());
        EXPECT_EQ(got, expected);
        // Pieces across sector boundaries, after seeks back and forth.
        for (std::int64_t at : {std::int64_t{2040}, std::int64_t{0}, std::int64_t{4095}, std::int64_t{1}}) {
            // A piece that would run past the end is left out, since a file may be shorter than
            // these offsets. From 2040, 20 bytes reach 2059 and cross the boundary at 2048; from
            // 4095 they cross the one at 4096 after a single byte.
            if (at + 20 > static_cast<std::int64_t>(expected.size())) continue;
            ASSERT_TRUE(platform::seekFile(handle, at));
            char piece[20] = {};
            EXPECT_EQ(platform::readFile(handle, piece, sizeof piece), 20);
            EXPECT_EQ(std::string(piece, 20), expected.substr(static_cast<std::size_t>(at), 20));
        }
        // Seeking past the end is allowed, as on an ordinary file; the read after it gives 0 bytes
        // and not an error.
        ASSERT_TRUE(platform::seekFile(handle, static_cast<std::int64_t>(expected.size()) + 5));
        EXPECT_EQ(platform::readFile(handle, got.data(), 1), 0);
        EXPECT_TRUE(platform::closeFile(handle));
    }
    const std::string missing = platform::resolveSourcePath(sourceDir, "kendata/vodiri37.dat");
    // A name that is not found still comes back as a path into the image, with the letters it was
    // asked for, so that a message can name it and opening it fails.
    EXPECT_EQ(missing, image + ":/kendata/vodiri37.dat");
    EXPECT_FALSE(platform::pathExists(missing));
    platform::FileHandle handle;
    EXPECT_FALSE(platform::openFile(handle, missing, platform::OpenMode::read));
    EXPECT_FALSE(platform::openFile(handle, image + ":/KENDATA", platform::OpenMode::read));  // a directory
}

TEST(DiscImage, ReadsTheFilesAsTheFolderHasThem) {
    const SampleImages& sample = sampleImages();
    std::string error;
    for (const char* name : {"plain.iso", "joliet.iso", "rock.iso"}) expectSameFiles(sample.root / name);
    const std::string plain = sample.image("plain.iso");
    // The two cue images differ in how a sector is stored: raw ones of 2352 bytes surround the
    // 2048 bytes of data with address and check bytes, cooked ones hold the data alone. Both have
    // to give the same files.
    ASSERT_TRUE(sample::writeCueImage(plain, sample.root.path, "raw", sample::CueMode::raw2352, error)) << error;
    ASSERT_TRUE(sample::writeCueImage(sample.image("rock.iso"), sample.root.path, "cooked",
                                      sample::CueMode::cooked2048, error))
        << error;
    expectSameFiles(sample.root / "raw.cue");
    expectSameFiles(sample.root / "cooked.cue");
    // Only the track-at-once layout is read here; an image in the disc-at-once layout is refused
    // when it is to be held, as DamagedImagesAreRefused checks.
    writeFileBytes(sample.root / "tao.nrg", sample::neroImage(sample.image("joliet.iso"), sample::NeroLayout::trackAtOnce));
    expectSameFiles(sample.root / "tao.nrg");
    // The content decides, not the name.
    writeFileBytes(sample.root / "disc.dat", plain);
    EXPECT_EQ(platform::sourceKind(sample.root / "disc.dat"), platform::SourceKind::isoImage);
    expectSameFiles(sample.root / "disc.dat");
    // Lets go of the images held by the calls above, so that they do not carry over into the tests
    // that follow in the same process.
    platform::releaseSourceImages();
}

TEST(DiscImage, WhatAPathNames) {
    const SampleImages& sample = sampleImages();
    TempDir dir;
    // No disc.bin is written: the sheet's text alone decides that it is a cue sheet.
    writeFileBytes(dir / "disc.cue", sample::cueSheetText("disc.bin", sample::CueMode::raw2352));
    // Starts with FILE as a cue sheet does but has no TRACK, so it must not be taken for one.
    writeFileBytes(dir / "notes.txt", "FILE notes\nno track here\n");
    writeFileBytes(dir / "short", "NER");
    // The kind says what the file is and not whether it can be read: this layout is named a Nero
    // image here and is refused only on holding.
    writeFileBytes(dir / "disc.nrg", sample::neroImage(sample.image("plain.iso"), sample::NeroLayout::discAtOnce));
    using platform::SourceKind;
    struct Case {
        std::string path;
        SourceKind kind;
        std::string file;
    };
    const Case cases[] = {
        {sample.tree, SourceKind::folder, sample.tree},
        {sample.tree + "/", SourceKind::folder, sample.tree + "/"},
        {dir / "none/", SourceKind::folder, dir / "none/"},
        {sample.root / "plain.iso/", SourceKind::isoImage, sample.root / "plain.iso"},
        {dir / "disc.cue", SourceKind::cueSheet, dir / "disc.cue"},
        {dir / "disc.nrg/", SourceKind::neroImage, dir / "disc.nrg"},
        {dir / "notes.txt", SourceKind::otherFile, dir / "notes.txt"},
        {dir / "short", SourceKind::otherFile, dir / "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::sourceKind(c.path), c.kind);
        // A separator at the end is dropped when the path names an image file and kept when it
        // names a folder. A path that does not exist but ends in a separator counts as a folder.
        EXPECT_EQ(platform::sourceFilePath(c.path), c.file);
    }
}

TEST(DiscImage, DamagedImagesAreRefused) {
    const SampleImages& sample = sampleImages();
    TempDir dir;
    const std::string plain = sample.image("plain.iso");
    const std::size_t kendata = sample::isoRecordOffset(plain, "/", "KENDATA");
    const std::size_t body = sample::isoRecordOffset(plain, "/KENDATA/", "VODIRI36.DAT;1");
    const std::size_t index = sample::isoRecordOffset(plain, "/INDEXALL/", "SAN00X01.IDX;1");
    // The offsets are used below to overwrite bytes of the image, so a record that was not found
    // has to end the test first.
    ASSERT_NE(kendata, std::string::npos);
    ASSERT_NE(body, std::string::npos);
    ASSERT_NE(index, std::string::npos);
    std::string outside = plain;
    // Moves the directory KENDATA to a sector far behind the image's end by changing its record in
    // the root directory; the sector it really occupies stays as it is.
    sample::setIsoExtent(outside, kendata, 1000000, 2048);
    std::string overlap = plain;
    // Puts the index file one sector after the start of the body file and so inside its extent. As
    // it starts later, it is the one reported, with the body file as the other.
    sample::setIsoExtent(overlap, index, sample::isoExtentOf(plain, body) + 1, 3000);
    std::string noVolume(40 * 2048, '\0');
    // Sector 16, at byte 32768, is where an ISO 9660 image has its first volume descriptor. The
    // rest of the descriptor stays zero, so the image is recognized but has no volume to read. The
    // literal is in two parts because a hex escape takes in as many hex digits as follow, and C
    // and D are such digits.
    noVolume.replace(16 * 2048, 6, "\x01" "CD001");
    std::string error;
    ASSERT_TRUE(sample::writeCueImage(plain, dir.path, "gone", sample::CueMode::raw2352, error)) << error;
    std::remove((dir / "gone.bin").c_str());
    // Its gone.bin has been removed too, yet the expected fault is the unsupported track: the mode
    // is judged before the track's file is looked for.
    writeFileBytes(dir / "mode2.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    // 00:02:00 is 150 sectors, so the track's data would not start at the beginning of the file.
    // late.bin is there and undamaged, which leaves the index as the only reason to refuse.
    writeFileBytes(dir / "late.cue", "FILE \"late.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:02:00\n");
    writeFileBytes(dir / "late.bin", plain);
    struct Case {
        std::string name;
        std::string bytes;  // empty: written above
        ImageFault fault;
        std::string where;
        std::string other;
    };
    const std::string at = dir.path + "/";
    const Case cases[] = {
        {"cut.iso", plain.substr(0, plain.size() / 2), ImageFault::cutShort, "", ""},
        {"outside.iso", outside, ImageFault::directoryOutside, "cut", ""},
        {"overlap.iso", overlap, ImageFault::extentsOverlap, "", ""},
        {"novolume.iso", noVolume, ImageFault::noVolume, at + "novolume.iso", ""},
        {"dao.nrg", sample::neroImage(plain, sample::NeroLayout::discAtOnce), ImageFault::unsupportedTrack,
         at + "dao.nrg", ""},
        {"gone.cue", "", ImageFault::trackFileMissing, at + "gone.cue", at + "gone.bin"},
        {"mode2.cue", "", ImageFault::unsupportedTrack, at + "mode2.cue", ""},
        {"late.cue", "", ImageFault::unsupportedTrack, at + "late.cue", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) writeFileBytes(dir / c.name, c.bytes);
        const platform::ImageProblem problem = platform::holdSourceImage(dir / c.name);
        EXPECT_EQ(problem.fault, c.fault);
        // For these three images the problem lies in an entry inside the image, named by the
        // image's path, a colon and the entry's path.
        if (c.name == "outside.iso") {
            EXPECT_EQ(problem.where, at + "outside.iso:/KENDATA");
        } else if (c.name == "overlap.iso") {
            EXPECT_EQ(problem.where, at + "overlap.iso:/INDEXALL/SAN00X01.IDX;1");
            EXPECT_EQ(problem.other, at + "overlap.iso:/KENDATA/VODIRI36.DAT;1");
        } else if (c.name == "cut.iso") {
            // Which file or directory is cut first depends on how the image was laid out, so only
            // the front is compared; the 9 is the length of "cut.iso:/".
            EXPECT_EQ(problem.where.compare(0, at.size() + 9, at + "cut.iso:/"), 0) << problem.where;
        } else {
            EXPECT_EQ(problem.where, c.where);
            EXPECT_EQ(problem.other, c.other);
        }
        // A refused image must leave nothing behind: it has no entries that later source calls
        // could find.
        EXPECT_TRUE(platform::heldImageEntries(dir / c.name).empty());
    }
}

// ---- The raw sectors of the tests' builder -------------------------------------------

// Multiplication in GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1, bit by bit.
std::uint8_t times(std::uint8_t a, std::uint8_t b) {
    // Wider than a byte, because x is shifted up to nine bits before it is reduced.
    unsigned product = 0;
    for (unsigned x = a, y = b; y != 0; y >>= 1, x <<= 1) {
        // Reduces before the product takes x in, so the product stays below 0x100 and the cast at
        // the end loses nothing. For 0x80 times 2, x becomes 0x100 in the second round and is
        // reduced to 0x1D, which is the result.
        if ((x & 0x100) != 0) x ^= 0x11D;
        if ((y & 1) != 0) product ^= x;
    }
    return static_cast<std::uint8_t>(product);
}

// The two syndromes of a codeword b_0 .. b_(n-1): sum(b_k) and
// sum(b_k * x^(n-1-k)); both 0 for a codeword of the sector's P and Q codes.
bool isCodeword(const std::vector<std::uint8_t>& word) {
    std::uint8_t sum = 0;
    std::uint8_t weighted = 0;
    for (std::uint8_t byte : word) {
        sum ^= byte;
        // Horner's scheme: multiplying by x at each step gives the first byte the highest power,
        // without a table of powers. For two bytes the result is 2 * b_0 + b_1.
        weighted = static_cast<std::uint8_t>(times(weighted, 2) ^ byte);
    }
    return sum == 0 && weighted == 0;
}

// The builder's raw sectors are what a drive reads: the address, the EDC
// (a CRC over the sector and its EDC leaves no remainder) and the P and Q
// codewords of ECMA-130's layout, checked by their syndromes.
TEST(RawSectors, CarryTheirAddressEdcAndEcc) {
    std::vector<std::uint8_t> data(2048);
    // Values that change from byte to byte, so that data put in the wrong place changes the
    // result, as equal bytes would not.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::vector<std::uint8_t> frame(sample::kRawSectorBytes);
    sample::encodeRawSector(data.data(), 16, frame.data());
    // Twelve bytes of sync pattern, then minute, second and frame as decimal digits in hex form,
    // then the mode. Addresses start two seconds in: sector 16 is frame 16 + 150 = 166, that is 2
    // seconds and 16 frames, written 0x00, 0x02, 0x16.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin(), frame.begin() + 16),
              (std::vector<std::uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x00, 0x02,
                                         0x16, 1}));
    std::uint32_t crc = 0;
    // Runs from the sync pattern through the four EDC bytes themselves. With the lowest bit taken
    // first and the EDC stored lowest byte first, a correct EDC brings the register back to zero.
    for (std::size_t i = 0; i < sample::kRawEdcOffset + 4; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xD8018001u : 0);
    }
    EXPECT_EQ(crc, 0u);
    const std::uint8_t* covered = frame.data() + sample::kRawParityOffset;
    // P: 86 columns of 24 bytes and their two parity bytes, a byte plane each.
    for (std::size_t column = 0; column < 86; ++column) {
        std::vector<std::uint8_t> word;
        // The bytes lie in rows of 86, so a step of 86 goes down one column: 24 rows of data, then
        // the two rows of P.
        for (std::size_t k = 0; k < 26; ++k) word.push_back(covered[column + 86 * k]);
        EXPECT_TRUE(isCodeword(word)) << "P " << column;
    }
    // Q: 52 diagonals of 43 bytes through the 2236 bytes up to Q, then Q's two.
    for (std::size_t diagonal = 0; diagonal < 52; ++diagonal) {
        std::vector<std::uint8_t> word;
        // A step of 88 is one row down and two bytes to the right, which keeps to the same byte
        // plane. The remainder wraps the diagonal around: number 51 starts at 25 * 86 + 1 = 2151,
        // and its next byte is 2239 % 2236 = 3. The 2236 bytes include P, so Q can only be
        // computed once P is in place.
        for (std::size_t k = 0; k < 43; ++k) word.push_back(covered[((diagonal / 2) * 86 + diagonal % 2 + 88 * k) % 2236]);
        // Q's parity bytes lie in two rows of 52, so a diagonal finds its second one 52 bytes
        // after its first.
        word.push_back(covered[2236 + diagonal]);
        word.push_back(covered[2236 + 52 + diagonal]);
        EXPECT_TRUE(isCodeword(word)) << "Q " << diagonal;
    }
    // The data follows the 12 bytes of sync and 4 of header unchanged; without this, a sector with
    // the wrong data but matching codes would pass.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 16, frame.begin() + 16 + 2048), data);
}

}  // namespace
