/*
 * Binds the fields of a mall product to their names in the data text, leaves the parsing to the
 * shared data layer, and tells mall items by key prefix.
 */
#include "shared/mall.hpp"

namespace shared::mall {

// The pointer is unnamed and never read, so only its type matters.
const data::Record<MallProduct>& ron_record(const MallProduct*) {
    using data::opt;
    using data::req;
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const data::Record<MallProduct> r{"MallProduct",
                                             {req<&MallProduct::key>("key"), req<&MallProduct::item>("item"),
                                              req<&MallProduct::count>("count"), req<&MallProduct::price>("price"),
                                              opt<&MallProduct::on_sale>("on_sale")}};
    return r;
}

ron::Parsed<std::vector<MallProduct>> parse_mall_file(std::string_view text) {
    return data::parse<std::vector<MallProduct>>(text);
}

// ---- rules ---------------------------------------------------------------------------------

bool is_mall_key(std::string_view item_key) { return item_key.starts_with("mall_"); }

}  // namespace shared::mall
