#include "check/finding_list.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "common/format.h"
#include "common/text.h"

namespace check::detail {

std::vector<Finding> SheetFindings::take() {
    std::vector<Finding> findings = std::move(listed_);
    listed_.clear();
    for (std::size_t f = 0; f < FAULT_COUNT; ++f) {
        if (seen_[f] <= LISTED_PER_FAULT) continue;
        const auto fault = static_cast<Fault>(f);
        const std::size_t more = seen_[f] - LISTED_PER_FAULT;
        findings.push_back(
            Finding{severity_of(fault), fault, sheet_, 0, 0,
                    "... and " + corvenna::with_thousands(static_cast<std::int64_t>(more)) +
                        " more like the " + std::to_string(LISTED_PER_FAULT) + " above (" +
                        std::string(fault_code(fault)) + "), not listed",
                    more});
    }
    seen_ = {};
    return findings;
}

std::string in_quotes(std::string_view text) {
    constexpr std::size_t MAX_CHARACTERS = 60;
    const std::size_t end = corvenna::utf8_prefix_bytes(text, MAX_CHARACTERS);
    return "'" + std::string(text.substr(0, end)) + (end < text.size() ? "...'" : "'");
}

SheetFindings& FindingList::sheet(const std::string& name) {
    return sheets_.try_emplace(name, name).first->second;
}

std::vector<Finding> FindingList::take(const std::vector<std::string>& sheet_order) {
    std::vector<Finding> all;
    const auto append = [&all](SheetFindings& sheet) {
        std::vector<Finding> findings = sheet.take();
        all.insert(all.end(), std::make_move_iterator(findings.begin()),
                   std::make_move_iterator(findings.end()));
    };
    const std::set<std::string_view> ordered(sheet_order.begin(), sheet_order.end());
    for (auto& [name, sheet] : sheets_) {
        if (!ordered.contains(name)) append(sheet);
    }
    for (const std::string& name : sheet_order) {
        if (const auto found = sheets_.find(name); found != sheets_.end()) append(found->second);
    }
    sheets_.clear();
    return all;
}

}  // namespace check::detail
