#include "cli/progress_bar.h"

#include <string>

#include "common/format.h"

namespace cli {

namespace {

constexpr std::size_t BAR_WIDTH = 30;

}  // namespace

void ProgressBar::update(std::size_t cur, std::size_t tot) {
    if (!enabled_) return;
    const int percent = tot == 0 ? 100 : static_cast<int>(cur * 100 / tot);
    if (percent != shown_percent_) {
        shown_percent_ = percent;
        const auto filled = static_cast<std::size_t>(percent) * BAR_WIDTH / 100;
        std::string line = "\r[" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '.') +
                           "] " +
                           std::string(percent < 10    ? 2
                                       : percent < 100 ? 1
                                                       : 0,
                                       ' ') +
                           std::to_string(percent) + "%  " +
                           corvenna::with_thousands(static_cast<std::int64_t>(cur)) + " / " +
                           corvenna::with_thousands(static_cast<std::int64_t>(tot)) + " rows";
        out_ << line << std::flush;
        drawn_ = true;
    }
    if (cur >= tot) finish();
}

void ProgressBar::finish() {
    if (!drawn_) return;
    out_ << '\n' << std::flush;
    drawn_ = false;
    shown_percent_ = -1;
}

}  // namespace cli
