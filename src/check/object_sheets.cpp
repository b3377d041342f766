#include "check/object_sheets.h"

#include <algorithm>
#include <charconv>

#include "common/cell_forms.h"
#include "xlsx/xml/xml_dom.h"

namespace check::detail {

namespace {

// A name or key as the importer reads it: the cell's text, or a number as stored.
std::string_view text_of(const xlsx::StreamCell* cell) {
    return cell == nullptr ? std::string_view() : cell->text;
}

class MemberScanner final : public ObjectSheetScanner {
public:
    MemberScanner(SheetFindings& findings, MemberNames& members)
        : ObjectSheetScanner(findings, {"Name", "LCS"}), members_(members) {
        members_.sheet_present = true;
    }

private:
    void headers_read() override {
        name_ = column("Name");
        length_ = column("Length [m]");
        members_.names_read = name_.has_value();
    }

    void data_row(std::uint32_t, std::span<const xlsx::StreamCell> cells) override {
        if (!name_) return;
        const std::string_view name = text_of(cell_at(cells, *name_));
        if (name.empty()) return;
        std::optional<double> length;
        if (length_) {
            if (const xlsx::StreamCell* cell = cell_at(cells, *length_))
                length = corvenna::parse_decimal(cell->text);
        }
        members_.lengths.insert_or_assign(std::string(name), length);
    }

    MemberNames& members_;
    std::optional<std::uint32_t> name_;
    std::optional<std::uint32_t> length_;
};

// A sheet whose rows give names of one kind (load groups, combinations, load cases).
class NamedObjectScanner : public ObjectSheetScanner {
public:
    NamedObjectScanner(SheetFindings& findings, std::vector<std::string_view> required,
                       ObjectNames& names)
        : ObjectSheetScanner(findings, std::move(required)), names_(names) {
        names_.sheet_present = true;
    }

protected:
    void headers_read() override {
        name_ = column("Name");
        names_.names_read = name_.has_value();
    }

    void data_row(std::uint32_t, std::span<const xlsx::StreamCell> cells) override {
        if (!name_) return;
        const std::string_view name = text_of(cell_at(cells, *name_));
        if (!name.empty()) names_.names.emplace(name);
    }

private:
    ObjectNames& names_;
    std::optional<std::uint32_t> name_;
};

class LoadCaseScanner final : public NamedObjectScanner {
public:
    LoadCaseScanner(SheetFindings& findings, const ObjectNames& groups, ObjectNames& load_cases,
                    Reference& group_reference)
        : NamedObjectScanner(findings, {"Name", "Action type", "Load group", "Load type"},
                             load_cases),
          groups_(groups),
          group_reference_(group_reference) {}

private:
    void headers_read() override {
        NamedObjectScanner::headers_read();
        group_ = column("Load group");
    }

    void data_row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) override {
        NamedObjectScanner::data_row(row, cells);
        if (!group_) return;
        const std::string_view group = text_of(cell_at(cells, *group_));
        if (group.empty()) return;
        if (!groups_.sheet_present) {
            if (group_reference_.row == 0) group_reference_ = Reference{row, std::string(group)};
        } else if (groups_.names_read && !groups_.known(group)) {
            findings_.add(Fault::unknown_load_group, row, *group_, [&] {
                return "load group " + in_quotes(group) + " is not in " +
                       std::string(LOAD_GROUP_SHEET);
            });
        }
    }

    const ObjectNames& groups_;
    Reference& group_reference_;
    std::optional<std::uint32_t> group_;
};

// Version numbers such as "2.1.0" (also "2.1", or 2.1 stored as a number), compared part by part.
std::optional<std::vector<unsigned>> parse_version(std::string_view text) {
    std::vector<unsigned> parts;
    while (true) {
        unsigned part = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), part);
        if (error != std::errc() || end == text.data()) return std::nullopt;
        parts.push_back(part);
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        if (text.empty()) return parts;
        if (text.front() != '.') return std::nullopt;
        text.remove_prefix(1);
    }
}

// ResultInternalForce1D entered the SAF format in version 2.1.0.
const std::vector<unsigned> RESULTS_VERSION = {2, 1, 0};

class ModelScanner final : public RowScanner {
public:
    ModelScanner(SheetFindings& findings, bool holds_results)
        : findings_(findings), holds_results_(holds_results) {}

