// Writes the bundled example pair (Tower_SAF.xlsx, Tower_MemberForces.xlsx) into the folder
// given as the only argument, by default the sources' examples/ folder.
#include <exception>
#include <filesystem>
#include <iostream>

#include "support/fixtures.h"

namespace {

// A small tower: six members, three load cases, four combinations of which one carries
// RISA-3D's flag, five sections per member.
const fixtures::SafModel TOWER_MODEL{.members = 6, .load_cases = 3, .combinations = 4, .member_length = 3.5};
const fixtures::ForcesModel TOWER_FORCES{
    .members = 6, .combinations = 4, .sections = 5, .flagged = {3}, .force_unit = "k", .moment_unit = "k-in"};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: make_examples [folder]\n";
        return 2;
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : CORVENNA_SOURCE_DIR "/examples";
    try {
        std::filesystem::create_directories(folder);
        fixtures::write_workbook(folder / "Tower_SAF.xlsx", fixtures::saf_workbook(TOWER_MODEL));
        fixtures::write_workbook(folder / "Tower_MemberForces.xlsx", fixtures::forces_workbook(TOWER_FORCES));
    } catch (const std::exception& error) {
        std::cerr << "make_examples: " << error.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << (folder / "Tower_SAF.xlsx").string() << " and "
              << (folder / "Tower_MemberForces.xlsx").string() << "\n";
    return 0;
}
