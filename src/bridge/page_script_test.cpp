/*
 * Checks the compaction on small inputs, then on the real built-in script, then on a filled copy
 * of it. The table pairs a source text with its exact compact form; the later tests look for
 * marker texts that have to survive in the built script.
 */
#include "bridge/page_script.h"

#include "services/view_scripts.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::bridge {
namespace {

struct CompactCase {
    const char* what;
    std::string source;
    std::string compact;
};

class Compaction : public testing::TestWithParam<CompactCase> {};

TEST_P(Compaction, KeepsWhatTheScriptNeedsAndDropsTheRest)
{
    EXPECT_EQ(compact_page_script(GetParam().source), GetParam().compact) << GetParam().what;
}

// Where a literal or a string is tested, an indented call follows it: the call loses its indent if
// the walk saw the literal as closed, and keeps it otherwise. In the last case the first comment
// is dropped yet opens a literal, so the second one is kept as text and closes it.
INSTANTIATE_TEST_SUITE_P(
    Lines, Compaction,
    testing::Values(
        CompactCase{"trimmed, blank lines and whole-line comments dropped",
                    "  const a = 1;  \n\n\t// a note\n   \nf(a); // kept: not a whole-line comment\n",
                    "const a = 1;\nf(a); // kept: not a whole-line comment\n"},
        CompactCase{"a template literal's lines stay as they are, empty ones too",
                    "const css = `\n  body {\n\n    // not a comment here\n  }\n`;\n  g();\n",
                    "const css = `\n  body {\n\n    // not a comment here\n  }\n`;\ng();\n"},
        CompactCase{"a backtick in a quoted string opens no template",
                    "const q = '`';\n   h();\n", "const q = '`';\nh();\n"},
        CompactCase{"a backtick in a double-quoted string opens no template", "const q = \"a`b\";\n  i();\n",
                    "const q = \"a`b\";\ni();\n"},
        CompactCase{"an escaped backtick inside a template does not close it", "t = `a\\`\n  b`;\n  j();\n",
                    "t = `a\\`\n  b`;\nj();\n"},
        CompactCase{"a quote inside a template means nothing", "t = `it's\n  still`;\n  k();\n",
                    "t = `it's\n  still`;\nk();\n"},
        CompactCase{"a string left open ends with its line", "x = 'open\n  y = `t`;\n  z();\n",
                    "x = 'open\ny = `t`;\nz();\n"},
        CompactCase{"a last line without a line feed", "  end()", "end()\n"},
        CompactCase{"a comment line with a backtick is scanned too", "// `\n  a\n// `\n  b\n", "  a\n// `\nb\n"}));

TEST(BuiltPageScript, HoldsEachPlaceholderOnceAfterCompaction)
{
    const auto& script = built_page_script();
    // The placeholders are block comments, which compaction leaves alone: it drops blank lines and
    // lines that start with two slashes.
    for (std::string_view placeholder :
         {"/*DEFER*/", "/*PICKSEL*/", "/*OWNDARK*/", "/*KEYSOFF*/[]", "/*KEYMAP*/{}", "/*UNREAD*/null"}) {
        auto first = script.find(placeholder);
        ASSERT_NE(first, std::string::npos) << placeholder;
        EXPECT_EQ(script.find(placeholder, first + 1), std::string::npos) << placeholder;
    }
    // The line feed before the slashes limits the search to line starts, so comments after code
    // are allowed.
    EXPECT_EQ(script.find("\n//"), std::string::npos);
}

// The stylesheets are multi-line template literals: a fault in the walk would trim or drop their lines.
TEST(BuiltPageScript, KeepsTheStylesheetsLinesAsWritten)
{
    const auto& script = built_page_script();
    // The two spaces after the line feed are the point: a trimmed line would lose them and not
    // match.
    EXPECT_NE(script.find("\n  height: 62px; pointer-events: none; }\n"), std::string::npos);
    EXPECT_NE(script.find("\n@media print { :host { display: none !important; } }\n`;\n"), std::string::npos);
    EXPECT_NE(script.find("\n  --ease-out: cubic-bezier(0.23, 1, 0.32, 1);\n"), std::string::npos);
}

TEST(BuiltPageScript, FilledCopyKeepsAKeyMapValueThatLooksLikeAPlaceholder)
{
    PageScriptFill fill;
    fill.defer = std::string(defer_fragment());
    // The value equals another placeholder's text. It has to come out as written in the key map,
    // while the real placeholder becomes the ".count" selector.
    fill.key_map = {{"mod+k", "/*UNREAD*/null"}};
    fill.unread_selector = ".count";
    auto filled = fill_page_script(built_page_script(), fill);
    EXPECT_NE(filled.find(R"({"mod+k":"/*UNREAD*/null"})"), std::string::npos);
    EXPECT_NE(filled.find(R"(const unreadSelector = ".count";)"), std::string::npos);
    EXPECT_NE(filled.find("const later = (job) =>"), std::string::npos);
    EXPECT_EQ(filled.find("/*DEFER*/"), std::string::npos);
}

} // namespace
} // namespace ombrix::bridge
