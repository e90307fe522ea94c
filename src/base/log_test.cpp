/*
 * Tests the logger with a simulated clock and a temporary folder made anew for each fixture test,
 * the echo going to a file there instead of standard error. The tests move the clock themselves,
 * so seconds, milliseconds and hold times can be compared exactly. The log is read back by a
 * strict parser written here, apart from the logger's own code, so a change in the line format
 * fails these tests. The lock rule is tested in steps: lock_log_allowed alone, then a timeline of
 * reported holds, then a real mutex held through MeasuredLock.
 */
#include "base/log.h"

#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::sim::SimClock;

// 2026-01-01 00:00 UTC, where the sim clock starts.
constexpr std::uint64_t SIM_START_UNIX = 1'767'225'600;
constexpr std::string_view STARTUP = "Ombrix 0.1.0 started";
// Spelled out again because the logger's own constant is local to its source file; a change of the
// wording there has to be made here too.
constexpr std::string_view ROTATED = " (logged at start; the log before is ombrix.old.log)";

struct LogLine {
    std::uint64_t seconds = 0;
    std::uint64_t ms = 0;
    std::string message;

    // Puts the part before the message together again, so that the stamps of two lines can be
    // compared in one step.
    std::string prefix() const { return "unix " + std::to_string(seconds) + " +" + std::to_string(ms) + " ms"; }
};

// Takes a number off the front of `text`. An empty text, a sign, a blank or a value past 64 bits
// makes from_chars fail, and "007" is refused for its padding. On failure `text` is not shortened,
// but `out` may already have been written.
bool read_number(std::string_view& text, std::uint64_t& out)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end == text.data())
        return false;
    // No padding: a leading zero is only allowed for the value 0 itself.
    if (text[0] == '0' && end - text.data() > 1)
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// Leaves `text` alone when it does not start with `expected`.
bool eat(std::string_view& text, std::string_view expected)
{
    if (!text.starts_with(expected))
        return false;
    text.remove_prefix(expected.size());
    return true;
}

// "unix {s} +{ms} ms {message}" without the line feed, or nothing when the line has another shape.
std::optional<LogLine> parse_line(std::string_view text)
{
    LogLine line;
    // The operands run from left to right, each taking its part off the front, and the first
    // mismatch ends the chain. "unix 1767225601 +1234 ms saved" gives 1767225601, 1234 and, as
    // what is left over, "saved".
    if (!eat(text, "unix ") || !read_number(text, line.seconds) || !eat(text, " +") || !read_number(text, line.ms)
        || !eat(text, " ms "))
        return std::nullopt;
    line.message = text;
    return line;
}

// Reads in binary, so a carriage return stays visible to the checks. A file that cannot be opened
// gives an empty string, which read_log turns into no lines.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Every line must end in a line feed; a carriage return or a missing final line feed fails the test.
std::vector<LogLine> read_log(const fs::path& path)
{
    std::string text = read_file(path);
    std::vector<LogLine> lines;
    // EXPECT rather than ASSERT here and below: ASSERT returns without a value, which a function
    // with a result cannot do.
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "last line not ended";
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        // The unfinished tail has already failed the check above. Without the break, npos + 1
        // would wrap to 0, nothing would be removed and the loop would not end.
        if (end == std::string_view::npos)
            break;
        std::string_view one = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        EXPECT_EQ(one.find('\r'), std::string_view::npos);
        auto parsed = parse_line(one);
        EXPECT_TRUE(parsed) << "malformed line: " << one;
        // A malformed line is left out of the result, so a test that counts lines fails there as
        // well.
        if (parsed)
            lines.push_back(*parsed);
    }
    return lines;
}

