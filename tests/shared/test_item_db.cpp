// The item database: loading the nine economy files, every cross-reference check with its
// message, and item specs. Loads run over loose files and over a data pack of the same files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "file_cases.hpp"
#include "fixtures.hpp"
#include "shared/items.hpp"

namespace shared::items {
namespace {

using fixtures::Install;
using fixtures::Layout;

// A small installation in which every file names the others correctly.
std::map<std::string, std::string> small_files() {
    // The step lines are generated so that gold climbs from 10 to 100 in tens. Indentation, field
    // order and line end matter: the load test deletes or doubles the tenth line by matching its
    // exact text, so a change of wording here has to be repeated there.
    std::string steps;
    for (int i = 0; i < 10; ++i)
        steps += "        EnhanceStep(materials: [(\"ingot\", 1)], gold: " + std::to_string(10 * (i + 1)) + ", chance: 1.0),\n";
    // Edits elsewhere match fragments of these texts literally and change the first match, so
    // reordering fields or records can redirect an edit. Positions count too: mall_elixir is the
    // eighth record and is expected at index 7. The ore group has tiers 1 and 2 and no higher one,
    // which is why "ore:2" resolves here while "ore:3" serves as a broken reference.
    return {
        {"data/items.ron", R"([
    (key: "gold", icon: 0, kind: Currency, stack: 1000, value: 1),
    (key: "iron_ore", icon: 1, kind: Material, stack: 99, value: 4, group: Some(("ore", 1))),
    (key: "mithril_ore", icon: 2, kind: Material, stack: 99, value: 9, group: Some(("ore", 2))),
    (key: "ingot", icon: 3, kind: Material, stack: 50, value: 12),
    (key: "branch", icon: 4, kind: Material, stack: 99, value: 1, fuel: true),
    (key: "fish", icon: 5, kind: Material, stack: 50, value: 3),
    (key: "sword", icon: 6, kind: Tool(tool: Sword, power: 5), stack: 1, value: 40),
    (key: "mall_elixir", icon: 7, kind: Consumable(heal: 50), stack: 10, value: 0),
])"},
        {"server/loot.ron", R"({
    Slime: LootTable(gold: (1, 2), drops: [Drop(item: "fish", chance: 0.5, min: 1, max: 1)]),
})"},
        {"data/shops.ron", R"({
    "smithy": ShopDef(
        sells: ["sword"],
        stock: [StockDef(item: "ingot", max: 5, price: 20, per_hour: 1)],
        keeper: Some(Keeper(
            makes: [Make(item: "ingot", needs: [("ore:1", 2)], hours: 1.0)],
            wants: [("ore:2", 10)],
            gathers: [("branch", 2.0)],
        )),
    ),
    "stall": ShopDef(sells: ["fish"]),
})"},
        {"data/gather.ron", R"({
    IronVein: GatherDef(item: "iron_ore", count: (1, 2), bonus: Some(("branch", 0.5)), profession: Mining, hp: 10, xp: 1, respawn_secs: 60, sound: "gather.mine"),
})"},
        {"data/recipes.ron", R"([
    Recipe(station: Workbench, inputs: [("ore:1", 2)], output: ("ingot", 1), fuel: 1),
])"},
        {"data/enhance.ron", "EnhanceDef(\n    steps: [\n" + steps +
                                 R"(    ],
    extra: { Sword: ("ingot", 1) },
    catalyst: "fish",
    catalyst_per: 1,
    catalyst_bonus: 0.1,
    catalyst_max: 0.3,
))"},
        {"data/workers.ron", "{}"},
        {"data/townsfolk.ron", R"({
    "lek": TownsfolkDef(look: "smith", shop: "smithy", day: [], delivers: [Delivery(to: "stall", item: "fish", count: 1, keep: 0)]),
})"},
        {"data/mall.ron", R"([
    MallProduct(key: "elixir", item: "mall_elixir", count: 5, price: 40),
])"},
    };
}

// One change to a file: the first `from` becomes `to`; an empty `from` replaces the whole file.
struct Edit {
    // `file` is the path as small_files() keys it, folder included, such as "data/mall.ron". A
    // path missing from that map starts out as an empty text, so a replacement in it finds nothing
    // and is reported, while a whole-file edit adds the file.
    std::string file, from, to;
};

