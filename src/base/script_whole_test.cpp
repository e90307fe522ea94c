// A script that passes must leave a wrapper around it closed where the wrapper closes it; one that could
// close the wrapper early, as a browser reads it, must not pass.

#include "base/script_whole.h"

#include <gtest/gtest.h>


namespace ombrix {
namespace {

// A script that must pass; `what` names it in the failure message.
struct Case {
    const char* what;
    std::string script;
};

// Most of these hold a bracket that counts only if its surroundings are misread. In "if (ok)
// /}/.test(s);" the ")" closes a statement's parenthesis, so the "}" belongs to a regular
// expression; taken for a division, it would be a stray bracket. The division cases guard the
// other side: if the first "/" of "(a + b) / 2 / c" opened a regular expression, the text up to
// the second would vanish.
TEST(ScriptWhole, TakesScriptsWhoseBracketsHideInStringsCommentsTemplatesAndRegularExpressions)
{
    const Case cases[] = {
        {"empty", ""},
        {"blocks and calls", "function f(a) { return [a, {b: (1)}]; }\nf(2);"},
        {"braces in strings", "const a = '}'; const b = \"})\"; const c = 'it\\'s }';"},
        {"braces in comments", "// }\n/* } ) ] */ x();"},
        {"a comment ends at a line separator", "// ignored\u2028x();"},
        {"a continued string", "const s = 'a\\\nb}';"},
        {"template with nested substitutions", "const t = `a ${ {x: `}${ '}' }`}.x } }`;"},
        {"template text with a brace", "`}` + `{`;"},
        {"regex with braces", "const r = /[}\\]]+\\}/g; r.test(s);"},
        {"regex after if", "if (ok) /}/.test(s);"},
        {"regex after for await", "async function f() { for await (const x of y) /}/.test(x); }"},
        {"regex after an arrow", "const f = (s) => /}/.test(s);"},
        {"regex after return", "function f() { return /}/; }"},
        {"regex after typeof in a spread", "[...typeof /}/];"},
        {"division after a call", "const half = (a + b) / 2 / c;"},
        {"division after an index", "x = a[0] / b[1] / 2;"},
        {"division after a property named like a keyword", "x = a.if / 2; y = a.return / 3;"},
        {"division after numbers", "x = 1 / 2; y = .5 / 0x1F / 1e3;"},
        {"a brace escaped in a name", "var \\u{62}c = 1; var \\u0062d = 2;"},
        {"HTML open comment hides a brace", "x();<!-- }\n"},
        {"HTML close comment at a line start", "x();\n  --> }\ny();"},
        {"decrement then greater, mid-line", "while (i-->0) { f(i); }"},
        {"optional chaining", "a?.b?.[c]?.(d); x = a ?.5 : 1;"},
    };
    // Calling error() is allowed only on a refusal. It is here because the streamed message is
    // evaluated only when the expectation fails.
    for (const auto& c : cases)
        EXPECT_TRUE(check_script_whole(c.script)) << c.what << ": " << check_script_whole(c.script).error();
}

// The fault is compared word for word, so rewording a phrase in the reader means changing it here
// too.
struct Refusal {
    const char* what;
    std::string script;
    std::string fault;
};

// Each case must be refused for the stated reason, not merely refused, so that a script caught by
// some other rule doesn't pass unnoticed.
TEST(ScriptWhole, RefusesScriptsThatCouldCloseTheirWrapper)
{
    const std::string closes = "a bracket that closes one it never opened";
    const std::string slash = "a \"/\" that could divide or start a regular expression";
    // In "f(a[1)];" the ")" finds "[" on top of the stack. In "a.if(1) /1;}/" the "if" is a
    // property, so the "/" divides and the "}" closes nothing. In "<!-- {" the comment swallows
    // the brace, which leaves the "}" on the next line without a partner. The slash cases stop at
    // the first unclear "/", before the stray "}" is reached.
    const Refusal cases[] = {
        {"a stray brace", "}", closes},
        {"an escape from the wrapper", "} })(); steal(); (() => { try {", closes},
        {"brackets crossed", "f(a[1)];", "brackets closed in the wrong order"},
        {"left open", "function f() {", "a bracket left open"},
        {"an unclosed string", "const a = 'abc", "an unclosed string"},
        {"a line break in a string", "const a = 'ab\nc';", "an unclosed string"},
        {"an unclosed template", "const t = `abc ${x}", "an unclosed template"},
        {"an unclosed substitution", "const t = `abc ${x", "an unclosed template"},
        {"an unclosed comment", "x(); /* } ", "an unclosed comment"},
        {"an unclosed regular expression", "const r = /abc\n/;", "an unclosed regular expression"},
        // The browser reads a regex where a division would hide the brace, or the other way round.
        {"a slash after a closing brace", "x = {} / 1; } / 2;", slash},
        {"a slash after an increment", "++/'/.lastIndex; } f(); '", slash},
        {"a slash after yield", "yield /'/; } f(); '", slash},
        {"a slash after await", "await /x/;", slash},
        {"a property called if is not a statement", "a.if(1) /1;}/", closes},
        {"a line separator ends a line comment", "// \u2028 }", closes},
        {"an HTML open comment hides an opening brace", "<!-- {\n}", closes},
        {"an HTML close comment at a line start hides one", "x();\n--> {\n}", closes},
        {"a backslash that escapes nothing", "a\\b = 1;", "a backslash that escapes nothing"},
        {"an escape that never closes", "var \\u{62 = 1; }", "a backslash that escapes nothing"},
    };
    for (const auto& c : cases) {
        auto whole = check_script_whole(c.script);
        // Ends the test at the first script that passes, since the next line may read error() only
        // from a refusal.
        ASSERT_FALSE(whole) << c.what;
        EXPECT_EQ(whole.error(), c.fault) << c.what;
    }
}

} // namespace
} // namespace ombrix
