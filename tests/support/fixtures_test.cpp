// The fixture builders produce what the other tests rely on: the SAF and forces workbooks in
// RISA-3D's shape, read back by openpyxl, and temp folders with awkward names.
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/run_pipeline.h"
#include "support/example_frame.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

TEST(TempDirTest, NameHasBlankAndNonAsciiLettersAndIsRemoved) {
    std::filesystem::path kept;
    {
        testsupport::TempDir dir;
        kept = dir.path();
        const auto name = dir.path().filename().u8string();
        EXPECT_NE(name.find(u8' '), std::u8string::npos);
        EXPECT_NE(name.find(u8"é"), std::u8string::npos);
        testsupport::write_bytes(dir.file("ä b.bin"), std::string("\0\x01\xff", 3));
        EXPECT_EQ(testsupport::read_bytes(dir.file("ä b.bin")), std::string("\0\x01\xff", 3));
        EXPECT_EQ(dir.file("ä b.bin").parent_path(), dir.path());
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TempDirTest, TwoFoldersDiffer) {
    testsupport::TempDir first;
    testsupport::TempDir second;
    EXPECT_NE(first.path(), second.path());
}

class FixturesTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
};

TEST_F(FixturesTest, SafWorkbookHoldsTheObjectSheetsInTables) {
    const auto path = dir_.file("Tower SAF.xlsx");
    const fixtures::SafModel model{
        .members = 3, .load_cases = 3, .combinations = 2, .member_length = 2.5};
    fixtures::write_workbook(path, fixtures::saf_workbook(model));

    const auto view = checks::read_with_openpyxl(path);
    EXPECT_EQ(view.sheet_names,
              (Strings{"StructuralMaterial", "StructuralCrossSection", "StructuralPointConnection",
                       "StructuralCurveMember", "StructuralLoadGroup", "StructuralLoadCase",
                       "StructuralLoadCombination", "StructuralCurveAction"}));
    for (const auto& name : view.sheet_names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(view.table_refs.contains("tbl" + name));
    }
    EXPECT_EQ(view.table_refs.at("tblStructuralCurveMember"), "A1:M4");
    EXPECT_TRUE(view.warnings.empty());

    const auto& members = view.sheets.at("StructuralCurveMember");
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0][0], "Name");
    EXPECT_EQ(members[0][7], "Length [m]");
    EXPECT_EQ(members[0][8], "LCS");
    EXPECT_EQ(members[3], (Strings{"M3", "Beam", "CS1", "No", "N3;N4", "N3", "N4", "2.5",
                                   "Y by vector", "0", "1", "0", "Layer 1"}));

    const auto& combinations = view.sheets.at("StructuralLoadCombination");
    ASSERT_EQ(combinations.size(), 3u);
    EXPECT_EQ(combinations[0][4], "Load Case name 1");
    EXPECT_EQ(combinations[0][5], "Load Factor 1");
    EXPECT_EQ(combinations[0][6], "Multiplier 1");
    // LComb2: LC1 × 1.2, then LC3 × 1.6 with multiplier 0.5 (even number).
    EXPECT_EQ(Strings(combinations[2].begin(), combinations[2].begin() + 10),
              (Strings{"LComb2", "Strength 2", "ULS", "Linear add", "LC1", "1.2", "", "LC3", "1.6",
                       "0.5"}));
    EXPECT_EQ(view.sheets.at("StructuralLoadGroup")[1][1], "Permanent");
    EXPECT_EQ(view.sheets.at("StructuralLoadCase").size(), 4u);

    EXPECT_EQ(view.sheets.at("StructuralMaterial")[1][6], "=E2/(2*(1+F2))");
    EXPECT_EQ(checks::read_with_openpyxl(path, true).sheets.at("StructuralMaterial")[1][6],
              "80769.23076923077");

    EXPECT_TRUE(checks::all_text_cells_shared(path));
    EXPECT_TRUE(checks::package_consistent(path));
    EXPECT_TRUE(checks::validates_against_schemas(path));
}

