// The quick bar's slots, kept per character and saved with the settings.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>

namespace client::quickbar {

// A character's three quick slots: the item keys put there, if any.
using QuickSlotRow = std::array<std::optional<std::string>, 3>;
// Character name to its quick slots, ascending by name.
using QuickSlotMap = std::map<std::string, QuickSlotRow>;

// Resource: every character's quick slots; replaced whole from the settings at start.
struct QuickSlots {
    QuickSlotMap slots;
    bool operator==(const QuickSlots&) const = default;
};

}  // namespace client::quickbar
