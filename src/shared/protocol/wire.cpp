/*
 * Turns a decoder error into a fixed phrase, returned as a view of a string literal that lives for
 * the whole run.
 */
#include "shared/protocol/wire.hpp"

namespace shared::wire {

std::string_view describe(Error e) {
    switch (e) {
    case Error::None: return "no error";
    case Error::Truncated: return "the input ends before the value does";
    case Error::Varint: return "a varint does not fit its width";
    case Error::Bool: return "a bool byte other than 0 or 1";
    case Error::Utf8: return "a text that is not valid UTF-8";
    case Error::OptionTag: return "an option tag other than 0 or 1";
    case Error::Rejected: return "a value out of range (enumeration index or entity)";
    }
    // Reached for a value with no enumerator, such as 7.
    return "unknown error";
}

}  // namespace shared::wire
