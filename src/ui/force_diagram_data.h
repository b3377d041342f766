// The force diagrams' data: the rows of ResultInternalForce1D grouped by member and load case,
// and the six force curves of one group. Plain C++, without widgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "saf/result_columns.h"
#include "saf/result_sheet.h"

namespace ui {

/// One force along a member: (section position [m], value) in section order. A value the
/// sheet leaves empty (not finite) has no point.
struct ForceCurve {
    std::string name;   ///< "N", "Vy", "Vz", "Mx", "My" or "Mz"
    std::string unit;   ///< "kN" or "kNm"
    std::string title;  ///< the sheet's column header, "N [kN]" … "Mz [kNm]"
    std::vector<std::pair<double, double>> points;
};

/// The six curves of one member under one load case, in the sheet's column order.
using ForceDiagram = std::array<ForceCurve, saf::RESULT_FORCE_COUNT>;

/// The six curves, named, without points.
ForceDiagram blank_diagram();

/// The written rows indexed once by member and load case, so that one diagram costs only its
/// own rows.
class ForceDiagramData {
public:
    /// Indexes `rows` in one pass over them; `descriptions` maps load case names to their
    /// descriptions (a combination's formula).
    explicit ForceDiagramData(std::shared_ptr<const saf::ResultRows> rows,
                              std::map<std::string, std::string> descriptions = {});

    /// Members with written rows, in natural order (M2 before M10).
    const std::vector<std::string>& members() const noexcept { return member_names_; }
    /// Load cases of member `member` (an index into members()), in sheet order. Throws
    /// std::out_of_range for an unknown member.
    std::vector<std::string> load_cases(std::size_t member) const;
    /// The description of load case `name`; empty when it has none.
    std::string description(const std::string& name) const;
    /// The curves of member `member` under its `load_case`-th load case (an index into
    /// load_cases(member)). Throws std::out_of_range for an unknown member or load case.
    ForceDiagram diagram(std::size_t member, std::size_t load_case) const;

private:
    /// Rows of one member under one load case.
    struct Group {
        std::uint32_t load_case = 0;    ///< index into ResultRows::load_cases
        std::uint32_t first_entry = 0;  ///< its rows are row_order_[first_entry, next group's)
    };

    std::shared_ptr<const saf::ResultRows> rows_;
    std::map<std::string, std::string> descriptions_;
    std::vector<std::string> member_names_;
    /// Groups by member: member m's are groups_[member_groups_[m], member_groups_[m + 1]).
    std::vector<std::uint32_t> member_groups_;
    std::vector<Group> groups_;  ///< plus one end marker
    /// Row indices, group after group, each group's in sheet order.
    std::vector<std::uint32_t> row_order_;
};

/// An axis: its range, and a tick at every multiple of `tick`, zero among them.
struct AxisScale {
    double low = 0;
    double high = 1;
    double tick = 0.25;
};

/// The value axis of a curve: every value and zero inside with a little room, so that the zero
/// line is always in sight; round ticks.
AxisScale value_scale(const ForceCurve& curve);

/// The position axis of a curve: its sections with a little room at both ends for the markers;
/// round ticks.
AxisScale position_scale(const ForceCurve& curve);

/// The labelled ticks of an axis: every multiple of its tick inside its range, each computed as
/// a whole multiple (never summed up, so zero is exactly zero) and written with the tick's
/// decimals: "-0.5", "0.0", "0.5"; "0", "250", "500".
std::vector<std::pair<double, std::string>> tick_labels(const AxisScale& scale);

/// The readout of pointing at `x` on a curve of `member` under `load_case`: "Member M2 ·
/// LComb3 · Section at 1.75 m · N = -12.5 kN". Empty for a curve without points.
std::string readout_text(const std::string& member, const std::string& load_case,
                         const ForceCurve& curve, double x);

/// The plotted values as CSV: a header line "Member,Load case,Section at [m],N [kN],…,Mz [kNm]",
/// then one line per section in order, each value in its shortest exact form and an empty field
/// where a curve has no point; texts quoted where they hold a comma, quote or line break.
std::string diagram_csv(const std::string& member, const std::string& load_case,
                        const ForceDiagram& diagram);

/// Compares texts with digit runs by their number: "M2" < "M10" < "m10b".
bool natural_less(const std::string& a, const std::string& b);

/// The text shown when pointing at `x` on a curve: the nearest point's position and value,
/// "Section at 1.75 m: N = -12.5 kN". Empty for a curve without points.
std::string point_text(const ForceCurve& curve, double x);

}  // namespace ui