    void row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) override {
        const xlsx::StreamCell* label = cell_at(cells, 1);
        if (!holds_results_ || label == nullptr || label->text != "SAF Version") return;
        const std::string_view value = text_of(cell_at(cells, 2));
        auto version = parse_version(value);
        if (version) {
            // 2.1 is 2.1.0.
            version->resize(std::max(version->size(), RESULTS_VERSION.size()), 0);
            if (*version >= RESULTS_VERSION) return;
        }
        findings_.add(Fault::saf_version, row, 2, [&] {
            return "SAF Version " + in_quotes(value) + " is older than 2.1.0, which introduced " +
                   std::string(RESULT_SHEET) + ": the importer may ignore the results";
        });
    }

private:
    SheetFindings& findings_;
    bool holds_results_;
};

}  // namespace

const xlsx::StreamCell* cell_at(std::span<const xlsx::StreamCell> cells, std::uint32_t column) {
    const auto found = std::lower_bound(
        cells.begin(), cells.end(), column,
        [](const xlsx::StreamCell& cell, std::uint32_t c) { return cell.column < c; });
    return found != cells.end() && found->column == column ? &*found : nullptr;
}

ObjectSheetScanner::ObjectSheetScanner(SheetFindings& findings,
                                       std::vector<std::string_view> required)
    : findings_(findings), required_(std::move(required)) {}

void ObjectSheetScanner::row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
    if (first_row_ == 0) {
        first_row_ = row;
        if (row == 1) {
            read_headers(cells);
            return;
        }
        findings_.add(Fault::header_row, 1, 0, [&] {
            return "row 1 is empty but the importer reads the headers from row 1 (the sheet "
                   "begins in row " +
                   std::to_string(row) + ")";
        });
    }
    if (headers_found_) data_row(row, cells);
}

void ObjectSheetScanner::finish() {
    if (first_row_ != 0) return;
    findings_.add(Fault::header_row, 1, 0, [] {
        return std::string("the sheet is empty; the importer reads its headers from row 1");
    });
}

std::optional<std::uint32_t> ObjectSheetScanner::column(std::string_view header) const {
    for (const auto& [text, column] : headers_) {
        if (text == header) return column;
    }
    return std::nullopt;
}

void ObjectSheetScanner::read_headers(std::span<const xlsx::StreamCell> cells) {
    // A header is a text; a number never names a column.
    for (const xlsx::StreamCell& cell : cells) {
        if (cell.kind == xlsx::ValueKind::text)
            headers_.emplace_back(std::string(cell.text), cell.column);
    }
    for (const std::string_view header : required_) {
        if (column(header)) continue;
        const auto near = std::find_if(headers_.begin(), headers_.end(), [&](const auto& cell) {
            return xlsx::detail::equals_ignoring_case(cell.first, header);
        });
        if (near == headers_.end()) {
            findings_.add(Fault::missing_column, 1, 0,
                          [&] { return "no column " + in_quotes(header) + " in header row 1"; });
            continue;
        }
        findings_.add(Fault::missing_column, 1, near->second, [&] {
            return "no column " + in_quotes(header) + " in header row 1: this header " +
                   in_quotes(near->first) +
                   " matches it only without regard to case, and the importer compares headers "
                   "exactly";
        });
    }
    headers_found_ = true;
    headers_read();
}

std::unique_ptr<RowScanner> member_scanner(SheetFindings& findings, MemberNames& members) {
    return std::make_unique<MemberScanner>(findings, members);
}

std::unique_ptr<RowScanner> load_group_scanner(SheetFindings& findings, ObjectNames& groups) {
    return std::make_unique<NamedObjectScanner>(
        findings, std::vector<std::string_view>{"Name", "Load group type", "Relation"}, groups);
}

std::unique_ptr<RowScanner> load_case_scanner(SheetFindings& findings, const ObjectNames& groups,
                                              ObjectNames& load_cases, Reference& group_reference) {
    return std::make_unique<LoadCaseScanner>(findings, groups, load_cases, group_reference);
}

std::unique_ptr<RowScanner> combination_scanner(SheetFindings& findings,
                                                ObjectNames& combinations) {
    return std::make_unique<NamedObjectScanner>(findings, std::vector<std::string_view>{"Name"},
                                                combinations);
}

std::unique_ptr<RowScanner> model_scanner(SheetFindings& findings, bool holds_results) {
    return std::make_unique<ModelScanner>(findings, holds_results);
}

}  // namespace check::detail
