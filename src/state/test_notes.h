#pragma once

// Test helper: the log lines (notes) written while a piece of code runs on this thread.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::testing_notes {

inline std::vector<std::string> notes_of(const std::function<void()>& body)
{
    ::testing::internal::CaptureStderr();
    body();
    const std::string out = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    constexpr std::string_view PREFIX = "ombrix: ";
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            end = out.size();
        }
        std::string_view line(out.data() + start, end - start);
        if (line.starts_with(PREFIX)) {
            line.remove_prefix(PREFIX.size());
        }
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace ombrix::testing_notes
