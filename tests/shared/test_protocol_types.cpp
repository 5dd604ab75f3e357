// Round trips of every registered protocol type and the entry points around the codecs.
#include <gtest/gtest.h>

#include <typeinfo>

#include "protocol_samples.hpp"
#include "shared/protocol/entity.hpp"
#include "shared/protocol/registry.hpp"

namespace shared {
namespace testing_protocol {
// Converts to any member type, so `T{AnyField{}...}` tells how many members an aggregate has.
struct AnyField {
    // Declared without a body because it is named only inside a `requires` expression, which is
    // never evaluated, so no definition has to link.
    template <class M>
    operator M() const;
};
}  // namespace testing_protocol

namespace {
using testing_protocol::AnyField;
using testing_protocol::samples;
using testing_protocol::to_hex;
using wire::Entity;
using wire::Error;

// For each sample: the encoding decodes to the same value using all of its bytes and none of
// what follows, and every strict prefix of it is refused as cut short.
template <class T>
void check_round_trips(std::string_view name) {
    for (const T& value : samples<T>()) {
        std::vector<std::uint8_t> bytes = wire::encode(value);
        SCOPED_TRACE(std::string(name) + ": " + to_hex(bytes));
        std::vector<std::uint8_t> with_tail = bytes;
        // The two extra bytes stand for whatever follows in a stream. Decoding has to stop before
        // them, so `used` must equal the length measured without the tail.
        with_tail.insert(with_tail.end(), {0x02, 0xFF});
        auto d = wire::decode<T>(with_tail);
        // A fatal assertion leaves only this helper: the type's remaining samples are skipped and
        // the caller goes on with the next registration.
        ASSERT_TRUE(d.ok()) << int(d.error);
        EXPECT_EQ(d.used, bytes.size());
        EXPECT_TRUE(d.value == value);
        // The lengths tried run from 0 to one below the full size, so an 8-byte encoding is cut at
        // 0 to 7 bytes. A type that encodes to nothing has no strict prefix and skips the loop.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            auto cut = wire::decode<T>(std::span(bytes.data(), n));
            ASSERT_EQ(cut.error, Error::Truncated) << "prefix of " << n << " bytes";
        }
    }
}

TEST(ProtocolTypes, EveryRegisteredTypeRoundTrips) {
    std::size_t types = 0;
    // The lambda is generic because each registration carries its own type; the body is
    // instantiated once for each of them.
    protocol::for_each_registration([&](const auto& r) {
        // `decltype(r)` is a const reference, and a nested `type` cannot be named through a
        // reference, hence the `remove_cvref_t`.
        check_round_trips<typename std::remove_cvref_t<decltype(r)>::type>(r.entry.name);
        ++types;
    });
    // `InputMessage` is checked by a call of its own and does not enter the count below.
    check_round_trips<InputMessage>("input message");
    // Pins the size of the registry: adding or dropping a registration fails here until the number
    // is changed with it.
    EXPECT_EQ(types, 78u);
}

// Counts by trial: starting from an empty pack, it adds one `AnyField` for as long as `T` can
// still be brace-initialised with one more. For an aggregate of two floats, one and two
// initialisers compile and a third does not, so the result is 2. Works for aggregates only, since
// a constructor would change what the braces accept.
template <class T, class... A>
constexpr std::size_t member_count() {
    if constexpr (requires { T{A{}..., AnyField{}}; })
        return member_count<T, A..., AnyField>();
    else
        return sizeof...(A);
}

// Every record, down to the nested ones, lists each of its members for the wire: a member left
// out would silently never travel.
template <class T>
void check_fields_listed(std::string_view where) {
    // The order of the branches matters: a record is recognised first, then containers, pairs and
    // variants. A type that matches none of them, such as a number or an enum, ends the recursion
    // without a check.
    if constexpr (wire::Record<T>) {
        // The null pointer only selects the `wire_fields` overload for `T`. The result is a
        // constant expression, so nothing is read through it.
        constexpr auto fields = wire_fields(static_cast<const T*>(nullptr));
        EXPECT_EQ(std::tuple_size_v<decltype(fields)>, member_count<T>()) << where << " " << typeid(T).name();
        // Goes down into the type of each listed member, which is how nested records are reached
        // from the registered one.
        std::apply([&](auto... m) { (check_fields_listed<decltype(wire::member_type(m))>(where), ...); }, fields);
    } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
        // Lists and optionals both name a `value_type`. A map's is a pair, which the next branch
        // splits. Strings are kept out because their characters hold no records.
        check_fields_listed<typename T::value_type>(where);
    } else if constexpr (requires { typename T::first_type; }) {
        check_fields_listed<typename T::first_type>(where);
        check_fields_listed<typename T::second_type>(where);
    } else if constexpr (requires { std::variant_size<T>::value; }) {
        // Unpacks the alternatives by index, so records that appear only inside a variant are
        // checked too.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (check_fields_listed<std::variant_alternative_t<I, T>>(where), ...);
        }(std::make_index_sequence<std::variant_size_v<T>>{});
    }
}

