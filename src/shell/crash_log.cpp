#include "shell/crash_log.h"

#include "base/log.h"
#include "base/private_files.h"
#include "base/time.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <climits>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

namespace {

constexpr std::string_view APP_VERSION = "0.1.0";
constexpr std::string_view RECORD_START = "--- unix ";
constexpr std::string_view UNKNOWN_LOCATION = "<unknown>:0:0";
constexpr int MAX_FRAMES = 64;
constexpr std::size_t THREAD_NAME_BYTES = 16; // the kernel's limit, terminating zero included
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t ALT_STACK_BYTES = 64 * 1024;

// Every thread starts with the name of the thread that made it, which for an unnamed thread is the
// process's command name. Taken while the program loads, before anything can rename the main thread.
struct StartName {
    char text[THREAD_NAME_BYTES] = {};
    StartName() { prctl(PR_GET_NAME, text); }
};
const StartName g_start_name;

struct Hook {
    std::string folder;
    std::string crash_path;
    std::terminate_handler previous_terminate = nullptr;
    struct sigaction previous[std::size(FATAL_SIGNALS)] = {};
};

// Published once, never freed: handlers may run until the last instruction of the process.
std::atomic<Hook*> g_hook{nullptr};
// One record per crash: the abort() that ends a panic raises SIGABRT, which must not add a second one.
std::atomic<bool> g_record_written{false};

static_assert(std::atomic<Hook*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers need lock-free atomics");

// Everything below that a signal handler reaches is async-signal-safe: no allocation, no locks, no stdio.

void write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The name shown for the calling thread: its own name, or "main" / "?" when it has none.
void thread_label(char (&out)[THREAD_NAME_BYTES])
{
    char name[THREAD_NAME_BYTES] = {};
    if (prctl(PR_GET_NAME, name) != 0)
        name[0] = '\0';
    name[THREAD_NAME_BYTES - 1] = '\0';
    bool unnamed = name[0] == '\0' || std::strncmp(name, g_start_name.text, THREAD_NAME_BYTES) == 0;
    if (!unnamed) {
        std::memcpy(out, name, THREAD_NAME_BYTES);
        return;
    }
    std::strcpy(out, gettid() == getpid() ? "main" : "?");
}

// mkdir and chmod only: this runs while the process crashes. The chmod undoes the umask on a new folder.
void make_private_folder(const char* path)
{
    if (::mkdir(path, PRIVATE_FOLDER_MODE) == 0)
        (void)::chmod(path, PRIVATE_FOLDER_MODE);
}

// The crash log may be read by whoever can open it: it is the user's alone, also when made by an older
// version. fchmod is safe while crashing.
int open_crash_file(const char* path, int flags)
{
    int fd = ::open(path, flags | O_CLOEXEC, PRIVATE_FILE_MODE);
    if (fd >= 0)
        (void)::fchmod(fd, PRIVATE_FILE_MODE);
    return fd;
}

// Creates `path` and its missing parents; failures are ignored (the open that follows reports them).
void make_folders(const char* path)
{
    char buffer[PATH_MAX];
    std::size_t n = std::strlen(path);
    if (n == 0 || n >= sizeof buffer)
        return;
    std::memcpy(buffer, path, n + 1);
    for (std::size_t i = 1; i < n; ++i) {
        if (buffer[i] != '/')
            continue;
        buffer[i] = '\0';
        make_private_folder(buffer);
        buffer[i] = '/';
    }
    make_private_folder(buffer);
}

int open_crash_log(const Hook& hook)
{
    make_folders(hook.folder.c_str());
    return open_crash_file(hook.crash_path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
}

// A text built in place, cut at its capacity.
class FixedText {
public:
    void add(std::string_view s)
    {
        std::size_t n = std::min(s.size(), sizeof m_buffer - m_size);
        std::memcpy(m_buffer + m_size, s.data(), n);
        m_size += n;
    }

    void add_number(std::uint64_t value)
    {
        char digits[20];
        std::size_t n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) {
            char c = digits[--n];
            add(std::string_view(&c, 1));
        }
    }

    std::string_view view() const { return {m_buffer, m_size}; }

private:
    char m_buffer[1024];
    std::size_t m_size = 0;
};

std::string_view signal_name(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    default:
        return "?";
    }
}

void write_signal_record(const Hook& hook, int sig)
{
    int fd = open_crash_log(hook);
    if (fd < 0)
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[THREAD_NAME_BYTES];
    thread_label(name);

    FixedText head;
    head.add(RECORD_START);
    head.add_number(now.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(now.tv_sec));
    head.add(", Ombrix ");
    head.add(APP_VERSION);
    head.add(", thread ");
    head.add(name);
    head.add("\npanicked at ");
    head.add(UNKNOWN_LOCATION);
    head.add(":\nfatal signal ");
    head.add(signal_name(sig));
    head.add("\n");
    write_all(fd, head.view());

    void* frames[MAX_FRAMES];
    int count = backtrace(frames, MAX_FRAMES);
    backtrace_symbols_fd(frames, count, fd);
    write_all(fd, "\n");
    ::close(fd);
}

const struct sigaction* previous_action(const Hook& hook, int sig)
{
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
        if (FATAL_SIGNALS[i] == sig)
            return &hook.previous[i];
    }
    return nullptr;
}

