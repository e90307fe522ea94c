/*
 * Runs the crash hook end to end and checks the traces it leaves. Most tests hand a crashing
 * function to crash_here inside EXPECT_EXIT, which checks how the child ended and what it wrote to
 * standard error; the test then turns crash.log into CrashRecord values with parse_crash_log and
 * compares them. The file on disk is the sole link between child and parent, so each fixture test
 * works in its own temporary folder. TrimCrashLog needs no child: it calls trim_crash_log directly
 * on files whose sizes are known to the byte.
 */
#include "shell/crash_log.h"

#include "platform/threads.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace ombrix {
namespace {

// The record's time comes from CLOCK_REALTIME; time() reads a coarser clock that can still show the previous
// second for a few milliseconds after it has turned.
std::uint64_t realtime_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec);
}

namespace fs = std::filesystem;

// Each crash runs in a forked child (a death test); the parent reads what the child left in crash.log.

const std::source_location PANIC_SITE = std::source_location::current();

std::string site_text(const std::source_location& where)
{
    return std::string(where.file_name()) + ":" + std::to_string(where.line()) + ":" + std::to_string(where.column());
}

// One parsed record. An absent `message` means the panic line had no trailing colon, while an
// empty one means a text of length zero was written: panic("") gives "", a thrown int gives none.
struct CrashRecord {
    std::uint64_t seconds = 0;
    std::string thread;
    std::string location;
    std::optional<std::string> message;
    std::size_t frames = 0;
};

// A file that is missing or cannot be opened reads as empty text, so a crash that left no log
// shows up as zero records in the caller's size check.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Moves the first line of `text` into `line`, without its '\n'. Text after the last '\n' is not a
// line: for "a\nb" the first call yields "a" and the second answers false, leaving both arguments
// as they were.
bool take_line(std::string_view& text, std::string_view& line)
{
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// Reads the records of a crash.log whose messages are one line each; fails the test on any other shape.
std::vector<CrashRecord> parse_crash_log(std::string_view text)
{
    constexpr std::string_view HEAD = "--- unix ";
    constexpr std::string_view VERSION = ", Ombrix 0.1.0, thread ";
    constexpr std::string_view PANICKED = "panicked at ";
    std::vector<CrashRecord> records;
    std::string_view line;
    while (!text.empty()) {
        CrashRecord r;
        if (!take_line(text, line) || !line.starts_with(HEAD)) {
            ADD_FAILURE() << "not a record header: " << line;
            return records;
        }
        line.remove_prefix(HEAD.size());
        std::size_t digits = line.find_first_not_of("0123456789");
        // The npos test has to come before substr, which throws on a position past the end.
        // Rejecting zero digits likewise keeps std::stoull below from throwing on an empty number.
        if (digits == 0 || digits == std::string_view::npos || !line.substr(digits).starts_with(VERSION)) {
            ADD_FAILURE() << "bad header: " << line;
            return records;
        }
        r.seconds = std::stoull(std::string(line.substr(0, digits)));
        r.thread = line.substr(digits + VERSION.size());

        if (!take_line(text, line) || !line.starts_with(PANICKED)) {
            ADD_FAILURE() << "no panic line: " << line;
            return records;
        }
        line.remove_prefix(PANICKED.size());
        // The position ends in a column number, so a colon at the very end can only announce a
        // text line: "a.cpp:1:1:" has one, "<unknown>:0:0" has none.
        if (line.ends_with(":")) {
            r.location = line.substr(0, line.size() - 1);
            if (!take_line(text, line)) {
                ADD_FAILURE() << "message missing";
                return records;
            }
            r.message = line;
        } else {
            r.location = line;
        }
        // The empty line that closes the record is consumed here too, so the next round starts at
        // a header. An empty message cannot end the record early, because its line was already
        // taken above.
        while (take_line(text, line) && !line.empty())
            ++r.frames;
        records.push_back(r);
    }
    return records;
}

// Killed by `sig`; sanitizer runtimes replace the default action of a fault with a report and exit code 1.
struct EndedBySignal {
    int sig;
    bool operator()(int status) const
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A child that finishes normally with code 0 is still refused.
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            return true;
#endif
        return WIFSIGNALED(status) && WTERMSIG(status) == sig;
    }
};

class CrashLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // In the "fast" style the forked child goes straight on with the crashing statement and
        // shares this m_folder. The "threadsafe" style would start the test program anew and run
        // SetUp again, so the child would log into a different temporary folder.
        GTEST_FLAG_SET(death_test_style, "fast");
        // mkdtemp replaces the six X in place, so the pattern must be a writable string, and
        // afterwards it holds the real folder name.
        std::string pattern = (fs::path(testing::TempDir()) / "ombrix-crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Deliberately not created here: a record can appear only if the code under test makes the
        // folder itself.
        m_folder = m_root / "logs";
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path crash_path() const { return m_folder / "crash.log"; }
    std::vector<CrashRecord> records() const { return parse_crash_log(read_file(crash_path())); }

    fs::path m_root;
    fs::path m_folder;
};

// A write to a page that allows no access: a real fault, which the sanitizers' own checks do not catch first.
[[noreturn]] void crash_with_bad_write()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The volatile access keeps the compiler from dropping a store nobody reads. If the mapping
    // failed, abort() ends the child with SIGABRT, which does not match the SIGSEGV the callers
    // expect.
    if (page != MAP_FAILED)
        *static_cast<volatile int*>(page) = 1;
    std::abort(); // not reached
}

// The body of every death test: the hook is installed in the child only, so the parent stays clean.
void crash_here(const fs::path& folder, const std::function<void()>& crash)
{
    // The hook can be installed once per process, and each death test forks a fresh child from a
    // parent without it. If `crash` returns, the child outlives the statement and EXPECT_EXIT
    // fails.
    install_crash_hook(folder);
    crash();
}

// The assertion must stay on the line directly below this one, or the expected line number no
// longer fits.
const int ASSERT_LINE = __LINE__ + 1;
void check_items(int items) { OMBRIX_ASSERT(items == 3); }

volatile int g_depth_limit = 1 << 30;

// Overflows the stack for real. Each level holds a 1 KiB array and the limit is 2^30 levels, about
// 1 TiB in all. Reading pad[0] after the inner call keeps the frame alive, so the recursion cannot
// become a loop, and the volatile limit hides the depth from the compiler.
int recurse(int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    return depth < g_depth_limit ? recurse(depth + 1) + pad[0] : 0;
}

// A plain std::thread is given no name, so its records show "?".
void on_thread(std::function<void()> body)
{
    std::thread(std::move(body)).join();
}

void on_named_thread(std::string name, std::function<void()> body)
{
    auto thread = platform::spawn_thread(std::move(name), 0, std::move(body));
    // Without a thread the body would never run; the abort then leaves a record for "main", which
    // fails the thread check.
    if (!thread)
        std::abort();
    thread->join();
}

// `stderr_pattern` is a regular expression searched for in the child's standard error, hence the
// escaped question mark in one case; an empty pattern accepts any output.
struct CrashCase {
    const char* title;
    std::function<void()> crash;
    int ending_signal;
    const char* stderr_pattern;
    std::string thread;
    std::string location;
    std::optional<std::string> message;
};

