/*
 * Reads the item data files into one ItemDb, checks that they agree with each other, and answers
 * lookups by key, group spec and index. The first part gives the RON reader its field and variant
 * tables; ItemDb::load then parses the files in turn, builds the key index and runs check_mall and
 * check_references. An item's index is its position in the item list, so that list must keep its
 * order once the index is built. Lookups report a miss as an empty result, and the checks turn
 * such a miss into an error naming the file.
 */
#include "shared/items.hpp"

#include <algorithm>
#include <array>

namespace shared::items {

namespace {
using data::opt;
using data::req;

// The fields of the variants that carry numbers; their errors name the variant.
template <class P>
const data::Record<P>& payload_record();
template <>
const data::Record<Consumable>& payload_record() {
    static const data::Record<Consumable> r{"Consumable", {req<&Consumable::heal>("heal")}};
    return r;
}
template <>
const data::Record<Food>& payload_record() {
    static const data::Record<Food> r{"Food",
                                      {req<&Food::heal>("heal"), req<&Food::secs>("secs"),
                                       req<&Food::regen>("regen"), opt<&Food::max_hp>("max_hp"),
                                       opt<&Food::damage>("damage")}};
    return r;
}
template <>
const data::Record<Ammo>& payload_record() {
    static const data::Record<Ammo> r{"Ammo", {req<&Ammo::damage>("damage")}};
    return r;
}
template <>
const data::Record<Quiver>& payload_record() {
    static const data::Record<Quiver> r{"Quiver", {req<&Quiver::save>("save")}};
    return r;
}
template <>
const data::Record<Tool>& payload_record() {
    static const data::Record<Tool> r{"Tool", {req<&Tool::tool>("tool"), req<&Tool::power>("power")}};
    return r;
}
template <>
const data::Record<Armor>& payload_record() {
    static const data::Record<Armor> r{"Armor",
                                       {req<&Armor::slot>("slot"), req<&Armor::max_hp>("max_hp"),
                                        opt<&Armor::defense>("defense")}};
    return r;
}

// The fields of a payload variant, between the parentheses that follow its name.
template <class P>
void read_payload(data::Reader& r, ItemKind& out) {
    // The variant's name has already been consumed by read_variant, so reading goes on at the
    // parenthesis. The fields fill a local payload, which reaches out only after the closing
    // parenthesis has been read.
    const data::Record<P>& rec = payload_record<P>();
    r.expect('(', "Expected opening `(`");
    P payload{};
    {
        // The nesting guard covers just the fields; its scope ends before the closing parenthesis
        // is expected.
        data::Reader::Nest nest(r);
        data::read_record_fields(r, rec.name, rec, payload);
    }
    r.expect(')', "Expected closing `)`");
    out = payload;
}
}  // namespace

const data::EnumInfo& ron_enum(const EquipSlot*) {
    // The names have to stay in the order of the EquipSlot enumerators, since a name is tied to
    // its slot by position.
    static constexpr std::array<std::string_view, 11> names = {
        "Head", "Body", "Weapon", "Back", "Hands", "Feet", "Ring", "Neck", "Bow", "Axe", "Rod"
    };
    static const data::EnumInfo info{"EquipSlot", names};
    return info;
}

const data::EnumInfo& item_kind_info() {
    // The positions are the case numbers in Codec<ItemKind>::read: Currency is 0 and BagPage is 8.
    // Inserting or moving a name here means renumbering that switch, or items would be read as the
    // wrong kind.
    static constexpr std::array<std::string_view, 9> names = {
        "Currency", "Material", "Consumable", "Food", "Ammo", "Quiver", "Tool", "Armor", "BagPage"
    };
    static const data::EnumInfo info{"ItemKind", names};
    return info;
}

const data::Record<ItemDef>& ron_record(const ItemDef*) {
    static const data::Record<ItemDef> r{
        "ItemDef",
        {req<&ItemDef::key>("key"), req<&ItemDef::icon>("icon"), req<&ItemDef::kind>("kind"),
         req<&ItemDef::stack>("stack"), req<&ItemDef::value>("value"), opt<&ItemDef::fuel>("fuel"),
         opt<&ItemDef::group>("group")}};
    return r;
}

const data::Record<Drop>& ron_record(const Drop*) {
    static const data::Record<Drop> r{"Drop",
                                      {req<&Drop::item>("item"), req<&Drop::chance>("chance"),
                                       req<&Drop::min>("min"), req<&Drop::max>("max")}};
    return r;
}

const data::Record<LootTable>& ron_record(const LootTable*) {
    static const data::Record<LootTable> r{"LootTable",
                                           {req<&LootTable::gold>("gold"), req<&LootTable::drops>("drops")}};
    return r;
}

const data::Record<EnhanceStep>& ron_record(const EnhanceStep*) {
    static const data::Record<EnhanceStep> r{"EnhanceStep",
                                             {req<&EnhanceStep::materials>("materials"),
                                              req<&EnhanceStep::gold>("gold"), req<&EnhanceStep::chance>("chance")}};
    return r;
}

const data::Record<EnhanceDef>& ron_record(const EnhanceDef*) {
    static const data::Record<EnhanceDef> r{
        "EnhanceDef",
        {req<&EnhanceDef::steps>("steps"), req<&EnhanceDef::extra>("extra"), req<&EnhanceDef::catalyst>("catalyst"),
         req<&EnhanceDef::catalyst_per>("catalyst_per"), req<&EnhanceDef::catalyst_bonus>("catalyst_bonus"),
         req<&EnhanceDef::catalyst_max>("catalyst_max")}};
    return r;
}

ron::Parsed<std::vector<ItemDef>> parse_items_file(std::string_view text) {
    return data::parse<std::vector<ItemDef>>(text);
}

ron::Parsed<LootTables> parse_loot_file(std::string_view text) { return data::parse<LootTables>(text); }

ron::Parsed<EnhanceDef> parse_enhance_file(std::string_view text) { return data::parse<EnhanceDef>(text); }

}  // namespace shared::items

