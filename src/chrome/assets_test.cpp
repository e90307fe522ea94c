/*
 * Covers the assets from two sides. The embedded table is compared with the build folder and its
 * pages are checked for structure, while a small handmade table exercises answers and failures
 * that a sound build does not contain. A last test fixes which file extensions have a known type.
 */
#include "chrome/assets.h"
#include "chrome/mime_type.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace ombrix::chrome {
namespace {

// Reads raw bytes; binary mode and stream buffer iterators keep line ends and white space as they
// are, which a comparison byte for byte needs.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(std::string_view bytes)
{
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t size = out.size();
    // On the way in, size is the room in the buffer; on return it is the length of the stream, to
    // which the string is then cut.
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

TEST(EmbeddedAssets, AreTheChromeBuildByteForByte)
{
    const std::filesystem::path dist = OMBRIX_UI_DIST;
    ASSERT_TRUE(std::filesystem::is_regular_file(dist / "index.html")) << dist;
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dist)) {
        if (!item.is_regular_file())
            continue;
        ++files;
        // Makes the table's form of the path: forward slashes on any platform and a leading "/",
        // so "assets/a.js" under the folder becomes "/assets/a.js".
        auto path = "/" + item.path().lexically_relative(dist).generic_string();
        const auto* entry = find_asset(embedded_assets(), path);
        ASSERT_NE(entry, nullptr) << path << " is not embedded";
        // A file whose extension has no known type must be stored with an empty type.
        EXPECT_EQ(entry->mime_type, mime_type_for(path).value_or("")) << path;
        auto bytes = decompress_asset(*entry);
        ASSERT_TRUE(bytes) << path << " does not decompress";
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
        EXPECT_TRUE(*bytes == read_file(item.path())) << path << " differs from the build output";
    }
    // The loop shows that each built file is embedded; equal counts then rule out extra entries in
    // the table.
    EXPECT_EQ(embedded_assets().size(), files) << "the table holds files the build did not make";
}

TEST(EmbeddedAssets, AreOrderedByPathEachOnce)
{
    auto table = embedded_assets();
    // Strictly less, so a repeated path fails too. The binary search in find_asset relies on this
    // order.
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].path, table[i].path);
}

TEST(EmbeddedAssets, EntryPageHasNoInlineScriptOrStyle)
{
    auto page = serve("/index.html");
    ASSERT_TRUE(page);
    const auto& html = page->body;
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"UTF-8\""), std::string::npos);
    EXPECT_NE(html.find("<meta name=\"color-scheme\" content=\"light dark\""), std::string::npos);
    EXPECT_NE(html.find("<title>Ombrix</title>"), std::string::npos);
    EXPECT_NE(html.find("<div id=\"app\"></div>"), std::string::npos);
    EXPECT_EQ(html.find("<style"), std::string::npos);
    EXPECT_EQ(html.find(" style="), std::string::npos);
    // Every script element names its source file: the first asks' small script, then the chrome's module.
    std::vector<std::string> scripts;
    // Collects each opening tag up to, but without, its ">". Closing tags do not match, since
    // "</script" has a slash after the bracket.
    for (auto at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
        scripts.push_back(html.substr(at, html.find('>', at) - at));
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0], "<script src=\"/early.js\"");
    EXPECT_NE(scripts[1].find("type=\"module\""), std::string::npos) << scripts[1];
    EXPECT_NE(scripts[1].find(" src=\"/assets/index-"), std::string::npos) << scripts[1];
    ASSERT_TRUE(serve("/early.js"));
    EXPECT_EQ(serve("/early.js")->mime_type, "text/javascript");
    EXPECT_NE(html.find("rel=\"stylesheet\""), std::string::npos);
}

TEST(EmbeddedAssets, PanelsAreChunksOfTheirOwn)
{
    // "/assets/<name>-<hash>.<js|css>", by name.
    std::map<std::string, std::set<std::string>, std::less<>> kinds;
    for (const auto& entry : embedded_assets()) {
        auto path = entry.path;
        if (!path.starts_with("/assets/"))
            continue;
        // Drops the 8 characters of "/assets/". The name ends at the first dash and the extension
        // starts after the last dot, so a dash within the hash does no harm: "index-a-b.js" counts
        // as "index" with "js".
        auto file = path.substr(8);
        auto dash = file.find('-');
        auto dot = file.rfind('.');
        // At least one character must lie between dash and dot. In "index-.js" the dash is at 5
        // and the dot at 6, below 7, so the file is skipped.
        if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash + 2)
            continue;
        kinds[std::string(file.substr(0, dash))].insert(std::string(file.substr(dot + 1)));
    }
    for (auto name : {"index", "Settings", "ServiceDetails", "AddService", "Downloads"}) {
        // Indexing creates an empty set for a name that was not found, so a missing chunk fails
        // the check under its name.
        EXPECT_TRUE(kinds[name].contains("js")) << name;
        EXPECT_TRUE(kinds[name].contains("css")) << name;
    }
    // The preview's sample answers ship apart, so the program never loads them.
    EXPECT_TRUE(kinds["mock"].contains("js"));
}