// Replaces the file with n equal bytes and no line feed. Such a block is not a log line, so tests
// compare it as raw text instead of passing it to read_log.
void write_bytes(const fs::path& path, std::size_t n, char fill = 'x')
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(n, fill);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::path(testing::TempDir()) / "ombrix-log-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, which is why it gets the string's
        // own buffer and m_root is set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_folder = m_root / "logs";
        m_echo_fd = ::open((m_root / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(m_echo_fd, 0);
        m_logger.emplace(&m_clock, m_echo_fd);
    }

    void TearDown() override
    {
        // The logger goes first, as it uses the descriptor and the clock but closes or frees
        // neither. The removal below takes an error code, so a failed cleanup does not throw.
        m_logger.reset();
        ::close(m_echo_fd);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    Logger& logger() { return *m_logger; }
    // Built from m_folder at each call, so a test that changes m_folder moves the expected paths
    // too.
    fs::path log_path() const { return m_folder / "ombrix.log"; }
    fs::path old_path() const { return m_folder / "ombrix.old.log"; }
    std::string echoed() const { return read_file(m_root / "stderr.txt"); }

    SimClock m_clock;
    fs::path m_root;
    fs::path m_folder;
    int m_echo_fd = -1;
    // An optional, because a Logger can be neither copied nor assigned, and a test may need a new
    // one with nothing set. Declared after the clock it points to, so it is destroyed before it.
    std::optional<Logger> m_logger;
};

TEST_F(LogTest, FileAndStandardErrorLines)
{
    logger().mark_start();
    m_clock.advance(1'234ms);
    ASSERT_TRUE(logger().set_folder(m_folder));
    logger().line("saved state.json");

    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), 1u);
    // 1,234 ms after the start the wall clock has passed one whole second; the seconds are cut,
    // not rounded. The other field counts from mark_start, although the folder was set only later.
    EXPECT_EQ(lines[0].seconds, SIM_START_UNIX + 1);
    EXPECT_EQ(lines[0].ms, 1'234u);
    EXPECT_EQ(lines[0].message, "saved state.json");
    EXPECT_EQ(echoed(), "ombrix: saved state.json\n");
}

TEST_F(LogTest, StartIsTakenOnceAndLazily)
{
    ASSERT_TRUE(logger().set_folder(m_folder));
    // These five seconds are not counted: with no mark taken, the origin is the moment of the
    // first line, which therefore shows +0.
    m_clock.advance(5s);
    logger().line("first"); // nobody marked the start: this line takes it
    m_clock.advance(20ms);
    logger().mark_start(); // too late to move the origin
    logger().line("second");

    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].ms, 0u);
    EXPECT_EQ(lines[1].ms, 20u);
}

TEST_F(LogTest, LinesBeforeTheFolderNeverReachTheFile)
{
    // Only echoed: the message is not kept back and added to the file once the folder is known.
    logger().line("early");
    EXPECT_FALSE(fs::exists(log_path()));
    ASSERT_TRUE(logger().set_folder(m_folder));
    // The refused call leaves the first folder in use and creates nothing at the other path.
    EXPECT_FALSE(logger().set_folder(m_root / "elsewhere"));
    logger().line("later");

    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "later");
    EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
    EXPECT_EQ(echoed(), "ombrix: early\nombrix: later\n");
}

TEST_F(LogTest, MissingFolderIsCreatedWithItsParents)
{
    // set_folder only stores the path; the three missing levels are created when the line is
    // written.
    m_folder = m_root / "a" / "b" / "logs";
    ASSERT_TRUE(logger().set_folder(m_folder));
    logger().line("hello");
    EXPECT_EQ(read_log(log_path()).size(), 1u);
}

