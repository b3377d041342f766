#include "saf_input.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "xlsx_book.h"

namespace bench {

namespace {

using Row = std::vector<Cell>;

struct Formats {
    lxw_format* header = nullptr;
    lxw_format* metres = nullptr;
};

/// The exporter's object id: a random GUID in its usual text form.
std::string guid(std::mt19937_64& random) {
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-8%03x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xffff),
                  static_cast<unsigned>(high & 0xfff), static_cast<unsigned>(low >> 52),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

/// One sheet holding `rows` under `headers`, the whole range inside a table named after it.
void add_table_sheet(XlsxBook& book, const Formats& formats, const std::string& name,
                     const std::vector<std::string>& headers, const std::vector<Row>& rows) {
    lxw_worksheet* sheet = book.add_sheet(name);
    std::vector<lxw_table_column> columns(headers.size());
    std::vector<lxw_table_column*> column_list;
    for (std::size_t c = 0; c < headers.size(); ++c) {
        columns[c].header = const_cast<char*>(headers[c].c_str());
        columns[c].header_format = formats.header;
        column_list.push_back(&columns[c]);
    }
    column_list.push_back(nullptr);
    const std::string table_name = "tbl" + name;
    lxw_table_options options{};
    options.name = const_cast<char*>(table_name.c_str());
    options.style_type = LXW_TABLE_STYLE_TYPE_MEDIUM;
    options.style_type_number = 2;
    options.columns = column_list.data();
    const auto last_col = static_cast<lxw_col_t>(headers.size() - 1);
    check(worksheet_add_table(sheet, 0, 0, static_cast<lxw_row_t>(rows.size()), last_col, &options),
          "Cannot add the table of sheet " + name);

    for (std::size_t c = 0; c < headers.size(); ++c) {
        // Lengths and coordinates carry the exporter's three-decimal number format.
        lxw_format* format = headers[c].find("[m]") != std::string::npos ? formats.metres : nullptr;
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::max<double>(10.0, static_cast<double>(headers[c].size()) + 2.0),
                             nullptr);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (c < rows[r].size()) {
                write_cell(sheet, static_cast<std::int64_t>(r) + 1, static_cast<int>(c), rows[r][c],
                           format);
            }
        }
    }
    worksheet_freeze_panes(sheet, 1, 0);
}

std::vector<Row> material_rows(std::mt19937_64& random) {
    return {
        {"S1", "Steel", "Hot rolled", "A992", 7849.047, 199947.98, 76903.07, 0.3, 1.17e-05,
         guid(random)},
        {"S2", "Steel", "Hot rolled", "A500 Gr.B Rect", 7849.047, 199947.98, 76903.07, 0.3,
         1.17e-05, guid(random)},
    };
}

const std::array<const char*, 4> SECTION_SHAPES = {"W14X90", "W12X50", "HSS8X8X4", "W21X62"};

std::vector<Row> cross_section_rows(std::mt19937_64& random) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < SECTION_SHAPES.size(); ++i) {
        const std::string material = SECTION_SHAPES[i][0] == 'H' ? "S2" : "S1";
        rows.push_back({"CS" + std::to_string(i + 1), material, "Catalogue", "I section",
                        std::monostate{}, SECTION_SHAPES[i], "AISC", SECTION_SHAPES[i],
                        0.0171 - 0.002 * static_cast<double>(i), 0.000416 / (1.0 + i),
                        0.000150 / (1.0 + i), 1.6e-06 * (4.0 - i), guid(random)});
    }
    return rows;
}

struct Point {
    double x, y, z;
};

/// Nodes of a regular frame: 20 bays along x, 20 along y, storeys stacked in z.
Point node_position(std::int64_t index) {
    return {static_cast<double>(index % 20) * 6.1, static_cast<double>((index / 20) % 20) * 5.2,
            static_cast<double>(index / 400) * 3.75};
}

