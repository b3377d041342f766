// Collects the findings of a check sheet by sheet. A fault repeated all over a sheet (every text
// cell of a million rows) is listed a few times and then only counted, so that the report stays
// readable and a badly broken workbook is checked as fast as a good one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/finding.h"

namespace check::detail {

/// Findings of one fault listed per sheet; the rest are counted in one closing finding.
inline constexpr std::size_t LISTED_PER_FAULT = 20;

/// The findings of one sheet.
class SheetFindings {
public:
    explicit SheetFindings(std::string sheet) : sheet_(std::move(sheet)) {}

    const std::string& sheet() const noexcept { return sheet_; }

    /// Adds a finding at (row, column) (0: the row or sheet as a whole); `message()` gives its
    /// text and is called only for a finding that is listed.
    template <typename Message>
    void add(Fault fault, std::uint32_t row, std::uint32_t column, const Message& message) {
        if (++seen_[static_cast<std::size_t>(fault)] > LISTED_PER_FAULT) return;
        listed_.push_back(Finding{severity_of(fault), fault, sheet_, row, column, message()});
    }

    /// Adds one finding that stands for `count` faults of one kind (1 or more), always listed.
    void add_counted(Fault fault, std::uint32_t row, std::uint32_t column, std::size_t count,
                     std::string message) {
        listed_.push_back(
            Finding{severity_of(fault), fault, sheet_, row, column, std::move(message), count});
    }

    /// The listed findings in the order they were added, then one finding per fault that
    /// occurred more often than listed, saying how many more there are.
    std::vector<Finding> take();

private:
    static constexpr std::size_t FAULT_COUNT = static_cast<std::size_t>(Fault::no_results) + 1;

    std::string sheet_;
    std::array<std::size_t, FAULT_COUNT> seen_{};
    std::vector<Finding> listed_;
};

/// A cell's text for a message: in single quotes, cut short after 60 characters.
std::string in_quotes(std::string_view text);

/// The findings of every sheet.
class FindingList {
public:
    /// The findings of that sheet, begun on first use.
    SheetFindings& sheet(const std::string& name);

    /// Every finding: first those of sheets outside `sheet_order` (absent sheets), then sheet by
    /// sheet in that order, each sheet's in the order they were added.
    std::vector<Finding> take(const std::vector<std::string>& sheet_order);

private:
    std::map<std::string, SheetFindings> sheets_;
};

}  // namespace check::detail
