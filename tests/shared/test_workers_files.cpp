/*
 * Covers two parsers that share the same kind of map syntax: parse_shops_file for shops with stock
 * lines and an optional keeper, and parse_workers_file for worker profiles. Each goes through a
 * table in which accepted texts are inspected by a lambda and rejected ones are matched against an
 * exact message. The shop cases also pin down the finer points of RON, such as raw identifiers,
 * optional values and extensions switched on at the top of a text. Finally both sample assets are
 * read.
 */
#include <gtest/gtest.h>

#include "file_cases.hpp"
#include "shared/workers.hpp"

using namespace shared;
using namespace shared::workers;
using file_cases::Case;

namespace {

TEST(ShopsFile, ReadsShopsStockAndKeepers) {
    // A keeper is an option, so by default it has to be written as Some(...) or None, and a bare
    // Keeper() fails with "Expected option". The enable line at the head of a text relaxes this
    // for that text alone: implicit_some accepts the bare keeper, and unwrap_variant_newtypes lets
    // its fields stand directly inside Some.
    std::vector<Case<ShopTable>> cases = {
        {"sells only: no stock lines, no keeper", "{\"a\": (sells: [])}", "",
         [](const ShopTable& t) {
             // Only sells is required; leaving out stock and keeper gives an empty list and no
             // keeper.
             const auto& s = t.at("a");
             EXPECT_TRUE(s.sells.empty());
             EXPECT_TRUE(s.stock.empty());
             EXPECT_FALSE(s.keeper);
         }},
        {"stock lines and a full keeper",
         "{r\"smith\": ShopDef(sells: [\"sword\"], stock: [StockDef(item: \"sword\", max: 4, price: 30, r#per_hour: 1)],"
         " keeper: Some(Keeper(makes: [Make(item: \"sword\", needs: [(\"ore:1\", 2)], hours: 2)], wants: [(\"ore\", 5)],"
         " gathers: [(\"herb\", 0.5), (\"stone\", 2)])))}",
         "",
         [](const ShopTable& t) {
             // The id was written as a raw string and per_hour as a raw identifier; both must come
             // out as the plain names.
             const auto& s = t.at("smith");
             EXPECT_EQ(s.sells, std::vector<std::string>{"sword"});
             ASSERT_EQ(s.stock.size(), 1u);
             EXPECT_EQ(s.stock[0].max, 4u);
             EXPECT_EQ(s.stock[0].price, 30u);
             EXPECT_EQ(s.stock[0].per_hour, 1u);
             // Stops the check before the keeper is dereferenced below.
             ASSERT_TRUE(s.keeper);
             ASSERT_EQ(s.keeper->makes.size(), 1u);
             // The production line gives no count, so this is the default of 1.
             EXPECT_EQ(s.keeper->makes[0].count, 1u);
             // Hours were written as the whole number 2 and are still read as a float.
             EXPECT_EQ(s.keeper->makes[0].hours, 2.0f);
             // Needs are pairs matched by position. The text "ore:1" is kept unsplit; the parser
             // does not take it apart into a group and a tier.
             EXPECT_EQ(s.keeper->makes[0].needs, (std::vector<ItemAmount>{{"ore:1", 2}}));
             EXPECT_EQ(s.keeper->wants, (std::vector<ItemAmount>{{"ore", 5}}));
             EXPECT_EQ(s.keeper->gathers, (std::vector<std::pair<std::string, float>>{{"herb", 0.5f}, {"stone", 2.0f}}));
         }},
        {"keeper None, Some(Keeper()) and Some((),) with trailing commas",
         "{\"a\": (sells: [], keeper: None), \"b\": (sells: [], keeper: Some(Keeper(),),), \"c\": (sells: [], keeper: "
         "Some(()))}",
         "",
         [](const ShopTable& t) {
             EXPECT_FALSE(t.at("a").keeper);
             // An empty keeper is still a keeper: Some(Keeper()) and Some(()) both give one with
             // three empty lists, which must stay distinct from the None of shop a.
             for (const char* k : {"b", "c"}) {
                 ASSERT_TRUE(t.at(k).keeper);
                 EXPECT_TRUE(t.at(k).keeper->makes.empty());
                 EXPECT_TRUE(t.at(k).keeper->wants.empty());
                 EXPECT_TRUE(t.at(k).keeper->gathers.empty());
             }
         }},
        {"implicit Some takes a bare keeper",
         "#![enable(implicit_some)]\n{\"a\": (sells: [], keeper: Keeper(wants: [(\"x\", 1)]))}", "",
         [](const ShopTable& t) { EXPECT_EQ(t.at("a").keeper->wants.size(), 1u); }},
        {"unwrapped variant newtypes: the keeper's fields inside Some",
         "#![enable(unwrap_variant_newtypes)]\n{\"a\": (sells: [], keeper: Some(makes: [(item: \"x\", needs: [], "
         "hours: 1, count: 3)]))}",
         "", [](const ShopTable& t) { EXPECT_EQ(t.at("a").keeper->makes.at(0).count, 3u); }},
        {"a name given twice keeps the later shop", "{\"a\": (sells: [\"x\"]), \"a\": (sells: [\"y\"])}", "",
         [](const ShopTable& t) {
             // The later shop replaces the whole entry, so "x" is gone and the lists are not
             // merged.
             EXPECT_EQ(t.size(), 1u);
             EXPECT_EQ(t.at("a").sells, std::vector<std::string>{"y"});
         }},
        {"empty map", "{}", "", [](const ShopTable& t) { EXPECT_TRUE(t.empty()); }},

        {"no sells though it has stock", "{\"a\": (stock: [])}", "Unexpected missing field named `sells` in `ShopDef`"},
        {"a bare keeper", "{\"a\": (sells: [], keeper: Keeper())}", "Expected option"},
        {"a shop name without quotes", "{a: (sells: [])}", "Expected string"},
        {"a bare word in sells", "{\"a\": (sells: [sword])}", "Expected string"},
        {"a stock line without per_hour", "{\"a\": (sells: [], stock: [(item: \"x\", max: 1, price: 1)])}",
         "Unexpected missing field named `per_hour` in `StockDef`"},
        {"a negative max", "{\"a\": (sells: [], stock: [(item: \"x\", max: -1, price: 1, per_hour: 1)])}",
         "Integer is out of bounds"},
        {"a price with a fraction", "{\"a\": (sells: [], stock: [(item: \"x\", max: 1, price: 2.5, per_hour: 1)])}",
         "Expected comma"},
        {"a key with a hyphen", "{\"a\": (sells: [], stock: [(item: \"x\", max: 1, price: 1, per-hour: 1)])}",
         "Found invalid std identifier `per-hour`, try the raw identifier `r#per-hour` instead"},
        {"a quoted key", "{\"a\": (sells: [], stock: [(item: \"x\", max: 1, \"price\": 1, per_hour: 1)])}",
         "Expected identifier"},
        {"a stock line under the name of a production line",
         "{\"a\": (sells: [], stock: [Make(item: \"x\", max: 1, price: 1, per_hour: 1)])}",
         "Expected struct `StockDef` but found `Make`"},
        {"a production line without hours", "{\"a\": (sells: [], keeper: Some((makes: [(item: \"x\", needs: [])])))}",
         "Unexpected missing field named `hours` in `Make`"},
        {"a production line without item and needs", "{\"a\": (sells: [], keeper: Some((makes: [(hours: 1)])))}",
         "Unexpected missing field named `item` in `Make`"},
        {"a keeper field given twice", "{\"a\": (sells: [], keeper: Some((wants: [], wants: [])))}",
         "Unexpected duplicate field named `wants` in `Keeper`"},
        {"a gathered pair of one element", "{\"a\": (sells: [], keeper: Some((gathers: [(\"herb\")])))}",
         "Expected a tuple of size 2 but found one element instead"},
        {"a gathered pair of three elements", "{\"a\": (sells: [], keeper: Some((gathers: [(\"herb\", 1, 2)])))}",
         "Expected closing `)`"},
        {"only whitespace", "  \n", "Expected opening `{`"},
    };
    // Several messages depend on where reading stops. A price of 2.5 is read as the integer 2, and
    // the rest then fails with "Expected comma" rather than a complaint about the number. A struct
    // name may be left out, but if it is given it has to match, so Make is refused where StockDef
    // belongs even though its fields fit. With several fields absent, the first in definition
    // order is reported, item before needs.
    file_cases::run(&parse_shops_file, cases);
}

TEST(WorkersFile, ReadsProfiles) {
    // Holds the required fields except takes, so a case can append takes, leave it out, or repeat
    // a field such as look. The optional miss is absent as well, which lets the first case see its
    // default.
    const std::string body = "look: 3, power: 1.5, capacity: 4, speed: 40, carry_speed: 30, rest: (2.0, 5.0)";
    std::vector<Case<WorkerProfiles>> cases = {
        {"every field but miss", "{\"foreman\": WorkerProfile(" + body + ", takes: [PineTree, Tree(YangNa)])}", "",
         [](const WorkerProfiles& t) {
             const auto& w = t.at("foreman");
             EXPECT_EQ(w.look, 3u);
             EXPECT_EQ(w.power, 1.5f);
             EXPECT_EQ(w.miss, 0.0f);
             EXPECT_EQ(w.capacity, 4u);
             EXPECT_EQ(w.speed, 40.0f);
             EXPECT_EQ(w.carry_speed, 30.0f);
             EXPECT_EQ(w.rest, std::make_pair(2.0f, 5.0f));
             // A kind is either a bare name or, for Tree, a name with the tree in parentheses;
             // both forms may stand in one list, and the order is kept.
             EXPECT_EQ(w.takes, (std::vector<world::PropKind>{world::PropKind::PineTree,
                                                              world::PropKind::tree(world::Tree::YangNa)}));
         }},
        {"a later profile wins",
         "{\"a\": (" + body + ", takes: [PineTree]), \"a\": (miss: 0.25, look: 255, power: 1, capacity: 1, speed: 1, "
         "carry_speed: 1, rest: (0, 0), takes: [])}",
         "",
         [](const WorkerProfiles& t) {
             // The second profile wins as a whole. Its look of 255 is the largest accepted value,
             // as 256 is refused below, and its empty takes list shows that nothing from the first
             // profile remains.
             EXPECT_EQ(t.size(), 1u);
             EXPECT_EQ(t.at("a").look, 255u);
             EXPECT_EQ(t.at("a").miss, 0.25f);
             EXPECT_TRUE(t.at("a").takes.empty());
         }},
        {"empty map", "{}", "", [](const WorkerProfiles& t) { EXPECT_TRUE(t.empty()); }},

        {"a field given twice", "{\"a\": (" + body + ", look: 4, takes: [])}",
         "Unexpected duplicate field named `look` in `WorkerProfile`"},
        {"without takes", "{\"a\": (" + body + ")}", "Unexpected missing field named `takes` in `WorkerProfile`"},
        {"without power and takes",
         "{\"a\": (look: 1, capacity: 4, speed: 40, carry_speed: 30, rest: (2, 5))}",
         "Unexpected missing field named `power` in `WorkerProfile`"},
        {"a look of 256", "{\"a\": (look: 256)}", "Integer is out of bounds"},
        {"a look of -1", "{\"a\": (look: -1)}", "Integer is out of bounds"},
        {"a named rest", "{\"a\": (rest: Rest(1.0, 2.0))}", "Expected opening `(`"},
        {"a rest of one number", "{\"a\": (rest: (1.0))}", "Expected a tuple of size 2 but found one element instead"},
        {"a bare rest number", "{\"a\": (rest: 1.0)}", "Expected opening `(`"},
        {"a prop kind that does not exist", "{\"a\": (takes: [Palm])}",
         shared::data::unknown_variant("Palm", world::prop_kind_info())},
        {"an empty text", "", "Expected opening `{`"},
    };
    // Some rejected texts hold just one field, though others are required. A bad value ends the
    // parse at once, so its message comes before any complaint about missing fields. For the
    // unknown prop kind, the expected text is built from world::prop_kind_info(), so new kinds
    // need no change here.
    file_cases::run(&parse_workers_file, cases);
}

TEST(ShopsFile, SampleFilesRead) {
    auto shops = parse_shops_file(file_cases::asset_text("data/shops.ron"));
    ASSERT_TRUE(shops.ok()) << shops.error().text();
    bool with_keeper = false, without_keeper = false;
    // The conditional picks one of the two flags as an lvalue, and the assignment sets that one.
    // Each shop therefore marks its own sort as seen.
    for (const auto& [name, shop] : shops.value()) (shop.keeper ? with_keeper : without_keeper) = true;
    // The sample has to contain shops of both sorts, so that neither form goes unread in real
    // data.
    EXPECT_TRUE(with_keeper);
    EXPECT_TRUE(without_keeper);

    auto workers = parse_workers_file(file_cases::asset_text("data/workers.ron"));
    // A failure here prints the parser's message and ends the test before the value is used.
    ASSERT_TRUE(workers.ok()) << workers.error().text();
    EXPECT_FALSE(workers->empty());
}

}  // namespace
