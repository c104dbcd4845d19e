#pragma once
// What a batch run shows while it works: on a terminal one bar redrawn in place (files done
// of total, rate, time left), elsewhere one plain line per finished file.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace veltrana::batch {

struct ProgressDisplay {
    std::FILE* stream = stderr;
    bool terminal = false;
    std::size_t total = 0;
    std::size_t done = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

ProgressDisplay make_progress_display(std::FILE* stream, std::size_t total);

// "[#########           ] 7/15 files  3.5 files/s  0:02 left"
std::string progress_bar_text(std::size_t done, std::size_t total, double elapsed_seconds);

// One more file finished: `line` names it and says what came of it. A terminal shows the line
// above the bar only for a file that failed.
void show_file_finished(ProgressDisplay& display, const std::string& line, bool failed);
// The bar's last state, ended with a new line.
void finish_progress(ProgressDisplay& display);

}  // namespace veltrana::batch