// The parameter selects how the files are laid out before loading, so one test body checks that
// loose files and a pack give the same results and the same messages.
class ItemDbLoad : public testing::TestWithParam<Layout> {
protected:
    // Writes the small installation with the edits applied, lays it out and loads it.
    base::Result<ItemDb> load(const std::vector<Edit>& edits = {}, const std::vector<std::string>& removed = {}) {
        // A fresh copy for each call keeps the edits of one case from leaking into the next.
        auto files = small_files();
        for (const auto& e : edits) {
            std::string& text = files[e.file];
            // This has to come before the search: find("") reports position 0, and replacing zero
            // characters there would put the new text in front of the old file instead of in its
            // place.
            if (e.from.empty()) {
                text = e.to;
                continue;
            }
            // Edits run in list order, each on the text the earlier ones left behind. Two edits of
            // one file can therefore build on each other, as the cases that first rename a
            // gathering node and then break its yield do.
            auto at = text.find(e.from);
            if (at == std::string::npos) {
                // A fragment that no longer matches would leave the file intact, and the case
                // would then fail for a misleading reason. The failure is recorded without leaving
                // the function, because the fatal ASSERT macros need a void return type and this
                // one returns a result.
                ADD_FAILURE() << "no '" << e.from << "' in " << e.file;
                continue;
            }
            text.replace(at, e.from.size(), e.to);
        }
        Install install;
        for (const auto& [path, text] : files) install.write(path, text);
        // Removal comes after writing and before the layout step, so that a removed file is absent
        // from the pack as well as from the loose tree.
        for (const auto& path : removed) install.remove(path);
        install.lay_out(GetParam());
        // Installation and source are both local and end with this call, while the tests go on
        // reading the returned database. Whatever they look at must therefore be held by the
        // result itself.
        DataSource source(install.dir().string());
        return ItemDb::load(source);
    }
};

