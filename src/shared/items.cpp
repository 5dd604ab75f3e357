#include "shared/items.hpp"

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
    const data::Record<P>& rec = payload_record<P>();
    r.expect('(', "Expected opening `(`");
    P payload{};
    {
        data::Reader::Nest nest(r);
        data::read_record_fields(r, rec.name, rec, payload);
    }
    r.expect(')', "Expected closing `)`");
    out = payload;
}
}  // namespace

const data::EnumInfo& ron_enum(const EquipSlot*) {
    static constexpr std::array<std::string_view, 11> names = {
        "Head", "Body", "Weapon", "Back", "Hands", "Feet", "Ring", "Neck", "Bow", "Axe", "Rod"
    };
    static const data::EnumInfo info{"EquipSlot", names};
    return info;
}

const data::EnumInfo& item_kind_info() {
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