TEST_F(CrashLogTest, OneRecordPerCrash)
{
    const std::string unknown = "<unknown>:0:0";
    const CrashCase cases[] = {
        {"panic on a named thread", [] { on_named_thread("saver", [] { panic("saver stopped", PANIC_SITE); }); },
         SIGABRT, "thread 'saver' panicked at .*:\nsaver stopped", "saver", site_text(PANIC_SITE), "saver stopped"},
        {"panic on an unnamed worker", [] { on_thread([] { panic("worker gave up", PANIC_SITE); }); }, SIGABRT,
         "thread '\\?' panicked at", "?", site_text(PANIC_SITE), "worker gave up"},
        {"panic on the main thread", [] { panic("", PANIC_SITE); }, SIGABRT, "thread 'main' panicked at", "main",
         site_text(PANIC_SITE), ""},
        {"exception without a text", [] { on_thread([] { throw 42; }); }, SIGABRT, "terminate called", "?", unknown,
         std::nullopt},
        {"exception with a text",
         [] {
             // Inside the handler the exception is still the current one, so its what() can be
             // read after std::terminate. A plain throw on this thread would not do: the death
             // test catches exceptions that leave its statement.
             try {
                 throw std::runtime_error("disk gone");
             } catch (...) {
                 std::terminate();
             }
         },
         SIGABRT, "disk gone", "main", unknown, "disk gone"},
        {"terminate without an exception", [] { std::terminate(); }, SIGABRT, "without an active exception", "main", unknown, std::nullopt},
        {"segmentation fault", [] { crash_with_bad_write(); }, SIGSEGV, "", "main", unknown, "fatal signal SIGSEGV"},
        {"fault on a named thread", [] { on_named_thread("hibernator", [] { crash_with_bad_write(); }); }, SIGSEGV,
         "", "hibernator", unknown, "fatal signal SIGSEGV"},
        {"abort from elsewhere", [] { std::abort(); }, SIGABRT, "", "main", unknown, "fatal signal SIGABRT"},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.title);
        std::error_code ec;
        // Starting each case without a folder makes the count of one below meaningful.
        fs::remove_all(m_folder, ec);
        std::uint64_t before = realtime_seconds();
        EXPECT_EXIT(crash_here(m_folder, c.crash), EndedBySignal{c.ending_signal}, c.stderr_pattern);
        std::uint64_t after = realtime_seconds();

        auto got = records();
        // Panics and std::terminate end in SIGABRT, which is itself a recorded signal; a second
        // record for the same crash would be caught here.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].thread, c.thread);
        EXPECT_EQ(got[0].location, c.location);
        EXPECT_EQ(got[0].message, c.message);
        EXPECT_GE(got[0].frames, 1u);
        EXPECT_GE(got[0].seconds, before);
        EXPECT_LE(got[0].seconds, after);
    }
}

TEST_F(CrashLogTest, AssertCarriesTheConditionAndItsPlace)
{
    EXPECT_EXIT(crash_here(m_folder, [] { check_items(2); }), EndedBySignal{SIGABRT}, "assertion failed: items == 3");
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "assertion failed: items == 3");
    // The default source_location argument is taken where the macro expands, so the line is that
    // of check_items and not one inside panic(). The column is left out of the comparison.
    EXPECT_TRUE(got[0].location.starts_with(std::string(__FILE__) + ":" + std::to_string(ASSERT_LINE) + ":"))
        << got[0].location;
}

// The second child installs its own hook on the file the first one left, so this also shows that
// installing does not empty an existing log.
TEST_F(CrashLogTest, RecordsAreAppendedInOrder)
{
    EXPECT_EXIT(crash_here(m_folder, [] { panic("first", PANIC_SITE); }), EndedBySignal{SIGABRT}, "first");
    EXPECT_EXIT(crash_here(m_folder, [] { on_thread([] { throw 1; }); }), EndedBySignal{SIGABRT}, "");
    auto got = records();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, "first");
    EXPECT_EQ(got[1].thread, "?");
}