TEST_F(FixturesTest, CombinationTermsFollowTheDocumentedPattern) {
    const fixtures::SafModel one_case{.load_cases = 1};
    ASSERT_EQ(fixtures::combination_terms(one_case, 2).size(), 1u);
    const fixtures::SafModel three_cases{.load_cases = 3};
    const auto terms = fixtures::combination_terms(three_cases, 4);
    ASSERT_EQ(terms.size(), 2u);
    EXPECT_EQ(terms[1].load_case, "LC3");
    EXPECT_EQ(terms[1].multiplier, 0.5);
    EXPECT_EQ(fixtures::combination_terms(three_cases, 3)[1].load_case, "LC2");
    EXPECT_EQ(fixtures::combination_terms(three_cases, 3)[1].multiplier, 0);
}

TEST_F(FixturesTest, ForcesWorkbookHasTitleHeadersAndBlockLabels) {
    const auto path = dir_.file("Tower Forces ü.xlsx");
    const fixtures::ForcesModel model{.members = 2,
                                      .combinations = 2,
                                      .sections = 3,
                                      .flagged = {2},
                                      .force_unit = "kN",
                                      .moment_unit = "kN-m"};
    fixtures::write_workbook(path, fixtures::forces_workbook(model));

    const auto view = checks::read_with_openpyxl(path);
    ASSERT_EQ(view.sheet_names, Strings{"Sections"});
    const auto& rows = view.sheets.at("Sections");
    ASSERT_EQ(rows.size(), 2u + 2 * 2 * 3);
    EXPECT_EQ(rows[0][0], "Member Section Forces");
    EXPECT_EQ(rows[1],
              (Strings{"LC", "Member Label", "Sec", "Axial[kN]", "y Shear[kN]", "z Shear[kN]",
                       "Torque[kN-m]", "y-y Moment[kN-m]", "z-z Moment[kN-m]"}));
    EXPECT_EQ(Strings(rows[2].begin(), rows[2].begin() + 3), (Strings{"1", "M1", "1"}));
    EXPECT_EQ(Strings(rows[3].begin(), rows[3].begin() + 3), (Strings{"", "", "2"}));
    EXPECT_EQ(Strings(rows[5].begin(), rows[5].begin() + 3), (Strings{"1", "M2", "1"}));
    EXPECT_EQ(Strings(rows[8].begin(), rows[8].begin() + 3), (Strings{"2*", "M1", "1"}));
    // lc 1, M1, section 1: 10.25 + 1.5 + 0.125 + 100 × component, sign alternating.
    EXPECT_EQ(rows[2][3], "-11.875");
    EXPECT_EQ(rows[2][4], "111.875");
    EXPECT_EQ(fixtures::section_force(1, 1, 1, fixtures::Force::zz_moment), 511.875);

    EXPECT_TRUE(checks::package_consistent(path));
    EXPECT_TRUE(checks::validates_against_schemas(path));
    EXPECT_NE(
        checks::entry_text(path, "xl/worksheets/sheet1.xml").find("<mergeCell ref=\"A1:C1\"/>"),
        std::string::npos);
}

TEST_F(FixturesTest, ConstantMemoryWorkbookStoresTextInline) {
    const auto path = dir_.file("constant.xlsx");
    fixtures::ForcesModel model;
    model.members = 1;
    model.combinations = 1;
    model.sections = 2;
    auto spec = fixtures::forces_workbook(model);
    spec.constant_memory = true;
    fixtures::write_workbook(path, spec);
    EXPECT_NE(checks::entry_text(path, "xl/worksheets/sheet1.xml").find("t=\"inlineStr\""),
              std::string::npos);
    EXPECT_EQ(checks::read_with_openpyxl(path).sheets.at("Sections")[2][1], "M1");
}

// The committed example pair is what make_examples writes today; rerun it after changing the
// fixtures.
TEST_F(FixturesTest, BundledExamplesMatchTheirGenerator) {
    const std::filesystem::path examples = CORVENNA_SOURCE_DIR "/examples";
    fixtures::write_workbook(dir_.file("saf.xlsx"), fixtures::frame_saf_workbook());
    fixtures::write_workbook(dir_.file("forces.xlsx"), fixtures::frame_forces_workbook());
    EXPECT_EQ(testsupport::read_bytes(dir_.file("saf.xlsx")),
              testsupport::read_bytes(examples / "Tower_SAF.xlsx"))
        << "examples/Tower_SAF.xlsx is stale: run make_examples";
    EXPECT_EQ(testsupport::read_bytes(dir_.file("forces.xlsx")),
              testsupport::read_bytes(examples / "Tower_MemberForces.xlsx"))
        << "examples/Tower_MemberForces.xlsx is stale: run make_examples";
}

