// Pieces of RON text for the writers of the client's own files: numbers that read back to the
// same bits and quoted strings the reader takes back unchanged.
#pragma once

#include <string>
#include <string_view>

namespace shared::ron {

// The shortest decimal that reads back to the same float, never with an exponent, and with
// ".0" on a whole number (1.0, 220.0, 0.35); "inf", "-inf" and "NaN" otherwise.
std::string f32_text(float v);

// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text);

}  // namespace shared::ron