// Each case starts from the installation that loads cleanly and breaks it, then expects one
// complete message. Where a case holds two faults, the expected message also fixes the order of
// the checks, so moving a check inside the loader can fail cases whose own rule still works.
TEST_P(ItemDbLoad, EveryBrokenReferenceStopsTheLoadNamingItsFile) {
    const std::string enhance_first_step = "materials: [(\"ingot\", 1)], gold: 10,";
    // Must equal the last line small_files() generates, character for character. Replacing it with
    // nothing leaves nine steps, and replacing it with two copies gives eleven, the nearest counts
    // on either side of the required ten.
    const std::string tenth_step = "        EnhanceStep(materials: [(\"ingot\", 1)], gold: 100, chance: 1.0),\n";
    struct Case {
        std::string what;
        std::vector<Edit> edits;
        std::string error;
    };
    // The cases probe limits and order. mall_elixir stacks to 10, so a count of 11 is the first
    // one refused. Appending a second "elixir" that sells a sword gives two faults, and the
    // complaint about the sword shows that a product's own fields are checked before repeated
    // keys. A mall item as recipe output together with nine steps shows the mall check running
    // before the step count. "mall_x:1" resolves to nothing, yet is reported as a mall item, so
    // the prefix is tested on the text before any look-up.
    const Case cases[] = {
        // The mall's own records, each check after the ones before it.
        {"mall: unknown item", {{"data/mall.ron", "\"mall_elixir\"", "\"mall_tonic\""}},
         "mall.ron: unknown item 'mall_tonic'"},
        {"mall: item without the prefix", {{"data/mall.ron", "\"mall_elixir\"", "\"fish\""}},
         "mall.ron: 'fish' is not a mall item (keys start with 'mall_')"},
        {"mall: price 0", {{"data/mall.ron", "price: 40", "price: 0"}},
         "mall.ron: 'elixir' needs a price and a count that fits one slot"},
        {"mall: count 0", {{"data/mall.ron", "count: 5", "count: 0"}},
         "mall.ron: 'elixir' needs a price and a count that fits one slot"},
        {"mall: count one past the stack", {{"data/mall.ron", "count: 5", "count: 11"}},
         "mall.ron: 'elixir' needs a price and a count that fits one slot"},
        {"mall: a repeated key is checked after the product's own fields",
         {{"data/mall.ron", "]", "MallProduct(key: \"elixir\", item: \"sword\", count: 1, price: 1)]"}},
         "mall.ron: 'sword' is not a mall item (keys start with 'mall_')"},
        {"mall: a repeated key",
         {{"data/mall.ron", "]", "MallProduct(key: \"elixir\", item: \"mall_elixir\", count: 1, price: 1)]"}},
         "mall.ron: product 'elixir' listed twice"},

        // Mall items named anywhere else; the mall check comes before the enhancement checks.
        {"mall item as a loot drop", {{"server/loot.ron", "\"fish\"", "\"mall_elixir\""}},
         "loot.ron: 'mall_elixir' is a mall item; those only come from the item mall"},
        {"mall item as a recipe output, before a short enhancement table",
         {{"data/recipes.ron", "(\"ingot\", 1)", "(\"mall_elixir\", 1)"}, {"data/enhance.ron", tenth_step, ""}},
         "recipes.ron: 'mall_elixir' is a mall item; those only come from the item mall"},
        {"mall item a keeper makes", {{"data/shops.ron", "Make(item: \"ingot\"", "Make(item: \"mall_elixir\""}},
         "shops.ron: 'mall_elixir' is a mall item; those only come from the item mall"},
        {"mall group a keeper wants, though it names nothing", {{"data/shops.ron", "\"ore:2\"", "\"mall_x:1\""}},
         "shops.ron: 'mall_x:1' is a mall item; those only come from the item mall"},
        {"mall item as a gathering bonus", {{"data/gather.ron", "\"branch\"", "\"mall_elixir\""}},
         "gather.ron: 'mall_elixir' is a mall item; those only come from the item mall"},
        {"mall item as an enhancement material", {{"data/enhance.ron", "(\"ingot\", 1)", "(\"mall_elixir\", 1)"}},
         "enhance.ron: 'mall_elixir' is a mall item; those only come from the item mall"},
        {"mall item delivered", {{"data/townsfolk.ron", "item: \"fish\"", "item: \"mall_elixir\""}},
         "townsfolk.ron: 'mall_elixir' is a mall item; those only come from the item mall"},

        // Enhancement.
        {"nine steps", {{"data/enhance.ron", tenth_step, ""}}, "enhance.ron: needs 10 steps"},
        {"eleven steps", {{"data/enhance.ron", tenth_step, tenth_step + tenth_step}}, "enhance.ron: needs 10 steps"},
        {"unknown step material",
         {{"data/enhance.ron", enhance_first_step, "materials: [(\"ore:3\", 1)], gold: 10,"}},
         "enhance.ron: unknown item 'ore:3'"},
        {"unknown extra material", {{"data/enhance.ron", "Sword: (\"ingot\", 1)", "Sword: (\"steel\", 1)"}},
         "enhance.ron: unknown item 'steel'"},
        {"unknown catalyst", {{"data/enhance.ron", "catalyst: \"fish\"", "catalyst: \"gem\""}},
         "enhance.ron: unknown item 'gem'"},

        // Gathering nodes, written as the file writes them.
        {"unknown yield", {{"data/gather.ron", "item: \"iron_ore\"", "item: \"copper\""}},
         "gather.ron: IronVein yields unknown item 'copper'"},
        {"unknown bonus", {{"data/gather.ron", "\"branch\"", "\"twig\""}},
         "gather.ron: IronVein yields unknown item 'twig'"},
        {"a node with a species",
         {{"data/gather.ron", "IronVein:", "Tree(Sak):"}, {"data/gather.ron", "item: \"iron_ore\"", "item: \"teak\""}},
         "gather.ron: Tree(Sak) yields unknown item 'teak'"},
        {"a node with a look number",
         {{"data/gather.ron", "IronVein:", "Decor(3):"}, {"data/gather.ron", "item: \"iron_ore\"", "item: \"teak\""}},
         "gather.ron: Decor(3) yields unknown item 'teak'"},

        // Recipes.
        {"input group with no item that high", {{"data/recipes.ron", "\"ore:1\"", "\"ore:3\""}},
         "recipes.ron: unknown item or group 'ore:3'"},
        {"input group tier with a blank", {{"data/recipes.ron", "\"ore:1\"", "\"ore: 1\""}},
         "recipes.ron: unknown item or group 'ore: 1'"},
        {"unknown output", {{"data/recipes.ron", "(\"ingot\", 1)", "(\"steel\", 1)"}},
         "recipes.ron: unknown item 'steel'"},

        // Shops.
        {"sells unknown", {{"data/shops.ron", "sells: [\"sword\"]", "sells: [\"axe\"]"}},
         "shops.ron: shop 'smithy' sells unknown item 'axe'"},
        {"stocks unknown", {{"data/shops.ron", "StockDef(item: \"ingot\"", "StockDef(item: \"steel\""}},
         "shops.ron: shop 'smithy' sells unknown item 'steel'"},
        {"keeper needs unknown", {{"data/shops.ron", "\"ore:1\"", "\"coal\""}},
         "shops.ron: shop 'smithy' uses unknown item or group 'coal'"},
        {"keeper wants unknown", {{"data/shops.ron", "\"ore:2\"", "\"ore:9\""}},
         "shops.ron: shop 'smithy' uses unknown item or group 'ore:9'"},
        {"keeper gathers unknown", {{"data/shops.ron", "(\"branch\", 2.0)", "(\"log\", 2.0)"}},
         "shops.ron: shop 'smithy' uses unknown item or group 'log'"},
        {"keeper makes what the shop does not stock",
         {{"data/shops.ron", "Make(item: \"ingot\"", "Make(item: \"sword\""}},
         "shops.ron: shop 'smithy' makes 'sword' but does not stock it"},

        // Townsfolk.
        {"unknown shop", {{"data/townsfolk.ron", "shop: \"smithy\"", "shop: \"bakery\""}},
         "townsfolk.ron: lek keeps unknown shop 'bakery'"},
        {"a shop without a keeper section, delivering nothing",
         {{"data/townsfolk.ron", "shop: \"smithy\"", "shop: \"stall\""},
          {"data/townsfolk.ron", "Delivery(to: \"stall\", item: \"fish\", count: 1, keep: 0)", ""}},
         "townsfolk.ron: lek's shop 'stall' has no keeper section"},
        {"delivers unknown item", {{"data/townsfolk.ron", "item: \"fish\"", "item: \"eel\""}},
         "townsfolk.ron: lek delivers unknown item 'eel'"},
        {"delivers to unknown shop", {{"data/townsfolk.ron", "to: \"stall\"", "to: \"inn\""}},
         "townsfolk.ron: lek delivers to unknown shop 'inn'"},

        // Loot.
        {"unknown drop", {{"server/loot.ron", "\"fish\"", "\"eel\""}}, "loot.ron: unknown item 'eel'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto db = load(c.edits);
        // Fatal, because an error can be read only from a failed load. It ends the whole test, so
        // the cases after the first one that loads are not tried; the trace names the case that
        // stopped it.
        ASSERT_FALSE(db.ok()) << "loaded";
        // The full text is compared, which makes the file prefix, the quoting and the wording part
        // of what the loader promises.
        EXPECT_EQ(db.error(), c.error);
    }
}

TEST_P(ItemDbLoad, UnreadableAndMalformedFiles) {
    // A file that does not parse: the file name, then the reader's message with its position.
    struct Parse {
        std::string path;
        // The parsers return results of different types. A plain function pointer that yields the
        // error text lets one table hold them all, and lambdas without captures convert to it.
        std::string (*reader_error)(std::string_view);
    };
    const Parse parses[] = {
        {"data/items.ron", [](std::string_view t) { return parse_items_file(t).error().text(); }},
        {"server/loot.ron", [](std::string_view t) { return parse_loot_file(t).error().text(); }},
        {"data/shops.ron", [](std::string_view t) { return workers::parse_shops_file(t).error().text(); }},
        {"data/gather.ron", [](std::string_view t) { return craft::parse_gather_file(t).error().text(); }},
        {"data/recipes.ron", [](std::string_view t) { return craft::parse_recipes_file(t).error().text(); }},
        {"data/enhance.ron", [](std::string_view t) { return parse_enhance_file(t).error().text(); }},
        {"data/workers.ron", [](std::string_view t) { return workers::parse_workers_file(t).error().text(); }},
        {"data/townsfolk.ron", [](std::string_view t) { return townsfolk::parse_townsfolk_file(t).error().text(); }},
        {"data/mall.ron", [](std::string_view t) { return mall::parse_mall_file(t).error().text(); }},
    };
    const std::string bad = "\n  (oops";
    for (const auto& p : parses) {
        SCOPED_TRACE(p.path);
        auto db = load({{p.path, "", bad}});
        ASSERT_FALSE(db.ok());
        // Parse errors carry the bare file name: "server/loot.ron" is reported as "loot.ron". Read
        // errors further down keep the whole path.
        const std::string file = p.path.substr(p.path.find('/') + 1);
        // The expected text comes from running the file's own parser on the same input, so the
        // test pins how the loader wraps the message and leaves the parser free to word it.
        EXPECT_EQ(db.error(), file + ": " + p.reader_error(bad));
        EXPECT_NE(db.error().find(": 2:"), std::string::npos) << "the position is in the message";
    }

    // A data file that cannot be read: the read error, which names the path, unchanged.
    const bool packed = GetParam() == Layout::Packed;
    for (const std::string path : {"data/items.ron", "data/shops.ron", "data/mall.ron"}) {
        SCOPED_TRACE(path);
        auto db = load({}, {path});
        ASSERT_FALSE(db.ok());
        // The reason depends on the layout: a loose file yields the system's message for a missing
        // file, a packed one the pack's own message. Because the latter repeats the path, it
        // appears twice in the packed case.
        EXPECT_EQ(db.error(), path + ": " + (packed ? path + " is not in data.pak" : "No such file or directory"));
    }
    // The byte 0xFF cannot occur in UTF-8, so the text is turned down before any parsing. That
    // makes it a read error, with the full path in front and no line position.
    auto db = load({{"data/recipes.ron", "Workbench", "Work\xff"}});
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error(), "data/recipes.ron: stream did not contain valid UTF-8");
}

