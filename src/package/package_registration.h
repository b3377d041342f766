// Registers the shared-string part with the package: its content type and the workbook's
// relationship to it, added by text insertion so the rest of each part stays as stored.
#pragma once

#include <string>
#include <string_view>

namespace package {

/// The content types with the shared-string Override inserted before "</Types>", unless they
/// mention sharedStrings already or have no such closing tag.
std::string register_in_content_types(std::string xml);

/// The workbook relationships with a shared-string Relationship inserted before
/// "</Relationships>", unless they mention sharedStrings already or have no such closing tag.
std::string register_in_workbook_relationships(std::string xml);

/// "rId{N}", N one more than the highest number of any `Id="rId{digits}"` (1 when none).
std::string next_relationship_id(std::string_view xml);

}  // namespace package
