/*
 * Pins how parse_mall_file reads a RON list into a vector of MallProduct, and the messages for
 * lists it refuses. Inline cases cover defaults, field order and errors; a second test parses the
 * sample data file and requires a product that is off sale.
 */
#include <gtest/gtest.h>

#include "file_cases.hpp"
#include "shared/mall.hpp"

using namespace shared::mall;
using file_cases::Case;

namespace {

TEST(MallFile, ReadsProducts) {
    using Products = std::vector<MallProduct>;
    std::vector<Case<Products>> cases = {
        {"on sale unless it says otherwise, in file order",
         "[MallProduct(key: \"page\", item: \"mall_bag_page\", count: 1, price: 90), (price: 5, count: 2, item: "
         "\"mall_x\", key: \"x\", on_sale: false,), (key: \"y\", item: \"mall_y\", count: 1, price: 1, on_sale: true, "
         "shelf: [\"a\"])]",
         "",
         [](const Products& v) {
             // Asserted, not just expected: the lines below index up to v[2], which would read
             // past the end of a shorter vector.
             ASSERT_EQ(v.size(), 3u);
             EXPECT_EQ(v[0].key, "page");
             EXPECT_EQ(v[0].item, "mall_bag_page");
             EXPECT_EQ(v[0].count, 1u);
             EXPECT_EQ(v[0].price, 90u);
             // The first entry leaves on_sale out, so this pins true as the default.
             EXPECT_TRUE(v[0].on_sale);
             // The second entry has its fields in another order, no struct name and a trailing
             // comma.
             EXPECT_FALSE(v[1].on_sale);
             // The third entry also carries a shelf field, which must not make the list fail.
             EXPECT_TRUE(v[2].on_sale);
         }},
        {"empty list", "[]", "", [](const Products& v) { EXPECT_TRUE(v.empty()); }},

        {"without item and price", "[(key: \"a\", count: 1)]", "Unexpected missing field named `item` in `MallProduct`"},
        {"price twice", "[(key: \"a\", item: \"b\", count: 1, price: 2, price: 2)]",
         "Unexpected duplicate field named `price` in `MallProduct`"},
        {"on_sale in capitals", "[(key: \"a\", item: \"b\", count: 1, price: 2, on_sale: True)]", "Expected boolean"},
        {"on_sale as a number", "[(key: \"a\", item: \"b\", count: 1, price: 2, on_sale: 1)]", "Expected boolean"},
        {"a quoted field name", "[(\"key\": \"a\")]", "Expected identifier"},
        {"a negative count", "[(key: \"a\", item: \"b\", count: -1, price: 2)]", "Integer is out of bounds"},
        {"text after the list", "[] x", "Non-whitespace trailing characters"},
    };
    file_cases::run(&parse_mall_file, cases);
}

TEST(MallFile, SampleFileReads) {
    auto mall = parse_mall_file(file_cases::asset_text("data/mall.ron"));
    ASSERT_TRUE(mall.ok()) << mall.error().text();
    bool off_sale = false;
    // One product off sale sets the flag for good; an empty list leaves it false and fails the
    // test.
    for (const auto& p : mall.value()) off_sale |= !p.on_sale;
    EXPECT_TRUE(off_sale) << "the sample keeps one product off sale";
}

}  // namespace
