/*
 * Runs `find_proto_field` over a table of hand-built messages, most of them looking for field 7,
 * and compares a copy of the bytes found with the expected text.
 */
#include "extensions/proto_fields.h"

#include "extensions/package_test_support.h"

#include <gtest/gtest.h>

namespace ombrix::extensions {
namespace {

using namespace testing;

TEST(ProtoWalk, FindsTheFirstLengthDelimitedFieldAndSkipsTheRest)
{
    // Three values of other kinds to step over: 300 takes two varint bytes, so skipping it has to
    // follow the continuation bit, and the fixed ones take eight and four bytes.
    std::string varint_field = varint(1 << 3 | 0) + varint(300);
    std::string fixed64 = varint(2 << 3 | 1) + std::string(8, 'x');
    std::string fixed32 = varint(3 << 3 | 5) + std::string(4, 'y');
    // Cases that expect "x" or "one" also prove the walk resumed at the right byte. Ten varint
    // bytes are accepted; ten that all have the high bit set use up the limit, so the valid field
    // behind them is not reached.
    struct Case {
        const char* what;
        std::string message;
        std::optional<std::string> found;
        std::uint64_t number = 7;
    } cases[] = {
        {"after other kinds", varint_field + fixed64 + fixed32 + bytes_field(7, "one") + bytes_field(7, "two"), "one"},
        {"a large field number", bytes_field(10000, "signed"), "signed", 10000},
        {"none", bytes_field(8, "x"), std::nullopt},
        {"a group ends the walk", varint(4 << 3 | 3) + bytes_field(7, "x"), std::nullopt},
        {"a length past the end", varint(7 << 3 | 2) + varint(5) + "abc", std::nullopt},
        {"a fixed64 cut off", varint(2 << 3 | 1) + "abc", std::nullopt},
        {"an eleven-byte varint", std::string(10, '\x80') + "\x01" + bytes_field(7, "x"), std::nullopt},
        {"a varint cut off", std::string("\x80"), std::nullopt},
        {"a ten-byte varint", varint(1 << 3) + std::string(9, '\xFF') + "\x01" + bytes_field(7, "x"), "x"},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = find_proto_field(c.message, c.number);
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.found) << c.what;
    }
}

} // namespace
} // namespace ombrix::extensions
