// A disc image as the source, end to end through the binary: the books of
// an .iso (level-1, Joliet and Rock Ridge names), of a cue sheet with its
// raw or cooked .bin and of a Nero image are byte for byte the folder's,
// with the same lines; a damaged image is one error naming it and the
// volume stays as it was; a failing dictionary of an image is left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/volume_fixture.h"
#include "sample/sample_images.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using namespace volumetest;
using testsupport::runLexoconv;

// The sample disc as a folder and as every kind of image of it.
struct DiscImages {
    TempDir root;
    const Source& folder = discOf({1, 3, 16, 24, 36, 37}, 150);
    std::vector<std::string> images;  // each a source path
    DiscImages() {
        std::string error;
        const sample::IsoNames names[] = {sample::IsoNames::plain, sample::IsoNames::joliet,
                                          sample::IsoNames::rockRidge};
        const char* isoNames[] = {"plain.iso", "joliet.iso", "rock.iso"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(sample::writeIsoImage(folder.path, root / isoNames[k], names[k], error)) << error;
            images.push_back(root / isoNames[k]);
        }
        const std::string plain = testsupport::readFileBytes(root / "plain.iso");
        EXPECT_TRUE(sample::writeCueImage(plain, root.path, "raw", sample::CueMode::raw2352, error)) << error;
        EXPECT_TRUE(sample::writeCueImage(testsupport::readFileBytes(root / "joliet.iso"), root.path, "cooked",
                                          sample::CueMode::cooked2048, error))
            << error;
        testsupport::writeFileBytes(root / "disc.nrg", sample::neroImage(testsupport::readFileBytes(root / "rock.iso"),
                                                                          sample::NeroLayout::trackAtOnce));
        for (const char* name : {"raw.cue", "cooked.cue", "disc.nrg"}) images.push_back(root / name);
    }
};
const DiscImages& discImages() {
    static const DiscImages images;
    return images;
}

// What a run leaves: its lines, its exit code and the volume's files.
struct Outcome {
    int exitCode;
    std::string output;
    Snapshot volume;
    bool operator==(const Outcome&) const = default;
};
Outcome convert(const std::string& books, const std::string& source, const std::vector<std::string>& options) {
    TempDir dir;
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    std::vector<std::string> args = options;
    args.insert(args.end(), {books, source, dest});
    const RunResult run = runLexoconv(args);
    return {run.exitCode, run.output, snapshot(dest)};
}

// Every form of the command converts an image as it converts the folder.
TEST(DiscImageSource, GivesTheBooksOfTheFolder) {
    const DiscImages& disc = discImages();
    struct Form {
        const char* books;
        std::vector<std::string> options;
    };
    const Form forms[] = {{"all", {}}, {"3,37", {"-l", "-c", "-R"}}, {"24", {"-e", "-g"}}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.books);
        const Outcome folder = convert(form.books, disc.folder.path, form.options);
        ASSERT_EQ(folder.exitCode, 0) << folder.output;
        for (const std::string& image : disc.images) {
            SCOPED_TRACE(image);
            // "all" on every kind of image, the other forms on two.
            if (form.books != std::string("all") && image != disc.images[0] && image != disc.images[3]) continue;
            const Outcome fromImage = convert(form.books, image, form.options);
            EXPECT_EQ(fromImage.exitCode, 0) << fromImage.output;
            EXPECT_EQ(fromImage.output, folder.output);
            EXPECT_TRUE(fromImage.volume == folder.volume);
        }
    }
}

