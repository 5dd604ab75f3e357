#include "shared/lang.hpp"

namespace shared::lang {

ron::Parsed<LangTable> parse_lang_file(std::string_view text) { return data::parse<LangTable>(text); }

}  // namespace shared::lang
