#include "e2e/e2e_run.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

#include "saf/result_columns.h"
#include "support/temp_dir.h"

namespace e2e {

namespace {

std::string member_name(int number) { return "M" + std::to_string(number); }

}  // namespace

Run run_pair(const std::filesystem::path& folder, const fixtures::WorkbookSpec& saf,
             const fixtures::WorkbookSpec& forces) {
    const auto staged_saf = folder / "staged saf.xlsx";
    const auto staged_forces = folder / "staged forces.xlsx";
    fixtures::write_workbook(staged_saf, saf);
    fixtures::write_workbook(staged_forces, forces);
    return run_files(folder, staged_saf, staged_forces);
}

Run run_files(const std::filesystem::path& folder, const std::filesystem::path& saf,
              const std::filesystem::path& forces) {
    Run run;
    run.saf = folder / std::filesystem::path(u8"Tower SAF ä.xlsx");
    run.forces = folder / std::filesystem::path(u8"Member forces é.xlsx");
    const auto out_folder = folder / std::filesystem::path(u8"Ergebnis ö");
    std::filesystem::create_directories(out_folder);
    run.out = out_folder / std::filesystem::path(u8"Combined ü.xlsx");
    std::filesystem::copy_file(saf, run.saf);
    std::filesystem::copy_file(forces, run.forces);
    run.saf_bytes = testsupport::read_bytes(run.saf);
    run.forces_bytes = testsupport::read_bytes(run.forces);
    bool writing = false;  // the result sheet's stage has begun (its start is no report of rows)
    run.result = pipeline::run_pipeline(
        run.saf, run.forces, run.out, [&](const std::string& line) { run.status.push_back(line); },
        [&](const pipeline::Progress& progress) {
            if (progress.stage != pipeline::Stage::writing_results) return;
            if (writing) run.progress.emplace_back(progress.done, progress.total);
            writing = true;
        });
    return run;
}

std::vector<ResultRow> expected_result_rows(const fixtures::SafModel& saf,
                                            const fixtures::ForcesModel& forces,
                                            double force_factor, double moment_factor) {
    using Key = std::tuple<std::string, std::int64_t, std::int64_t>;
    std::vector<std::pair<Key, ResultRow>> keyed;
    const auto max_sec = static_cast<double>(forces.sections);
    for (std::int64_t lc = 1; lc <= forces.combinations; ++lc) {
        for (int m = 1; m <= forces.members; ++m) {
            for (std::int64_t sec = 1; sec <= forces.sections; ++sec) {
                if (m > saf.members || lc > saf.combinations) continue;
                const auto raw = [&](fixtures::Force force) {
                    return fixtures::section_force(lc, m, sec, force);
                };
                ResultRow row;
                row.member = member_name(m);
                row.load_case = "LComb" + std::to_string(lc);
                const double fraction =
                    max_sec < 2 ? 0.0 : static_cast<double>(sec - 1) / (max_sec - 1);
                row.position = fraction * saf.member_length;
                row.forces = {-raw(fixtures::Force::axial) * force_factor,
                              -raw(fixtures::Force::z_shear) * force_factor,
                              raw(fixtures::Force::y_shear) * force_factor,
                              raw(fixtures::Force::torque) * moment_factor,
                              -raw(fixtures::Force::zz_moment) * moment_factor,
                              -raw(fixtures::Force::yy_moment) * moment_factor};
                keyed.emplace_back(Key{row.member, lc, sec}, row);
            }
        }
    }
    // Member labels compare by character code (M10 before M2), numbers as numbers.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ResultRow> rows;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        auto row = keyed[i].second;
        const bool same_pair = !rows.empty() && rows.back().member == row.member &&
                               rows.back().load_case == row.load_case;
        row.index = same_pair ? rows.back().index + 1 : 1;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> result_headers() { return saf::result_headers(); }

double number(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return value;
}

::testing::AssertionResult result_rows_match(const checks::SheetValues& sheet,
                                             const std::vector<ResultRow>& expected) {
    if (sheet.empty() || sheet.front() != result_headers()) {
        return ::testing::AssertionFailure() << "the result sheet's header row differs";
    }
    if (sheet.size() != expected.size() + 1) {
        return ::testing::AssertionFailure() << "the result sheet holds " << sheet.size() - 1
                                             << " data rows, expected " << expected.size();
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& got = sheet[i + 1];
        const auto& want = expected[i];
        // The cells the row should hold, laid out by the column table: a text, or a number.
        std::vector<std::string> texts;
        std::vector<double> numbers;
        for (const saf::ResultColumn& column : saf::RESULT_COLUMNS) {
            switch (column.source) {
                case saf::ResultSource::none:
                    texts.emplace_back();
                    break;
                case saf::ResultSource::fixed_text:
                    texts.emplace_back(column.text);
                    break;
                case saf::ResultSource::member_label:
                    texts.push_back(want.member);
                    break;
                case saf::ResultSource::load_case_name:
                    texts.push_back(want.load_case);
                    break;
                case saf::ResultSource::section_position:
                    numbers.push_back(want.position);
                    break;
                case saf::ResultSource::row_index:
                    numbers.push_back(want.index);
                    break;
                case saf::ResultSource::force:
                    numbers.push_back(want.forces[static_cast<std::size_t>(column.force)]);
                    break;
            }
        }
        bool same = got.size() == saf::RESULT_COLUMNS.size();
        std::size_t next_text = 0;
        std::size_t next_number = 0;
        for (std::size_t c = 0; same && c < saf::RESULT_COLUMNS.size(); ++c) {
            const saf::ResultSource source = saf::RESULT_COLUMNS[c].source;
            const bool numeric = source == saf::ResultSource::section_position ||
                                 source == saf::ResultSource::row_index ||
                                 source == saf::ResultSource::force;
            same =
                numeric ? number(got[c]) == numbers[next_number++] : got[c] == texts[next_text++];
        }
        if (!same) {
            auto failure = ::testing::AssertionFailure();
            failure << "sheet row " << i + 2 << " differs:\n  got     ";
            for (const auto& cell : got) failure << "[" << cell << "]";
            failure << "\n  expected ";
            for (const auto& text : texts) failure << "[" << text << "]";
            for (const auto value : numbers) failure << "[" << value << "]";
            return failure;
        }
    }
    return ::testing::AssertionSuccess();
}

std::map<std::string, std::string> expect_readers_accept(
    const std::filesystem::path& out, const std::vector<std::string>& check_findings) {
    EXPECT_TRUE(checks::validates_against_schemas(out));
    EXPECT_TRUE(checks::package_consistent(out));
    EXPECT_TRUE(checks::all_text_cells_shared(out));
    EXPECT_TRUE(checks::tables_span_sheet_data(out));
    if (check_findings.empty()) {
        EXPECT_TRUE(checks::import_ready(out));
    } else {
        EXPECT_EQ(checks::import_findings(out), check_findings);
    }
    const auto view = checks::read_with_openpyxl(out);
    EXPECT_TRUE(view.warnings.empty())
        << "openpyxl: " << (view.warnings.empty() ? "" : view.warnings.front());
    if (!checks::libreoffice_available()) return {};
    return checks::convert_with_libreoffice(out, view.sheet_names);
}

}  // namespace e2e