// A damaged image, or a file that is none, ends the run with one line that
// names it (and the file inside it), and the volume is what it was.
TEST(DiscImageSource, DamagedImagesChangeNothing) {
    const DiscImages& disc = discImages();
    TempDir dir;
    const std::string plain = testsupport::readFileBytes(disc.root / "plain.iso");
    std::string outside = plain;
    sample::setIsoExtent(outside, sample::isoRecordOffset(plain, "/", "KENDATA"), 900000, 2048);
    std::string overlap = plain;
    const std::size_t body = sample::isoRecordOffset(plain, "/KENDATA/", "VODIRI37.DAT;1");
    sample::setIsoExtent(overlap, sample::isoRecordOffset(plain, "/KENDATA/", "SAN19X07.IDX;1"),
                         sample::isoExtentOf(plain, body), 5000);
    std::string error;
    ASSERT_TRUE(sample::writeCueImage(plain, dir.path, "gone", sample::CueMode::raw2352, error)) << error;
    std::remove((dir / "gone.bin").c_str());
    testsupport::writeFileBytes(dir / "cut.iso", plain.substr(0, plain.size() / 2));
    testsupport::writeFileBytes(dir / "outside.iso", outside);
    testsupport::writeFileBytes(dir / "overlap.iso", overlap);
    testsupport::writeFileBytes(dir / "notes.iso", "not an image\n");
    testsupport::writeFileBytes(dir / "dao.nrg", sample::neroImage(plain, sample::NeroLayout::discAtOnce));
    const std::string lead = sjis("エラー: 変換元ディスクイメージ '");
    struct Case {
        std::string source;
        std::string message;  // a prefix, for the file inside a cut image
    };
    const Case cases[] = {
        {dir / "cut.iso", lead + dir.path + "/cut.iso:/"},
        {dir / "outside.iso/", lead + dir.path + "/outside.iso:/KENDATA" + sjis("' のディレクトリがイメージの外を指しています\n")},
        {dir / "overlap.iso", lead + dir.path + "/overlap.iso:/KENDATA/VODIRI37.DAT;1" + sjis("' がほかのファイル '") +
                                  dir.path + "/overlap.iso:/KENDATA/SAN19X07.IDX;1" + sjis("' と重なっています\n")},
        {dir / "gone.cue", lead + dir.path + "/gone.cue" + sjis("' のトラックのファイル '") + dir.path + "/gone.bin" +
                               sjis("' を開けません\n")},
        {dir / "notes.iso", sjis("エラー: 変換元パス '") + dir.path + "/notes.iso" +
                                sjis("' はフォルダでもディスクイメージ (.iso、.cue、.nrg) でもありません\n")},
        {dir / "dao.nrg", lead + dir.path + "/dao.nrg" +
                              sjis("' の最初のトラックは読めない形式です (読めるのはファイルの先頭から始まる MODE1/2352 "
                                   "か MODE1/2048 のデータトラックです)\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        for (const char* books : {"all", "37"}) {
            TwoBookVolume volume;
            const RunResult run = runLexoconv({books, c.source, volume.dest});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output.compare(0, c.message.size(), c.message), 0) << run.output;
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;  // one line
            EXPECT_EQ(snapshot(volume.dest), volume.before);
        }
    }
    // The cut image names the first file it cuts.
    const RunResult cut = runLexoconv({"all", dir / "cut.iso", dir.path});
    EXPECT_NE(cut.output.find(sjis("' が途中で切れています\n")), std::string::npos) << cut.output;
}

// A dictionary of an image that fails is left out as from a folder, its
// message naming the image and the file inside it.
TEST(DiscImageSource, AFailingDictionaryIsLeftOut) {
    TempDir dir;
    const Source& folder = discOf({1, 36}, 40);
    fs::copy(folder.path, dir / "tree", fs::copy_options::recursive);
    testsupport::writeFileBytes(dir / "tree/kendata/vodiri36.dat", "");
    std::string error;
    ASSERT_TRUE(sample::writeIsoImage(dir / "tree", dir / "disc.iso", sample::IsoNames::plain, error)) << error;
    testsupport::makeDirectories(dir / "volume");
    const RunResult run = runLexoconv({"all", dir / "disc.iso", dir / "volume"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(sjis("エラー: 変換元辞書ファイル '") + dir.path + "/disc.iso:/KENDATA/VODIRI36.DAT;1" +
                              sjis("' に項目がありません\n")),
              std::string::npos)
        << run.output;
    const std::string catalog = catalogOf(dir / "volume");
    ASSERT_EQ(countOf(catalog), 1);
    EXPECT_EQ(nameIn(catalog, 0), "VODIRI01");
}

}  // namespace