// A table of sound and damaged entries. The stylesheet is 14 bytes long, and one stream of it
// serves four entries: one correct, one cut to 3 bytes, and two whose recorded sizes of 13 and 15
// are off by one in either direction.
class Serve : public testing::Test {
protected:
    std::string page = "<!doctype html><title>t</title>";
    std::string style = "body{margin:0}";
    // Members are initialised in the order of declaration, and the table keeps views into these
    // streams, so the texts come first, then the streams, then the table.
    std::string page_stream = compress(page);
    std::string style_stream = compress(style);
    // Ordered by path, as the packer writes it.
    std::vector<AssetEntry> table{
        {"/a.css", "text/css", style_stream, style.size()},
        {"/bad-short.js", "text/javascript", std::string_view(style_stream).substr(0, 3), style.size()},
        {"/bad-size.js", "text/javascript", style_stream, style.size() - 1},
        {"/index.html", "text/html", page_stream, page.size()},
        {"/long.js", "text/javascript", style_stream, style.size() + 1},
    };
};

TEST_F(Serve, AnswersTypeBytesAndWhetherThePolicyApplies)
{
    struct Case {
        std::string_view path;
        std::string_view mime_type;
        std::string_view body;
        bool policy;
    };
    // "/" and "/index.html" must give the same answer; the stylesheet shows that the policy flag
    // stays off for other types.
    for (const auto& c : {Case{"/", "text/html", page, true}, Case{"/index.html", "text/html", page, true},
                          Case{"/a.css", "text/css", style, false}}) {
        auto answer = serve(table, c.path);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->mime_type, c.mime_type) << c.path;
        EXPECT_EQ(answer->body, c.body) << c.path;
        EXPECT_EQ(answer->content_policy, c.policy) << c.path;
    }
}

// Paths must match exactly: a trailing slash, another letter case, a missing leading slash or a
// doubled one is not found. The damaged entries are found but fail in decompression, whether the
// stream ends early, holds more than recorded or holds less.
TEST_F(Serve, RefusesUnknownPathsAndDamagedStreams)
{
    struct Case {
        std::string_view path;
        ServeFailure failure;
    };
    for (const auto& c : {Case{"", ServeFailure::not_found}, Case{"/missing.js", ServeFailure::not_found},
                          Case{"/index.html/", ServeFailure::not_found}, Case{"/A.CSS", ServeFailure::not_found},
                          Case{"a.css", ServeFailure::not_found}, Case{"//", ServeFailure::not_found},
                          Case{"/bad-short.js", ServeFailure::damaged}, Case{"/bad-size.js", ServeFailure::damaged},
                          Case{"/long.js", ServeFailure::damaged}}) {
        auto answer = serve(table, c.path);
        ASSERT_FALSE(answer) << c.path;
        EXPECT_EQ(answer.error(), c.failure) << c.path;
    }
}

TEST(MimeType, ByExtension)
{
    struct Case {
        std::string_view path;
        std::optional<std::string_view> type;
    };
    // The extension is matched with its letter case, so "PNG" is unknown. A name that is nothing
    // but an extension, as in "/.json", has no type, and a dot in a folder name does not count for
    // the file inside it.
    for (const auto& c : {
             Case{"/index.html", "text/html"},
             Case{"/assets/index-BZ1x.js", "text/javascript"},
             Case{"/assets/index-BZ1x.css", "text/css"},
             Case{"/brands/a.json", "application/json"},
             Case{"/logos/gmail.svg", "image/svg+xml"},
             Case{"/logos/slack.png", "image/png"},
             Case{"/logos/slack.PNG", std::nullopt},
             Case{"/fonts/inter.woff2", std::nullopt},
             Case{"/.json", std::nullopt},
             Case{"/a.json/readme", std::nullopt},
             Case{"/index", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(mime_type_for(c.path), c.type) << c.path;
    }
}

} // namespace
} // namespace ombrix::chrome