TEST_P(ItemDbLoad, LoadsTheSmallInstallation) {
    auto db = load();
    // The broken-reference cases lean on this one: their messages mean something only as long as
    // the unedited installation loads.
    ASSERT_TRUE(db.ok()) << db.error();
    EXPECT_EQ(db->items.size(), 8u);
    // An index is the zero-based position in items.ron, here the eighth record.
    EXPECT_EQ(db->index_of("mall_elixir"), 7);
    EXPECT_EQ(db->loot.size(), 1u);
    EXPECT_EQ(db->shops.size(), 2u);
    EXPECT_EQ(db->enhance.steps.size(), 10u);
    EXPECT_EQ(db->mall.size(), 1u);

    // The loot tables are the server's: without them there is no loot and no error.
    auto no_loot = load({}, {"server/loot.ron"});
    // This differs from the data files, where a missing file stops the load. The loot table stays
    // empty, so code that looks up drops has to cope with finding none.
    ASSERT_TRUE(no_loot.ok()) << no_loot.error();
    EXPECT_TRUE(no_loot->loot.empty());

    // A key given twice: both records stay, the key finds the later one.
    auto twice = load({{"data/items.ron", "\n]", "\n    (key: \"fish\", icon: 8, kind: Material, stack: 5, value: 1),\n]"}});
    ASSERT_TRUE(twice.ok()) << twice.error();
    EXPECT_EQ(twice->items.size(), 9u);
    // The added fish is the ninth record, index 8. The first fish still sits at index 5, where
    // stored indices reach it but its key no longer does.
    EXPECT_EQ(twice->index_of("fish"), 8);

    // The extra enhancement materials and the catalyst are not part of the mall-item check.
    auto extra = load({{"data/enhance.ron", "Sword: (\"ingot\", 1)", "Sword: (\"mall_elixir\", 1)"}});
    EXPECT_TRUE(extra.ok()) << extra.error();

    // A mall product whose count fills exactly one slot.
    auto full = load({{"data/mall.ron", "count: 5", "count: 10"}});
    EXPECT_TRUE(full.ok()) << full.error();
}

