// Every bad input of the catalogue through a whole run: a clear message that names the file, no
// crash, nothing written at the output path, both inputs byte for byte as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "bad_inputs.h"
#include "common/format.h"
#include "pipeline/input_checks.h"
#include "pipeline/run_pipeline.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/workbook.h"

namespace badinput {
void PrintTo(const BadInput& bad, std::ostream* os) { *os << bad.name; }
}  // namespace badinput

namespace {

namespace fs = std::filesystem;
using badinput::BadInput;
using badinput::Outcome;
using badinput::Role;
using corvenna::path_text;

const std::string PREVIOUS_OUTPUT = "the combined file of an earlier run";

std::optional<std::string> bytes_if_file(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    return testsupport::read_bytes(path);
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(path_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string test_name(const ::testing::TestParamInfo<BadInput>& info) {
    std::string name;
    for (const char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

class BadInputRun : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override {
        const BadInput& bad = GetParam();
        fs::create_directory(input_dir());
        fs::create_directory(output_dir());
        saf_ = input_dir() / "Tower SAF.xlsx";
        forces_ = input_dir() / "Tower Member Forces.xlsx";
        badinput::write_good_saf(saf_);
        badinput::write_good_forces(forces_);
        const fs::path& bad_path = bad.role == Role::saf ? saf_ : forces_;
        fs::remove(bad_path);
        bad.write(bad_path);
        testsupport::write_bytes(out_, PREVIOUS_OUTPUT);
        saf_before_ = bytes_if_file(saf_);
        forces_before_ = bytes_if_file(forces_);
        inputs_before_ = listing(input_dir());
    }

    fs::path input_dir() const { return dir_.path() / "inputs"; }
    fs::path output_dir() const { return dir_.path() / fs::path(u8"résultats"); }
    const fs::path& bad_path() const { return GetParam().role == Role::saf ? saf_ : forces_; }
    std::string role() const {
        return GetParam().role == Role::saf ? pipeline::SAF_ROLE : pipeline::FORCES_ROLE;
    }

    testsupport::TempDir dir_;
    fs::path saf_;
    fs::path forces_;
    fs::path out_ = output_dir() / fs::path(u8"combined ü.xlsx");
    std::optional<std::string> saf_before_;
    std::optional<std::string> forces_before_;
    std::vector<std::string> inputs_before_;
    std::vector<std::string> status_;
};

void expect_holds(const std::string& message, const std::string& part) {
    EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' is not in the message:\n"
                                                     << message;
}

TEST_P(BadInputRun, EndsAsExpectedAndTouchesNothing) {
    const BadInput& bad = GetParam();
    std::optional<pipeline::RunResult> result;
    std::string message;
    bool input_file_error = false;
    bool runtime_error = false;
    try {
        result = pipeline::run_pipeline(saf_, forces_, out_,
                                        [&](const std::string& line) { status_.push_back(line); });
    } catch (const pipeline::InputFileError& error) {
        input_file_error = runtime_error = true;
        message = error.what();
    } catch (const std::runtime_error& error) {
        runtime_error = true;
        message = error.what();
    } catch (const std::exception& error) {
        message = error.what();
    }

    // The inputs are only ever read.
    EXPECT_EQ(bytes_if_file(saf_), saf_before_);
    EXPECT_EQ(bytes_if_file(forces_), forces_before_);
    EXPECT_EQ(listing(input_dir()), inputs_before_);

    if (bad.outcome == Outcome::succeeds) {
        ASSERT_TRUE(result.has_value()) << message;
        EXPECT_EQ(result->rows_written, bad.rows_written);
        EXPECT_EQ(result->force_rows, bad.rows_written == 0 ? 0 : badinput::GOOD_FORCE_ROWS);
        EXPECT_EQ(listing(output_dir()), std::vector<std::string>{"combined ü.xlsx"});
        // The odd input leaves nothing odd in the output: Excel's rules, rows and cells in order
        // for a strict reader, and openpyxl reading it. (The schemas are checked on the
        // end-to-end outputs; these outputs differ from those only in cells.)
        EXPECT_TRUE(checks::package_consistent(out_));
        EXPECT_TRUE(checks::all_text_cells_shared(out_));
        EXPECT_TRUE(checks::import_ready(out_));
        for (const std::string& sheet : xlsx::Workbook::read_sheet_names(out_)) {
            EXPECT_NO_THROW(xlsx::read_sheet_rows(
                out_, sheet, [](std::uint32_t, std::span<const xlsx::StreamCell>) {}))
                << sheet;
        }
        SKIP_WITHOUT_OUTSIDE_READERS();
        const std::vector<std::string> sheets = checks::read_with_openpyxl(out_).sheet_names;
        EXPECT_NE(std::find(sheets.begin(), sheets.end(), "ResultInternalForce1D"), sheets.end());
        return;
    }

    ASSERT_FALSE(result.has_value()) << "the run succeeded";
    EXPECT_TRUE(runtime_error) << "a failure that is no message for the user: " << message;
    const std::string path = path_text(bad_path());
    switch (bad.outcome) {
        case Outcome::not_a_workbook:
            EXPECT_TRUE(input_file_error);
            expect_holds(
                message,
                "The " + role() + " could not be opened as an Excel file:\n\n    " + path + "\n\n");
            break;
        case Outcome::not_readable:
            EXPECT_TRUE(input_file_error);
            expect_holds(message, "The " + role() + " could not be read:\n\n    " + path + "\n\n");
            break;
        case Outcome::missing_sheet:
            EXPECT_TRUE(input_file_error);
            expect_holds(message, bad.role == Role::saf
                                      ? "The RISA SAF file is missing sheet(s)"
                                      : "The Member Section Forces file has no 'Sections' sheet.");
            break;
        case Outcome::clear_failure:
            EXPECT_FALSE(input_file_error) << message;
            expect_holds(message, path);
            break;
        case Outcome::succeeds:
            break;
    }
    for (const std::string& part : bad.message) expect_holds(message, part);

    // Nothing was written: the earlier output is intact and no temporary file is left.
    EXPECT_EQ(testsupport::read_bytes(out_), PREVIOUS_OUTPUT);
    EXPECT_EQ(listing(output_dir()), std::vector<std::string>{"combined ü.xlsx"});
    // The failure ends the run at the stage that reads the bad file, and reaches the caller only
    // through the exception: every fault of the SAF file is found by the input checks, which load
    // it; one of the forces file is found there or where its sheet is read.
    if (bad.role == Role::saf) {
        EXPECT_EQ(status_, std::vector<std::string>{"Checking input files..."});
    } else {
        ASSERT_FALSE(status_.empty());
        EXPECT_TRUE(status_.back() == "Checking input files..." ||
                    status_.back() == "Reading and transforming member forces...")
            << status_.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, BadInputRun, ::testing::ValuesIn(badinput::catalogue()),
                         test_name);

}  // namespace
