#pragma once

// The driver's standard output: one JSON line per answer, event, trace step and log line, written whole
// under one lock. The process log's standard-error copy is caught in a pipe and turned into log lines
// just before the next line is written, so that a log line never trails what it caused.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ombrix::sim_driver {

class Output {
public:
    // Moves standard error onto a pipe; the original goes on receiving what is not a log line.
    void catch_log();
    void line(const nlohmann::json& value);
    // Writes `text` as one line as it is; it must be one JSON object without a line break.
    void raw_line(std::string_view text);
    // Writes the log lines waiting in the pipe.
    void drain_log();
    void flush();

private:
    void drain_locked();

    int m_pipe_read = -1;
    int m_real_stderr = -1;
    std::string m_partial;
};

Output& output();

} // namespace ombrix::sim_driver
