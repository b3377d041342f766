// Runs a fuzz target once on each input, without libFuzzer: in any build of the tests, to
// reproduce a finding or to measure what a corpus reaches.
//   fuzz_replay TARGET FILE_OR_FOLDER...
// Prints each finding with its input and the number of inputs run; exits 1 when an input found
// something, 2 on wrong arguments.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files named, and those in the folders named (not below them), in name order.
std::vector<fs::path> inputs_of(const std::vector<fs::path>& places) {
    std::vector<fs::path> files;
    for (const fs::path& place : places) {
        if (!fs::is_directory(place)) {
            files.push_back(place);
            continue;
        }
        std::vector<fs::path> in_folder;
        for (const fs::directory_entry& entry : fs::directory_iterator(place)) {
            if (entry.is_regular_file()) in_folder.push_back(entry.path());
        }
        std::sort(in_folder.begin(), in_folder.end());
        files.insert(files.end(), in_folder.begin(), in_folder.end());
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const fuzzing::Target* target = nullptr;
    for (const fuzzing::Target& each : fuzzing::targets()) {
        if (argc > 1 && each.name == argv[1]) target = &each;
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET FILE_OR_FOLDER...\ntargets:");
        for (const fuzzing::Target& each : fuzzing::targets())
            std::fprintf(stderr, " %s", each.name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::size_t runs = 0;
    std::size_t findings = 0;
    for (const fs::path& input : inputs_of({argv + 2, argv + argc})) {
        ++runs;
        try {
            target->run(read_file(input));
        } catch (const std::exception& error) {
            ++findings;
            std::fprintf(stderr, "==finding== %s: %s\n", input.string().c_str(), error.what());
        }
    }
    std::printf("%s: %zu inputs, %zu findings\n", target->name.c_str(), runs, findings);
    return findings == 0 ? 0 : 1;
}
