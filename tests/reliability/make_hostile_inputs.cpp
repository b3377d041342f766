// Writes every bad input of the catalogue and of the sweep, for scripts/hostile-sweep.sh:
// make_hostile_inputs FOLDER [NAME-PART]. FOLDER receives the good pair ("good SAF.xlsx",
// "good Forces.xlsx"), one file per case and "cases.tsv": one line per case with its name, the
// role of its file (saf or forces), how a run on it must end and the file's name. With NAME-PART,
// only the cases whose names hold it.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "bad_inputs.h"

namespace {

const char* outcome_word(badinput::Outcome outcome) {
    switch (outcome) {
        case badinput::Outcome::not_a_workbook:
            return "not-a-workbook";
        case badinput::Outcome::not_readable:
            return "not-readable";
        case badinput::Outcome::missing_sheet:
            return "missing-sheet";
        case badinput::Outcome::clear_failure:
            return "clear-failure";
        case badinput::Outcome::succeeds:
            return "succeeds";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: make_hostile_inputs FOLDER [NAME-PART]\n";
        return 2;
    }
    namespace fs = std::filesystem;
    try {
        const fs::path folder = argv[1];
        const std::string part = argc == 3 ? argv[2] : "";
        fs::create_directories(folder);
        badinput::write_good_saf(folder / "good SAF.xlsx");
        badinput::write_good_forces(folder / "good Forces.xlsx");
        std::ofstream list(folder / "cases.tsv");
        int number = 0;
        for (const auto* cases : {&badinput::sweep_catalogue(), &badinput::catalogue()}) {
            for (const badinput::BadInput& c : *cases) {
                ++number;
                if (c.name.find(part) == std::string::npos) continue;
                const std::string file = "case " + std::to_string(number) + ".xlsx";
                fs::remove_all(folder / file);
                c.write(folder / file);
                list << c.name << '\t' << (c.role == badinput::Role::saf ? "saf" : "forces") << '\t'
                     << outcome_word(c.outcome) << '\t' << file << '\n';
                std::cerr << "written: " << c.name << '\n';
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "make_hostile_inputs: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