// Along each member of the bundled frame, under every combination, the forces obey statics:
// constant axial force, shear linear, and each moment step the area under the shear (at most
// a parabola), within RISA's three decimals.
TEST(BundledFrame, SectionForcesObeyStatics) {
    constexpr double TOLERANCE = 0.005;
    for (std::size_t m = 0; m < fixtures::frame_members().size(); ++m) {
        const fixtures::FrameMember& member = fixtures::frame_members()[m];
        for (int lc = 1; lc <= 4; ++lc) {
            SCOPED_TRACE(member.label + " LComb" + std::to_string(lc));
            std::vector<double> x;
            std::vector<fixtures::FrameForces> f;
            for (int sec = 0; sec < 5; ++sec) {
                x.push_back(member.length_ft * sec / 4);
                f.push_back(fixtures::frame_forces(m, lc, x.back()));
            }
            for (std::size_t i = 1; i < f.size(); ++i) {
                EXPECT_NEAR(f[i][0], f[0][0], TOLERANCE);  // N constant
                for (const std::size_t shear : {1, 2}) {
                    const std::size_t moment = shear == 1 ? 5 : 4;
                    EXPECT_NEAR(f[i][moment] - f[i - 1][moment],
                                (f[i][shear] + f[i - 1][shear]) / 2 * (x[i] - x[i - 1]), TOLERANCE);
                    if (i >= 2) {
                        EXPECT_NEAR(f[i][shear] - 2 * f[i - 1][shear] + f[i - 2][shear], 0,
                                    TOLERANCE);
                    }
                }
                EXPECT_EQ(f[i][3], 0);  // no torsion in a plane frame
            }
            // Simply supported members: no moment at their ends.
            EXPECT_NEAR(f.front()[5], 0, TOLERANCE);
            EXPECT_NEAR(f.back()[5], 0, TOLERANCE);
        }
    }
    // Gravity sags the beams, and combination 2 loads them most.
    const fixtures::FrameForces midspan = fixtures::frame_forces(3, 2, 10);
    EXPECT_NEAR(midspan[5], (1.2 * 1.2 + 1.6 * 1.0) * 20 * 20 / 8, TOLERANCE);
    EXPECT_NEAR(fixtures::frame_forces(3, 2, 0)[1], (1.2 * 1.2 + 1.6 * 1.0) * 10, TOLERANCE);
    EXPECT_NEAR(fixtures::frame_forces(1, 2, 6)[0], (1.2 * 1.2 + 1.6 * 1.0) * 20, TOLERANCE);
}

// The bundled pair converts with the warning it is meant to show: the brace that the SAF left
// out, and the flagged combination noted.
TEST_F(FixturesTest, BundledPairConvertsWithOneSkippedMember) {
    const std::filesystem::path examples = CORVENNA_SOURCE_DIR "/examples";
    std::vector<std::string> lines;
    const pipeline::RunResult result = pipeline::run_pipeline(
        examples / "Tower_SAF.xlsx", examples / "Tower_MemberForces.xlsx", dir_.file("out.xlsx"),
        [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(result.missing_members, std::vector<std::string>{"BR1"});
    EXPECT_TRUE(result.missing_lcs.empty());
    EXPECT_TRUE(result.missing_secs.empty());
    EXPECT_EQ(result.members_in_saf, 5);
    EXPECT_EQ(result.lcombs_in_saf, 4);
    EXPECT_EQ(result.force_rows, 6 * 4 * 5);
    EXPECT_EQ(result.rows_written, 5 * 4 * 5);
    EXPECT_EQ(result.load_case_descriptions.at("LComb3"), "1.2*DL+1*LL+1*WL");
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.starts_with("  NOTE: RISA marked 1 load combination");
                           }),
              lines.end());
}

TEST_F(FixturesTest, WriterFailureNamesTheProblem) {
    fixtures::WorkbookSpec spec;
    fixtures::SheetSpec sheet;
    sheet.name = "Bad[name]";
    sheet.rows = {{std::string("x")}};
    spec.sheets.push_back(sheet);
    try {
        fixtures::write_workbook(dir_.file("bad.xlsx"), spec);
        FAIL() << "an invalid sheet name was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Bad[name]"), std::string::npos) << error.what();
    }
}

}  // namespace
