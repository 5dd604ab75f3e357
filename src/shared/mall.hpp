// Item mall records (data/mall.ron): the products sold for gems.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/data.hpp"

namespace shared::mall {

struct MallProduct {
    std::string key;   // product key, by which the purchase history names it
    std::string item;  // item key
    std::uint32_t count = 0;
    std::uint32_t price = 0;  // in gems
    bool on_sale = true;
};
const data::Record<MallProduct>& ron_record(const MallProduct*);

ron::Parsed<std::vector<MallProduct>> parse_mall_file(std::string_view text);

// ---- rules ---------------------------------------------------------------------------------

// True for the keys of items that only the mall gives: those that begin with "mall_".
bool is_mall_key(std::string_view item_key);

}  // namespace shared::mall
