// A one-line progress bar for the result sheet's rows, redrawn in place on a terminal.
#pragma once

#include <cstddef>
#include <ostream>

namespace cli {

/// Draws "[#####.....]  50%  1,234 / 2,468 rows" on one line of `out`, only while enabled.
class ProgressBar {
public:
    ProgressBar(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

    /// Redraws the bar when its shown percentage changes; the last row ends the bar's line.
    void update(std::size_t cur, std::size_t tot);

    /// Ends the bar's line when one is drawn, so that other output starts on a fresh line.
    void finish();

private:
    std::ostream& out_;
    bool enabled_;
    bool drawn_ = false;
    int shown_percent_ = -1;
};

}  // namespace cli
