// Counted texts: the singular form for exactly one, where the language showing the text has one,
// and the sample installation's counted texts reading right for one and for more in both languages.
#include <gtest/gtest.h>

#include <string>

#include "client/common/counted_text.hpp"
#include "shared/data_pack.hpp"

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

TEST(CountedText, TheSampleTextsReadRightForOneAndForMoreInEnglishAndThai) {
    const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    const auto en = Lang::load("en", source);
    const auto th = Lang::load("th", source);
    ASSERT_TRUE(en.ok() && th.ok());
    struct Case {
        std::string key, arg;
        long long count;
        std::string english, thai;
    };
    const Case cases[] = {
        {"house.detail.due", "months", 1, "Tax 1 month overdue", "ค้างภาษี 1 เดือน"},
        {"house.detail.due", "months", 3, "Tax 3 months overdue", "ค้างภาษี 3 เดือน"},
        {"house.detail.paid", "days", 1, "Tax paid for 1 more day", "จ่ายภาษีล่วงหน้าไว้อีก 1 วัน"},
        {"house.notice.paid", "months", 1, "Paid 1 month of land tax: {gold} gold", "จ่ายภาษีที่ดิน 1 เดือน: {gold} ทอง"},
        {"house.notice.paid", "months", 2, "Paid 2 months of land tax: {gold} gold", "จ่ายภาษีที่ดิน 2 เดือน: {gold} ทอง"},
        {"house.notice.tax_due", "months", 1, "Plot {plot} owes 1 month of tax: pay at the mayor",
         "แปลง {plot} ค้างภาษี 1 เดือน ไปจ่ายที่นายกเทศมนตรี"},
        {"house.notice.deposited", "items", 1, "Put in 1 material", "ใส่วัสดุแล้ว 1 ชิ้น"},
        {"house.notice.stage_done", "stage", 1, "1 stage built", "สร้างเสร็จแล้ว 1 ขั้น"},
        {"patch.updated", "count", 1, "Updated 1 game file", "อัปเดตไฟล์เกมแล้ว 1 ไฟล์"},
        {"patch.updated", "count", 12, "Updated 12 game files", "อัปเดตไฟล์เกมแล้ว 12 ไฟล์"},
        {"launcher.updated", "count", 1, "Updated 1 file. Ready to play", "อัปเดตแล้ว 1 ไฟล์ พร้อมเล่น"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + std::to_string(c.count));
        EXPECT_EQ(en->format(counted(*en, c.key, c.count), {{c.arg, c.count}}), c.english);
        EXPECT_EQ(th->format(counted(*th, c.key, c.count), {{c.arg, c.count}}), c.thai);
        // Both tables hold both forms, so neither falls back on the other.
        for (const Lang* lang : {&*en, &*th}) {
            EXPECT_TRUE(lang->current.contains(c.key)) << lang->code;
            EXPECT_TRUE(lang->current.contains(c.key + ".one")) << lang->code;
        }
    }
}

}  // namespace
