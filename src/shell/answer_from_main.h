#pragma once

#include "shell/app.h"

#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace ombrix {

// Runs `job` on the main thread, handing it `give`, a copyable callback that takes the one answer; waits for
// that answer. The wait is not one of the clock's: it ends with the answer, or when every copy of `give` has
// been let go without answering (the loop closed before the job ran, the engine dropped its callback), which
// answers "the main loop is gone". Not on the main thread.
template <class T, class Job>
std::expected<T, std::string> answer_from_main(App& app, Job job)
{
    using Result = std::expected<T, std::string>;
    struct Answer {
        std::mutex mutex;
        std::condition_variable cv;
        std::optional<Result> result;
        void give(Result r)
        {
            std::lock_guard lock(mutex);
            if (!result)
                result = std::move(r);
            cv.notify_all();
        }
    };
    // Answers for the job when the last copy of `give` goes without having answered.
    struct Responder {
        explicit Responder(std::shared_ptr<Answer> a) : answer(std::move(a)) {}
        Responder(const Responder&) = delete;
        Responder& operator=(const Responder&) = delete;
        ~Responder() { answer->give(std::unexpected(std::string("the main loop is gone"))); }
        std::shared_ptr<Answer> answer;
    };
    auto answer = std::make_shared<Answer>();
    auto give = [responder = std::make_shared<Responder>(answer)](Result r) { responder->answer->give(std::move(r)); };
    bool posted = app.loop().post([job = std::move(job), give = std::move(give)]() mutable { job(std::move(give)); });
    if (!posted)
        return std::unexpected(std::string("the main loop is gone"));
    std::unique_lock lock(answer->mutex);
    answer->cv.wait(lock, [&] { return answer->result.has_value(); });
    return std::move(*answer->result);
}

} // namespace ombrix
