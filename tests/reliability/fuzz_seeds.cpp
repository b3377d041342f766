#include "fuzz_seeds.h"

#include <functional>
#include <set>
#include <tuple>
#include <utility>

#include "bad_inputs.h"
#include "harness.h"
#include "rows_script.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/workbook.h"
#include "xlsx/zip/zip_reader.h"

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

// The part-level target that reads an entry of that name, or none.
std::vector<std::string> part_targets_of(const std::string& entry) {
    if (entry == "[Content_Types].xml") return {"content_types"};
    if (entry.ends_with(".rels")) return {"relationships"};
    if (!entry.ends_with(".xml")) return {};
    if (entry.find("worksheets/") != std::string::npos)
        return {"sheet_data", "sheet_rows", "sheet_shared_strings"};
    if (entry.find("sharedStrings") != std::string::npos) return {"shared_strings"};
    if (entry.ends_with("workbook.xml")) return {"workbook_part"};
    if (entry.find("tables/") != std::string::npos) return {"table"};
    return {};
}

// Seeds of the part-level targets, split from packages: each part that a target reads, and the
// package's raw bytes for the ZIP layer. A part goes into a target's folder once, however many
// packages hold it.
class PartSeeds {
public:
    explicit PartSeeds(fs::path folder) : folder_(std::move(folder)) {}

    void split(const fs::path& package, const std::string& stem) {
        const std::string bytes = testsupport::read_bytes(package);
        if (bytes.starts_with("PK")) add("zip", stem + ".zip", bytes);
        try {
            const xlsx::ZipReader zip(package);
            for (const std::string& entry : zip.entry_names()) {
                for (const std::string& target : part_targets_of(entry)) {
                    std::string name = entry;
                    for (char& ch : name) ch = ch == '/' || ch == '[' || ch == ']' ? '-' : ch;
                    add(target, stem + "-" + name, zip.read(entry));
                }
            }
        } catch (const std::exception&) {
            // a package damaged on purpose gives what it can
        }
        // The member forces sheet as the row reader delivers it, up to any fault in it.
        std::string script;
        std::uint32_t lines = 0;
        try {
            xlsx::read_sheet_rows(package, "Sections",
                                  [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
                                      fuzzing::append_script_row(script, lines, row, cells);
                                  });
        } catch (const std::exception&) {
            // the rows before the fault
        }
        if (!script.empty()) add("member_force_rows", stem + ".rows", script);
    }

private:
    void add(const std::string& target, const std::string& name, const std::string& bytes) {
        if (!written_.insert({target, std::hash<std::string>{}(bytes)}).second) return;
        testsupport::write_bytes(folder_ / target / name, bytes);
    }

    fs::path folder_;
    std::set<std::pair<std::string, std::size_t>> written_;
};

}  // namespace

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (const fuzzing::Target& target : fuzzing::targets()) names.push_back(target.name);
    return names;
}

void write_seeds(const fs::path& folder, const fs::path& found_faults) {
    for (const std::string& target : target_names()) fs::create_directories(folder / target);
    const fs::path load = folder / "load_workbook";
    const fs::path forces = folder / "read_member_forces";
    const fs::path shared = folder / "convert_shared_strings";
    PartSeeds parts(folder);
    testsupport::TempDir work;

    const fs::path tiny_saf = work.file("tiny saf.xlsx");
    fixtures::write_workbook(
        tiny_saf, fixtures::saf_workbook({.members = 1, .load_cases = 1, .combinations = 1}));
    add_both_forms(load, "good-tiny-saf", tiny_saf);
    parts.split(tiny_saf, "good-tiny-saf");
    const fs::path saf = work.file("saf.xlsx");
    badinput::write_good_saf(saf);
    add_both_forms(load, "good-saf", saf);
    parts.split(saf, "good-saf");
    add_both_forms(shared, "shared-strings-already", tiny_saf);
    const fs::path convert = folder / "convert";
    add_both_forms(convert, "good-tiny-saf", tiny_saf);
    add_both_forms(convert, "good-saf", saf);

    const fs::path tiny_forces = work.file("tiny forces.xlsx");
    fixtures::ForcesModel tiny;
    tiny.members = 1;
    tiny.combinations = 1;
    tiny.sections = 2;
    tiny.flagged = {1};
    fixtures::write_workbook(tiny_forces, fixtures::forces_workbook(tiny));
    add_both_forms(forces, "good-tiny-forces", tiny_forces);
    parts.split(tiny_forces, "good-tiny-forces");
    // The same package in the other forms of ZIP that writers use: the checksum and sizes in
    // data descriptors after the data, and ZIP64 records.
    std::vector<fuzzing::ZipPart> entries;
    for (const std::string& name : checks::entry_names(tiny_forces))
        entries.push_back({name, checks::entry_text(tiny_forces, name), {}, {}});
    for (const auto& [stem, layout] :
         {std::pair{"good-tiny-forces-data-descriptors", fuzzing::ZipLayout::data_descriptors},
          std::pair{"good-tiny-forces-zip64", fuzzing::ZipLayout::zip64}}) {
        const fs::path file = forces / (std::string(stem) + ".xlsx");
        testsupport::write_bytes(file, fuzzing::zip_bytes(entries, layout));
        parts.split(file, stem);
    }
    const fs::path forces_file = work.file("forces.xlsx");
    badinput::write_good_forces(forces_file);
    add_both_forms(forces, "good-forces", forces_file);
    parts.split(forces_file, "good-forces");

    // The bundled example pair, as its users first meet the program.
    const fs::path examples = fs::path(CORVENNA_SOURCE_DIR) / "examples";
    for (const auto& [target, stem, file] :
         {std::tuple{load, "example-saf", "Tower_SAF.xlsx"},
          std::tuple{convert, "example-saf", "Tower_SAF.xlsx"},
          std::tuple{forces, "example-forces", "Tower_MemberForces.xlsx"}}) {
        add_both_forms(target, stem, examples / file);
        parts.split(examples / file, stem);
    }

    // What the conversion reads in a run: our own save, every text cell inline.
    const fs::path saved = work.file("saved.xlsx");
    xlsx::Workbook::load(tiny_saf).save(saved);
    add_both_forms(shared, "saved-inline-strings", saved);
    add_both_forms(load, "saved-inline-strings", saved);
    parts.split(saved, "saved-inline-strings");

    for (const badinput::BadInput& bad : badinput::catalogue()) {
        const fs::path file = work.file("bad.xlsx");
        fs::remove_all(file);
        bad.write(file);
        if (!fs::is_regular_file(file)) continue;
        std::string stem = "bad-";
        for (const char ch : bad.name) stem += ch == ' ' ? '-' : ch;
        for (const std::string& target : PACKAGE_TARGETS) {
            fs::copy_file(file, folder / target / (stem + ".xlsx"),
                          fs::copy_options::overwrite_existing);
        }
        parts.split(file, stem);
    }

    // The faults that fuzzing found in whole packages, split into their parts.
    for (const std::string& target : PACKAGE_TARGETS) {
        const fs::path found = found_faults / target;
        if (!fs::is_directory(found)) continue;
        for (const auto& entry : fs::directory_iterator(found)) {
            const fs::path file = work.file("found.xlsx");
            testsupport::write_bytes(
                file, fuzzing::package_from_input(testsupport::read_bytes(entry.path())));
            parts.split(file, "found-" + entry.path().stem().string());
        }
    }
}

}  // namespace fuzzseeds