std::vector<Row> node_rows(std::int64_t nodes, std::mt19937_64& random) {
    std::vector<Row> rows;
    for (std::int64_t n = 0; n < nodes; ++n) {
        const Point p = node_position(n);
        rows.push_back({"N" + std::to_string(n + 1), p.x, p.y, p.z, guid(random)});
    }
    return rows;
}

std::vector<Row> member_rows(const InputShape& shape, std::mt19937_64& random) {
    static const std::array<const char*, 3> TYPES = {"Beam", "Column", "Bracing"};
    std::vector<Row> rows;
    for (std::int64_t m = 1; m <= shape.members; ++m) {
        const Point a = node_position(m - 1);
        Point b = node_position(m);
        if (b.z == a.z && b.x < a.x) b.z += 3.75;  // a wrap to the next row climbs a storey
        const double length =
            round_to(std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) +
                               (b.z - a.z) * (b.z - a.z)),
                     3);
        const std::string begin = "N" + std::to_string(m);
        const std::string end = "N" + std::to_string(m + 1);
        // Most members come with "Y by vector"; a few are already "Z by vector".
        const std::string lcs = m % 9 == 0 ? "Z by vector" : "Y by vector";
        rows.push_back({member_label(m),
                        TYPES[m % 3],
                        "CS" + std::to_string(1 + m % 4),
                        "No",
                        begin + ";" + end,
                        "Line",
                        begin,
                        end,
                        length,
                        lcs,
                        0.0,
                        0.0,
                        1.0,
                        0.0,
                        "Standard",
                        "Centre",
                        "Layer1",
                        0.0,
                        0.0,
                        guid(random)});
    }
    return rows;
}

std::vector<Row> load_group_rows() {
    return {
        {"LG1", "Permanent", "Standard", std::monostate{}},
        {"LG2", "Variable", "Exclusive", "Domestic"},
        {"LG3", "Variable", "Exclusive", "Wind"},
        {"LG4", "Accidental", "Exclusive", "Seismic"},
    };
}

struct LoadCase {
    const char* name;
    const char* description;
    const char* action;
    const char* group;
    const char* type;
};

const std::array<LoadCase, 7> LOAD_CASES = {{
    {"DL", "Dead load", "Permanent", "LG1", "Self weight"},
    {"SDL", "Superimposed dead", "Permanent", "LG1", "Others"},
    {"LL", "Live load", "Variable", "LG2", "Static"},
    {"WLX", "Wind +X", "Variable", "LG3", "Static"},
    {"WLY", "Wind +Y", "Variable", "LG3", "Static"},
    {"EQX", "Seismic X", "Accidental", "LG4", "Dynamic"},
    {"EQY", "Seismic Y", "Accidental", "LG4", "Dynamic"},
}};

std::vector<Row> load_case_rows(std::mt19937_64& random) {
    std::vector<Row> rows;
    for (const LoadCase& c : LOAD_CASES) {
        rows.push_back({c.name, c.description, c.action, c.group, c.type, "Long", guid(random)});
    }
    return rows;
}

struct Term {
    double factor;
    const char* load_case;
};

/// The terms of combination `number`: a fixed family cycled with varying factors, seismic
/// combinations (the flagged ones) carrying an amplified earthquake term.
std::vector<Term> combination_terms(std::int64_t number) {
    const double step = static_cast<double>(number % 4) * 0.05;
    if (is_flagged_combination(number)) {
        return {
            {1.2 + step, "DL"}, {1.2, "SDL"}, {0.5, "LL"}, {2.5, number % 20 == 7 ? "EQX" : "EQY"}};
    }
    switch (number % 5) {
        case 0:
            return {{1.4, "DL"}, {1.4, "SDL"}};
        case 1:
            return {{1.2, "DL"}, {1.2, "SDL"}, {1.6, "LL"}};
        case 2:
            return {{1.2, "DL"}, {1.0 + step, "LL"}, {1.0, "WLX"}};
        case 3:
            return {{0.9, "DL"}, {0.9, "SDL"}, {-1.0, "WLY"}};
        default:
            return {{1.2, "DL"}, {0.5 + step, "LL"}, {1.0, "WLY"}, {0.3, "WLX"}};
    }
}

