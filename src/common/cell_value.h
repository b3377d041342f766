// The value a worksheet cell stores: empty, text, integer, real or boolean. Shared by the
// workbook reader and writer and by the rules that read cell values (text form, number form).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace corvenna {

/// monostate = empty cell. A number whose stored text has '.', 'e' or 'E' is a real, else an
/// integer.
using CellValue = std::variant<std::monostate, std::string, std::int64_t, double, bool>;

inline bool is_empty(const CellValue& v) { return std::holds_alternative<std::monostate>(v); }
inline bool is_text(const CellValue& v) { return std::holds_alternative<std::string>(v); }

}  // namespace corvenna