TEST_P(ItemDbLoad, MoreItemsThanAnIndexReachesIsRefused) {
    auto items_with = [](std::size_t total) {
        std::string text = small_files()["data/items.ron"];
        // Cuts the text at the closing bracket and keeps the comma after the last record, so
        // further records can simply be appended before the bracket is put back.
        text.resize(text.rfind(']'));
        // Counting starts at 8 because the small file already has eight records. The number in
        // each filler key is then also its index, which the check on "filler_65535" relies on.
        for (std::size_t i = 8; i < total; ++i)
            text += "(key: \"filler_" + std::to_string(i) + "\", icon: 0, kind: Material, stack: 1, value: 1),\n";
        return text + "]";
    };
    // With 65536 records the last index is 65535, the largest value 16 bits hold. One record more
    // would need index 65536, which wraps to 0 in 16 bits and would collide with gold, so the
    // loader refuses the file.
    auto most = load({{"data/items.ron", "", items_with(kMaxItems)}});
    ASSERT_TRUE(most.ok()) << most.error();
    EXPECT_EQ(most->index_of("filler_65535"), 65535);
    EXPECT_EQ(most->index_of("gold"), 0);

    auto over = load({{"data/items.ron", "", items_with(kMaxItems + 1)}});
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "items.ron: 65537 items; an item index reaches 65536 at most");
}

