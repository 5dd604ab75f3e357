// Counted texts: the singular form for exactly one, where the language showing the text has one.
#include <gtest/gtest.h>

#include <string>

#include "client/common/counted_text.hpp"

namespace {

using client::counted_text::counted;
using shared::lang::Lang;

TEST(CountedText, ACountOfOneTakesTheSingularWhereTheShowingLanguageHasOne) {
    const shared::lang::LangTable english{
        {"pay", "Pay {n} months"}, {"pay.one", "Pay {n} month"}, {"en", "{n} pieces"}, {"en.one", "{n} piece"}};
    const Lang th{"th", {{"pay", "จ่าย {n} เดือน"}, {"only_th", "ไทย"}}, english};
    const Lang en{"en", english, english};
    struct Case {
        const Lang* lang;
        std::string key;
        long long count;
        std::string want;
    };
    const Case cases[] = {
        {&en, "pay", 1, "pay.one"}, {&en, "pay", 0, "pay"},  {&en, "pay", 2, "pay"},
        {&en, "pay", -1, "pay"},    {&en, "pay", 11, "pay"}, {&en, "missing", 1, "missing"},
        // Thai has no plural: its one text serves every count, never the English singular.
        {&th, "pay", 1, "pay"},
        // A text Thai lacks comes from English, singular and all.
        {&th, "en", 1, "en.one"},   {&th, "en", 3, "en"},    {&th, "only_th", 1, "only_th"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(counted(*c.lang, c.key, c.count), c.want) << c.lang->code << " " << c.key << " " << c.count;
    EXPECT_EQ(en.format(counted(en, "pay", 1), {{"n", 1}}), "Pay 1 month");
    EXPECT_EQ(en.format(counted(en, "pay", 2), {{"n", 2}}), "Pay 2 months");
}

}  // namespace
