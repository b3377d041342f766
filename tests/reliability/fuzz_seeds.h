// Seed inputs of the fuzz targets, written from the fixtures: good workbooks (as ZIP and as
// parts text), the workbook our own save writes, and every bad input of the catalogue.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fuzzseeds {

/// The fuzz targets, each named as its folder of seeds and its corpus folder under tests/data/bad.
inline const std::vector<std::string> TARGETS = {"load_workbook", "read_member_forces",
                                                 "convert_shared_strings"};

/// Writes the seeds into `folder`/{target}/, creating the folders.
void write_seeds(const std::filesystem::path& folder);

}  // namespace fuzzseeds
