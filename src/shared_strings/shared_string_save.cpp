#include "shared_strings/shared_string_save.h"

#include "shared_strings/string_table.h"

namespace shared_strings {

std::size_t save_in_shared_string_form(const xlsx::Workbook& wb, const std::filesystem::path& path,
                                       const corvenna::StatusCallback& status_cb,
                                       const corvenna::CountCallback& progress) {
    StringTable table(status_cb);
    xlsx::SaveOptions options;
    options.shared_strings = &table;
    options.progress = progress;
    // A run's output folder is made by the save alone, so that a run failing before leaves none.
    options.make_folders = true;
    wb.save(path, options);
    return table.cell_count();
}

}  // namespace shared_strings
