// The column table of the result sheet: the layout the importer reads, and the lookups that
// every reader of the table uses.
#include "saf/result_columns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using saf::ResultForce;
using saf::ResultSource;

// ResultInternalForce1D as the importer reads it: one row here for each column of the table.
TEST(ResultColumns, HoldTheImportersLayoutInSheetOrder) {
    // text is set only for the fixed_text columns, whose words belong to the column itself;
    // nullptr means there is nothing to compare.
    const struct {
        const char* header;
        ResultSource source;
        const char* text;
    } expected[] = {
        {"Result on", ResultSource::fixed_text, "On beam"},
        {"Member", ResultSource::member_label, nullptr},
        {"Member rib", ResultSource::none, nullptr},
        {"Result for", ResultSource::fixed_text, "Load case"},
        {"Load case", ResultSource::load_case_name, nullptr},
        {"Load combination", ResultSource::none, nullptr},
        {"Combination key", ResultSource::none, nullptr},
        {"Section at [m]", ResultSource::section_position, nullptr},
        {"Index", ResultSource::row_index, nullptr},
        {"N [kN]", ResultSource::force, nullptr},
        {"Vy [kN]", ResultSource::force, nullptr},
        {"Vz [kN]", ResultSource::force, nullptr},
        {"Mx [kNm]", ResultSource::force, nullptr},
        {"My [kNm]", ResultSource::force, nullptr},
        {"Mz [kNm]", ResultSource::force, nullptr},
    };
    // This must stop the test when it fails: the loop below indexes RESULT_COLUMNS up to the
    // length of this list and would read past the end of a shorter table.
    ASSERT_EQ(saf::RESULT_COLUMNS.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].header);
        const saf::ResultColumn& column = saf::RESULT_COLUMNS[i];
        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(column.header, expected[i].header);
        EXPECT_EQ(column.source, expected[i].source);
        if (expected[i].text != nullptr) {
            EXPECT_STREQ(column.text, expected[i].text);
        }
    }
}

// Runs each column through the lookups in both directions, from header to number and back, so that
// the table and its lookups cannot drift apart.
TEST(ResultColumns, EveryColumnIsFoundByWhatItHolds) {
    std::set<std::string> headers;
    std::set<ResultForce> forces;
    for (std::size_t i = 0; i < saf::RESULT_COLUMNS.size(); ++i) {
        const saf::ResultColumn& column = saf::RESULT_COLUMNS[i];
        SCOPED_TRACE(column.header);
        // Sheet columns count from 1: index 0 is column 1, and "N [kN]" at index 9 is column 10.
        // That leaves 0 free as the answer for an unknown header.
        const auto sheet_column = static_cast<std::uint32_t>(i + 1);
        // insert reports false for a header already seen. With a duplicate, a lookup by header
        // could return only one of the two columns.
        EXPECT_TRUE(headers.insert(column.header).second) << "a header twice";
        EXPECT_EQ(saf::result_column(column.header), sheet_column);
        EXPECT_STREQ(saf::result_header(sheet_column), column.header);
        EXPECT_EQ(saf::result_headers().at(i), column.header);
        if (column.source == ResultSource::force) {
            EXPECT_TRUE(forces.insert(column.force).second) << "a force twice";
            EXPECT_EQ(saf::result_force_column(column.force), sheet_column);
            // A force's header names it and then its unit in brackets, "N [kN]", as the force
            // diagrams take them apart.
            const std::string header = column.header;
            EXPECT_NE(header.find(" ["), std::string::npos);
            EXPECT_TRUE(header.ends_with("N]") || header.ends_with("Nm]"));
        }
    }
    // No force came up twice, so reaching the full count means that each one has a column.
    EXPECT_EQ(forces.size(), saf::RESULT_FORCE_COUNT);
    EXPECT_EQ(saf::result_column("no such header"), 0u);
}

// Each field gets its own value from 1 to 6, so mixing up two fields changes a result: vz stands
// at index 2 of the order and must give 3.
TEST(ResultColumns, AForceIsTakenFromItsOwnFieldOfTheRow) {
    forces::ForceRow row;
    row.N_kN = 1;
    row.Vy_kN = 2;
    row.Vz_kN = 3;
    row.Mx_kNm = 4;
    row.My_kNm = 5;
    row.Mz_kNm = 6;
    const ResultForce order[] = {ResultForce::n,  ResultForce::vy, ResultForce::vz,
                                 ResultForce::mx, ResultForce::my, ResultForce::mz};
    for (std::size_t f = 0; f < std::size(order); ++f) {
        EXPECT_EQ(saf::result_force(row, order[f]), static_cast<double>(f + 1));
    }
}

}  // namespace
