#include "support/example_frame.h"

#include <cmath>
#include <stdexcept>

namespace fixtures {

namespace {

constexpr double FT = 0.3048;              // m per ft
constexpr double KIP_PER_FT = 14.5939029;  // kN/m per k/ft
constexpr double STOREY_FT = 12;
constexpr double BAY_FT = 20;
constexpr int SECTIONS = 5;

// The loads of the three load cases: dead and live on the beams [k/ft], wind on C1 [k/ft] and
// at the roof on C1's top [k].
constexpr double DEAD = 1.2;
constexpr double LIVE = 1.0;
constexpr double WIND_ON_COLUMN = 0.25;
constexpr double WIND_AT_ROOF = 6;

enum LoadCase { dead, live, wind };

// Factors of DL, LL and WL in the four combinations, as RISA numbers them.
constexpr double FACTORS[4][3] = {{1.4, 0, 0}, {1.2, 1.6, 0}, {1.2, 1.0, 1.0}, {0.9, 0, 1.0}};

// The sections as RISA exports them, to three decimals.
double rounded(double value) {
    const double r = std::round(value * 1000) / 1000;
    return r == 0 ? 0.0 : r;  // no negative zero
}

/// The forces of one load case. Axial compression is positive, as RISA reports it; shear and
/// moment in the frame's plane are "y Shear" and "z-z Moment", with dM/dx = V.
FrameForces load_case_forces(const std::string& member, LoadCase load, double x) {
    FrameForces f{};
    const double gravity = load == dead ? DEAD : load == live ? LIVE : 0;
    // Wind at the roof reaches C1's top from the point load and half of the wind on C1.
    const double roof = WIND_AT_ROOF + WIND_ON_COLUMN * STOREY_FT / 2;
    if (member == "B1" || member == "B2") {
        // Simply supported under a uniform load.
        f[1] = gravity * (BAY_FT / 2 - x);
        f[5] = gravity * x * (BAY_FT - x) / 2;
        // B1 carries the roof's wind from C1 to the brace's top.
        if (member == "B1" && load == wind) f[0] = roof;
    } else if (member == "C1") {
        f[0] = gravity * BAY_FT / 2;
        if (load == wind) {
            // Spanning from its foot to the roof under the wind on it.
            f[1] = WIND_ON_COLUMN * (STOREY_FT / 2 - x);
            f[5] = WIND_ON_COLUMN * x * (STOREY_FT - x) / 2;
        }
    } else if (member == "C2") {
        // Both beams rest on C2; the brace pulls its top down under wind.
        f[0] = gravity * BAY_FT + (load == wind ? roof * STOREY_FT / BAY_FT : 0);
    } else if (member == "C3") {
        f[0] = gravity * BAY_FT / 2;
    } else if (member == "BR1") {
        if (load == wind) f[0] = -roof * std::hypot(BAY_FT, STOREY_FT) / BAY_FT;  // tension
    }
    return f;
}

Row member_row(const std::string& name, const std::string& begin, const std::string& end,
               double length_ft) {
    return {name,
            std::string("Beam"),
            std::string("CS1"),
            std::string("No"),
            begin + ";" + end,
            begin,
            end,
            length_ft * FT,
            std::string("Y by vector"),
            0.0,
            1.0,
            0.0,
            std::string("Layer 1")};
}

SheetSpec frame_nodes() {
    std::vector<Row> rows{{std::string("Name"), std::string("Coordinate X [m]"),
                           std::string("Coordinate Y [m]"), std::string("Coordinate Z [m]")}};
    for (int i = 0; i < 6; ++i) {
        // N1, N3, N5 at the feet, N2, N4, N6 at the tops of C1 to C3.
        rows.push_back(
            {numbered("N", i + 1), (i / 2) * BAY_FT * FT, 0.0, (i % 2) * STOREY_FT * FT});
    }
    return object_sheet("StructuralPointConnection", std::move(rows));
}

SheetSpec frame_member_sheet() {
    std::vector<Row> rows{curve_member_header()};
    rows.push_back(member_row("C1", "N1", "N2", STOREY_FT));
    rows.push_back(member_row("C2", "N3", "N4", STOREY_FT));
    rows.push_back(member_row("C3", "N5", "N6", STOREY_FT));
    rows.push_back(member_row("B1", "N2", "N4", BAY_FT));
    rows.push_back(member_row("B2", "N4", "N6", BAY_FT));
    return object_sheet("StructuralCurveMember", std::move(rows));
}

SheetSpec frame_load_cases() {
    const auto load_case = [](const char* name, const char* description, bool permanent) {
        return Row{std::string(name),
                   std::string(description),
                   std::string(permanent ? "Permanent" : "Variable"),
                   std::string(permanent ? "LG1" : "LG2"),
                   std::string(permanent ? "Self weight" : "Static"),
                   std::string("Standard"),
                   std::string(permanent ? "Long" : "Short")};
    };
    return object_sheet(
        "StructuralLoadCase",
        {{std::string("Name"), std::string("Description"), std::string("Action type"),
          std::string("Load group"), std::string("Load type"), std::string("Specification"),
          std::string("Duration")},
         load_case("DL", "Dead load", true),
         load_case("LL", "Live load", false),
         load_case("WL", "Wind load", false)});
}

SheetSpec frame_combinations() {
    const Row header = combination_header(3);
    const char* descriptions[] = {"Dead", "Dead + live", "Dead + live + wind", "Uplift wind"};
    const char* cases[] = {"DL", "LL", "WL"};
    std::vector<Row> rows{header};
    for (int k = 0; k < 4; ++k) {
        Row row{numbered("LComb", k + 1), std::string(descriptions[k]), std::string("ULS"),
                std::string("Linear add")};
        for (int c = 0; c < 3; ++c) {
            if (FACTORS[k][c] == 0) continue;
            row.push_back(std::string(cases[c]));
            row.push_back(FACTORS[k][c]);
            row.emplace_back();
        }
        row.resize(header.size());
        rows.push_back(std::move(row));
    }
    return object_sheet("StructuralLoadCombination", std::move(rows));
}

SheetSpec frame_loads() {
    std::vector<Row> rows{{std::string("Name"), std::string("Type"), std::string("Member"),
                           std::string("Load case"), std::string("Direction"),
                           std::string("Value 1 [kN/m]")}};
    int n = 0;
    for (const char* beam : {"B1", "B2"}) {
        rows.push_back({numbered("F", ++n), std::string("Force"), std::string(beam),
                        std::string("DL"), std::string("Z"), -DEAD * KIP_PER_FT});
        rows.push_back({numbered("F", ++n), std::string("Force"), std::string(beam),
                        std::string("LL"), std::string("Z"), -LIVE * KIP_PER_FT});
    }
    rows.push_back({numbered("F", ++n), std::string("Force"), std::string("C1"), std::string("WL"),
                    std::string("X"), WIND_ON_COLUMN * KIP_PER_FT});
    return object_sheet("StructuralCurveAction", std::move(rows));
}

}  // namespace

const std::vector<FrameMember>& frame_members() {
    static const std::vector<FrameMember> members = {
        {"C1", STOREY_FT, true}, {"C2", STOREY_FT, true},
        {"C3", STOREY_FT, true}, {"B1", BAY_FT, true},
        {"B2", BAY_FT, true},    {"BR1", std::hypot(BAY_FT, STOREY_FT), false}};
    return members;
}

FrameForces frame_forces(std::size_t member, int combination, double x_ft) {
    if (member >= frame_members().size() || combination < 1 || combination > 4)
        throw std::out_of_range("no such frame member or combination");
    FrameForces total{};
    for (const LoadCase load : {dead, live, wind}) {
        const double factor = FACTORS[combination - 1][load];
        const FrameForces f = load_case_forces(frame_members()[member].label, load, x_ft);
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += factor * f[i];
    }
    for (double& value : total) value = rounded(value);
    return total;
}

WorkbookSpec frame_saf_workbook() {
    WorkbookSpec spec;
    spec.defined_names = true;
    spec.sheets = {material_sheet(),     cross_section_sheet(), frame_nodes(),
                   frame_member_sheet(), load_group_sheet(),    frame_load_cases(),
                   frame_combinations(), frame_loads()};
    return spec;
}

WorkbookSpec frame_forces_workbook() {
    SheetSpec sheet = forces_sheet_head("k", "k-ft");
    for (int lc = 1; lc <= 4; ++lc) {
        // RISA marks a combination with a solution note by a '*' after its number.
        const Cell lc_cell = lc == 3 ? Cell{std::string("3*")} : Cell{static_cast<double>(lc)};
        for (std::size_t m = 0; m < frame_members().size(); ++m) {
            const FrameMember& member = frame_members()[m];
            for (int sec = 1; sec <= SECTIONS; ++sec) {
                Row row(2);
                row.reserve(9);
                if (sec == 1) {
                    row[0] = lc_cell;
                    row[1] = member.label;
                }
                row.emplace_back(static_cast<double>(sec));
                const double x = member.length_ft * (sec - 1) / (SECTIONS - 1);
                for (const double value : frame_forces(m, lc, x)) row.emplace_back(value);
                sheet.rows.push_back(std::move(row));
            }
        }
    }
    return WorkbookSpec{{std::move(sheet)}, false, false};
}

}  // namespace fixtures