TEST_F(CrashLogTest, CrashLogAndItsFoldersAreTheUsersAlone)
{
    // Made under the widest umask, with the logs folder two levels deep: neither may be opened by others.
    m_folder = m_root / "state" / "logs";
    // The child inherits this mask. Under 077 a file created with 0666 would come out as 0600 by
    // the mask alone; under 0 the narrow mode has to come from the code itself.
    mode_t old_mask = ::umask(0);
    EXPECT_EXIT(crash_here(m_folder, [] { panic("private", PANIC_SITE); }), EndedBySignal{SIGABRT}, "private");
    ::umask(old_mask);
    struct stat st{};
    ASSERT_EQ(::stat(crash_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const auto& folder : {m_folder, m_folder.parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }

    // One left readable by an older version is narrowed by the next record.
    ASSERT_EQ(::chmod(crash_path().c_str(), 0644), 0);
    EXPECT_EXIT(crash_here(m_folder, [] { panic("again", PANIC_SITE); }), EndedBySignal{SIGABRT}, "again");
    ASSERT_EQ(::stat(crash_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Narrowing the mode must keep the text: the first record is still there beside the second.
    EXPECT_EQ(records().size(), 2u);
}

// The recursion runs on the thread that called install_crash_hook, which is the one given an
// alternate signal stack there.
TEST_F(CrashLogTest, StackOverflowStillLeavesARecord)
{
    EXPECT_EXIT(crash_here(m_folder, [] { recurse(0); }), EndedBySignal{SIGSEGV}, "");
    auto got = records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, "fatal signal SIGSEGV");
}

TEST_F(CrashLogTest, UnopenableCrashLogStillReportsThePanic)
{
    // A directory cannot be opened for writing even by root, whereas removed permissions would not
    // stop root.
    fs::create_directories(crash_path()); // a folder where the file should be
    EXPECT_EXIT(crash_here(m_folder, [] { panic("nowhere to write", PANIC_SITE); }), EndedBySignal{SIGABRT},
                "thread 'main' panicked at .*:\nnowhere to write");
    EXPECT_TRUE(fs::is_directory(crash_path()));
}

TEST_F(CrashLogTest, FullCrashLogKeepsItsNewestRecords)
{
    fs::create_directories(m_folder);
    std::string old;
    // Stops at the first record that takes the text past the limit. The running number makes every
    // record unique, so the suffix check below cannot match the wrong part.
    for (int i = 0; old.size() <= CRASH_LOG_LIMIT_BYTES; ++i)
        old += "--- unix 1, Ombrix 0.1.0, thread old" + std::to_string(i) + "\npanicked at a.cpp:1:1\n"
               + std::string(1'000, 'f') + "\n\n";
    std::ofstream(crash_path(), std::ios::binary) << old;

    EXPECT_EXIT(crash_here(m_folder, [] { panic("newest", PANIC_SITE); }), EndedBySignal{SIGABRT}, "newest");

    std::string text = read_file(crash_path());
    EXPECT_LE(text.size(), CRASH_LOG_LIMIT_BYTES);
    auto got = records();
    // At least one old record has to survive beside the new one; emptying the file would also
    // satisfy the size check.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back().message, "newest");
    // What is kept of the old records is their newest part, cut at a record boundary.
    std::string kept_old = text.substr(0, text.rfind("--- unix "));
    EXPECT_TRUE(old.ends_with(kept_old));
    EXPECT_TRUE(kept_old.starts_with("--- unix 1,"));
}

TEST(TrimCrashLog, KeepsTheNewestWholeRecordsWithinHalfTheLimit)
{
    struct Case {
        const char* title;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // Builds a record of exactly `size` bytes: the header takes 38 and the closing line ends 2, so
    // 100 leaves 60 fill characters. `size` must be at least 40, or the subtraction wraps around.
    auto record = [](char fill, std::size_t size) {
        std::string head = "--- unix 5, Ombrix 0.1.0, thread main\n";
        return head + std::string(size - head.size() - 2, fill) + "\n\n";
    };
    const std::string a = record('a', 100), b = record('b', 100), c = record('c', 100), d = record('d', 100);
    const std::string big = record('z', 700);
    // Also 100 bytes, with a header text in mid-line. With limit 199 the half is 99, and the 57
    // bytes from that false start would fit; the whole record must be kept instead.
    std::string inner = "--- unix 5, Ombrix 0.1.0, thread main\nsee y--- unix 9\n";
    inner += std::string(100 - inner.size() - 2, 'i') + "\n\n";
    // The budget is half the limit, inclusive: 500 bytes with limit 400 keep the last two records,
    // exactly 200. A file of exactly the limit, 205, is not cut. The newest record is exempt from
    // the budget: 700 bytes stay although half of 600 is 300.
    const Case cases[] = {
        {"at the limit: untouched", "junk\n" + a + b, 205, "junk\n" + a + b},
        {"over the limit", a + b + c + d + a, 400, d + a},
        {"text before the first record goes first", std::string(300, 'j') + "\n" + a + b, 450, a + b},
        {"a record start inside a line is no boundary", a + inner, 199, inner},
        {"the newest record stays even when too big", a + big, 600, big},
        {"no record at all", std::string(50, 'j'), 40, ""},
    };
    std::string pattern = (fs::path(testing::TempDir()) / "ombrix-trim-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path file = fs::path(pattern) / "crash.log";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << k.text;
        trim_crash_log(file, k.limit);
        EXPECT_EQ(read_file(file), k.expected);
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
    // A missing file must be neither an error nor a reason to create one.
    trim_crash_log(fs::path(pattern) / "missing.log", 1);
    EXPECT_FALSE(fs::exists(fs::path(pattern) / "missing.log"));
    fs::remove_all(pattern);
}

} // namespace
} // namespace ombrix
