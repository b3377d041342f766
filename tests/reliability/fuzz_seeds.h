// Seed inputs of the fuzz targets, written from the fixtures: good workbooks (as ZIP and as
// parts text), the bundled examples, the workbook our own save writes, and every bad input of
// the catalogue; for the part-level targets, the parts of all of them and of the whole-package
// faults that fuzzing found.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fuzzseeds {

/// The fuzz targets, each named as its folder of seeds and its corpus folder under tests/data/bad.
std::vector<std::string> target_names();

/// The targets that read whole packages; the others read one part, or the rows of a sheet.
inline const std::vector<std::string> PACKAGE_TARGETS = {"load_workbook", "read_member_forces",
                                                         "convert_shared_strings", "convert"};

/// Writes the seeds into `folder`/{target}/, creating the folders; `found_faults` is the folder
/// of the faults that fuzzing found (tests/data/bad or a copy), one folder per target.
void write_seeds(const std::filesystem::path& folder, const std::filesystem::path& found_faults);

}  // namespace fuzzseeds