// The parameterised tests above run for the values listed here, once per layout. A new layout has
// to be added to this list to be covered.
INSTANTIATE_TEST_SUITE_P(Layouts, ItemDbLoad, testing::Values(Layout::Loose, Layout::Packed), fixtures::layout_param_name);

// The sample installation's item data, read through the same loader from its own folder and
// from a pack built from it.
TEST(ItemDbSample, LoadsLooseAndPacked) {
    auto loose = ItemDb::load(DataSource(std::string(DM_SOURCE_DIR) + "/assets"));
    ASSERT_TRUE(loose.ok()) << loose.error();

    Install install;
    // The copying has to be finished before pack() runs, since the pack is built from the files
    // present in the installation at that moment.
    for (const char* tree : {"data", "lang", "maps", "server"}) install.copy_sample(tree);
    install.pack();
    // Confirms that there is a pack to read, so that the load below really exercises the packed
    // route.
    ASSERT_TRUE(std::filesystem::exists(install.dir() / "data.pak"));
    auto packed = ItemDb::load(DataSource(install.dir().string()));
    ASSERT_TRUE(packed.ok()) << packed.error();

    auto parsed = parse_items_file(file_cases::asset_text("data/items.ron"));
    ASSERT_TRUE(parsed.ok());
    // One set of checks serves both databases. The item count comes from parsing the file
    // separately, so a loss that hit both loads alike would still be noticed.
    for (const ItemDb* db : {&*loose, &*packed}) {
        EXPECT_EQ(db->items.size(), parsed->size());
        // A repeated key would leave the index smaller than the list, so equal sizes also show
        // that the sample's keys are distinct.
        EXPECT_EQ(db->index.size(), parsed->size());
        EXPECT_EQ(db->index_of("gold"), 0);
        EXPECT_FALSE(db->loot.empty());
        EXPECT_FALSE(db->recipes.empty());
        EXPECT_FALSE(db->townsfolk.empty());
        EXPECT_FALSE(db->mall.empty());
    }
    EXPECT_EQ(packed->recipes.size(), loose->recipes.size());
    EXPECT_EQ(packed->shops.size(), loose->shops.size());

    // The process's own source reads the same installation unless told otherwise.
    auto process = ItemDb::load();
    ASSERT_TRUE(process.ok()) << process.error();
    EXPECT_EQ(process->items.size(), loose->items.size());
}

// ---- specs and look-ups ------------------------------------------------------------------

ItemDef item(std::string key, std::optional<ItemGroup> group = std::nullopt) {
    // Only key and group vary, as the look-ups below depend on nothing else; the kind and stack
    // size are fixed filler.
    ItemDef d;
    d.key = std::move(key);
    d.kind = Material{};
    d.stack = 99;
    d.group = std::move(group);
    return d;
}

