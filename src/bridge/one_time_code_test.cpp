/*
 * Runs the code finder over tables of notification texts and the masker over single texts. The
 * finder's tests hand their rows to one helper, which compares each result with the expected code
 * or with none. The tests share no state, so their order does not matter.
 */
#include "bridge/one_time_code.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix {
namespace {

// The texts are borrowed pointers. A row built from a temporary string stays valid because the
// temporary lives until the whole expect_codes call has ended.
struct CodeCase {
    const char* title;
    const char* body;
    std::optional<std::string> code;
};

void expect_codes(std::initializer_list<CodeCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ(find_one_time_code(c.title, c.body), c.code) << "title: " << c.title << " body: " << c.body;
}

TEST(OneTimeCode, CodesAsServicesSendThem)
{
    // A six-digit code comes back without its space or hyphen, so "123 456" gives 123456, while
    // the prefix of G-482913 stays part of the result.
    expect_codes({
        {"", "Your verification code is 123456", "123456"},
        {"", "Your code: 123 456", "123456"},
        {"", "code 123-456", "123456"},
        {"G-482913 is your Google verification code", "", "G-482913"},
        {"Google code G-482913", "", "G-482913"},
        {"Sign in", "Your one-time passcode is 0417. Do not share it.", "0417"},
        {"Bank", "Ihr Bestätigungscode lautet 482913", "482913"},
        {"", "Tu código de verificación es 482913", "482913"},
        {"", "Twój kod: 482913", "482913"},
        {"", "CÓDIGO 4821", "4821"},
        {"", "code 1899", "1899"},
        {"", "code 2100", "2100"},
        {"", "verification code 5678", "5678"},
        {"", "code 12345678", "12345678"},
        // the title and body are one text: the keyword may be in either
        {"Your login code", "918273", "918273"},
    });
}

TEST(OneTimeCode, NumbersThatAreSomethingElse)
{
    // Several rows lie close to an accepted text: "code 12 3456" is split after two digits instead
    // of three, and "code 1234%" differs from a plain four-digit code only by its sign.
    expect_codes({
        {"", "code AB-123456", std::nullopt},
        {"", "Your order 48213 ships today. Use code SAVE10", std::nullopt},
        {"", "Your code expires on 2025-03-01", std::nullopt},
        {"", "code 2024", std::nullopt},
        {"", "zip code 90210", std::nullopt},
        {"", "area code 4155", std::nullopt},
        {"", "source code 1234", std::nullopt},
        {"", "code review 5678", std::nullopt},
        {"", "order 123456 code", std::nullopt},
        {"", "code for invoice 123456", std::nullopt},
        {"", "$1234 code", std::nullopt},
        {"", "code €1234", std::nullopt},
        {"", "code 1234%", std::nullopt},
        {"", "code 1,2345", std::nullopt},
        {"", "code 12:3456", std::nullopt},
        {"", "code 1234.5", std::nullopt},
        {"", "code 123456abc", std::nullopt},
        {"", "code 12345678901", std::nullopt},
        {"", "code 123", std::nullopt},
        {"", "code 555 123 4567", std::nullopt},
        {"", "code 12 3456", std::nullopt},
        {"", "call 123456 for your code", std::nullopt},
        {"", "codeword 123456", std::nullopt},
        {"", "Your number is 123456", std::nullopt},
        {"", "", std::nullopt},
    });
}

TEST(OneTimeCode, TheNearestCandidateWinsAndTheLaterOneOnATie)
{
    // In the first row one space separates the code word from each number, so the distances are
    // equal and 222222 wins by standing later. In the third, 444444 is nearer to the word than
    // 333333.
    expect_codes({
        {"", "111111 code 222222", "222222"},
        {"", "code 111111 and later 222222", "111111"},
        {"", "333333 was old, 444444 is your new code", "444444"},
        // no upper limit on the distance
        {"verify", std::string(500, ' ').append("765432").c_str(), "765432"},
    });
}

TEST(OneTimeCode, LettersAndNumbersBeyondAsciiKeepANumberInsideAWord)
{
    expect_codes({
        {"", "code ж123456", std::nullopt}, // Cyrillic letter before
        {"", "code 123456ж", std::nullopt},
        {"", "code ٣123456", std::nullopt},  // an Arabic-Indic digit is numeric
        {"", "code\u00a0123456", "123456"},  // a no-break space is neither
        {"", "codeж 123456", std::nullopt},   // the keyword must end at a boundary
    });
}

TEST(OneTimeCode, MaskingHidesEveryWayTheCodeIsWritten)
{
    EXPECT_EQ(mask_code("Code 123456 (123 456)", "123456"), "Code •••••• (••••••)");
    // Two codes written without a gap are masked one after the other, so 123456123456 becomes
    // twelve bullets.
    EXPECT_EQ(mask_code("123-456 and 123456123456", "123456"), "•••••• and ••••••••••••");
    // The spaced form is masked only for a plain six-digit code: with the prefix in the code, 482
    // 913 stays readable.
    EXPECT_EQ(mask_code("G-482913 or 482 913", "G-482913"), "•••••• or 482 913");
    EXPECT_EQ(mask_code("0417 then 041 7", "0417"), "•••••• then 041 7");
    EXPECT_EQ(mask_code("nothing here", ""), "nothing here");
}

} // namespace
} // namespace ombrix
