/*
 * Counts finished files and shows them in one of two ways, chosen once in make_progress_display by
 * whether the stream is a terminal. There, draw_bar rewrites a single line from the display's
 * counts and start time; elsewhere each file gets a numbered line. Nothing here locks the display,
 * so calls on one display must not overlap.
 */
#include "batch/progress.h"

#include <unistd.h>

#include <cmath>

#include "batch/stopwatch.h"

namespace veltrana::batch {

namespace {

constexpr std::size_t bar_width = 30;

std::string clock_text(double seconds) {
    // Rounded before the split into fields, so 59.6 seconds reads 1:00 and not 0:60; 3725 reads
    // 1:02:05.
    const long whole = std::lround(seconds);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

double elapsed_seconds(const ProgressDisplay& display) { return seconds_since(display.start); }

void draw_bar(ProgressDisplay& display) {
    const std::string bar = progress_bar_text(display.done, display.total, elapsed_seconds(display));
    // The erase after the text removes what a longer earlier bar left behind; with no new line
    // written, the flush makes the bar appear.
    std::fprintf(display.stream, "\r%s\033[K", bar.c_str());
    std::fflush(display.stream);
}

}  // namespace

ProgressDisplay make_progress_display(std::FILE* stream, std::size_t total) {
    ProgressDisplay display;
    display.stream = stream;
    display.terminal = isatty(fileno(stream)) == 1;
    display.total = total;
    if (display.terminal) draw_bar(display);
    return display;
}

std::string progress_bar_text(std::size_t done, std::size_t total, double elapsed_seconds) {
    // 7 of 15 files fill 30 * 7 / 15 = 14 places. `done` must not exceed `total`, or the unsigned
    // count of blanks wraps.
    const std::size_t filled = total == 0 ? bar_width : bar_width * done / total;
    std::string text(1, '[');
    text.append(filled, '#').append(bar_width - filled, ' ').append("] ");
    text.append(std::to_string(done)).append("/").append(std::to_string(total)).append(" files");
    // Without a finished file or elapsed time there is no rate to divide by.
    if (done == 0 || elapsed_seconds <= 0.0) return text;
    const double rate = static_cast<double>(done) / elapsed_seconds;
    char figures[64];
    std::snprintf(figures, sizeof figures, "  %.1f files/s  ", rate);
    return text + figures + clock_text(static_cast<double>(total - done) / rate) + " left";
}

void show_file_finished(ProgressDisplay& display, const std::string& line, bool failed) {
    ++display.done;
    if (!display.terminal) {
        std::fprintf(display.stream, "[%zu/%zu] %s\n", display.done, display.total, line.c_str());
        std::fflush(display.stream);
        return;
    }
    // Wipes the bar first, so the failure takes its line and the bar is redrawn below.
    if (failed) std::fprintf(display.stream, "\r\033[K%s\n", line.c_str());
    draw_bar(display);
}

void finish_progress(ProgressDisplay& display) {
    if (!display.terminal) return;
    draw_bar(display);
    std::fputc('\n', display.stream);
}

}  // namespace veltrana::batch