TEST(ItemSpec, ResolvesKeysAndGroups) {
    ItemDb db;
    db.items = {item("a", ItemGroup{"ore", 3}), item("b", ItemGroup{"ore", 1}), item("c", ItemGroup{"ore", 3}),
                item("d"),                      item("ore"),                    item("e", ItemGroup{"Ore", 5}),
                item("f", ItemGroup{"ore", 255})};
    // The index is built from the finished list. Items added afterwards would be missing from
    // look-ups by key until it is built again.
    db.index = ItemDb::build_index(db.items);
    using V = std::vector<std::uint16_t>;
    // A spec "name:tier" stands for every item of that group at the tier or above. For "ore:2" the
    // tier 1 item b drops out, leaving a and c at tier 3 and f at 255, hence {0, 2, 6}. A plus
    // sign and leading zeros are accepted in the number; blanks, a minus sign, a missing number,
    // 256 and a second colon make the spec name nothing.
    const std::pair<std::string, V> cases[] = {
        {"d", {3}},
        {"ore", {4}},  // a key, not a group
        {"zzz", {}},
        {"ore:0", {1, 0, 2, 6}},
        {"ore:1", {1, 0, 2, 6}},  // by tier, then by list position
        {"ore:2", {0, 2, 6}},
        {"ore:+2", {0, 2, 6}},
        {"ore:002", {0, 2, 6}},
        {"ore:255", {6}},
        {"Ore:1", {5}},  // names are case-sensitive
        {"ore:", {}},
        {"ore:+", {}},
        {"ore:-1", {}},
        {"ore: 2", {}},
        {"ore:2 ", {}},
        {"ore:256", {}},
        {"ore:1:1", {}},
        {"a:b:1", {}},
        {":1", {}},
    };
    for (const auto& [spec, want] : cases) {
        EXPECT_EQ(db.resolve(spec), want) << spec;
        // resolve_first has to agree with the front of the full list, or be empty when the list
        // is. For a group that means the lowest matching tier, not the earliest item.
        EXPECT_EQ(db.resolve_first(spec), want.empty() ? std::nullopt : std::optional(want.front())) << spec;
    }
}

TEST(ItemDbLookups, MallProductsStockLinesAndKeys) {
    ItemDb db;
    db.items = {item("mall_ring"), item("mall_elixir"), item("fish")};
    db.index = ItemDb::build_index(db.items);
    // Three products sell mall_ring: one that is not on sale, then two on sale that share a key.
    // They tell apart skipping withdrawn products from simply taking the first match.
    db.mall = {{"ring_old", "mall_ring", 1, 10, false},
               {"elixir", "mall_elixir", 5, 40, true},
               {"ring", "mall_ring", 1, 90, true},
               {"ring", "mall_ring", 1, 99, true}};

    ASSERT_NE(db.mall_product("ring"), nullptr);
    // With a repeated key the earlier product wins, so the price is 90 and not 99. Items go the
    // other way: there the later record is the one a key finds.
    EXPECT_EQ(db.mall_product("ring")->price, 90u);
    EXPECT_EQ(db.mall_product("nothing"), nullptr);

    auto offer = db.mall_offer_for(0);  // the first product on sale for mall_ring
    ASSERT_TRUE(offer);
    // The position counts through the whole mall list, withdrawn products included: ring_old is 0,
    // elixir 1, ring 2.
    EXPECT_EQ(offer->position, 2u);
    EXPECT_EQ(offer->product->key, "ring");
    EXPECT_FALSE(db.mall_offer_for(2));             // fish is not sold in the mall
    EXPECT_FALSE(db.mall_offer_for(std::nullopt));  // no item
    EXPECT_FALSE(db.mall_offer_for(9));             // no such item

    workers::ShopDef shop;
    shop.stock = {{"fish", 5, 3, 1}, {"eel", 2, 8, 1}, {"fish", 9, 9, 9}};
    ASSERT_NE(shop.stock_line("fish"), nullptr);
    // Of two lines for the same item the first is used, so max is 5 and the later line with 9 is
    // out of reach.
    EXPECT_EQ(shop.stock_line("fish")->max, 5u);
    EXPECT_EQ(shop.stock_line("carp"), nullptr);

    EXPECT_EQ(name_key("iron_ore"), "item.iron_ore.name");
    EXPECT_EQ(desc_key("iron_ore"), "item.iron_ore.desc");
    // The test is a case-sensitive comparison with the prefix "mall_", underscore included, and
    // nothing has to follow it.
    EXPECT_TRUE(mall::is_mall_key("mall_"));
    EXPECT_FALSE(mall::is_mall_key("mall"));
    EXPECT_FALSE(mall::is_mall_key("Mall_ring"));
}

}  // namespace
}  // namespace shared::items
