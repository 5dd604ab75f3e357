// Language tables (lang/<code>.ron): text key to text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "shared/data.hpp"

namespace shared::lang {

using LangTable = std::unordered_map<std::string, std::string>;

ron::Parsed<LangTable> parse_lang_file(std::string_view text);

}  // namespace shared::lang
