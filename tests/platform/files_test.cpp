/*
 * Tests writing whole files with write_whole_file and reading whole inputs with read_whole_stream,
 * on real files, links, pipes and devices. The fixture gives each test a folder of its own, and
 * the tests judge a write by what that folder lists afterwards as much as by the target's
 * contents. One test stops a forked writer in mid-write and kills it. Two table-driven fixtures
 * build on the first: one plants a single leftover temporary per case before writing, the other
 * turns a case's label into a path to read.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
protected:
    // gtest sets the current test before it constructs the fixture, so an initialiser can already
    // ask for the name.
    fs::path dir = testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ~Files() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // A set, because the order of directory_iterator is unspecified. Folders and names starting
    // with a dot are listed too, so a named temporary cannot hide here.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
        return found;
    }
    std::string text(const std::string& name) const {
        std::vector<uint8_t> bytes = testing::read_file(dir / name);
        return {bytes.begin(), bytes.end()};
    }
    // Support for O_TMPFILE depends on the file system, so this tries it out. The file opened
    // never has a name and is gone at the close.
    bool has_unnamed_files() const {
        int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
};

// ---- writes killed half-way ----

// Past its file-size limit a write raises SIGXFSZ; the child then stops itself there, with
// part of the file written, so the parent sees the write in the middle and kills it.
void stop_at_the_size_limit(int) { ::raise(SIGSTOP); }

// The parent gets the child's number, or -1 if fork failed. The child never returns from here: it
// is stopped inside the write, or leaves through _exit.
pid_t start_writer_stopped_half_way(const std::string& target, std::size_t size) {
    pid_t child = ::fork();
    if (child != 0) return child;
    // For a size of 8 MiB the file may grow to 4 MiB before SIGXFSZ comes. The handler has to be
    // in place before the limit, as the signal's default action would end the child instead of
    // stopping it.
    rlimit no_core{0, 0}, limit{size / 2, size / 2};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGXFSZ, stop_at_the_size_limit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<uint8_t> data(size, 'n');
    // Should this return after all, _exit ends the child without running the exit handlers or
    // flushing the buffered output it inherited from the parent's test run.
    write_whole_file(target, data.data(), data.size());
    ::_exit(0);
}

TEST_F(Files, WriterKilledHalfWayLeavesNoFileAndTheOldOneWhole) {
    // On such a file system the temporary needs a name, which would show in the listings below and
    // survive the kill.
    if (!has_unnamed_files()) GTEST_SKIP() << dir << " has no unnamed files; the next write cleans up instead";
    write("object.asc", "old object");
    pid_t child = start_writer_stopped_half_way(path("object.asc"), std::size_t{8} << 20);
    ASSERT_GT(child, 0);
    int status = 0;
    // WUNTRACED makes waitpid report a child that stopped; without it the call would wait for an
    // end that does not come.
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the writer ended instead of stopping half-way";
    EXPECT_EQ(names(), std::set<std::string>{"object.asc"}) << "a named temporary exists during the write";
    ::kill(child, SIGKILL);
    // SIGKILL also ends a stopped process. Waiting again reaps it, so its files are closed before
    // the folder is listed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(names(), std::set<std::string>{"object.asc"});
    EXPECT_EQ(text("object.asc"), "old object");
}

// ---- temporaries that killed writers left behind ----

// A process number that no process has: every one is below the kernel's limit.
std::string absent_process() {
    std::ifstream limit("/proc/sys/kernel/pid_max");
    long most = 4194304;
    // If the file could not be opened, the extraction leaves the preset value as it is.
    limit >> most;
    return std::to_string(most);
}

// One leftover and what should become of it: old puts its time back, folder makes it a directory,
// and removed is the expected outcome. The label doubles as the test's name, so it may hold only
// letters, digits and underscores.
struct LeftFile {
    const char* label;
    std::string name;
    bool old = true;
    bool folder = false;
    bool removed = false;
};

// gtest finds this by the argument's namespace; without it a failing case would be shown as raw
// bytes.
void PrintTo(const LeftFile& left, std::ostream* out) { *out << left.label; }

// The flags after each name are old, folder and removed. A stale temporary with the number of a
// gone process goes whichever file it was for; one without a number goes only when its own target
// is written, so object.asc.partial-Xy34Zw goes and notes.txt.partial-Xy34Zw stays.
std::vector<LeftFile> left_files() {
    // The own number belongs to the process running the tests, so that writer counts as alive
    // however old its file is.
    std::string absent = absent_process(), own = std::to_string(::getpid());
    return {
        {"gone_writer_of_this_name", "object.asc.partial-" + absent + "-Ab12Cd", true, false, true},
        {"gone_writer_of_another_name", "shot.png.partial-" + absent + "-7-0", true, false, true},
        {"earlier_form_of_this_name", "object.asc.partial-Xy34Zw", true, false, true},
        {"earlier_form_of_another_name", "notes.txt.partial-Xy34Zw", true, false, false},
        {"gone_writer_but_recent", "object.asc.partial-" + absent + "-Ef56Gh", false, false, false},
        {"live_writer", "object.asc.partial-" + own + "-Ij78Kl", true, false, false},
        {"folder_of_that_form", "object.asc.partial-" + absent + "-Mn90Op", true, true, false},
        {"no_process_number", "object.asc.partial-abc-Qr12St", true, false, false},
        {"other_file", "object.asc.bak", true, false, false},
    };
}

class AbandonedTemporaries : public Files, public ::testing::WithParamInterface<LeftFile> {
protected:
    // The case's file in the folder, ten minutes old where it is to be stale.
    void leave(const LeftFile& left) const {
        if (left.folder) {
            fs::create_directory(dir / left.name);
        } else {
            write(left.name, "partial");
        }
        // Set last, since creating or writing the entry would make it recent again.
        if (left.old) fs::last_write_time(dir / left.name, fs::file_time_type::clock::now() - std::chrono::minutes(10));
    }
};

TEST_P(AbandonedTemporaries, NextWriteIntoTheFolderRemovesOnlyThoseOfGoneWriters) {
    const LeftFile& left = GetParam();
    leave(left);
    const uint8_t data[] = {'n', 'e', 'w'};
    ASSERT_EQ(write_whole_file(path("object.asc"), data, sizeof data), WriteFault::none);
    EXPECT_EQ(fs::exists(dir / left.name), !left.removed);
    EXPECT_EQ(text("object.asc"), "new");
}

// A batch sweeps the folder at its first write; the next writes, of this name among others,
// remove what a write of their own would have removed.
TEST_P(AbandonedTemporaries, BatchOfWritesRemovesTheSameAsOneWrite) {
    const LeftFile& left = GetParam();
    leave(left);
    const uint8_t data[] = {'n', 'e', 'w'};
    // Shared by the three writes. While first.png is written, object.asc.partial-Xy34Zw still
    // belongs to another name and has to stay; it must go at the second write, although the folder
    // has been swept by then.
    SweptFolders swept;
    for (const char* name : {"first.png", "object.asc", "last.png"})
        ASSERT_EQ(write_whole_file(path(name), data, sizeof data, WriteSync::left_to_system, swept), WriteFault::none);
    EXPECT_EQ(fs::exists(dir / left.name), !left.removed);
    EXPECT_EQ(text("object.asc"), "new");
}

INSTANTIATE_TEST_SUITE_P(Left, AbandonedTemporaries, ::testing::ValuesIn(left_files()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Files, WriteLeavesOnlyTheTargetAndKeepsALinkToIt) {
    fs::create_directory(dir / "real");
    // The link's target is relative to the link's own folder and does not exist yet, so the write
    // has to create the file behind it.
    fs::create_symlink("real/shot.png", dir / "link.png");
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(write_whole_file(path("link.png"), data, sizeof data), WriteFault::none);
    // Renaming a finished file onto link.png itself would have replaced the link.
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(testing::read_file(dir / "real/shot.png"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(names(), (std::set<std::string>{"link.png", "real"}));
    EXPECT_EQ(fs::status(dir / "real/shot.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A new name takes the finished file at once, a taken one is replaced: either way the folder
// then holds the whole file, readable by all, under its name and nothing else.
TEST_F(Files, NewAndTakenNamesHoldTheWholeFileAndNothingElseIsLeft) {
    // Longer than the four new bytes, so writing over it in place would leave a tail behind.
    write("taken.png", "older and longer contents");
    for (const char* name : {"new.png", "taken.png"}) {
        const uint8_t data[] = {7, 8, 9, 10};
        ASSERT_EQ(write_whole_file(path(name), data, sizeof data, WriteSync::left_to_system), WriteFault::none) << name;
        EXPECT_EQ(testing::read_file(dir / name), (std::vector<uint8_t>{7, 8, 9, 10})) << name;
        EXPECT_EQ(fs::status(dir / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    }
    EXPECT_EQ(names(), (std::set<std::string>{"new.png", "taken.png"}));
}

// ---- reading what a path yields ----

struct StreamCase {
    const char* label;
    ReadFault fault;
    std::string content;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.label; }

class ReadWholeStream : public Files, public ::testing::WithParamInterface<StreamCase> {
protected:
    // The endless device never reports an end, so this limit is what stops the read there.
    static constexpr std::size_t most_bytes = 1 << 20;

    // The path of the kind of input named by the case's label.
    std::string make(const std::string& kind) {
        // The comma operator writes the file first and then yields its path.
        if (kind == "regular_file") return write("script", "frames 1\n"), path("script");
        if (kind == "empty_device") return "/dev/null";
        if (kind == "endless_device") return "/dev/zero";
        if (kind == "folder") return dir.string();
        if (kind == "missing") return path("missing");
        // Opening /dev/fd/N reaches the pipe through this process's own descriptor, which
        // therefore has to stay open until the read is over; the destructor closes it.
        return "/dev/fd/" + std::to_string(pipe_with("frames 1\n"));
    }
    // The read end of a pipe already holding `text`, its writer gone.
    int pipe_with(const std::string& text) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        // The few bytes fit into the pipe's buffer, so writing does not block though nobody reads
        // yet. Closing the write end afterwards lets the reader meet the end of input instead of
        // waiting for more.
        EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
        read_end = ends[0];
        return ends[0];
    }
    ~ReadWholeStream() override {
        if (read_end >= 0) ::close(read_end);
    }
    int read_end = -1;
};

TEST_P(ReadWholeStream, ReadsAnythingButAFolderUpToTheLimit) {
    // Old contents show two things: a successful read replaces them, even with nothing for the
    // empty device, and a failed one leaves them alone.
    std::vector<uint8_t> content = {'o', 'l', 'd'};
    ReadFault fault = read_whole_stream(make(GetParam().label), most_bytes, content);
    EXPECT_EQ(fault, GetParam().fault) << read_fault_text(fault);
    std::string expected = GetParam().fault == ReadFault::none ? GetParam().content : "old";
    EXPECT_EQ(std::string(content.begin(), content.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadWholeStream,
                         ::testing::Values(StreamCase{"regular_file", ReadFault::none, "frames 1\n"},
                                           StreamCase{"pipe", ReadFault::none, "frames 1\n"},
                                           StreamCase{"empty_device", ReadFault::none, ""},
                                           StreamCase{"endless_device", ReadFault::too_large, ""},
                                           StreamCase{"folder", ReadFault::folder, ""},
                                           StreamCase{"missing", ReadFault::missing, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace veltrana
