// Writes the seed inputs of the fuzz targets: make_fuzz_seeds FOLDER (one subfolder per target).
#include <exception>
#include <filesystem>
#include <iostream>

#include "fuzz_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds FOLDER\n";
        return 2;
    }
    try {
        fuzzseeds::write_seeds(argv[1],
                               std::filesystem::path(CORVENNA_SOURCE_DIR) / "tests/data/bad");
    } catch (const std::exception& error) {
        std::cerr << "make_fuzz_seeds: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
