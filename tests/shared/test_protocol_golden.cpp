// Every fixed byte string of the protocol: each value encodes to exactly these bytes and decodes
// back from them, and each malformed string is refused with its error code.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "protocol_samples.hpp"
#include "shared/protocol/registry.hpp"

namespace shared {
namespace {

using testing_protocol::hex;
using testing_protocol::to_hex;
using wire::Entity;
using wire::Error;

// The two std::function members hide the value type, so rows for integers, strings, variants and
// whole structs can sit in one vector and be run by one loop. The builders below fill them in; a
// row has no link back to its type beyond what its lambdas captured.
struct Golden {
    // Passed to SCOPED_TRACE by the test loop, so it is what identifies a failing row; keep it
    // distinct enough to find in the table.
    std::string what;
    // Serves both directions: the expected output when encode is set, and the input given to
    // decode. It may be empty, as for the marker row, whose type writes nothing, or for "u32
    // empty", which has to be refused.
    std::vector<std::uint8_t> bytes;
    // Empty when the row only decodes (over-long forms) or only refuses.
    std::function<std::vector<std::uint8_t>()> encode;
    // Set by every builder, because the test loop calls it without a null check and an empty
    // std::function would throw. It judges the row rather than the decoder: for a refusal row it
    // returns success when decoding fails with the expected error.
    std::function<::testing::AssertionResult(const std::vector<std::uint8_t>&)> decode;
};

// Encodes to exactly `bytes`, and decodes all of them back to the same value.
template <class T>
Golden both(std::string what, T value, std::vector<std::uint8_t> bytes) {
    // Both functions start out null and are assigned afterwards, so a builder that sets only one
    // of them leaves the other testable as false.
    Golden g{std::move(what), std::move(bytes), nullptr, nullptr};
    // The value is captured by copy because the lambda outlives this call inside the returned row.
    // T must therefore be copyable, which std::function also demands of whatever it stores.
    g.encode = [value] { return wire::encode(value); };
    g.decode = [value](const std::vector<std::uint8_t>& b) -> ::testing::AssertionResult {
        auto d = wire::decode<T>(b);
        // Checked before the value is touched, since a failed decode has no value worth comparing.
        // The error is cast to int so that the message shows a number.
        if (!d) return ::testing::AssertionFailure() << "decode failed with " << int(d.error);
        // Comparing the value alone would miss a decoder that stops early. For the over-long zero
        // "80 00", one that returned 0 after the first byte would have the right value but used 1
        // of 2, and the next field of a larger message would then start at the wrong byte.
        if (d.used != b.size()) return ::testing::AssertionFailure() << "used " << d.used << " of " << b.size();
        // Written with == and a negation, so T needs only operator==. A NaN is unequal to itself,
        // so a row holding one could never pass here.
        if (!(d.value == value)) return ::testing::AssertionFailure() << "decoded another value";
        return ::testing::AssertionSuccess();
    };
    return g;
}
// Overload for rows written as hex text. A string literal or the std::string built with repeat
// converts to string_view but not to a byte vector, so the choice between the two overloads is
// never ambiguous. T is deduced from the value, which is why the rows spell out types such as
// std::uint32_t{300}: a bare 300 would test int instead.
template <class T>
Golden both(std::string what, T value, std::string_view bytes) {
    // hex yields the byte vector, so this call picks the other overload and does not recurse into
    // this one.
    return both(std::move(what), std::move(value), hex(bytes));
}

// Decodes to `value` (forms an encoder never writes).
template <class T>
Golden decodes(std::string what, std::string_view bytes, T value) {
    // Reuses the full row for its decode check, including the test that every byte was used, and
    // then drops the encoder.
    Golden g = both(std::move(what), std::move(value), hex(bytes));
    // Encoding the value again would give the shortest form: "80 00" decodes to 0, but 0 is
    // written as "00". With encode null the loop skips that comparison, so a row made here, "u16
    // max" included, says nothing about what the encoder writes.
    g.encode = nullptr;
    return g;
}

// T appears in no parameter, so each row must name it explicitly, as in refuses<bool>. The
// expected code matters as much as the refusal: the same type can fail in several ways, for
// example std::uint32_t with Varint for a fifth byte of 10 and with Truncated for "FF FF".
template <class T>
Golden refuses(std::string what, std::string_view bytes, Error error) {
    // encode stays null because malformed bytes have no value that could produce them.
    Golden g{std::move(what), hex(bytes), nullptr, nullptr};
    g.decode = [error](const std::vector<std::uint8_t>& b) -> ::testing::AssertionResult {
        auto d = wire::decode<T>(b);
        // Compares the exact code, so a decoder that refuses the bytes for the wrong reason fails
        // the row as well.
        if (d.error != error)
            return ::testing::AssertionFailure() << "error " << int(d.error) << ", expected " << int(error);
        // A failure must report 0 even when it strikes after some fields were read. In "01 FF FF
        // 04 01" the leading 01 picks a mall action and is valid, and the product number after it
        // is what overflows; reporting that first byte as used would let a caller resume in the
        // middle of a message.
        if (d.used != 0) return ::testing::AssertionFailure() << "a failure reported bytes used";
        return ::testing::AssertionSuccess();
    };
    return g;
}

// Builds long runs of equal bytes for the table. Every copy is followed by a space, so the result
// can be joined directly with more hex: repeat("00", 4) + "02" gives "00 00 00 00 02". A run at
// the end of a row leaves a trailing space, and the balance row, whose repeated text also begins
// with a space, gets double ones, so hex has to accept both. A count of zero or less gives an
// empty string.
std::string repeat(std::string_view byte, int n) {
    std::string s;
    // The parentheses make both appends act on s: the first += returns s, and the second adds the
    // space to it.
    for (int i = 0; i < n; ++i) (s += byte) += ' ';
    return s;
}

// A 13-character key in hex, as the friend-online line carries it.
constexpr std::string_view kFriendOnline = "0D 66 72 69 65 6E 64 2E 6F 6E 6C 69 6E 65";

// Builds the rows afresh on each call, grouped by area of the protocol. The using directives stay
// inside the function so that the short names do not leak into the rest of the namespace. When a
// message changes its layout, its rows here must change with it, and a new variant alternative
// also moves the first refused index: a type refused at index 7 accepts 0 to 6.
std::vector<Golden> table() {
    using namespace combat;
    using items::ItemStack;
    using items::SlotRef;
    using items::EquipSlot;
    // Read as a varint, the bytes give 0xFFFFFFFE, which is the 32-bit complement of index 1. The
    // rows that refuse a null entity use "80 80 80 80 10" instead, which is 2 to the power 32: its
    // low 32 bits, where the index sits, are all zero.
    const Entity one = Entity::from_index(1, 0);  // FE FF FF FF 0F
    // Unsigned numbers go out seven bits at a time, lowest first, with the high bit set on all but
    // the last byte: 300 is 2 * 128 + 44, hence AC 02. Four bytes carry 28 bits, so a fifth byte
    // of a u32 may be at most 0F; likewise 03 for the third of a u16 and 01 for the tenth of a
    // u64. An i64 is folded first so that small negatives stay short: 50 becomes 100 (64) and -50
    // becomes 99 (63). An i8 is one plain byte, and floats are little-endian.
    std::vector<Golden> t = {
        // values
        both("u32 300", std::uint32_t{300}, "AC 02"),
        both("u32 127", std::uint32_t{127}, "7F"),
        both("u32 128", std::uint32_t{128}, "80 01"),
        both("u32 max", std::uint32_t{4294967295u}, "FF FF FF FF 0F"),
        refuses<std::uint32_t>("u32 fifth byte too big", "FF FF FF FF 10", Error::Varint),
        refuses<std::uint32_t>("u32 fifth byte continues", "FF FF FF FF 8F", Error::Varint),
        refuses<std::uint32_t>("u32 cut short", "FF FF", Error::Truncated),
        refuses<std::uint32_t>("u32 empty", "", Error::Truncated),
        decodes("u16 max", "FF FF 03", std::uint16_t{65535}),
        refuses<std::uint16_t>("u16 third byte too big", "FF FF 04", Error::Varint),
        decodes("over-long zero", "80 00", std::uint32_t{0}),
        both("u64 max", std::numeric_limits<std::uint64_t>::max(), "FF FF FF FF FF FF FF FF FF 01"),
        refuses<std::uint64_t>("u64 tenth byte too big", "FF FF FF FF FF FF FF FF FF 02", Error::Varint),
        both("i64 0", std::int64_t{0}, "00"),
        both("i64 -1", std::int64_t{-1}, "01"),
        both("i64 1", std::int64_t{1}, "02"),
        both("i64 -2", std::int64_t{-2}, "03"),
        both("i64 min", std::numeric_limits<std::int64_t>::min(), "FF FF FF FF FF FF FF FF FF 01"),
        both("i8 -1", std::int8_t{-1}, "FF"),
        both("f32 1.0", 1.0f, "00 00 80 3F"),
        refuses<float>("f32 cut short", "00 00 80", Error::Truncated),
        both("f64 1.0", 1.0, "00 00 00 00 00 00 F0 3F"),
        both("empty text", std::string(), "00"),
        both("text abc", std::string("abc"), "03 61 62 63"),
        refuses<std::string>("text not UTF-8", "02 C3 28", Error::Utf8),
        refuses<std::string>("text surrogate", "03 ED A0 80", Error::Utf8),
        refuses<std::string>("text overlong", "02 C0 AF", Error::Utf8),
        refuses<std::string>("text longer than the input", "05 61 62", Error::Truncated),
        both("absent option", std::optional<std::uint32_t>{}, "00"),
        both("option of 5", std::optional<std::uint32_t>{5}, "01 05"),
        refuses<std::optional<std::uint32_t>>("option tag 2", "02", Error::OptionTag),
        refuses<bool>("bool 2", "02", Error::Bool),
        refuses<MobKind>("enumeration of 7, index 7", "07", Error::Rejected),
        refuses<MobKind>("enumeration of 7, over-long index 7", "87 00", Error::Rejected),
        refuses<Entity>("entity with a null index", "80 80 80 80 10", Error::Rejected),
        refuses<std::vector<std::uint32_t>>("list count beyond the input", "FF FF FF FF 0F 01 02 03", Error::Truncated),
        both("marker", GmTag{}, ""),

        // session, identity, combat
        both("hello 37", ClientHello{37}, "25"),
        both("hello 300", ClientHello{300}, "AC 02"),
        both("welcome, empty text", ServerWelcome{ServerWelcome::Welcome{}}, "00 00"),
        both("update required 38", ServerWelcome{ServerWelcome::UpdateRequired{38}}, "01 26"),
        refuses<ServerWelcome>("welcome index 2", "02", Error::Rejected),
        both("peer: server", PlayerId{PeerId{PeerId::Server{}}}, "05"),
        both("peer: netcode 5", PlayerId{PeerId{PeerId::Netcode{5}}}, "02 05"),
        both("peer: 10.0.0.1:5000", PlayerId{PeerId{PeerId::Raw{{wire::SocketAddr::V4{{10, 0, 0, 1}, 5000}}}}},
             "01 00 0A 00 00 01 88 27"),
        both("peer: entity 0 taken as it stands", PlayerId{PeerId{PeerId::Entity{0}}}, "00 00"),
        refuses<PlayerId>("peer index 6", "06", Error::Rejected),
        refuses<PlayerId>("peer address index 2", "01 02", Error::Rejected),
        both("facing up", Facing::Up, "03"),
        refuses<Facing>("facing 4", "04", Error::Rejected),
        refuses<Facing>("facing 4 over-long", "84 00", Error::Rejected),
        both("holding axe", Holding{Weapon::Axe}, "02"),
        refuses<Holding>("holding 4", "04", Error::Rejected),
        both("empty stat sheet", stats::StatSheet{}, repeat("00", 21)),
        refuses<stats::StatSheet>("perk tag 2", repeat("00", 4) + "02", Error::OptionTag),
        both("combat event without source or weapon", CombatEvent{std::nullopt, one, 0.0f, EventKind::Damage, std::nullopt, false},
             "00 FE FF FF FF 0F 00 00 00 00 00 00 00"),
        refuses<CombatEvent>("combat event source tag 2", "02", Error::OptionTag),
        both("move input (-1, 1)", MoveInput{-1, 1}, "FF 01"),
        refuses<BossSlam>("boss slam of 15 bytes", repeat("00", 15), Error::Truncated),

        // gathering, crafting, fishing
        both("gather node 127", craft::Gather{127}, "7F"),
        both("gather node 128", craft::Gather{128}, "80 01"),
        both("need level 5", craft::GatherState{craft::GatherState::NeedLevel{5}}, "06 05"),
        both("gather stopped", craft::GatherState{craft::GatherState::Stopped{}}, "02"),
        refuses<craft::GatherState>("gather state 7", "07", Error::Rejected),
        both("reel", craft::Reel{}, ""),
        both("fishing xp", craft::ProfessionXp{craft::Profession::Fishing, 0, false}, "03 00 00"),
        refuses<craft::ProfessionXp>("profession 5", "05 00 00", Error::Rejected),
        refuses<craft::ProfessionXp>("level-up flag 2", "03 00 02", Error::Bool),
        both("craft recipe 300 once", craft::Craft{300, 1}, "AC 02 01"),
        refuses<craft::NodeHit>("node hit without its flag", "01 00 00 00 00", Error::Truncated),
        refuses<craft::FishState>("float without its y", "00 00 00 00 00 00 00", Error::Truncated),

        // trade, market, territory, travel
        both("trade ready", trade::TradeEdit{trade::TradeEdit::Ready{true}}, "00 01"),
        both("trade gold 1000", trade::TradeEdit{trade::TradeEdit::Gold{1000}}, "03 E8 07"),
        refuses<trade::TradeEdit>("trade edit 6", "06", Error::Rejected),
        refuses<trade::TradeEdit>("trade ready 2", "00 02", Error::Bool),
        both("empty offer", trade::Offer{}, "00 00"),
        both("empty trade state", trade::TradeState{}, "00 00 00 00 00 00 00"),
        both("trade closed: mall failed", trade::TradeClosed::MallFailed, "07"),
        refuses<trade::TradeClosed>("trade closed 8", "08", Error::Rejected),
        both("list bag slot 3 at 150", market::MarketAction{market::MarketAction::List{3, 150}}, "01 03 96 01"),
        both("buy listing 5", market::MarketAction{market::MarketAction::Buy{5}}, "02 0A"),
        both("buy listing -1", market::MarketAction{market::MarketAction::Buy{-1}}, "02 01"),
        both("collected 20 gold, 2 items", market::MarketNotice{market::MarketNotice::Collected{20, 2}}, "04 14 02"),
        both("free banner 0", territory::TerritoryState{}, "00 00 00 00"),
        refuses<travel::RideResult>("ride result 3", "03", Error::Rejected),

        // chat and social
        both("say hi", chat::ChatSend{{chat::Channel::Say{}}, "hi"}, "00 02 68 69"),
        both("whisper hi to Ann", chat::ChatSend{{chat::Channel::Whisper{"Ann"}}, "hi"}, "04 03 41 6E 6E 02 68 69"),
        refuses<chat::ChatSend>("channel 5", "05", Error::Rejected),
        both("party leave", chat::PartyCommand{chat::PartyCommand::Leave{}}, "03"),
        both("party kick Bo", chat::PartyCommand{chat::PartyCommand::Kick{"Bo"}}, "04 02 42 6F"),
        both("guild deposit slot 5", chat::GuildCommand{chat::GuildCommand::Deposit{5}}, "08 05"),
        refuses<chat::GuildCommand>("guild command 10", "0A", Error::Rejected),
        both("friend list: Ann online", chat::FriendList{{{"Ann", true}}}, "01 03 41 6E 6E 01"),
        both("party of Ann", chat::PartyState{{{"Ann", 3, 50.0f, 100.0f, true}}},
             "01 03 41 6E 6E 03 00 00 48 42 00 00 C8 42 01"),
        both("no guild", chat::GuildState{}, "00 00 00 00"),
        both("system line friend.online",
             chat::ChatLine{chat::LineKind::System, "", "friend.online", {{"name", "Ann"}}, std::nullopt, false, false},
             "06 00 " + std::string(kFriendOnline) + " 01 04 6E 61 6D 65 03 41 6E 6E 00 00 00"),
        refuses<chat::ChatLine>("chat line gm byte 2", "00 00 00 00 00 02", Error::Bool),
        refuses<chat::ChatLine>("line kind 7", "07", Error::Rejected),
        refuses<chat::ChatLine>("speaker with a null index", "00 00 00 00 01 80 80 80 80 10", Error::Rejected),

        // items
        both("stack of 3", ItemStack{5, 3, 0, 0, 0}, "05 03 00 00 00"),
        both("enhanced worn stack", ItemStack{200, 1, 3, 20, 1}, "C8 01 01 03 14 01"),
        both("empty slot", items::Slot{}, "00"),
        both("filled slot", items::Slot{ItemStack{5, 3, 0, 0, 0}}, "01 05 03 00 00 00"),
        refuses<items::Slot>("slot tag 2", "02", Error::OptionTag),
        refuses<ItemStack>("item index over u16", "FF FF 04", Error::Varint),
        both("new inventory", items::Inventory{}, "30 " + repeat("00", 48 + 11 + 2)),
        refuses<items::Inventory>("inventory missing an equipment slot", "00 " + repeat("00", 10), Error::Truncated),
        both("move 2 to 7", items::InventoryAction{items::InventoryAction::Move{2, 7}}, "02 02 07"),
        both("unequip weapon", items::InventoryAction{items::InventoryAction::Unequip{EquipSlot::Weapon}}, "01 02"),
        both("sort", items::InventoryAction{items::InventoryAction::Sort{}}, "04"),
        both("use slot 0", items::InventoryAction{items::InventoryAction::Use{0}}, "00 00"),
        refuses<items::InventoryAction>("unequip slot 11", "01 0B", Error::Rejected),
        refuses<items::InventoryAction>("inventory action 5", "05", Error::Rejected),
        both("enhance bag slot 4", items::Enhance{{SlotRef::Bag{4}}, 0}, "01 04 00"),
        both("enhance weapon with 3", items::Enhance{{SlotRef::Equipped{EquipSlot::Weapon}}, 3}, "00 02 03"),
        both("buy 1 of item 12 at weapons", items::ShopAction{items::ShopAction::Buy{"weapons", 12, 1}},
             "01 07 77 65 61 70 6F 6E 73 0C 01"),
        refuses<items::ShopAction>("shop name not UTF-8", "00 01 FF", Error::Utf8),
        both("notice gold 150", items::ItemNotice{items::ItemNotice::Gold{150}}, "01 96 01"),
        both("notice no axe", items::ItemNotice{items::ItemNotice::NoTool{Weapon::Axe}}, "0F 02"),
        both("notice enhanced 300 to 4", items::ItemNotice{items::ItemNotice::Enhanced{300, 4}}, "10 AC 02 04"),
        refuses<items::ItemNotice>("item notice 19", "13", Error::Rejected),
        refuses<items::PickUp>("pick up a null entity", "80 80 80 80 10", Error::Rejected),

        // mall
        both("mall open", mall::MallAction{mall::MallAction::Open{}}, "00"),
        both("mall history", mall::MallAction{mall::MallAction::History{}}, "04"),
        both("mall use slot 3", mall::MallAction{mall::MallAction::Use{3}}, "02 03"),
        both("mall move 0 to 2", mall::MallAction{mall::MallAction::Move{0, 2}}, "03 00 02"),
        both("mall buy 7, request 1", mall::MallAction{mall::MallAction::Buy{7, 1}}, "01 07 01"),
        refuses<mall::MallAction>("mall product over u16", "01 FF FF 04 01", Error::Varint),
        refuses<mall::MallAction>("mall action 5", "05", Error::Rejected),
        refuses<mall::MallNotice>("mall notice 9", "09", Error::Rejected),
        both("bag grew to 3 pages", mall::MallNotice{mall::MallNotice::BagGrew{3}}, "01 03"),
        both("bought product 2", mall::MallNotice{mall::MallNotice::Bought{2}}, "00 02"),
        both("mall bag of 120 gems", mall::MallBag{120, items::SlotList(2), false}, "78 02 00 00 00"),
        both("history: gm took 50", mall::MallHistoryEntry{0, -50, "gm", std::nullopt}, "00 63 02 67 6D 00"),
        both("history: gm gave 50", mall::MallHistoryEntry{0, 50, "gm", std::nullopt}, "00 64 02 67 6D 00"),

        // housing, balance, workers, townsfolk
        both("balance notice", balance::BalanceNotice{}, "01" + repeat(" 00 00 80 3F", 10) + " 00"),
        refuses<balance::BalanceNotice>("difficulty 5", "05", Error::Rejected),
        both("open office", housing::HousingAction{housing::HousingAction::OpenOffice{}}, "00"),
        both("work on plot 200", housing::HousingAction{housing::HousingAction::Work{200}}, "08 C8 01"),
        both("list for anyone", housing::HousingAction{housing::HousingAction::List{1, 2, std::nullopt}}, "02 01 02 00"),
        both("list for Bo", housing::HousingAction{housing::HousingAction::List{1, 2, "Bo"}}, "02 01 02 01 02 42 6F"),
        both("unowned plot at stage 5",
             housing::Plot{0, std::nullopt, std::nullopt, 5, 0, {}, std::nullopt, housing::Helpers::Owner, 0, false},
             "00 00 00 05 00 00 00 00 00 00"),
        refuses<housing::HousingNotice>("housing notice 28", "1C", Error::Rejected),
        both("tax due -1 months", housing::HousingNotice{housing::HousingNotice::TaxDue{0, -1}}, "1A 00 01"),
        refuses<townsfolk::Townsfolk>("arrived 2", "00 00 02 00", Error::Bool),
        refuses<townsfolk::Townsfolk>("carrying 2", "00 00 00 02", Error::Bool),
        refuses<townsfolk::Townsfolk>("activity 6", "00 06", Error::Rejected),
        both("working worker", workers::Worker{1, {workers::WorkerState::Working{true}}, 9}, "01 02 01 09"),
        refuses<workers::Worker>("worker state 4", "00 04", Error::Rejected),
    };
    // Some rows pin behaviour beyond the plain layout. A list claiming 4294967295 entries with
    // three bytes left must end as Truncated; reserving that many u32 first would ask for about 16
    // GiB. An over-long index such as "87 00" is read as 7 and then refused by range, so it gives
    // Rejected and not Varint. A new inventory is the count 30 (48), 48 empty slot tags, 11
    // equipment tags without a count, and two more bytes.
    return t;
}

// Runs every row through the same two checks. They use EXPECT rather than ASSERT, so one bad row
// does not hide the results of the rows after it.
TEST(ProtocolGolden, EveryByteStringEncodesAndDecodes) {
    // The vector returned by table() is a temporary, but the range-based for keeps it alive until
    // the loop ends, so the reference stays valid.
    for (const Golden& g : table()) {
        // Adds the row's label to any failure reported until the end of this iteration; without it
        // all rows would fail at the same source line with nothing to tell them apart.
        SCOPED_TRACE(g.what);
        // Null for the rows made by decodes and refuses; calling it then would throw.
        if (g.encode) {
            // Compared as hex text so that a mismatch prints in the notation the table uses.
            EXPECT_EQ(to_hex(g.encode()), to_hex(g.bytes));
        }
        // The returned AssertionResult carries its own message, so the failure shows which of the
        // checks inside the row went wrong.
        EXPECT_TRUE(g.decode(g.bytes));
    }
}

// Types that share a layout give the same bytes for the same number, and stay apart by type.
TEST(ProtocolGolden, SharedLayoutsGiveTheSameBytes) {
    // The number 300 needs two bytes, so this covers the varint form as well as the absence of any
    // wrapper around the single field.
    EXPECT_EQ(wire::encode(ClientHello{300}), wire::encode(craft::Gather{300}));
    EXPECT_EQ(wire::encode(ClientHello{300}), wire::encode(travel::Ride{300}));
    // A struct holding one string adds nothing around it: both sides are the length 03 followed by
    // the three letters.
    EXPECT_EQ(wire::encode(trade::TradeInvite{"Ann"}), wire::encode(chat::PartyInvite{"Ann"}));
    // The second argument is non-zero here, unlike in the table's entity, so both halves of an
    // entity take part in the comparison.
    EXPECT_EQ(wire::encode(trade::TradeRequest{Entity::from_index(9, 2)}), wire::encode(items::PickUp{Entity::from_index(9, 2)}));
    EXPECT_EQ(wire::encode(combat::MobLevel{12}), wire::encode(craft::DepletedNode{12}));
    // The table fixes a held axe at 02, so Facing::Right must be 02 too, one below Facing::Up at
    // 03. The bytes carry no type, so a receiver has to know which type to decode before it reads
    // them.
    EXPECT_EQ(wire::encode(Facing::Right), wire::encode(combat::Holding{combat::Weapon::Axe}));
}

}  // namespace
}  // namespace shared