extern "C" void on_fatal_signal(int sig, siginfo_t* info, void* context)
{
    int saved_errno = errno;
    Hook* hook = g_hook.load(std::memory_order_acquire);
    const struct sigaction* previous = hook ? previous_action(*hook, sig) : nullptr;
    if (hook && !g_record_written.exchange(true))
        write_signal_record(*hook, sig);

    bool is_default = !previous || previous->sa_handler == SIG_DFL || previous->sa_handler == SIG_IGN;
    if (is_default) {
        // An ignored fault would only come back; the signal ends the process as if nobody had caught it.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(sig, &fallback, nullptr);
        // Delivered when this handler returns: at once for a raised signal, and before the faulting
        // instruction runs again for a fault.
        raise(sig);
    } else {
        sigaction(sig, previous, nullptr);
        if (previous->sa_flags & SA_SIGINFO)
            previous->sa_sigaction(sig, info, context);
        else
            previous->sa_handler(sig);
    }
    errno = saved_errno;
}

// ---- The ordinary path (panics and std::terminate): may allocate. ----

std::string make_record(std::string_view location, std::optional<std::string_view> text)
{
    char name[THREAD_NAME_BYTES];
    thread_label(name);
    std::string record = fmt::format("{}{}, Ombrix {}, thread {}\npanicked at {}", RECORD_START,
                                     unix_seconds(log_clock()), APP_VERSION, name, location);
    if (text)
        record.append(":\n").append(*text);
    record.push_back('\n');

    void* frames[MAX_FRAMES];
    int count = backtrace(frames, MAX_FRAMES);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    for (int i = 0; i < count; ++i) {
        if (symbols)
            record.append(symbols.get()[i]);
        else
            record.append(fmt::format("[{}]", frames[i]));
        record.push_back('\n');
    }
    record.push_back('\n');
    return record;
}

void write_record(const Hook& hook, std::string_view location, std::optional<std::string_view> text)
{
    try {
        std::string record = make_record(location, text);
        make_folders(hook.folder.c_str());
        trim_crash_log(hook.crash_path);
        int fd = open_crash_file(hook.crash_path.c_str(), O_WRONLY | O_APPEND | O_CREAT);
        if (fd < 0)
            return;
        write_all(fd, record);
        ::close(fd);
    } catch (...) {
        // Out of memory while crashing: the previous hook still reports the crash.
    }
}

std::optional<std::string> current_exception_text()
{
    std::exception_ptr current = std::current_exception();
    if (!current)
        return std::nullopt;
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s ? std::optional<std::string>(s) : std::nullopt;
    } catch (...) {
    }
    return std::nullopt;
}

[[noreturn]] void on_terminate()
{
    Hook* hook = g_hook.load(std::memory_order_acquire);
    if (hook && !g_record_written.exchange(true)) {
        std::optional<std::string> text;
        try {
            text = current_exception_text();
        } catch (...) {
        }
        write_record(*hook, UNKNOWN_LOCATION, text);
    }
    if (hook && hook->previous_terminate)
        hook->previous_terminate();
    std::abort();
}

