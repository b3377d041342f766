// Writes the bundled example pair (Tower_SAF.xlsx, Tower_MemberForces.xlsx: the small frame of
// example_frame.h) into the folder given as the only argument, by default the sources'
// examples/ folder.
#include <exception>
#include <filesystem>
#include <iostream>

#include "support/example_frame.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: make_examples [folder]\n";
        return 2;
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : CORVENNA_SOURCE_DIR "/examples";
    try {
        std::filesystem::create_directories(folder);
        fixtures::write_workbook(folder / "Tower_SAF.xlsx", fixtures::frame_saf_workbook());
        fixtures::write_workbook(folder / "Tower_MemberForces.xlsx",
                                 fixtures::frame_forces_workbook());
    } catch (const std::exception& error) {
        std::cerr << "make_examples: " << error.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << (folder / "Tower_SAF.xlsx").string() << " and "
              << (folder / "Tower_MemberForces.xlsx").string() << "\n";
    return 0;
}