TEST_F(LogTest, LogAndItsFoldersAreTheUsersAlone)
{
    m_folder = m_root / "state" / "logs";
    // With an empty mask the modes seen below are the ones the logger asked for, not ones narrowed
    // by the environment. The mask belongs to the whole process, so it is put back right after the
    // line.
    mode_t old_mask = ::umask(0);
    ASSERT_TRUE(logger().set_folder(m_folder));
    logger().line("private");
    ::umask(old_mask);
    struct stat st{};
    ASSERT_EQ(::stat(log_path().c_str(), &st), 0);
    // The mask 07777 drops the file type and keeps every permission bit, the special ones
    // included.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const auto& folder : {m_folder, m_folder.parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }

    // A log an older version left readable is narrowed by the next line.
    ASSERT_EQ(::chmod(log_path().c_str(), 0644), 0);
    logger().line("again");
    ASSERT_EQ(::stat(log_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(LogTest, UnopenableLogIsSwallowed)
{
    // Opening a folder for writing fails, so the line ends there without an exception; the echo
    // has already gone out.
    fs::create_directories(log_path()); // a folder where the file should be
    ASSERT_TRUE(logger().set_folder(m_folder));
    logger().line("lost");
    EXPECT_TRUE(fs::is_directory(log_path()));
    EXPECT_EQ(echoed(), "ombrix: lost\n");
}

TEST_F(LogTest, RotationBoundary)
{
    struct Case {
        std::size_t size;
        bool rotates;
    };
    // The limit itself and one byte more: only a size above 1'048'576 rotates.
    for (Case c : {Case{1'048'576, false}, Case{1'048'577, true}}) {
        SCOPED_TRACE(c.size);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // The folder and the start-up line can be set only once per Logger, so each case needs a
        // new one.
        m_logger.emplace(&m_clock, m_echo_fd);
        ASSERT_TRUE(logger().set_folder(m_folder));
        ASSERT_TRUE(logger().set_startup_line(std::string(STARTUP)));
        write_bytes(log_path(), c.size);
        // Another fill byte than in the log, so the old file shows whether it was kept or
        // replaced.
        write_bytes(old_path(), 10, 'o');
        m_clock.advance(70ms);

        logger().line("next");

        if (!c.rotates) {
            std::string text = read_file(log_path());
            ASSERT_GT(text.size(), c.size);
            EXPECT_EQ(text.substr(0, c.size), std::string(c.size, 'x'));
            // The new line starts directly behind the filler, which has no line feed. It is cut
            // out at c.size, and the 1 taken off its length is its own line feed.
            auto appended = parse_line(std::string_view(text).substr(c.size, text.size() - c.size - 1));
            ASSERT_TRUE(appended);
            EXPECT_EQ(appended->message, "next");
            EXPECT_EQ(read_file(old_path()), std::string(10, 'o'));
            continue;
        }
        EXPECT_EQ(read_file(old_path()), std::string(c.size, 'x'));
        auto lines = read_log(log_path());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].message, std::string(STARTUP) + std::string(ROTATED));
        EXPECT_EQ(lines[1].message, "next");
        // Both lines come from one call and carry the same stamp.
        EXPECT_EQ(lines[0].prefix(), lines[1].prefix());
    }
}

TEST_F(LogTest, RotationBeforeTheStartupLineIsKnownRepeatsNothing)
{
    ASSERT_TRUE(logger().set_folder(m_folder));
    fs::create_directories(m_folder);
    write_bytes(log_path(), 1'048'577);
    // No start-up line was given, so the new file holds only the message, although the rotation
    // itself took place.
    logger().line("next");

    EXPECT_EQ(fs::file_size(old_path()), 1'048'577u);
    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "next");
}

TEST_F(LogTest, FailedRenameAppendsToTheBigFileAndTriesAgainNextLine)
{
    ASSERT_TRUE(logger().set_folder(m_folder));
    ASSERT_TRUE(logger().set_startup_line(std::string(STARTUP)));
    fs::create_directories(m_folder);
    write_bytes(log_path(), 1'048'577);
    // A file cannot replace a folder that holds something, so the rename fails even for root.
    fs::create_directories(old_path());
    write_bytes(old_path() / "keep", 1);

    // The failed rename must lose nothing: the message goes behind the big file's content, and no
    // start-up line is added, since no new file was begun.
    logger().line("appended");
    std::string big = read_file(log_path());
    ASSERT_GT(big.size(), 1'048'577u);
    std::string tail = big.substr(1'048'577);
    ASSERT_TRUE(tail.ends_with("\n"));
    auto appended = parse_line(std::string_view(tail).substr(0, tail.size() - 1));
    ASSERT_TRUE(appended) << tail;
    EXPECT_EQ(appended->message, "appended");

    fs::remove_all(old_path());
    // With the obstacle gone the size is checked again for this line. The old log then holds the
    // whole big file, "appended" included.
    logger().line("rotated");
    EXPECT_EQ(read_file(old_path()), big);
    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, std::string(STARTUP) + std::string(ROTATED));
    EXPECT_EQ(lines[1].message, "rotated");
}

