#include "ui/force_diagram_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "common/format.h"

namespace ui {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// Compares the digit runs starting at a[i] and b[j] by their number, then by their length
/// (so "01" comes after "1"); advances i and j past them.
int compare_numbers(const std::string& a, std::size_t& i, const std::string& b, std::size_t& j) {
    const auto skip_zeros = [](const std::string& s, std::size_t k) {
        while (k + 1 < s.size() && s[k] == '0' && is_digit(s[k + 1])) ++k;
        return k;
    };
    const auto run_end = [](const std::string& s, std::size_t k) {
        while (k < s.size() && is_digit(s[k])) ++k;
        return k;
    };
    const std::size_t a_start = i, b_start = j;
    const std::size_t a_digits = skip_zeros(a, i), b_digits = skip_zeros(b, j);
    i = run_end(a, i);
    j = run_end(b, j);
    if (i - a_digits != j - b_digits) return i - a_digits < j - b_digits ? -1 : 1;
    if (const int c = a.compare(a_digits, i - a_digits, b, b_digits, j - b_digits); c != 0)
        return c;
    if (i - a_start != j - b_start) return i - a_start < j - b_start ? -1 : 1;
    return 0;
}

/// A round tick step that cuts `span` into about four parts: 1, 2, 2.5 or 5 times a power of ten.
double round_step(double span) {
    const double raw = span / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (raw <= factor * magnitude) return factor * magnitude;
    }
    return 10 * magnitude;
}

/// [low, high] widened by `room` of its span at both ends, with round ticks.
AxisScale scale_around(double low, double high, double room) {
    const double span = high - low;
    return {low - room * span, high + room * span, round_step(span)};
}

}  // namespace

ForceDiagram blank_diagram() {
    ForceDiagram diagram;
    for (std::size_t f = 0; f < diagram.size(); ++f) {
        // The force's column header, "N [kN]": its name, then its unit in brackets.
        const std::string_view header =
            saf::result_header(saf::result_force_column(saf::ResultForce(f)));
        const std::size_t bracket = header.find(" [");
        diagram[f].name = std::string(header.substr(0, bracket));
        diagram[f].unit = std::string(header.substr(bracket + 2, header.size() - bracket - 3));
        diagram[f].title = std::string(header);
    }
    return diagram;
}

bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            if (const int c = compare_numbers(a, i, b, j); c != 0) return c < 0;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        }
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

ForceDiagramData::ForceDiagramData(std::shared_ptr<const saf::ResultRows> rows,
                                   std::map<std::string, std::string> descriptions)
    : rows_(std::move(rows)), descriptions_(std::move(descriptions)) {
    const std::vector<saf::WrittenRow>& written = rows_->rows;
    const forces::MemberForceTable& table = *rows_->forces;
    // A group per member and load case. The sheet lists each group's rows together, so the
    // lookup runs only where the pair changes; a pair met again later still joins its group.
    // 32-bit indices suffice: a sheet holds fewer than 2^20 rows.
    struct Key {
        std::uint32_t member;
        std::uint32_t load_case;
    };
    std::vector<Key> group_keys;
    std::vector<std::uint32_t> group_sizes;
    std::vector<std::uint32_t> group_of_row(written.size());
    std::unordered_map<std::uint64_t, std::uint32_t> group_of_key;
    std::optional<std::uint64_t> last_key;
    std::uint32_t last_group = 0;
    for (std::size_t k = 0; k < written.size(); ++k) {
        const std::uint32_t member = table.rows[written[k].force_row].member;
        const std::uint64_t key = (std::uint64_t{member} << 32) | written[k].load_case;
        if (key != last_key) {
            const auto [found, added] =
                group_of_key.try_emplace(key, static_cast<std::uint32_t>(group_keys.size()));
            if (added) {
                group_keys.push_back({member, written[k].load_case});
                group_sizes.push_back(0);
            }
            last_key = key;
            last_group = found->second;
        }
        group_of_row[k] = last_group;
        ++group_sizes[last_group];
    }

    // The members in natural order.
    std::vector<std::uint32_t> labels;
    std::vector<bool> seen(table.member_labels.size(), false);
    for (const Key& key : group_keys) {
        if (!seen[key.member]) {
            seen[key.member] = true;
            labels.push_back(key.member);
        }
    }
    std::sort(labels.begin(), labels.end(), [&](std::uint32_t a, std::uint32_t b) {
        return natural_less(table.member_labels[a], table.member_labels[b]);
    });
    std::vector<std::uint32_t> member_of_label(table.member_labels.size(), 0);
    member_names_.reserve(labels.size());
    for (std::uint32_t m = 0; m < labels.size(); ++m) {
        member_of_label[labels[m]] = m;
        member_names_.push_back(table.member_labels[labels[m]]);
    }

    // Groups by member, each member's in order of first appearance; then the rows by group.
    member_groups_.assign(labels.size() + 1, 0);
    for (const Key& key : group_keys) ++member_groups_[member_of_label[key.member] + 1];
    for (std::size_t m = 1; m < member_groups_.size(); ++m) {
        member_groups_[m] += member_groups_[m - 1];
    }
    std::vector<std::uint32_t> next_slot(member_groups_.begin(), member_groups_.end() - 1);
    std::vector<std::uint32_t> slot_of_group(group_keys.size());
    groups_.resize(group_keys.size() + 1);
    for (std::uint32_t g = 0; g < group_keys.size(); ++g) {
        const std::uint32_t slot = next_slot[member_of_label[group_keys[g].member]]++;
        slot_of_group[g] = slot;
        groups_[slot].load_case = group_keys[g].load_case;
        groups_[slot + 1].first_entry = group_sizes[g];  // sizes now, offsets below
    }
    for (std::size_t s = 1; s < groups_.size(); ++s) {
        groups_[s].first_entry += groups_[s - 1].first_entry;
    }
    std::vector<std::uint32_t> next_entry(groups_.size() - 1);
    for (std::size_t s = 0; s + 1 < groups_.size(); ++s) next_entry[s] = groups_[s].first_entry;
    row_order_.resize(written.size());
    for (std::uint32_t k = 0; k < written.size(); ++k) {
        row_order_[next_entry[slot_of_group[group_of_row[k]]]++] = k;
    }
}

