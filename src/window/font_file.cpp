// The program's own face and the check a font file passes before the text module takes it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "window/text.hpp"

namespace embedded {
std::string_view builtin_font();
}  // namespace embedded

namespace window::text {
namespace {

// Font files store numbers with the highest byte first, whatever the machine's own order. Neither
// reader checks bounds: the caller must have made sure that the bytes from `at` on exist.
std::uint32_t be32(std::span<const std::byte> d, std::size_t at) {
    return (std::to_integer<std::uint32_t>(d[at]) << 24) | (std::to_integer<std::uint32_t>(d[at + 1]) << 16) |
           (std::to_integer<std::uint32_t>(d[at + 2]) << 8) | std::to_integer<std::uint32_t>(d[at + 3]);
}
std::uint16_t be16(std::span<const std::byte> d, std::size_t at) {
    return static_cast<std::uint16_t>((std::to_integer<unsigned>(d[at]) << 8) | std::to_integer<unsigned>(d[at + 1]));
}

// Takes the highest byte first, so 0x676C7966 reads "glyf". Bytes outside printable ASCII become
// '?', which keeps a damaged tag from putting control characters into the message.
std::string tag_text(std::uint32_t tag) {
    std::string t(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
        t[static_cast<std::size_t>(i)] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    return t;
}

// The table directory of the face at `at`: every table it lists must lie inside the data.
base::Status check_directory(std::span<const std::byte> d, std::size_t at) {
    // The first test keeps the subtraction from wrapping when `at`, which may come from the file,
    // lies past the end.
    if (at > d.size() || d.size() - at < 12) return base::error("its table directory is cut short");
    const std::size_t tables = be16(d, at + 4);
    if (tables == 0) return base::error("it lists no tables");
    // Each record takes 16 bytes after the 12-byte header: 44 bytes from `at` leave room for (44 -
    // 12) / 16 = 2 tables.
    if ((d.size() - at - 12) / 16 < tables) return base::error("its table directory is cut short");
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = at + 12 + 16 * i;
        // Held in 64 bits so that the sum of two 32-bit values cannot wrap and pass the test.
        // Offsets count from the start of the data, not from `at`, also for a face inside a
        // collection.
        const std::uint64_t offset = be32(d, record + 8), length = be32(d, record + 12);
        if (offset + length > d.size())
            return base::error("its table '" + tag_text(be32(d, record)) + "' runs past the end (" +
                               std::to_string(d.size()) + " bytes, the table ends at " + std::to_string(offset + length) +
                               ")");
    }
    return {};
}

}  // namespace

std::span<const std::byte> builtin_font() {
    const std::string_view b = embedded::builtin_font();
    // A view of the embedded bytes; nothing is copied.
    return std::as_bytes(std::span(b.data(), b.size()));
}

base::Status check_font(std::span<const std::byte> data) {
    // Twelve bytes cover the version and, in a collection, the font count at byte 8.
    if (data.size() < 12) return base::error("it is too short to be a font (" + std::to_string(data.size()) + " bytes)");
    const std::uint32_t version = be32(data, 0);
    constexpr std::uint32_t kTrueType = 0x00010000, kOpenType = 0x4F54544F /* OTTO */, kApple = 0x74727565 /* true */,
                            kCollection = 0x74746366 /* ttcf */;
    if (version == kCollection) {
        // The first face's offset is at bytes 12 to 15, so a collection needs 16 bytes before it
        // can be read.
        if (data.size() < 16 || be32(data, 8) == 0) return base::error("the collection holds no fonts");
        return check_directory(data, be32(data, 12));  // the first face, the one the text module uses
    }
    if (version != kTrueType && version != kOpenType && version != kApple)
        return base::error("it is not a TrueType or OpenType font");
    return check_directory(data, 0);
}

}  // namespace window::text
