// How long an ordinary change waits between its answer and the durable write of state.json: the request
// sent to the running saver (the real clock, the real file system, a state of 2,000 services) until the
// flushed file has been renamed into place; beside the same text written flushed on the calling thread, the
// way an import now writes before it answers. Two cases of the ordinary change: after a quiet moment, and
// right after another save (the saver's pause between saves comes first).

#include "large_state.h"
#include "state/app_state.h"
#include "state/file_ops.h"
#include "state/save_requests.h"
#include "state/save_source.h"
#include "state/state_saver.h"
#include "state/write_atomic.h"
#include "platform/posix/real_clock.h"

#include "paired.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ombrix;
using Steady = std::chrono::steady_clock;

struct Folder {
    fs::path path;
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "ombrix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
};

// The real file system, counting the durable writes of the state file: renamed into place, its folder synced.
class WatchedFiles final : public FileOps {
public:
    explicit WatchedFiles(fs::path target) : m_target(std::move(target)) {}

    IoResult<std::string> read(const fs::path& p) override { return real().read(p); }
    IoResult<FileMeta> metadata(const fs::path& p) override { return real().metadata(p); }
    IoResult<FileMeta> entry_metadata(const fs::path& p) override { return real().entry_metadata(p); }
    IoResult<void> create_folders(const fs::path& p) override { return real().create_folders(p); }
    IoResult<std::unique_ptr<NewFile>> create_new(const fs::path& p) override { return real().create_new(p); }
    // The new name is durable once its folder is synced after the rename.
    IoResult<void> sync_folder(const fs::path& p) override
    {
        auto done = real().sync_folder(p);
        std::lock_guard lock(m_mutex);
        if (m_renamed && p == m_target.parent_path()) {
            m_renamed = false;
            ++m_renames;
            m_cv.notify_all();
        }
        return done;
    }
    IoResult<void> remove(const fs::path& p) override { return real().remove(p); }
    IoResult<std::vector<std::string>> list(const fs::path& p) override { return real().list(p); }
    IoResult<void> rename(const fs::path& from, const fs::path& to) override
    {
        auto done = real().rename(from, to);
        if (done && to == m_target) {
            std::lock_guard lock(m_mutex);
            m_renamed = true;
        }
        return done;
    }

    std::uint64_t renames()
    {
        std::lock_guard lock(m_mutex);
        return m_renames;
    }

    // Only a hang ends the wait early.
    bool wait_past(std::uint64_t seen)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::minutes(1), [&] { return m_renames > seen; });
    }

private:
    static FileOps& real() { return real_file_ops(); }
    fs::path m_target;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_renamed = false;
    std::uint64_t m_renames = 0;
};

class ChangingSource final : public SaveSource {
public:
    explicit ChangingSource(std::string base) : m_base(std::move(base)) {}
    std::string state_text() override
    {
        std::lock_guard lock(m_mutex);
        return m_base;
    }
    std::optional<SaveTexts> save_texts() override { return SaveTexts{state_text(), "{}"}; }
    void post_notice(std::string_view) override {}

    // A change of the same size as the one before it.
    void change(int n)
    {
        std::lock_guard lock(m_mutex);
        m_base.back() = ' ';
        m_base += std::to_string(n % 10);
    }

private:
    std::mutex m_mutex;
    std::string m_base;
};

double ms_since(Steady::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

int rounds()
{
    const char* text = std::getenv("OMBRIX_BENCH_ROUNDS");
    int n = text ? std::atoi(text) : 15;
    return n > 0 ? n : 15;
}

void BM_AnswerToDurable(benchmark::State& st)
{
    const bool after_save = st.range(0) != 0;
    Folder folder;
    const fs::path state_path = folder.path / "state.json";
    // Trailing spaces give each change a byte of its own without changing the JSON.
    ChangingSource source(state_json_compact(bench::large_state()) + " ");
    WatchedFiles files(state_path);
    SaveRequestQueue requests;
    SaverSetup setup{.state_path = state_path, .version_start_time = std::nullopt, .files = &files, .clock = nullptr};
    std::thread saver([&] { run_state_saver(requests, source, setup); });

    std::vector<double> ours;
    std::vector<double> base;
    int n = 0;
    for (auto _ : st) {
        ours.clear();
        base.clear();
        for (int r = 0; r < rounds(); ++r) {
            if (!after_save)
                std::this_thread::sleep_for(AFTER_SAVE_PAUSE * 3 / 2);
            else {
                // One save just made, its pause begun.
                auto seen = files.renames();
                source.change(++n);
                requests.send();
                files.wait_past(seen);
            }
            auto seen = files.renames();
            source.change(++n);
            auto t0 = Steady::now();
            requests.send();
            files.wait_past(seen);
            ours.push_back(ms_since(t0));

            // The saver is in its pause now and writes nothing until asked; the disk gets the same quiet
            // moment before this write as before the first case's.
            std::string text = source.state_text();
            std::this_thread::sleep_for(AFTER_SAVE_PAUSE * 3 / 2);
            auto t1 = Steady::now();
            std::unique_lock save(save_lock());
            (void)write_file_locked(state_path, text, real_file_ops(), platform::posix::real_clock());
            base.push_back(ms_since(t1));
        }
    }
    requests.close();
    saver.join();
    auto row = bench::paired_row(after_save ? "ordinary change right after a save: answer to durable write"
                                            : "ordinary change after a quiet moment: answer to durable write",
                                 "the same text written flushed before the answer (as an import)", "ms",
                                 std::move(ours), std::move(base));
    bench::report(st, row);
}
BENCHMARK(BM_AnswerToDurable)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
