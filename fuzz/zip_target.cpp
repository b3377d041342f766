// The target on the ZIP layer: a package's raw bytes read in memory, its directory, every entry
// read whole and streamed in small chunks, and the workbook's map of parts.
#include <filesystem>
#include <memory>

#include "harness.h"
#include "target_support.h"
#include "xlsx/package/package_map.h"
#include "xlsx/zip/zip_reader.h"

namespace fuzzing {

namespace {

// Small enough that an entry of a few kilobytes is inflated on a thread of its own.
constexpr std::size_t SMALL_CHUNK = 1024;
// Entries read per input: a directory of thousands of entries takes long and finds no more.
constexpr std::size_t ENTRIES_READ = 64;

std::filesystem::path input_path() {
    return std::filesystem::path(std::u8string(INPUT_FILE.begin(), INPUT_FILE.end()));
}

}  // namespace

void zip(std::string_view input) {
    std::unique_ptr<xlsx::ZipReader> package;
    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] {
            package = std::make_unique<xlsx::ZipReader>(input, input_path());
        })) {
        return;
    }
    const std::vector<std::string>& names = package->entry_names();
    for (std::size_t i = 0; i < names.size() && i < ENTRIES_READ; ++i) {
        const std::string& name = names[i];
        expect(package->contains(name), "the package does not contain its entry " + name);
        // Read whole or in small chunks, an entry gives the same bytes or fails alike.
        std::string whole;
        const bool read =
            succeeds_or_fails_clearly(INPUT_FILE, [&] { whole = package->read(name); });
        std::string streamed;
        const bool streams = succeeds_or_fails_clearly(INPUT_FILE, [&] {
            package->stream(
                name, [&](std::string_view chunk) { streamed.append(chunk); }, SMALL_CHUNK);
        });
        expect(read == streams && (!read || whole == streamed),
               "entry " + name + " reads otherwise in small chunks");
        expect(!read || whole.size() == package->declared_size(name),
               "entry " + name + " holds another number of bytes than its directory declares");
    }
    succeeds_or_fails_clearly(INPUT_FILE, [&] { xlsx::read_package_map(*package); });
}

}  // namespace fuzzing
