#include "xlsx/package/part_names.h"

#include <vector>

namespace xlsx {

void PartIndex::clear() {
    by_name_.clear();
    by_case_key_.clear();
}

void PartIndex::add(const std::string& name, std::size_t position) {
    by_name_.emplace(name, position);
    by_case_key_.emplace(detail::case_key(name), position);
}

std::size_t PartIndex::find(std::string_view name) const {
    if (const auto exact = by_name_.find(std::string(name)); exact != by_name_.end())
        return exact->second;
    const auto same = by_case_key_.find(detail::case_key(name));
    return same != by_case_key_.end() ? same->second : NONE;
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
    std::string joined;
    if (target.starts_with('/')) {
        joined = target.substr(1);
    } else {
        const std::size_t slash = source_part.rfind('/');
        if (slash != std::string_view::npos) joined = source_part.substr(0, slash + 1);
        joined += target;
    }
    std::vector<std::string_view> segments;
    std::string_view rest = joined;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string resolved;
    for (const std::string_view segment : segments) {
        if (!resolved.empty()) resolved += '/';
        resolved += segment;
    }
    return resolved;
}

std::string rels_part_of(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    std::string rels(folder);
    rels += "_rels/";
    rels += file;
    rels += ".rels";
    return rels;
}

std::string relative_target(std::string_view source_part, std::string_view target_part) {
    const std::size_t slash = source_part.rfind('/');
    std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : source_part.substr(0, slash + 1);
    // Strip the folders both paths share, then climb out of what is left of the source's.
    std::size_t common = 0;
    for (std::size_t i = 0;
         i < folder.size() && i < target_part.size() && folder[i] == target_part[i]; ++i) {
        if (folder[i] == '/') common = i + 1;
    }
    std::string target;
    for (std::size_t i = common; i < folder.size(); ++i) {
        if (folder[i] == '/') target += "../";
    }
    target += target_part.substr(common);
    return target;
}

}  // namespace xlsx
