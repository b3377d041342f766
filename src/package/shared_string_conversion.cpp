#include "package/shared_string_conversion.h"

#include <algorithm>
#include <vector>

#include "common/format.h"
#include "package/entry_pipe.h"
#include "package/inline_cell_scanner.h"
#include "package/package_registration.h"
#include "package/shared_string_part.h"
#include "package/string_table.h"
#include "package/utf8_check.h"
#include "xlsx/errors.h"
#include "xlsx/zip_archive.h"

namespace package {

namespace {

constexpr std::string_view SHARED_STRINGS = "xl/sharedStrings.xml";
constexpr std::string_view CONTENT_TYPES = "[Content_Types].xml";
constexpr std::string_view WORKBOOK_RELATIONSHIPS = "xl/_rels/workbook.xml.rels";

constexpr auto COMPRESSION = xlsx::Compression::normal;

bool is_sheet_part(std::string_view name) {
    return name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml");
}

std::string display(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Reads one part of the package; every part we decode must be UTF-8, as the XML declaration
// of every part our writer saves says.
class PartReader {
public:
    explicit PartReader(const std::filesystem::path& path) : zip_(path), path_(path) {}

    const std::vector<std::string>& entry_names() const noexcept { return zip_.entry_names(); }
    bool contains(std::string_view name) const noexcept { return zip_.contains(name); }

    /// Streams a part that must be UTF-8 text.
    void stream_text(const std::string& name,
                     const std::function<void(std::string_view)>& sink) const {
        Utf8Check utf8;
        zip_.stream(name, [&](std::string_view chunk) {
            if (!utf8.feed(chunk)) fail_utf8(name, utf8);
            sink(chunk);
        });
        if (!utf8.finish()) fail_utf8(name, utf8);
    }

    /// A whole part that must be UTF-8 text.
    std::string read_text(const std::string& name) const {
        std::string text;
        stream_text(name, [&](std::string_view chunk) { text.append(chunk); });
        return text;
    }

    /// Streams a part's bytes as they are.
    void stream(const std::string& name, const std::function<void(std::string_view)>& sink) const {
        zip_.stream(name, sink);
    }

    /// Closes the package; later reads fail.
    void close() noexcept { zip_.close(); }

    [[noreturn]] void fail(const std::string& problem) const {
        throw xlsx::FormatError("Cannot convert the text cells of " + display(path_) + ": " +
                                problem);
    }

private:
    [[noreturn]] void fail_utf8(const std::string& name, const Utf8Check& utf8) const {
        fail("the part " + name + " is not valid UTF-8 text (byte " +
             std::to_string(utf8.error_offset()) + ").");
    }

    xlsx::ZipReader zip_;
    std::filesystem::path path_;
};

// The items of an existing shared-string part keep their indices, so that cells already in
// shared-string form keep their texts.
std::string collect_existing_items(const PartReader& reader, StringTable& table) {
    SharedItemScanner scanner([&](const SharedItem& item) { table.add_existing(item.text); });
    reader.stream_text(std::string(SHARED_STRINGS),
                       [&](std::string_view chunk) { scanner.feed(chunk); });
    scanner.finish();
    return scanner.prefix_declarations();
}

// Rewrites a sheet in one pass: each convertible cell becomes a reference to its text's index,
// and a text met for the first time takes the next one. Sheets go through here one after the
// other in sheet-part order, so indices follow the order of first appearance.
void convert_sheet(const PartReader& reader, const std::string& name, StringTable& table,
                   std::size_t& cells, ChunkSink& out) {
    InlineCellScanner scanner([&](std::string_view text) { out.append(text); },
                              [&](const InlineCell& cell) {
                                  append_shared_cell(out.buffer(), cell, table.add(cell.text));
                                  ++cells;
                                  out.pass_on();
                              });
    reader.stream_text(name, [&](std::string_view chunk) { scanner.feed(chunk); });
    scanner.finish();
}

// The new part: the existing items as stored, then the new texts.
void write_shared_strings(const PartReader& reader, const StringTable& table,
                          const std::string& prefix_declarations, ChunkSink& out) {
    out.append(shared_strings_opening(table.size(), prefix_declarations));
    if (table.existing_count() > 0) {
        SharedItemScanner scanner([&](const SharedItem& item) { out.append(item.xml); });
        reader.stream(std::string(SHARED_STRINGS),
                      [&](std::string_view chunk) { scanner.feed(chunk); });
        scanner.finish();
    }
    for (const std::string& text : table.new_texts()) {
        append_shared_item(out.buffer(), text);
        out.pass_on();
    }
    out.append(SHARED_STRINGS_CLOSING);
}

}  // namespace

std::size_t convert_inline_strings_to_shared(const std::filesystem::path& path,
                                             const StatusSink& status_cb) {
    std::filesystem::path temp_path = path;
    temp_path += ".tmp";

    PartReader reader(path);
    const std::vector<std::string>& names = reader.entry_names();

    StringTable table;
    std::string prefix_declarations;
    if (reader.contains(SHARED_STRINGS))
        prefix_declarations = collect_existing_items(reader, table);
    std::vector<std::string> sheets;
    std::copy_if(names.begin(), names.end(), std::back_inserter(sheets),
                 [](const std::string& n) { return is_sheet_part(n); });
    std::sort(sheets.begin(), sheets.end());  // sheet10 before sheet2, as plain text orders

    // The entries' producers run one after the other, in the order the writer takes the
    // entries, each a little ahead of the writer: the sheets are converted in turn and the
    // table is complete before the shared-string part starts. The sheets go together, in their
    // sorted order, where the first of them stood.
    xlsx::ZipWriter writer(path, temp_path);
    PipeChain chain;
    writer.keep_temp_on_failure(true);
    std::size_t cells = 0;
    bool sheets_added = false;
    for (const std::string& name : names) {
        if (name == SHARED_STRINGS) continue;  // its new version goes last
        if (name == CONTENT_TYPES) {
            writer.add(name, register_in_content_types(reader.read_text(name)), COMPRESSION);
        } else if (name == WORKBOOK_RELATIONSHIPS) {
            writer.add(name, register_in_workbook_relationships(reader.read_text(name)),
                       COMPRESSION);
        } else if (is_sheet_part(name)) {
            if (sheets_added) continue;
            sheets_added = true;
            for (const std::string& sheet : sheets) {
                writer.add_stream(sheet,
                                  chain.add([&reader, &table, &cells, sheet](ChunkSink& out) {
                                      convert_sheet(reader, sheet, table, cells, out);
                                  }),
                                  COMPRESSION);
            }
        } else {
            writer.add_stream(name, chain.add([&reader, name](ChunkSink& out) {
                                  reader.stream(name, [&](std::string_view c) { out.append(c); });
                              }),
                              COMPRESSION);
        }
    }
    // Every sheet is converted once the writer first asks for the shared-string part; the count
    // is reported then, on the thread that commits, before the file replaces the saved one.
    auto shared_strings = chain.add([&reader, &table, prefix_declarations](ChunkSink& out) {
        write_shared_strings(reader, table, prefix_declarations, out);
    });
    bool reported = false;
    writer.add_stream(
        std::string(SHARED_STRINGS),
        [&, shared_strings = std::move(shared_strings)](std::string& buffer) {
            if (!reported && status_cb) {
                status_cb("  Found " + corvenna::with_thousands(static_cast<std::int64_t>(cells)) +
                          " inline string cells in " +
                          corvenna::with_thousands(static_cast<std::int64_t>(table.size())) +
                          " unique values.");
            }
            reported = true;
            return shared_strings(buffer);
        },
        COMPRESSION);
    // The saved package is closed before the converted one takes its place: Windows replaces no
    // file that is open.
    writer.commit([&reader] { reader.close(); });
    return cells;
}

}  // namespace package
