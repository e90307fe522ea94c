/*
 * Checks reading through a table of JSON texts and wanted records, where nullopt means that the
 * read must fail, and then one pass from reading to writing.
 */
#include "state/saved_download.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

TEST(SavedDownload, Reading)
{
    const SavedDownload full{"a.pdf", "/home/u/a.pdf", 10, 20, "s1"};
    struct Case {
        std::string_view value;
        std::optional<SavedDownload> want;
    };
    // 18446744073709551615 is 2^64 - 1, the largest size the member can hold. The array ending in
    // "more" has six elements, one past the five keys.
    const Case cases[] = {
        {R"({"name":"a.pdf","path":"/home/u/a.pdf","size":10,"finished":20,"service":"s1"})", full},
        {R"(["a.pdf","/home/u/a.pdf",10,20,"s1"])", full},
        {R"({"name":"a.pdf","path":"/home/u/a.pdf","size":10,"finished":20})", SavedDownload{"a.pdf", "/home/u/a.pdf", 10, 20, ""}},
        {R"(["a.pdf"])", SavedDownload{"a.pdf", "", 0, 0, ""}},
        {R"({"name":"a.pdf","extra":true})", SavedDownload{"a.pdf", "", 0, 0, ""}},
        {R"({"size":18446744073709551615})", SavedDownload{"", "", 18446744073709551615u, 0, ""}},
        {R"({"size":null})", std::nullopt},
        {R"({"size":-1})", std::nullopt},
        {R"({"size":1.5})", std::nullopt},
        {R"({"name":null})", std::nullopt},
        {R"(["a","b",1,2,"s","more"])", std::nullopt},
        {R"("a.pdf")", std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = saved_download_from_value(parsed(c.value));
        // Stops the test on a mismatch, so that below a read that succeeded also means c.want has
        // a value to dereference.
        ASSERT_EQ(d.has_value(), c.want.has_value()) << c.value;
        if (d) {
            EXPECT_EQ(*d, *c.want) << c.value;
        }
    }
}

TEST(SavedDownload, WritesAllFiveKeysInOrderAndDropsUnknownOnes)
{
    // The input names service before name and leaves three keys out; the expected text has the
    // writer's own order, with defaults for path, size and finished.
    auto d = saved_download_from_value(parsed(R"({"service":"s","zzz":1,"name":"n"})"));
    ASSERT_TRUE(d);
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    ser_saved_downloads_field(w, "downloads", {*d});
    w.end_object();
    EXPECT_EQ(out, R"({"downloads":[{"name":"n","path":"","size":0,"finished":0,"service":"s"}]})");
}

} // namespace
} // namespace ombrix