constexpr int COMBINATION_TERMS = 6;

std::vector<std::string> combination_headers() {
    std::vector<std::string> headers = {"Name", "Description", "Category", "National standard",
                                        "Type"};
    for (int i = 1; i <= COMBINATION_TERMS; ++i) {
        const std::string n = std::to_string(i);
        headers.insert(headers.end(),
                       {"Load Factor " + n, "Multiplier " + n, "Load Case name " + n});
    }
    headers.push_back("Id");
    return headers;
}

std::vector<Row> combination_rows(const InputShape& shape, std::mt19937_64& random) {
    std::vector<Row> rows;
    for (std::int64_t c = 1; c <= shape.combinations; ++c) {
        Row row = {combination_name(c), "Strength " + std::to_string(c), "ULS", "ASCE 7-16",
                   "Linear add"};
        const std::vector<Term> terms = combination_terms(c);
        for (int i = 0; i < COMBINATION_TERMS; ++i) {
            if (i < static_cast<int>(terms.size())) {
                row.insert(row.end(), {terms[i].factor, 1.0, terms[i].load_case});
            } else {
                row.insert(row.end(), {std::monostate{}, std::monostate{}, std::monostate{}});
            }
        }
        row.push_back(guid(random));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

void write_saf_workbook(const std::filesystem::path& path, const InputShape& shape) {
    std::mt19937_64 random(shape.seed);
    XlsxBook book(path, false);
    Formats formats;
    formats.header = workbook_add_format(book.get());
    format_set_bold(formats.header);
    formats.metres = workbook_add_format(book.get());
    format_set_num_format(formats.metres, "0.000");

    add_table_sheet(book, formats, "StructuralMaterial",
                    {"Name", "Type", "Subtype", "Quality", "Unit mass [kg/m3]", "E modulus [MPa]",
                     "G modulus [MPa]", "Poisson Coefficient", "Thermal expansion [1/K]", "Id"},
                    material_rows(random));
    add_table_sheet(book, formats, "StructuralCrossSection",
                    {"Name", "Material", "Cross-section type", "Shape", "Parameters [mm]",
                     "Profile", "Form code", "Description ID of the profile", "A [m2]", "Iy [m4]",
                     "Iz [m4]", "It [m4]", "Id"},
                    cross_section_rows(random));
    add_table_sheet(book, formats, "StructuralPointConnection",
                    {"Name", "Coordinate X [m]", "Coordinate Y [m]", "Coordinate Z [m]", "Id"},
                    node_rows(shape.members + 1, random));
    add_table_sheet(book, formats, "StructuralCurveMember",
                    {"Name",
                     "Type",
                     "Cross section",
                     "Arbitrary definition",
                     "Nodes",
                     "Segments",
                     "Begin node",
                     "End node",
                     "Length [m]",
                     "LCS",
                     "Coordinate X [m]",
                     "Coordinate Y [m]",
                     "Coordinate Z [m]",
                     "LCS Rotation [deg]",
                     "Analysis type",
                     "System line",
                     "Layer",
                     "Eccentricity ey [mm]",
                     "Eccentricity ez [mm]",
                     "Id"},
                    member_rows(shape, random));
    add_table_sheet(book, formats, "StructuralLoadGroup",
                    {"Name", "Load group type", "Relation", "Load type"}, load_group_rows());
    add_table_sheet(
        book, formats, "StructuralLoadCase",
        {"Name", "Description", "Action type", "Load group", "Load type", "Duration", "Id"},
        load_case_rows(random));
    add_table_sheet(book, formats, "StructuralLoadCombination", combination_headers(),
                    combination_rows(shape, random));
    book.close();
}

}  // namespace bench