// The report a panic leaves when nothing else is installed: one line on standard error.
void report_panic(std::string_view location, std::string_view message)
{
    char name[THREAD_NAME_BYTES];
    thread_label(name);
    std::string text;
    try {
        text = fmt::format("thread '{}' panicked at {}:\n{}\n", name, location, message);
    } catch (...) {
        text = "panicked\n";
    }
    write_all(STDERR_FILENO, text);
}

struct AltStack {
    std::unique_ptr<char[]> memory;
    ~AltStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};

} // namespace

[[noreturn]] void panic(std::string_view message, std::source_location where)
{
    std::string location;
    try {
        location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
    } catch (...) {
    }
    Hook* hook = g_hook.load(std::memory_order_acquire);
    if (hook && !g_record_written.exchange(true))
        write_record(*hook, location, message);
    report_panic(location, message);
    std::abort();
}

bool install_crash_hook(const std::filesystem::path& log_folder)
{
    static std::atomic<bool> claimed{false};
    if (claimed.exchange(true))
        return false;

    auto* hook = new Hook;
    hook->folder = log_folder.string();
    hook->crash_path = (log_folder / CRASH_LOG_FILE_NAME).string();

    // The first backtrace() loads the unwinder library, which a signal handler could not do safely.
    void* warm_up[1];
    backtrace(warm_up, 1);
    trim_crash_log(hook->crash_path);
    prepare_thread_for_crash_records();

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
        sigaction(FATAL_SIGNALS[i], nullptr, &hook->previous[i]);
    hook->previous_terminate = std::get_terminate();

    g_hook.store(hook, std::memory_order_release);
    std::set_terminate(on_terminate);
    for (int sig : FATAL_SIGNALS)
        sigaction(sig, &action, nullptr);
    return true;
}

void prepare_thread_for_crash_records()
{
    thread_local AltStack alt_stack;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    auto memory = std::make_unique<char[]>(ALT_STACK_BYTES);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = ALT_STACK_BYTES;
    if (sigaltstack(&stack, nullptr) == 0)
        alt_stack.memory = std::move(memory);
}

void trim_crash_log(const std::filesystem::path& crash_log, std::size_t limit)
{
    try {
        std::error_code ec;
        std::uintmax_t size = std::filesystem::file_size(crash_log, ec);
        if (ec || size <= limit)
            return;

        std::string text;
        {
            int fd = ::open(crash_log.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return;
            text.resize(static_cast<std::size_t>(size));
            std::size_t got = 0;
            while (got < text.size()) {
                ssize_t n = ::read(fd, text.data() + got, text.size() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
            text.resize(got);
        }

        std::vector<std::size_t> starts;
        for (std::size_t at = text.find(RECORD_START); at != std::string::npos; at = text.find(RECORD_START, at + 1)) {
            if (at == 0 || text[at - 1] == '\n')
                starts.push_back(at);
        }
        // The newest record is always kept, so the last crash is never lost to a trim.
        std::size_t keep_from = text.size();
        for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
            if (keep_from != text.size() && text.size() - *it > limit / 2)
                break;
            keep_from = *it;
        }

        std::filesystem::path temporary = crash_log;
        temporary += ".tmp";
        int fd = open_crash_file(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        if (fd < 0)
            return;
        std::string_view kept = std::string_view(text).substr(keep_from);
        bool written = true;
        while (!kept.empty()) {
            ssize_t n = ::write(fd, kept.data(), kept.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                written = false;
                break;
            }
            kept.remove_prefix(static_cast<std::size_t>(n));
        }
        written = ::fsync(fd) == 0 && written;
        ::close(fd);
        if (!written || ::rename(temporary.c_str(), crash_log.c_str()) != 0)
            ::unlink(temporary.c_str());
    } catch (...) {
        // Trimming is housekeeping; a crash record is still appended to the untrimmed file.
    }
}

} // namespace ombrix