TEST(ProtocolTypes, EveryMemberIsOnTheWire) {
    protocol::for_each_registration([&](const auto& r) {
        check_fields_listed<typename std::remove_cvref_t<decltype(r)>::type>(r.entry.name);
    });
    check_fields_listed<InputMessage>("input message");
}

TEST(ProtocolTypes, DecodeInPlaceReplacesOnlyOnSuccess) {
    combat::Health existing{10.0f, 20.0f};
    auto good = wire::encode(combat::Health{5.0f, 30.0f});
    // One surplus byte, so that `used` being 8 shows the end of the value and not the end of the
    // input.
    good.push_back(0x7F);
    auto r = wire::decode_in_place(existing, good);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.used, 8u);
    EXPECT_EQ(existing, (combat::Health{5.0f, 30.0f}));

    // Seven of the eight bytes hold the first float whole and the second one short by a byte, so
    // the failure comes after part of the value could be read. The target must keep its earlier
    // value and `used` must be 0.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 7);
    r = wire::decode_in_place(existing, cut);
    EXPECT_EQ(r.error, Error::Truncated);
    EXPECT_EQ(r.used, 0u);
    EXPECT_EQ(existing, (combat::Health{5.0f, 30.0f}));

    EXPECT_EQ(wire::discard<combat::Health>(good).used, 8u);
    // `GmTag` is read from an empty input and takes no bytes.
    EXPECT_EQ(wire::discard<GmTag>({}).used, 0u);
    EXPECT_EQ(wire::discard<combat::Health>(cut).error, Error::Truncated);
}

// A count never sizes an allocation beyond what the input can back, nor beyond 1 MiB. A list
// whose first element fails holds the room reserved up front, or room for that one element.
TEST(ProtocolTypes, ListCountsDoNotSizeAllocations) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t capacity;
        Error error;
    };
    // Builds a list encoding by hand: the count `n`, then `fill` copies of one byte where the
    // elements would be. That lets the count promise more than the bytes deliver.
    auto count_then = [](std::uint64_t n, std::size_t fill, std::uint8_t byte) {
        std::vector<std::uint8_t> b;
        wire::Writer(b).varint(n);
        b.insert(b.end(), fill, byte);
        return b;
    };
    // The 1 MiB limit expressed in elements. It is computed from the size of a slot because that
    // differs between platforms.
    const std::size_t cap = (std::size_t{1} << 20) / sizeof(items::Slot);
    for (const Case& c : {
             Case{"count 2^32-1 over 3 bytes", count_then(0xFFFFFFFF, 3, 0x02), 1, Error::OptionTag},
             Case{"count 2^63 over nothing", count_then(1ull << 63, 0, 0x00), 1, Error::Truncated},
             Case{"count the input backs, small", count_then(5, 5, 0x02), 5, Error::OptionTag},
             Case{"count the input backs, large", count_then(400000, 400000, 0x02), cap, Error::OptionTag},
         }) {
        // In the first two cases the count exceeds the bytes left, so nothing is reserved up front
        // and only the first element makes room: capacity 1. A count of 5 over 5 bytes is reserved
        // in full. 400000 over as many bytes is backed by the input but goes past the cap once a
        // slot takes 3 bytes or more.
        SCOPED_TRACE(c.what);
        items::SlotList list;
        // A bare `Reader` with `get` leaves the partly filled list at hand after the failure, so
        // its capacity can be inspected.
        wire::Reader r(c.bytes);
        wire::get(r, list);
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(list.capacity(), c.capacity);
    }
}

