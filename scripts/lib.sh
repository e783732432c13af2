# Shared by the scripts: their argument handling and the Debian packages the
# build and the tests need.

# Each script sets USAGE (its synopsis and a few lines on what it does) and
# calls answer_help "$@" before it builds, installs or writes anything.
# -h or --help among the arguments: the usage on standard output, exit 0.
answer_help() {
    local argument
    for argument in "$@"; do
        case $argument in
            -h | --help) printf '%s\n' "$USAGE"; exit 0 ;;
        esac
    done
}

# A wrong use: what is wrong, then the usage, on standard error; exit 2.
usage_error() {  # MESSAGE
    printf 'scripts/%s: %s\n\n%s\n' "${0##*/}" "$1" "$USAGE" >&2
    exit 2
}

# For a script that takes no arguments: the first one is refused.
takes_no_arguments() {
    [ $# -eq 0 ] || usage_error "unknown argument: $1"
}

# Installs the packages that are missing, as root with apt-get; otherwise
# names them and exits 1.
ensure_packages() {
    local missing=()
    local package status
    for package in "$@"; do
        # Read whole: a pipe into grep -q could end dpkg-query by SIGPIPE, and
        # under pipefail an installed package would count as missing.
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || status=""
        [[ "$status" == *"install ok installed"* ]] || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them (apt-get install ${missing[*]}) and run this again." >&2
        exit 1
    fi
    echo "Installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the build needs (the tests and their tools included): the compiler,
# the test frameworks, the EB library the tests read volumes with, the
# headers of FreeType and fontconfig for -T, libpng for lexoconv-gaiji-sheet,
# libcdio's ISO 9660 library for a disc image as the source, libdeflate for
# the compressed book files of -z.
BUILD_PACKAGES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libeb16-dev zlib1g-dev libdeflate-dev
                libfreetype-dev libfontconfig-dev libpng-dev libbenchmark-dev libiso9660-dev libcdio-dev)
# What the tests need besides to run: the EB tools and eblook, the faces -T
# draws with, groff for the manual page check, genisoimage for the images of
# the sample discs.
TEST_PACKAGES=(eb-utils eblook fonts-ipafont-gothic fonts-dejavu-core groff-base genisoimage)
# What the fuzz targets need besides (scripts/fuzz): clang with libFuzzer.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# What scripts/bench needs besides: GNU time for the peak resident memory.
BENCH_PACKAGES=(time)

job_count() { nproc 2>/dev/null || echo 2; }
# The reader check (tests/e2e/goldendict_check.sh through scripts/goldendict)
# and the README's picture: GoldenDict under a private X server, driven by
# xdotool, its copied text read with xclip, the screen saved with xwd and
# ImageMagick.
READER_PACKAGES=(goldendict xvfb xdotool xclip x11-utils x11-apps imagemagick dbus-daemon)
# What the Windows build and its run under Wine need (scripts/test-windows):
# zlib for mingw-w64 compresses the book files of -z there.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64)
# What scripts/release needs besides the build's and the Windows round's
# packages: the Debian package tools and lintian, zip, and git for the source.
RELEASE_PACKAGES=(dpkg-dev lintian zip git)