std::vector<std::string> ForceDiagramData::load_cases(std::size_t member) const {
    std::vector<std::string> names;
    for (std::uint32_t g = member_groups_.at(member); g < member_groups_.at(member + 1); ++g) {
        names.push_back(rows_->load_cases[groups_[g].load_case]);
    }
    return names;
}

ForceDiagram ForceDiagramData::diagram(std::size_t member, std::size_t load_case) const {
    if (load_case >= member_groups_.at(member + 1) - member_groups_.at(member)) {
        throw std::out_of_range("No such load case of the member.");
    }
    const std::uint32_t g = member_groups_[member] + static_cast<std::uint32_t>(load_case);
    ForceDiagram diagram = blank_diagram();
    for (std::uint32_t e = groups_[g].first_entry; e < groups_[g + 1].first_entry; ++e) {
        const saf::WrittenRow& row = rows_->rows[row_order_[e]];
        const forces::ForceRow& force = rows_->forces->rows[row.force_row];
        for (std::size_t f = 0; f < saf::RESULT_FORCE_COUNT; ++f) {
            const double value = saf::result_force(force, saf::ResultForce(f));
            // The sheet leaves a cell empty for a number xlsx cannot hold.
            if (std::isfinite(row.position) && std::isfinite(value)) {
                diagram[f].points.emplace_back(row.position, value);
            }
        }
    }
    return diagram;
}

std::string ForceDiagramData::description(const std::string& name) const {
    const auto found = descriptions_.find(name);
    return found == descriptions_.end() ? std::string() : found->second;
}

AxisScale value_scale(const ForceCurve& curve) {
    double low = 0, high = 0;
    for (const auto& [x, value] : curve.points) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    if (low == high) return {-1, 1, 0.5};
    return scale_around(low, high, 0.06);
}

AxisScale position_scale(const ForceCurve& curve) {
    if (curve.points.empty()) return {0, 1, 0.25};
    const auto [first, last] =
        std::minmax_element(curve.points.begin(), curve.points.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
    if (first->first == last->first) return scale_around(first->first - 0.5, first->first + 0.5, 0);
    return scale_around(first->first, last->first, 0.03);
}

std::string point_text(const ForceCurve& curve, double x) {
    if (curve.points.empty()) return {};
    const auto nearest = std::min_element(curve.points.begin(), curve.points.end(),
                                          [x](const auto& a, const auto& b) {
                                              return std::abs(a.first - x) < std::abs(b.first - x);
                                          });
    return "Section at " + corvenna::general_number(nearest->first, 6) + " m: " + curve.name +
           " = " + corvenna::general_number(nearest->second, 6) + " " + curve.unit;
}

std::vector<std::pair<double, std::string>> tick_labels(const AxisScale& scale) {
    std::vector<std::pair<double, std::string>> labels;
    if (!(scale.tick > 0) || !std::isfinite(scale.low) || !std::isfinite(scale.high)) {
        return labels;
    }
    // The fewest decimals that write the tick exactly: 0.25 takes two, 500 none.
    int decimals = 0;
    for (double scaled = scale.tick; decimals < 15; ++decimals, scaled *= 10) {
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * scaled) break;
    }
    // A hair of slack, so that a range ending on a tick keeps it despite rounding.
    const double slack = 1e-9;
    const auto first = static_cast<std::int64_t>(std::ceil(scale.low / scale.tick - slack));
    const auto last = static_cast<std::int64_t>(std::floor(scale.high / scale.tick + slack));
    for (std::int64_t k = first; k <= last && labels.size() < 1000; ++k) {
        const double value = static_cast<double>(k) * scale.tick;
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, k == 0 ? 0.0 : value);
        labels.emplace_back(value, text);
    }
    return labels;
}

std::string readout_text(const std::string& member, const std::string& load_case,
                         const ForceCurve& curve, double x) {
    const std::string point = point_text(curve, x);
    if (point.empty()) return {};
    return "Member " + member + " \u00B7 " + load_case + " \u00B7 " + point;
}

namespace {

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

std::string diagram_csv(const std::string& member, const std::string& load_case,
                        const ForceDiagram& diagram) {
    std::string csv =
        "Member,Load case," +
        csv_field(saf::result_header(saf::result_column(saf::ResultSource::section_position)));
    for (const ForceCurve& curve : diagram) csv += "," + csv_field(curve.title);
    csv += "\r\n";
    // Every curve lists its points in section order; a section whose value the sheet left
    // empty is missing from that curve only.
    std::vector<double> positions;
    for (const ForceCurve& curve : diagram) {
        for (const auto& point : curve.points) positions.push_back(point.first);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::array<std::size_t, 6> next{};
    for (const double position : positions) {
        csv += csv_field(member) + "," + csv_field(load_case) + "," +
               corvenna::shortest_number(position);
        for (std::size_t f = 0; f < diagram.size(); ++f) {
            const auto& points = diagram[f].points;
            csv += ",";
            if (next[f] < points.size() && points[next[f]].first == position) {
                csv += corvenna::shortest_number(points[next[f]++].second);
            }
        }
        csv += "\r\n";
    }
    return csv;
}

}  // namespace ui