// Only the entity fields go through the map; the sender's value is not changed.
TEST(ProtocolTypes, MappedEntryPointsTranslateEveryEntityField) {
    const Entity a = Entity::from_index(1, 0), b = Entity::from_index(2, 0);
    // Sets the top bit. Doing so twice gives the same value, so these comparisons show that a
    // field was mapped but not how often; the counter further down covers that.
    auto shift = [](Entity e) { return Entity{e.bits | 1ull << 63}; };
    auto mapped = [&](Entity e) { return shift(e); };

    combat::CombatEvent ev{a, b, 3.0f, combat::EventKind::Heal, combat::Weapon::Rod, true};
    std::vector<std::uint8_t> out;
    wire::encode_mapped(ev, mapped, out);
    EXPECT_EQ(ev.source, a);
    EXPECT_EQ(ev.target, b);
    // Decoded without a map, so the entities seen here are the ones the mapped encoder put into
    // the bytes.
    auto back = wire::decode<combat::CombatEvent>(out);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value.source, shift(a));
    EXPECT_EQ(back.value.target, shift(b));
    EXPECT_EQ(back.value.amount, 3.0f);

    chat::ChatLine line{chat::LineKind::Say, "Ann", "hi", {}, std::nullopt, false, false};
    auto d = wire::decode_mapped<chat::ChatLine>(wire::encode(line), mapped);
    ASSERT_TRUE(d.ok());
    // An optional entity that is absent stays absent after mapping.
    EXPECT_FALSE(d.value.speaker.has_value());
    line.speaker = a;
    d = wire::decode_mapped<chat::ChatLine>(wire::encode(line), mapped);
    EXPECT_EQ(d.value.speaker, shift(a));

    InputMessage input;
    // Here the entity sits in a variant inside a list element, so the map must reach through both.
    input.inputs.push_back({{InputMessage::Target::ForEntity{a}}, {{MoveInput{1, 0}}}});
    input.inputs.push_back({{InputMessage::Target::PreSpawned{77}}, {{InputMessage::State::SameAsPrevious{}}}});
    auto di = wire::decode_mapped<InputMessage>(wire::encode(input), mapped);
    ASSERT_TRUE(di.ok());
    EXPECT_EQ(std::get<InputMessage::Target::ForEntity>(di.value.inputs[0].target.value).entity, shift(a));
    // The pre-spawned target carries a hash and no entity, so 77 comes through as it was.
    EXPECT_EQ(std::get<InputMessage::Target::PreSpawned>(di.value.inputs[1].target.value).hash, 77u);

    int calls = 0;
    // Returns each entity unchanged and only counts. The three messages below hold one entity
    // each, which makes 3 calls.
    auto count = [&](Entity e) { ++calls; return e; };
    (void)wire::decode_mapped<items::PickUp>(wire::encode(items::PickUp{a}), count);
    (void)wire::decode_mapped<trade::TradeRequest>(wire::encode(trade::TradeRequest{a}), count);
    (void)wire::decode_mapped<combat::AttackFx>(wire::encode(combat::AttackFx{a, combat::Weapon::Bow, {}}), count);
    EXPECT_EQ(calls, 3);
    // A failed decode maps nothing.
    (void)wire::decode_mapped<items::PickUp>(testing_protocol::hex("80 80 80 80 10"), count);
    EXPECT_EQ(calls, 3);
}

TEST(ProtocolTypes, EngineAndWireEntitiesConvertBothWays) {
    for (const engine::Entity e : {engine::Entity(0, 0), engine::Entity(1, 0), engine::Entity(41, 7),
                                   engine::Entity(0xFFFFFFFEu, 0xFFFFFFFFu), engine::Entity()}) {
        EXPECT_EQ(wire::from_wire(wire::to_wire(e)), e) << e;
        EXPECT_EQ(wire::to_wire(e).index(), e.index());
        EXPECT_EQ(wire::to_wire(e).generation(), e.generation());
    }
    // The low half holds the 32-bit complement of the index: the complement of 1 is 0xFFFFFFFE.
    // Generation 0 leaves the upper half zero.
    EXPECT_EQ(wire::to_wire(engine::Entity(1, 0)).bits, 0xFFFFFFFEull);  // FE FF FF FF 0F on the wire
    EXPECT_EQ(wire::to_wire(engine::Entity()), Entity{});                 // the null entity names none
}

// GoogleTest runs suites whose names end in `DeathTest` before the others, so the suffix is part
// of how this test works.
TEST(ProtocolTypesDeathTest, DefaultEntityIsCaughtByTheEncoderInDebugBuilds) {
#ifdef NDEBUG
    // With `NDEBUG` defined the `assert` disappears, so there would be no death to expect.
    GTEST_SKIP() << "assertions are off in this build";
#else
    EXPECT_DEATH((void)wire::encode(Entity{}), "an Entity with no index");
    EXPECT_FALSE(wire::decode<Entity>(std::vector<std::uint8_t>{0x00}).ok());  // what the peer would do
#endif
}

TEST(ProtocolTypes, PurchaseRequestNumbers) {
    // With a first argument of 0, the low 16 bits of the second go to the top: 1 lands at bit 48.
    // The bits above them move down, so 0x10000, which is bit 16, lands at bit 0 and gives 1.
    EXPECT_EQ(mall::request_number(0, 1), 1ull << 48);
    EXPECT_EQ(mall::request_number(0, 0x10000), 1u);
    EXPECT_NE(mall::request_number(1234, 0), mall::request_number(1234, 1));
    // Two calls in a row must differ, so the function cannot be replaced by one that depends on
    // its arguments alone.
    EXPECT_NE(mall::next_request(), mall::next_request());
}

}  // namespace
}  // namespace shared
