/*
 * Reads the words after render or clean into a BatchOptions, or stops at the first error with a
 * message for the user. One OptionReader holds the place in the words: the main loop looks at a
 * word, the apply functions act on it, and an option with a value moves the reader on, so that the
 * loop does not take the value for a file. Shared options are tried before those of the command.
 * Operations are checked against the engine's catalogue, and completeness is checked last, when
 * all words have been read.
 */
#include "batch/batch_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veltrana::batch {

namespace {

constexpr int smallest_side = 16, largest_side = 16384;
constexpr int largest_thread_count = 1024;
// More views than the 256 steps of a turn would draw some turns twice.
constexpr int turn_steps = 256;
constexpr uint32_t last_mode = 21;

// The whole text has to be the number: from_chars takes no leading space or "+", and stop == end
// refuses "12a". A number outside low to high is still stored in value, so value counts only when
// the result is true.
bool parse_whole_number(const std::string& text, int low, int high, int& value) {
    const char* end = text.data() + text.size();
    auto [stop, fault] = std::from_chars(text.data(), end, value);
    return fault == std::errc() && stop == end && value >= low && value <= high;
}

bool parse_size(const std::string& text, int& width, int& height) {
    const std::size_t cross = text.find('x');
    // Splits at the first x, so "256x256x3" fails: its second part, "256x3", is no whole number.
    return cross != std::string::npos && parse_whole_number(text.substr(0, cross), smallest_side, largest_side, width) &&
           parse_whole_number(text.substr(cross + 1), smallest_side, largest_side, height);
}

bool is_number(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which isfinite turns away; stopping short of the end
    // refuses "0.1mm".
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// An operation's value as its catalogue name shows it: "NAME", "NAME[=VALUE]" or "NAME=VALUE".
struct ValueUse {
    std::string name;
    bool optional = false, required = false;
    // The placeholder, such as TOL or N, that check_step puts in its messages.
    std::string value_name;
};

ValueUse value_use(const std::string& catalogue_name) {
    const std::size_t optional_at = catalogue_name.find("[=");
    const std::size_t required_at = catalogue_name.find('=');
    // Tested first, because "[=" holds a "=" as well. "rm-redundant[=TOL]" has 18 characters with
    // "[=" at 12: the name is the first 12, and the value name is the 18 - 12 - 3 = 3 characters
    // from 14, "TOL".
    if (optional_at != std::string::npos)
        return {catalogue_name.substr(0, optional_at), true, false,
                catalogue_name.substr(optional_at + 2, catalogue_name.size() - optional_at - 3)};
    if (required_at != std::string::npos)
        return {catalogue_name.substr(0, required_at), false, true, catalogue_name.substr(required_at + 1)};
    return {catalogue_name, false, false, ""};
}

// has_value tells "NAME=" from "NAME", as both leave the parameter empty: where the value is
// optional, the first is refused as no number and the second passes.
std::string check_step(const OperationStep& step, bool has_value) {
    for (const OperationInfo& info : operation_catalogue()) {
        const ValueUse use = value_use(info.name);
        if (use.name != step.name) continue;
        if (!use.optional && !use.required && has_value) return step.name + " takes no value";
        if (use.required && !has_value) return step.name + " needs =" + use.value_name;
        if (has_value && !is_number(step.parameter)) return step.name + "'s " + use.value_name + " is no number";
        return "";
    }
    return "no operation is named \"" + step.name + "\" (see veltrana clean --help)";
}

bool is_known_format(const std::string& format) {
    for (const char* known : export_formats())
        if (format == known) return true;
    return false;
}

// The option's value for the options that take one; the error when it is missing.
struct OptionReader {
    const std::vector<std::string>& arguments;
    std::size_t index = 0;
    std::string error;

    // Steps on to the next word and returns it whatever it looks like, so a value may start with
    // "-". The pointer leads into arguments, which has to outlive it.
    const std::string* value() {
        if (index + 1 < arguments.size()) return &arguments[++index];
        error = arguments[index] + " needs a value";
        return nullptr;
    }
};

// known tells the caller whether the name was handled. With an unknown name the reader has not
// moved, so the command's own options can still read the value.
std::string apply_shared_option(BatchOptions& options, OptionReader& reader, const std::string& name, bool& known) {
    known = true;
    const std::string* value = nullptr;
    if (name == "--out") {
        if ((value = reader.value())) options.out_dir = *value;
    } else if (name == "--report") {
        if ((value = reader.value())) options.report_path = *value;
    } else if (name == "--threads") {
        if ((value = reader.value()) && !parse_whole_number(*value, 1, largest_thread_count, options.threads))
            return "--threads takes a count from 1 to 1024";
    } else if (name == "--help" || name == "-h") {
        options.help = true;
    } else {
        known = false;
    }
    return reader.error;
}

std::string apply_render_option(BatchOptions& options, OptionReader& reader, const std::string& name) {
    const std::string* value = reader.value();
    if (value == nullptr) return reader.error;
    int number = 0;
    if (name == "--mode") {
        // The parse allows 0 to 100, and the second test cuts out 22 to 99.
        if (!parse_whole_number(*value, 0, static_cast<int>(ray_cast_shadow_mode), number) ||
            (number > static_cast<int>(last_mode) && number != static_cast<int>(ray_cast_shadow_mode)))
            return "--mode takes 0 to 21, or 100 for the ray-cast shadow frame";
        options.mode = static_cast<uint32_t>(number);
    } else if (name == "--size") {
        if (!parse_size(*value, options.width, options.height)) return "--size takes WxH, each 16 to 16384, for example 256x256";
    } else if (name == "--views") {
        if (!parse_whole_number(*value, 1, turn_steps, options.views)) return "--views takes 1 to 256";
    } else {
        return "unknown option " + name;
    }
    return "";
}

std::string apply_clean_option(BatchOptions& options, OptionReader& reader, const std::string& name) {
    const std::string* value = reader.value();
    if (value == nullptr) return reader.error;
    std::string error;
    if (name == "--ops") {
        options.operations = parse_operation_list(*value, error);
    } else if (name == "--format") {
        options.format = *value;
        if (!is_known_format(options.format)) error = "--format takes one of" + [] {
            std::string list;
            for (const char* format : export_formats()) list += std::string(" ") + format;
            return list;
        }();
    } else {
        error = "unknown option " + name;
    }
    return error;
}

std::string check_complete(const BatchOptions& options) {
    // Help is shown without files, folder or operations, so their absence is no error then.
    if (options.help) return "";
    if (options.files.empty()) return "no input files";
    if (options.out_dir.empty()) return "--out DIR is needed";
    if (options.command == BatchCommand::clean && options.operations.empty()) return "--ops is needed";
    return "";
}

}  // namespace

std::vector<OperationStep> parse_operation_list(const std::string& text, std::string& error) {
    std::vector<OperationStep> steps;
    std::size_t start = 0;
    // <= rather than < gives a trailing comma its empty last word: after "triangulate," start
    // equals the size, 12, and the word is "", an error. error has to be empty on entry, or
    // nothing is read.
    while (error.empty() && start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string word = text.substr(start, comma - start);
        const std::size_t equals = word.find('=');
        OperationStep step{word.substr(0, equals), equals == std::string::npos ? "" : word.substr(equals + 1)};
        error = word.empty() ? "an empty operation in --ops" : check_step(step, equals != std::string::npos);
        steps.push_back(std::move(step));
        start = comma + 1;
    }
    // One refused step drops the whole list, also the steps accepted before it.
    if (!error.empty()) steps.clear();
    return steps;
}

ParsedOptions parse_batch_options(BatchCommand command, const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    BatchOptions& options = parsed.options;
    options.command = command;
    options.format = export_formats().front();
    OptionReader reader{arguments, 0, ""};
    bool only_files = false;
    for (; reader.index < arguments.size() && parsed.error.empty(); ++reader.index) {
        const std::string& word = arguments[reader.index];
        // Only the first "--" is a marker; a later one is a file.
        if (word == "--" && !only_files) {
            only_files = true;
            continue;
        }
        // A lone "-" and an empty word count as files too.
        if (only_files || word.size() < 2 || word[0] != '-') {
            options.files.push_back(word);
            continue;
        }
        bool known = false;
        parsed.error = apply_shared_option(options, reader, word, known);
        if (known) continue;
        parsed.error = command == BatchCommand::render ? apply_render_option(options, reader, word)
                                                       : apply_clean_option(options, reader, word);
    }
    if (parsed.error.empty()) parsed.error = check_complete(options);
    return parsed;
}

}  // namespace veltrana::batch
