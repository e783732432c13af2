// Fuzzes the disc image layer over an arbitrary image: libcdio parses the
// volume; the layer reads the container, checks the table of names and
// extents and reads the files. The first input byte chooses the container
// of the rest (its value mod 4): 0 an .iso, 1 a .bin of raw MODE1/2352
// sectors behind a cue sheet, 2 a .bin of MODE1/2048 sectors behind one,
// 3 a Nero image.
//
// Checked: a held image's every file opens and reads whole, its size as the
// table says, from inside the image (the checks keep every extent there),
// its name resolves to itself, and a refused image comes with the place of
// its fault.
#include <string>

#include "platform/disc_image.h"
#include "platform/platform.h"
#include "sample/sample_images.h"
#include "fuzz_support.h"

using namespace lexoconv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string dir = fuzz::freshDir("image");
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string image;
    switch (data[0] % 4) {
        case 0: image = dir + "disc.iso"; fuzz::writeFile(image, bytes); break;
        case 1:
        case 2: {
            const auto mode = data[0] % 4 == 1 ? sample::CueMode::raw2352 : sample::CueMode::cooked2048;
            image = dir + "disc.cue";
            fuzz::writeFile(dir + "disc.bin", bytes);
            fuzz::writeFile(image, sample::cueSheetText("disc.bin", mode));
            break;
        }
        default: image = dir + "disc.nrg"; fuzz::writeFile(image, bytes); break;
    }
    const platform::ImageProblem problem = platform::holdSourceImage(image);
    if (problem.fault != platform::ImageFault::none) {
        if (problem.where.compare(0, dir.size(), dir) != 0) fuzz::finding("a fault without its place: " + problem.where);
        return 0;
    }
    for (const platform::ImageEntry& entry : platform::heldImageEntries(image)) {
        if (entry.directory) continue;
        const std::string path = image + ":" + entry.path;
        if (platform::resolveSourcePath(image + "/", entry.path.substr(1)) != path) {
            fuzz::finding("a name of the table does not resolve to itself: " + entry.path);
        }
        platform::FileHandle file;
        if (!platform::openFile(file, path, platform::OpenMode::read)) {
            fuzz::finding("a file of the table does not open: " + entry.path);
        }
        if (platform::fileSize(file) != entry.size) fuzz::finding("a file's size is not the table's: " + entry.path);
        std::string got(static_cast<std::size_t>(entry.size) + 1, '\0');
        if (platform::readFile(file, got.data(), got.size()) != entry.size) {
            fuzz::finding("a file of the table reads short: " + entry.path);
        }
        platform::closeFile(file);
    }
    platform::releaseSourceImages();
    return 0;
}
