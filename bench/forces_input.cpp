#include "forces_input.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "xlsx_book.h"

namespace bench {

namespace {

const std::array<const char*, 9> HEADERS = {"LC",           "Member Label",     "Sec",
                                            "Axial[k]",     "y Shear[k]",       "z Shear[k]",
                                            "Torque[k-in]", "y-y Moment[k-in]", "z-z Moment[k-in]"};

constexpr int FORCE_COLUMNS = 6;

/// Rounds to the seven significant digits the exporter prints, through the decimal text so the
/// value is the double nearest to that text (and is written back as those digits).
double round_significant(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return std::strtod(text, nullptr);
}

/// The forces of one member under one combination: each force runs from its value at the start
/// to its value at the end, moments with a sag between (a distributed load).
class MemberBlock {
public:
    MemberBlock(std::mt19937_64& random) {
        // Magnitudes by force kind: axial up to 800 k, shears to 60 k, torque to 150 k-in,
        // moments to 6000 k-in.
        static const std::array<double, FORCE_COLUMNS> LARGEST = {800, 60, 25, 150, 6000, 2500};
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        for (int f = 0; f < FORCE_COLUMNS; ++f) {
            start_[f] = LARGEST[f] * unit(random);
            end_[f] =
                f < 4 ? start_[f] + 0.05 * LARGEST[f] * unit(random) : LARGEST[f] * unit(random);
            sag_[f] = f < 4 ? 0.0 : 0.25 * LARGEST[f] * unit(random);
        }
    }

    double force(int f, double t) const {
        return round_significant(start_[f] + (end_[f] - start_[f]) * t + sag_[f] * t * (1.0 - t));
    }

private:
    std::array<double, FORCE_COLUMNS> start_{}, end_{}, sag_{};
};

}  // namespace

void write_forces_workbook(const std::filesystem::path& path, const InputShape& shape,
                           bool constant_memory) {
    std::mt19937_64 random(shape.seed + 1);
    XlsxBook book(path, constant_memory);
    lxw_format* title = workbook_add_format(book.get());
    format_set_bold(title);
    format_set_font_size(title, 12);
    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);
    format_set_bottom(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);

    lxw_worksheet* sheet = book.add_sheet("Sections");
    worksheet_set_column(sheet, 0, 2, 8, nullptr);
    worksheet_set_column(sheet, 3, 8, 16, nullptr);
    worksheet_freeze_panes(sheet, 2, 0);
    write_cell(sheet, 0, 0, std::string("Member Section Forces"), title);
    for (std::size_t c = 0; c < HEADERS.size(); ++c) {
        write_cell(sheet, 1, static_cast<int>(c), std::string(HEADERS[c]), header);
    }

    const double last_section = static_cast<double>(std::max<std::int64_t>(shape.sections - 1, 1));
    std::int64_t row = 2;
    for (std::int64_t c = 1; c <= shape.combinations; ++c) {
        const Cell lc = is_flagged_combination(c) ? Cell(std::to_string(c) + "*")
                                                  : Cell(static_cast<double>(c));
        for (std::int64_t m = 1; m <= shape.members; ++m) {
            const MemberBlock block(random);
            for (std::int64_t s = 1; s <= shape.sections; ++s, ++row) {
                // The exporter prints the combination and member only where they change.
                if (m == 1 && s == 1) write_cell(sheet, row, 0, lc);
                if (s == 1) write_cell(sheet, row, 1, member_label(m));
                write_cell(sheet, row, 2, static_cast<double>(s));
                const double t = static_cast<double>(s - 1) / last_section;
                for (int f = 0; f < FORCE_COLUMNS; ++f) {
                    write_cell(sheet, row, 3 + f, block.force(f, t));
                }
            }
        }
    }
    book.close();
}

}  // namespace bench
