#include "fuzz_seeds.h"

#include "bad_inputs.h"
#include "harness.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/workbook.h"

namespace fuzzseeds {

namespace {

namespace fs = std::filesystem;

// Parts a mutation gains nothing from; dropping them keeps the parts-text seeds small.
bool is_boilerplate(const std::string& name) {
    return name.starts_with("docProps/") || name.starts_with("xl/theme/");
}

std::string slim_parts_text(const fs::path& xlsx) {
    std::vector<fuzzing::ZipPart> parts;
    for (const std::string& name : checks::entry_names(xlsx)) {
        if (!is_boilerplate(name)) parts.push_back({name, checks::entry_text(xlsx, name), {}, {}});
    }
    return fuzzing::parts_text(parts);
}

// Writes `xlsx` into the target folder as it is and as slim parts text.
void add_both_forms(const fs::path& target, const std::string& stem, const fs::path& xlsx) {
    fs::copy_file(xlsx, target / (stem + ".xlsx"), fs::copy_options::overwrite_existing);
    testsupport::write_bytes(target / (stem + ".parts"), slim_parts_text(xlsx));
}

}  // namespace

void write_seeds(const fs::path& folder) {
    for (const std::string& target : TARGETS) fs::create_directories(folder / target);
    const fs::path load = folder / "load_workbook";
    const fs::path forces = folder / "read_member_forces";
    const fs::path shared = folder / "convert_shared_strings";
    testsupport::TempDir work;

    const fs::path tiny_saf = work.file("tiny saf.xlsx");
    fixtures::write_workbook(
        tiny_saf, fixtures::saf_workbook({.members = 1, .load_cases = 1, .combinations = 1}));
    add_both_forms(load, "good-tiny-saf", tiny_saf);
    const fs::path saf = work.file("saf.xlsx");
    badinput::write_good_saf(saf);
    add_both_forms(load, "good-saf", saf);
    add_both_forms(shared, "shared-strings-already", tiny_saf);

    const fs::path tiny_forces = work.file("tiny forces.xlsx");
    fixtures::ForcesModel tiny;
    tiny.members = 1;
    tiny.combinations = 1;
    tiny.sections = 2;
    tiny.flagged = {1};
    fixtures::write_workbook(tiny_forces, fixtures::forces_workbook(tiny));
    add_both_forms(forces, "good-tiny-forces", tiny_forces);
    const fs::path forces_file = work.file("forces.xlsx");
    badinput::write_good_forces(forces_file);
    add_both_forms(forces, "good-forces", forces_file);

    // What the conversion reads in a run: our own save, every text cell inline.
    const fs::path saved = work.file("saved.xlsx");
    xlsx::Workbook::load(tiny_saf).save(saved);
    add_both_forms(shared, "saved-inline-strings", saved);
    add_both_forms(load, "saved-inline-strings", saved);

    for (const badinput::BadInput& bad : badinput::catalogue()) {
        const fs::path file = work.file("bad.xlsx");
        fs::remove_all(file);
        bad.write(file);
        if (!fs::is_regular_file(file)) continue;
        std::string stem = "bad-";
        for (const char ch : bad.name) stem += ch == ' ' ? '-' : ch;
        for (const std::string& target : TARGETS) {
            fs::copy_file(file, folder / target / (stem + ".xlsx"),
                          fs::copy_options::overwrite_existing);
        }
    }
}

}  // namespace fuzzseeds
