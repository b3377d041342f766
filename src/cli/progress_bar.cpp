#include "cli/progress_bar.h"

#include <algorithm>
#include <string>

namespace cli {

namespace {

constexpr int BAR_WIDTH = 30;
// "[", the bar, "] ", three digits and "%".
constexpr std::size_t LINE_WIDTH = BAR_WIDTH + 7;

}  // namespace

void ProgressBar::update(double fraction) {
    if (!enabled_ || done_) return;
    const int percent = std::clamp(static_cast<int>(fraction * 100.0), 0, 100);
    if (percent == percent_ && drawn_) return;
    percent_ = percent;
    draw();
    if (percent_ == 100) {
        out_ << '\n' << std::flush;
        drawn_ = false;
        done_ = true;
    }
}

void ProgressBar::hide() {
    if (!drawn_) return;
    out_ << '\r' << std::string(LINE_WIDTH, ' ') << '\r' << std::flush;
    drawn_ = false;
}

void ProgressBar::show() {
    if (enabled_ && !done_ && !drawn_ && percent_ >= 0) draw();
}

void ProgressBar::draw() {
    const int filled = percent_ * BAR_WIDTH / 100;
    const std::string number = std::to_string(percent_);
    out_ << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(BAR_WIDTH - filled), '.') << "] "
         << std::string(3 - number.size(), ' ') << number << '%' << std::flush;
    drawn_ = true;
}

}  // namespace cli