namespace shared::data {

void Codec<items::ItemKind>::read(Reader& r, items::ItemKind& out) {
    using namespace items;
    Reader::Nest nest(r);
    // Currency, Material and BagPage carry no numbers, so nothing is read after their names; the
    // other kinds go on to their parenthesised fields. Position 8, BagPage, is the one that lands
    // in the default case.
    switch (read_variant(r, item_kind_info())) {
        case 0: out = Currency{}; break;
        case 1: out = Material{}; break;
        case 2: read_payload<Consumable>(r, out); break;
        case 3: read_payload<Food>(r, out); break;
        case 4: read_payload<Ammo>(r, out); break;
        case 5: read_payload<Quiver>(r, out); break;
        case 6: read_payload<Tool>(r, out); break;
        case 7: read_payload<Armor>(r, out); break;
        default: out = BagPage{}; break;
    }
}

}  // namespace shared::data

// ---- the item database -------------------------------------------------------------------

namespace shared::items {

namespace {

// Parses a file's text into `out`; an error reads "{file}: {reader's error}".
template <class T>
base::Status parse_into(std::string_view file, std::string_view text, ron::Parsed<T> (*parse)(std::string_view),
                        T& out) {
    auto value = parse(text);
    if (!value.ok()) return base::error(std::string(file) + ": " + value.error().text());
    // The target is assigned only after a successful parse, so a failed file leaves it as it was.
    out = std::move(value).value();
    return {};
}

// Reads data/{file} through the source and parses it into `out`.
template <class T>
base::Status load_file(const DataSource& source, std::string_view file, ron::Parsed<T> (*parse)(std::string_view),
                       T& out) {
    auto text = read_named_data(file, source);
    // A read error is passed on as it came; only parse errors get the file name put in front by
    // parse_into.
    if (!text.ok()) return std::move(text).take_error();
    return parse_into(file, *text, parse, out);
}

// A node kind as the file writes it: the variant name, with any payload in parentheses.
std::string node_name(world::PropKind kind) {
    using world::PropKind;
    std::string out(world::prop_kind_info().variants[kind.variant]);
    if (!PropKind::has_payload(kind.variant)) return out;
    auto name_in = [&](const data::EnumInfo& info) {
        // A payload past the end of the name list is shown as its number, so building an error
        // message never indexes out of range.
        return kind.payload < info.variants.size() ? std::string(info.variants[kind.payload]) : std::to_string(kind.payload);
    };
    switch (kind.variant) {
        case PropKind::Tree:
        // DeadFruit carries a tree payload like Tree does, so both take their names from the same
        // list.
        case PropKind::DeadFruit: out += "(" + name_in(ron_enum(static_cast<const world::Tree*>(nullptr))) + ")"; break;
        case PropKind::Herb: out += "(" + name_in(ron_enum(static_cast<const world::Herb*>(nullptr))) + ")"; break;
        case PropKind::Furniture:
            out += "(" + name_in(ron_enum(static_cast<const world::Furniture*>(nullptr))) + ")";
            break;
        default: out += "(" + std::to_string(kind.payload) + ")"; break;
    }
    return out;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The cross-reference checks after the mall's, in load order; the first failure is returned.
base::Status check_references(const ItemDb& db) {
    const EnhanceDef& enh = db.enhance;
    if (enh.steps.size() != 10) return base::error("enhance.ron: needs 10 steps");
    auto enhance_spec = [&](const std::string& spec) -> base::Status {
        // resolve_first accepts a plain key as well as a group spec, and a group that no item
        // belongs to fails just like an unknown key.
        if (!db.resolve_first(spec)) return base::error("enhance.ron: unknown item " + quoted(spec));
        return {};
    };
    for (const auto& step : enh.steps)
        for (const auto& [spec, count] : step.materials)
            if (auto s = enhance_spec(spec); !s) return s;
    for (const auto& [tool, extra] : enh.extra)
        if (auto s = enhance_spec(extra.first); !s) return s;
    if (auto s = enhance_spec(enh.catalyst); !s) return s;

    for (const auto& [kind, node] : db.gather) {
        // A gathered item has to be one exact item, so it is looked up with index_of, which does
        // not expand group specs. The bonus follows the same rule when there is one.
        if (!db.index_of(node.item))
            return base::error("gather.ron: " + node_name(kind) + " yields unknown item " + quoted(node.item));
        if (node.bonus && !db.index_of(node.bonus->first))
            return base::error("gather.ron: " + node_name(kind) + " yields unknown item " + quoted(node.bonus->first));
    }

    // Inputs may name a group, which lets several items serve, while the output must be the key of
    // a single item.
    for (const auto& recipe : db.recipes) {
        for (const auto& [spec, count] : recipe.inputs)
            if (!db.resolve_first(spec)) return base::error("recipes.ron: unknown item or group " + quoted(spec));
        if (!db.index_of(recipe.output.first))
            return base::error("recipes.ron: unknown item " + quoted(recipe.output.first));
    }

    for (const auto& entry : db.shops) {
        const std::string& name = entry.first;  // named, not bound: lambdas below capture it
        const workers::ShopDef& shop = entry.second;
        auto sells_unknown = [&](const std::string& key) {
            return base::error("shops.ron: shop " + quoted(name) + " sells unknown item " + quoted(key));
        };
        for (const auto& key : shop.sells)
            if (!db.index_of(key)) return sells_unknown(key);
        for (const auto& line : shop.stock)
            if (!db.index_of(line.item)) return sells_unknown(line.item);
        // The remaining checks concern the keeper section, so a shop without one is done once its
        // goods are known to exist.
        if (!shop.keeper) continue;
        const workers::Keeper& keeper = *shop.keeper;
        auto uses = [&](const std::string& spec) -> base::Status {
            if (!db.resolve_first(spec))
                return base::error("shops.ron: shop " + quoted(name) + " uses unknown item or group " + quoted(spec));
            return {};
        };
        for (const auto& make : keeper.makes)
            for (const auto& [spec, count] : make.needs)
                if (auto s = uses(spec); !s) return s;
        for (const auto& [spec, amount] : keeper.wants)
            if (auto s = uses(spec); !s) return s;
        for (const auto& [spec, rate] : keeper.gathers)
            if (auto s = uses(spec); !s) return s;
        // What a keeper makes needs a stock line in the same shop. This runs after the spec
        // checks, so an unknown ingredient is reported before a missing stock line.
        for (const auto& make : keeper.makes)
            if (!shop.stock_line(make.item))
                return base::error("shops.ron: shop " + quoted(name) + " makes " + quoted(make.item) +
                                   " but does not stock it");
    }

    for (const auto& [id, folk] : db.townsfolk) {
        // The shop is looked up before its keeper section is tested, because the iterator may be
        // dereferenced only when the shop exists.
        auto shop = db.shops.find(folk.shop);
        if (shop == db.shops.end()) return base::error("townsfolk.ron: " + id + " keeps unknown shop " + quoted(folk.shop));
        if (!shop->second.keeper)
            return base::error("townsfolk.ron: " + id + "'s shop " + quoted(folk.shop) + " has no keeper section");
        for (const auto& delivery : folk.delivers) {
            if (!db.index_of(delivery.item))
                return base::error("townsfolk.ron: " + id + " delivers unknown item " + quoted(delivery.item));
            if (!db.shops.contains(delivery.to))
                return base::error("townsfolk.ron: " + id + " delivers to unknown shop " + quoted(delivery.to));
        }
    }

    // When load found no loot file this map is empty and the loop passes.
    for (const auto& [mob, table] : db.loot)
        for (const auto& drop : table.drops)
            if (!db.index_of(drop.item)) return base::error("loot.ron: unknown item " + quoted(drop.item));
    return {};
}

// The decimal tier of a group spec: digits with an optional leading '+', 0 to 255.
std::optional<std::uint8_t> parse_tier(std::string_view s) {
    // "+3" and "3" both give 3, while "+" alone, "3a" and "256" give none.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after every digit also keeps the sum small: value is at most 255 before a step,
        // so it reaches 2559 at most and cannot overflow however long the text is.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace

base::Result<std::string> read_named_data(std::string_view file_name, const DataSource& source) {
    return read_data_text(source, "data/" + std::string(file_name));
}

base::Result<ItemDb> ItemDb::load(const DataSource& source) {
    // The files in order, then the checks between them; the first failure stops the load.
    ItemDb db;
    // The status s carries the first failure through the function: every later step runs only
    // while it is good, so the error returned belongs to the earliest step that failed.
    base::Status s = load_file(source, "items.ron", &parse_items_file, db.items);
    // Stacks carry a u16 index: a longer list would give two items one index.
    if (s && db.items.size() > kMaxItems)
        s = base::error("items.ron: " + std::to_string(db.items.size()) + " items; an item index reaches " +
                        std::to_string(kMaxItems) + " at most");
    // The server's loot tables are not part of an installation; without them there is no loot.
    if (s) {
        auto text = read_server_text(source, "loot.ron");
        // Only a failed read is passed over. A loot file that is there but does not parse stops
        // the load like the others.
        if (text.ok()) s = parse_into("loot.ron", *text, &parse_loot_file, db.loot);
    }
    if (s) s = load_file(source, "shops.ron", &workers::parse_shops_file, db.shops);
    if (s) s = load_file(source, "gather.ron", &craft::parse_gather_file, db.gather);
    if (s) s = load_file(source, "recipes.ron", &craft::parse_recipes_file, db.recipes);
    if (s) s = load_file(source, "enhance.ron", &parse_enhance_file, db.enhance);
    if (s) s = load_file(source, "workers.ron", &workers::parse_workers_file, db.workers);
    if (s) s = load_file(source, "townsfolk.ron", &townsfolk::parse_townsfolk_file, db.townsfolk);
    if (s) s = load_file(source, "mall.ron", &mall::parse_mall_file, db.mall);
    if (s) {
        // Both checks look items up through index_of, so the index must exist before they run;
        // without it every key would seem unknown. The index in turn needs the final item list.
        db.index = build_index(db.items);
        s = check_mall(db);
    }
    if (s) s = check_references(db);
    if (!s) return std::move(s).take_error();
    return db;
}

ItemIndex ItemDb::build_index(const std::vector<ItemDef>& items) {
    ItemIndex index;
    index.reserve(items.size());
    // The cap is the limit that load enforces, kept here as well because this function can be
    // given a list that load has not checked.
    const std::size_t n = std::min(items.size(), kMaxItems);
    // A key listed twice keeps its last position: for the keys a, b, a, looking up a gives 2.
    for (std::size_t i = 0; i < n; ++i) index.insert_or_assign(items[i].key, static_cast<std::uint16_t>(i));
    return index;
}

std::optional<std::uint16_t> ItemDb::index_of(std::string_view key) const {
    auto it = index.find(key);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

std::vector<std::uint16_t> ItemDb::resolve(std::string_view spec) const {
    // Text without a colon is an item key and gives one index or none. Otherwise the part before
    // the first colon is the group and the rest its lowest tier, so an item key containing a colon
    // cannot be found this way.
    const std::size_t colon = spec.find(':');
    if (colon == std::string_view::npos) {
        if (auto i = index_of(spec)) return {*i};
        return {};
    }
    const std::string_view group = spec.substr(0, colon);
    const auto tier = parse_tier(spec.substr(colon + 1));
    // A malformed tier yields an empty list and not an error of its own; the load checks then
    // report the spec as unknown.
    if (!tier) return {};
    std::vector<std::pair<std::uint8_t, std::uint16_t>> found;
    const std::size_t n = std::min(items.size(), kMaxItems);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& g = items[i].group;
        // The tier is a minimum. If items 3 and 7 have tier 2 and item 4 has tier 1 in group wood,
        // "wood:1" finds all three and "wood:2" only 3 and 7.
        if (g && g->first == group && g->second >= *tier) found.emplace_back(g->second, static_cast<std::uint16_t>(i));
    }
    // Pairs compare by tier first and then by index, so the lowest tier leads and ties follow the
    // item list. In the example "wood:1" becomes 4, 3, 7. resolve_first relies on this order.
    std::sort(found.begin(), found.end());
    std::vector<std::uint16_t> out;
    out.reserve(found.size());
    for (const auto& [t, i] : found) out.push_back(i);
    return out;
}

std::optional<std::uint16_t> ItemDb::resolve_first(std::string_view spec) const {
    auto all = resolve(spec);
    if (all.empty()) return std::nullopt;
    // For a group this is the item of the lowest matching tier, the earliest in the list when
    // several share it.
    return all.front();
}

// The bounds test lets callers pass any index, with null for one past the list. The pointer leads
// into items and becomes invalid if that vector is changed.
const ItemDef* ItemDb::def(std::uint16_t item) const { return item < items.size() ? &items[item] : nullptr; }

const mall::MallProduct* ItemDb::mall_product(std::string_view key) const {
    // check_mall refuses a product key listed twice, so in a loaded database the first match is
    // the only one.
    for (const auto& p : mall)
        if (p.key == key) return &p;
    return nullptr;
}

std::optional<MallOffer> ItemDb::mall_offer_for(std::optional<std::uint16_t> item) const {
    // No item and an index outside the list end the same way, with no offer.
    const ItemDef* d = item ? def(*item) : nullptr;
    if (!d) return std::nullopt;
    // Several products may sell the same item, as only product keys have to be unique; the first
    // one on sale in file order wins. The offer holds its position and a pointer into mall, so it
    // must not outlive the database.
    for (std::size_t i = 0; i < mall.size(); ++i)
        if (mall[i].on_sale && mall[i].item == d->key) return MallOffer{i, &mall[i]};
    return std::nullopt;
}

base::Status check_mall(const ItemDb& db) {
    for (std::size_t i = 0; i < db.mall.size(); ++i) {
        const auto& p = db.mall[i];
        // The index found here is used below to read the item's stack size, so the unknown-item
        // test has to come first.
        auto item = db.index_of(p.item);
        if (!item) return base::error("mall.ron: unknown item " + quoted(p.item));
        if (!mall::is_mall_key(p.item))
            return base::error("mall.ron: " + quoted(p.item) + " is not a mall item (keys start with 'mall_')");
        // A purchase has to fit in one slot: for an item that stacks to 20, a count of 20 passes,
        // while 21 or 0 is refused.
        if (p.price == 0 || p.count == 0 || p.count > db.items[*item].stack)
            return base::error("mall.ron: " + quoted(p.key) + " needs a price and a count that fits one slot");
        // Comparing with the earlier products only is enough to catch each pair once, and no
        // product is compared with itself.
        for (std::size_t j = 0; j < i; ++j)
            if (db.mall[j].key == p.key) return base::error("mall.ron: product " + quoted(p.key) + " listed twice");
    }

    // Every item text named outside the mall, with its file, in a fixed order.
    std::vector<std::pair<std::string_view, const std::string*>> named;
    for (const auto& [mob, table] : db.loot)
        for (const auto& drop : table.drops) named.emplace_back("loot.ron", &drop.item);
    for (const auto& recipe : db.recipes) {
        for (const auto& input : recipe.inputs) named.emplace_back("recipes.ron", &input.first);
        named.emplace_back("recipes.ron", &recipe.output.first);
    }
    for (const auto& [name, shop] : db.shops) {
        for (const auto& key : shop.sells) named.emplace_back("shops.ron", &key);
        for (const auto& line : shop.stock) named.emplace_back("shops.ron", &line.item);
        // The keeper's recipes, wants and gathered goods exist only when the optional is set, so
        // it is tested before they are read.
        if (!shop.keeper) continue;
        for (const auto& make : shop.keeper->makes) {
            for (const auto& need : make.needs) named.emplace_back("shops.ron", &need.first);
            named.emplace_back("shops.ron", &make.item);
        }
        for (const auto& want : shop.keeper->wants) named.emplace_back("shops.ron", &want.first);
        for (const auto& gathered : shop.keeper->gathers) named.emplace_back("shops.ron", &gathered.first);
    }
    for (const auto& [kind, node] : db.gather) {
        named.emplace_back("gather.ron", &node.item);
        if (node.bonus) named.emplace_back("gather.ron", &node.bonus->first);
    }
    for (const auto& step : db.enhance.steps)
        for (const auto& material : step.materials) named.emplace_back("enhance.ron", &material.first);
    for (const auto& [id, folk] : db.townsfolk)
        for (const auto& delivery : folk.delivers) named.emplace_back("townsfolk.ron", &delivery.item);

    // Collecting first and testing here keeps the rule and its message in one place; the first
    // mall key met is the one reported.
    for (const auto& [file, text] : named)
        if (mall::is_mall_key(*text))
            return base::error(std::string(file) + ": " + quoted(*text) + " is a mall item; those only come from the item mall");
    return {};
}

// Builds the text key for an item's name, so "bread" gives "item.bread.name"; desc_key does the
// same for the description. Neither checks that the item exists.
std::string name_key(std::string_view item_key) { return "item." + std::string(item_key) + ".name"; }
std::string desc_key(std::string_view item_key) { return "item." + std::string(item_key) + ".desc"; }

}  // namespace shared::items
