// A one-line progress bar for a whole run, redrawn in place on a terminal below the status lines.
#pragma once

#include <ostream>

namespace cli {

/// Draws "[#####.....]  50%" on one line of `out`, only while enabled.
class ProgressBar {
public:
    ProgressBar(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

    /// Shows `fraction` (0 to 1) of the run; redraws only when the shown percentage changes. At
    /// 100 % the bar's line ends, and the bar is done.
    void update(double fraction);

    /// Takes the bar off its line, so that other output starts at the line's start.
    void hide();

    /// Draws the bar again as it last stood, unless it is done or has shown nothing yet.
    void show();

private:
    void draw();

    std::ostream& out_;
    bool enabled_;
    bool drawn_ = false;  ///< the bar stands on the current line
    bool done_ = false;
    int percent_ = -1;  ///< -1 before the first update
};

}  // namespace cli
