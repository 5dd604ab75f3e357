// The art of every prop kind: plain and high-detail pictures with their display sizes, shadow
// footprints, grass tufts, isometric pictures and placement. Plain functions over the kind
// tables; only the default forms read the isometric switch. Safe on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/world_view/map_view_art.hpp"
#include "shared/enums.hpp"

namespace client::map_view {

using shared::world::PropKind;

// A high-detail picture and the size it is shown at, world units.
struct HdArt {
    std::string path;
    float width = 0;
    float height = 0;
    bool operator==(const HdArt&) const = default;
};

// The shadow footprint: the soft ellipse's width and height, and how far above the foot its
// centre sits.
struct Extent {
    float width = 0;
    float height = 0;
    float lift = 0;
    bool operator==(const Extent&) const = default;
};

// Grass tufts at a prop's foot: how many, spread over x within +-radius.
struct TuftRule {
    std::uint32_t count = 0;
    float radius = 0;
    bool operator==(const TuftRule&) const = default;
};

enum class Placement : std::uint8_t { Sorted, Flat };
enum class TreeClass : std::uint8_t { Large, Medium, Small };

// Which art set the caller draws with; `Iso` is the isometric developer view.
enum class ArtView : std::uint8_t { Plain, Iso };
// The process's view, from the isometric switch.
[[nodiscard]] ArtView current_view();

// Path of the plain picture under the assets folder; every kind has one.
[[nodiscard]] std::string prop_sprite(PropKind kind);
// The high-detail picture, or nothing when the kind has none or while the isometric view is on.
// Sizes marked as read from the picture come from its PNG header (art_size), the table's value
// being the fallback. The `view` form is for callers that already know the view.
[[nodiscard]] std::optional<HdArt> prop_hd_sprite(PropKind kind);
[[nodiscard]] std::optional<HdArt> prop_hd_sprite(PropKind kind, ArtView view);
// The HD path and table size without reading any file (what the art is painted to).
[[nodiscard]] std::optional<HdArt> prop_hd_table(PropKind kind);
[[nodiscard]] std::optional<Extent> prop_extent(PropKind kind);
[[nodiscard]] std::optional<TuftRule> prop_tufts(PropKind kind);
// The isometric picture, or nothing when the kind has none.
[[nodiscard]] std::optional<std::string_view> prop_iso_art(PropKind kind);
[[nodiscard]] Placement prop_placement(PropKind kind);
// Height above its foot a sorted picture is drawn at (wall-mounted furniture).
[[nodiscard]] float prop_lift(PropKind kind);

[[nodiscard]] TreeClass tree_class(shared::world::Tree tree);
// `YangNa` -> "yang_na": lower case with an underscore before each inner capital.
[[nodiscard]] std::string file_name(std::string_view camel);

// The two atlases, in cells of 32 x 32 pixels.
inline constexpr std::uint32_t kAtlasCell = 32;
inline constexpr std::uint32_t kDecorColumns = 5, kDecorRows = 5;
inline constexpr std::uint32_t kCropColumns = 4, kCropRows = 2;
// Cells of the atlas a kind draws from; 0 for kinds without one.
[[nodiscard]] std::uint32_t atlas_cells(PropKind kind);

// Every picture the art tables name for one kind and payload: plain, HD and isometric (empty
// entries left out, duplicates removed). For tools that make or check the installation.
struct KindPictures {
    std::array<std::string, 4> paths;  // up to four: plain, HD, odd-index HD, isometric
    std::uint32_t count = 0;
};
[[nodiscard]] KindPictures kind_pictures(PropKind kind);

}  // namespace client::map_view