TEST_F(LogTest, SecondsFieldFollowsTheWallClockAndStopsAtTheEpoch)
{
    struct Case {
        std::uint64_t filetime;
        std::uint64_t seconds;
    };
    // The wall clock counts units of 100 ns, so 10'000'000 make a second. Instants before 1970
    // give 0 instead of wrapping, and fractions are cut: 9'999'999 units past the epoch are still
    // 0, and the last case stays at 1'767'225'600 although one more unit would reach the next
    // second.
    const Case cases[] = {
        {0, 0},
        {platform::FILETIME_UNIX_EPOCH - 1, 0},
        {platform::FILETIME_UNIX_EPOCH, 0},
        {platform::FILETIME_UNIX_EPOCH + 9'999'999, 0},
        {platform::FILETIME_UNIX_EPOCH + 10'000'000, 1},
        {platform::FILETIME_UNIX_EPOCH + 17'672'256'009'999'999, 1'767'225'600},
    };
    ASSERT_TRUE(logger().set_folder(m_folder));
    for (const Case& c : cases) {
        m_clock.set_wall_filetime(c.filetime);
        logger().line("tick");
    }
    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].seconds, cases[i].seconds) << "case " << i;
}

TEST_F(LogTest, ConcurrentLinesNeverInterleave)
{
    // A line is 1,025 bytes here: 22 of prefix, 1,002 of message and the line feed. 800 of them
    // make 820,000 bytes, below the rotation limit; with much higher counts, part of the lines
    // would move to the old log and be missing from the totals.
    constexpr int THREADS = 8;
    constexpr int LINES = 100;
    ASSERT_TRUE(logger().set_folder(m_folder));
    {
        // The threads join when this block ends, so every line is written before the log is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([this, t] {
                std::string body(1'000, static_cast<char>('a' + t));
                for (int i = 0; i < LINES; ++i)
                    logger().line(std::to_string(t) + ":" + body);
            });
    }
    std::map<std::string, int> counts;
    for (const LogLine& line : read_log(log_path()))
        ++counts[line.message];
    // Eight different messages and no more: a line mixed from two threads would add another entry
    // or fail to parse.
    ASSERT_EQ(counts.size(), std::size_t{THREADS});
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ((counts[std::to_string(t) + ":" + std::string(1'000, static_cast<char>('a' + t))]), LINES);
    std::map<std::string, int> echo_counts;
    std::istringstream echo(echoed());
    for (std::string one; std::getline(echo, one);)
        ++echo_counts[one];
    ASSERT_EQ(echo_counts.size(), std::size_t{THREADS});
    // The file and the echo are written separately, so the echo is counted on its own. A message
    // missing there reads as 0 and fails.
    for (const auto& [message, count] : counts)
        EXPECT_EQ(echo_counts["ombrix: " + message], count);
}

TEST(LockLogAllowed, WindowOfTenSeconds)
{
    const auto t0 = SimClock::START;
    std::optional<platform::Clock::Instant> last;

    EXPECT_TRUE(lock_log_allowed(last, t0));
    EXPECT_EQ(last, t0);
    // One millisecond short of the window. A refused call leaves `last` alone, so repeated tries
    // do not push the window further out; an instant before `last` is refused too.
    EXPECT_FALSE(lock_log_allowed(last, t0 + 9'999ms));
    EXPECT_FALSE(lock_log_allowed(last, t0 - 1s));
    EXPECT_EQ(last, t0);
    EXPECT_TRUE(lock_log_allowed(last, t0 + 10s));
    EXPECT_EQ(last, t0 + 10s);
}

TEST(SourceFileName, CutsAtTheLastSeparatorOfEitherKind)
{
    // The last separator of either kind counts, also when a path mixes both. A path that ends in
    // one gives an empty name.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/work/src/state/saver.cpp", "saver.cpp"},
        {"C:\\src\\state\\saver.cpp", "saver.cpp"},
        {"src\\state/saver.cpp", "saver.cpp"},
        {"src/state\\saver.cpp", "saver.cpp"},
        {"saver.cpp", "saver.cpp"},
        {"src/", ""},
        {"", ""},
    };
    for (auto [path, name] : cases)
        EXPECT_EQ(source_file_name(path), name) << path;
}

TEST_F(LogTest, HoldTimeRuleTimeline)
{
    ASSERT_TRUE(logger().set_folder(m_folder));
    // Captured once and used for both the reports and the expected text, so the line number agrees
    // wherever the test moves.
    const std::source_location where = std::source_location::current();
    const std::string by = " ms by log_test.cpp:" + std::to_string(where.line());

    struct Step {
        std::chrono::milliseconds advance_before;
        std::chrono::milliseconds hold;
        bool logged;
    };
    // Holds are passed in as numbers; only advance_before moves the clock. The 120 ms line opens a
    // window at 0 s, so 200 ms is refused at 3 s. The 300 and 250 ms lines do not move that
    // window, so 150 ms is allowed at 10 s and opens the next. There 100 ms is refused after 9,999
    // ms and allowed one millisecond later.
    const Step steps[] = {
        {0ms, 99ms, false},     {0ms, 120ms, true},   // the first rate-limited hold of a run
        {3s, 200ms, false},     {0ms, 300ms, true},   // always, without touching the limiter
        {0ms, 100ms, false},    {0ms, 250ms, true},   //
        {7s, 150ms, true},      {0ms, 249ms, false},  // ten seconds after the 120 ms line
        {9'999ms, 99ms, false}, {0ms, 100ms, false},  //
        {1ms, 100ms, true},
    };
    std::vector<std::string> expected;
    for (const Step& s : steps) {
        m_clock.advance(s.advance_before);
        logger().report_lock_hold(s.hold, where);
        if (s.logged)
            expected.push_back("app lock held " + std::to_string(s.hold.count()) + by);
    }
    std::vector<std::string> got;
    for (const LogLine& line : read_log(log_path()))
        got.push_back(line.message);
    // Compares the whole list in order, so a line too many fails just as a missing one does.
    EXPECT_EQ(got, expected);
}

TEST_F(LogTest, MeasuredLockTimesTheHoldAndReleases)
{
    ASSERT_TRUE(logger().set_folder(m_folder));
    std::mutex mutex;
    const std::source_location where = std::source_location::current();
    {
        MeasuredLock lock(mutex, where, logger());
        EXPECT_FALSE(mutex.try_lock());
        // 301.5 ms in all, which the message cuts to 301.
        m_clock.advance(1'500us + 300ms);
    }
    // Succeeds only if the end of the block released the mutex; it is let go again for the second
    // hold.
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
    {
        MeasuredLock lock(mutex, std::source_location::current(), logger());
        // Below 100 ms, so this hold writes nothing. If the second after the release counted, it
        // would be 1,099 ms and add a line.
        m_clock.advance(99ms);
        lock.unlock();
        EXPECT_FALSE(lock.owns_lock());
        m_clock.advance(1s); // after the release: not part of the hold
    }

    auto lines = read_log(log_path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "app lock held 301 ms by log_test.cpp:" + std::to_string(where.line()));
}

} // namespace
} // namespace ombrix
