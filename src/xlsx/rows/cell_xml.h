// The one writer of cell XML: every `<c>` element of every worksheet we write, whether the cell
// comes from a sheet's stored cells, from a row stream that produces a big generated sheet, or
// from a stored part whose inline-string cells are converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/cell_value.h"

namespace xlsx {

class SharedStringNumbering;

/// Appends a finite real as stored text that reads back as the same real: "12.0", "0.1", "1e+16".
void append_real(std::string& out, double value);

/// Appends an integer in decimal digits.
void append_integer(std::string& out, std::int64_t value);

/// Appends `<c>` for a value: integers and reals as `<v>` (a real always with '.' or an exponent,
/// so that it reads back as a real), booleans t="b", texts as references (t="s") to the item
/// that `numbering` gives them or, without a numbering, as inline strings (t="inlineStr",
/// xml:space="preserve" when the text starts or ends with white space). A number cell holds a
/// finite number: a real that is not finite is written like an empty value, as a cell without
/// value, which exists only when it has `attributes` (raw, " s=\"3\"") or a `tail` (raw elements
/// kept after the value, such as an extension list).
void append_value_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                       const corvenna::CellValue& value, std::string_view attributes = {},
                       SharedStringNumbering* numbering = nullptr, std::string_view tail = {});

/// The index that `numbering` gives a text (plain characters, escaped here) for `cells` cells.
std::size_t shared_string_index(SharedStringNumbering& numbering, std::string_view text,
                                std::size_t cells = 1);

/// Appends a text cell that refers to shared-string item `index` (t="s").
void append_shared_string_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                               std::size_t index, std::string_view attributes = {},
                               std::string_view tail = {});

/// Appends an inline-string cell whose `<is>` holds `content` (runs, escaped XML) as it is.
void append_inline_content_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                                std::string_view content, std::string_view attributes = {},
                                std::string_view tail = {});

/// Appends a number cell whose `<v>` is `text`, the number's text as it was read.
void append_number_text_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                             std::string_view text, std::string_view attributes = {},
                             std::string_view tail = {});

/// Appends a cell that keeps a stored type whose value is its text: an error (type "e", "#N/A")
/// or an ISO 8601 date (type "d").
void append_typed_text_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                            std::string_view type, std::string_view text,
                            std::string_view attributes = {}, std::string_view tail = {});

/// Appends a formula cell: `formula_xml` is its `<f>` element as read; the cached result follows
/// in `<v>` (typed "str" for a text, "b" for a boolean, "e" when `cached_error`; none when empty
/// or not finite), a number as `number_text` where one is given (its text as read).
void append_formula_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                         std::string_view attributes, std::string_view formula_xml,
                         const corvenna::CellValue& cached, bool cached_error,
                         std::string_view tail = {}, std::string_view number_text = {});

/// What follows the reference of a text cell holding `text`, made once for a text that `cells`
/// cells hold: ` t="s"><v>{index}</v></c>` with the index `numbering` gives it, or without a
/// numbering ` t="inlineStr"><is><t>{text, escaped}</t></is></c>`.
std::string text_cell_ending(std::string_view text, SharedStringNumbering* numbering,
                             std::size_t cells = 1);

/// The output of many rows: cells are written where they end up, in room made at the end of
/// `out` in steps of many cells and cut back to what the rows took by finish() or when this goes.
/// Appending each cell to the string instead grew it, or copied the cell in from where it had just
/// been assembled, for each of millions of cells.
class RowsXml {
public:
    explicit RowsXml(std::string& out) : out_(out), used_(out.size()) {}
    ~RowsXml() { finish(); }
    RowsXml(const RowsXml&) = delete;
    RowsXml& operator=(const RowsXml&) = delete;

    /// At least `bytes` of room after what is written; filled by the caller, then written().
    char* room(std::size_t bytes) {
        if (out_.size() - used_ < bytes) grow(bytes);
        return out_.data() + used_;
    }
    /// What was written ends at `end`, within the last room().
    void written(const char* end) noexcept { used_ = static_cast<std::size_t>(end - out_.data()); }
    void append(std::string_view text);
    /// Cuts `out` back to what was written.
    void finish() { out_.resize(used_); }

private:
    void grow(std::size_t bytes);

    std::string& out_;
    std::size_t used_;
};

/// Writes one `<row>` of cells without attributes, in ascending columns: the hot path of the row
/// streams, which formats the row's number once for all its cells.
class RowXml {
public:
    /// Puts `<row r="{row}">` into `rows`, which the row's cells follow.
    RowXml(RowsXml& rows, std::uint32_t row);
    /// The same, appended to `out`, which holds each cell as soon as it is written.
    RowXml(std::string& out, std::uint32_t row);
    RowXml(const RowXml&) = delete;
    RowXml& operator=(const RowXml&) = delete;

    /// A text cell whose ending text_cell_ending() made.
    void text(std::uint32_t column, std::string_view ending);
    /// A number cell in cell format `style` (0: the default, no s attribute); none for a real
    /// that is not finite.
    void real(std::uint32_t column, double value, std::uint32_t style = 0);
    /// A number cell whose value is `value_text`, as append_real() or append_integer() made it.
    void number(std::uint32_t column, std::string_view value_text, std::uint32_t style = 0);
    void integer(std::uint32_t column, std::int64_t value);

    /// Puts `</row>`.
    void end();

private:
    // Room for a number cell: `<c r="XFD1048576"><v>`, a number and `</v></c>`.
    static constexpr std::size_t CELL_ROOM = 96;

    /// Puts `<row r="{row}">`.
    void start(std::uint32_t row);
    /// What was written ends at `end`.
    void done(const char* end);
    /// Puts `<c r="{ref}"` at `at`; returns its end.
    char* open(char* at, std::uint32_t column) const;
    /// Puts `<c r="{ref}"`, the style if any and `><v>` at `cell`, which has CELL_ROOM bytes.
    char* open_number(char* cell, std::uint32_t column, std::uint32_t style) const;

    std::optional<RowsXml> own_rows_;  ///< for a row appended to a string of its own
    RowsXml& rows_;
    char digits_[12];
    std::uint8_t digit_count_ = 0;
};

}  // namespace xlsx
