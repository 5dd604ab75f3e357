// The sound player's rules: loudness by distance, the random generator, variant choice without
// repeats, pitch draws, the key tables and the start-up mute decision.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "client/shell/audio.hpp"

using namespace client::audio;

TEST(DistanceGain, FullWithin48UnitsThenFallingAsASquareToSilenceAtRange) {
    struct Case {
        float distance, range, gain;
    };
    // Halfway from 48 to 320 is 184, where 1 - 136/272 = 0.5 and the square is 0.25. A range below
    // 48 does not shorten the full part: with 40 the fall runs from 48 to 49, so 48.5 also gives
    // 0.25.
    for (Case c : {Case{0, 320, 1}, Case{48, 320, 1}, Case{184, 320, 0.25f}, Case{320, 320, 0}, Case{1000, 320, 0},
                   Case{48, 40, 1}, Case{49, 40, 0}, Case{48.5f, 40, 0.25f}}) {
        EXPECT_NEAR(distance_gain(c.distance, c.range), c.gain, 1e-6f) << c.distance << " of " << c.range;
    }
    // With every volume at 1 a sound farther than 292.8 units falls below the 0.01 floor.
    EXPECT_GE(distance_gain(292.7f, 320), 0.01f);
    EXPECT_LT(distance_gain(292.9f, 320), 0.01f);
}

TEST(Xorshift, AZeroStateStartsFromTheGoldenRatioAndTheSequenceIsFixed) {
    std::uint64_t zero = 0, golden = 0x9E3779B97F4A7C15ull;
    // The state is passed by reference and overwritten. Zero needs a substitute because shifting
    // and combining zero gives zero again, and the generator would never leave it.
    std::uint64_t a = xorshift_step(zero);
    EXPECT_EQ(a, xorshift_step(golden));
    EXPECT_EQ(zero, a) << "the result is the new state";
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    // The same three steps written out by hand. Changing a shift in the generator changes every
    // sequence, and with it the choices of variants and pitches.
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    EXPECT_EQ(a, x);
    EXPECT_NE(xorshift_step(zero), a);

    EXPECT_EQ(unit_fraction(0), 0.0f);
    // A float holds 24 significant bits. Dividing the full 64-bit value would round up to exactly
    // 1, and an index made from that would be one past the end.
    EXPECT_EQ(unit_fraction(~0ull), 16777215.0f / 16777216.0f) << "24 bits, below 1";
    // The highest bit alone gives a half, so the fraction is taken from the top bits of the
    // number.
    EXPECT_EQ(unit_fraction(1ull << 63), 0.5f);
}

TEST(VariantChoice, OneAlwaysTwoAlternateThreeOrMoreNeverRepeat) {
    for (std::size_t n : {1u, 2u, 3u, 5u}) {
        std::uint64_t rng = 0;
        std::optional<std::size_t> last;
        std::set<std::size_t> seen;
        for (int i = 0; i < 200; ++i) {
            // Draws as the player does: step the generator, make a fraction of it and pass the
            // previous index so that it can be avoided. On the first round `last` is empty and any
            // index is allowed.
            std::size_t index = pick_variant(unit_fraction(xorshift_step(rng)), n, last);
            ASSERT_LT(index, n);
            if (n == 1) {
                ASSERT_EQ(index, 0u);
            } else if (last) {
                ASSERT_NE(index, *last);
                if (n == 2) {
                    ASSERT_EQ(index, 1 - *last) << "two variants alternate";
                }
            }
            seen.insert(index);
            last = index;
        }
        EXPECT_EQ(seen.size(), n) << "every variant comes up";
    }
    // 0.99 x 3 = 2.97 picks index 2, the same as last time. It moves on to 3, which is past the
    // end and wraps to 0.
    EXPECT_EQ(pick_variant(0.99f, 3, 2), 0u) << "the repeat moves on, wrapping";
}

TEST(KeyTables, MonstersAndGround) {
    using shared::combat::MobKind;
    // The slime has no attack sound of its own and borrows the one for a hit on a player.
    EXPECT_EQ(mob_sound_key(MobKind::Slime, "attack"), "combat.hit_player");
    EXPECT_EQ(mob_sound_key(MobKind::Slime, "hurt"), "mob.slime.hurt");
    EXPECT_EQ(mob_sound_key(MobKind::CaveTroll, "death"), "mob.cave_troll.death");
    EXPECT_EQ(mob_sound_key(MobKind::CaveSpider, "bite"), "mob.cave_spider.attack") << "any other event is the attack";
    EXPECT_EQ(mob_sound_key(MobKind::CrystalSlime, "hurt"), "mob.crystal_slime.hurt");

    using G = shared::world::GroundKind;
    // Several grounds share a key, and even water and the void fall to stone, so each listed
    // ground gives a usable key.
    std::vector<std::pair<G, std::string_view>> ground = {
        {G::Grass, "step.grass"},      {G::ForestFloor, "step.forest"}, {G::Dirt, "step.dirt"},
        {G::Carpet, "step.dirt"},      {G::Rug, "step.dirt"},           {G::Planks, "step.wood"},
        {G::Cobblestone, "step.stone"}, {G::Water, "step.stone"},       {G::CaveWallPurple, "step.stone"},
        {G::Void, "step.stone"},       {G::Flagstone, "step.stone"}};
    for (auto [g, key] : ground) EXPECT_EQ(footstep_key(g), key) << static_cast<int>(g);
}

TEST(StartMuted, TovelMuteDecidesWhenItIsExactlyZeroOrOneElseTheBotSwitch) {
    struct Case {
        std::optional<std::string_view> mute;
        bool bot, muted;
    };
    // "0" wins over the bot switch and "1" mutes without it. Any other text, such as "true", an
    // empty value or " 1" with its space, counts as unset, so the result is then simply that of
    // `bot`.
    for (Case c : {Case{"0", true, false}, Case{"1", false, true}, Case{"true", true, true}, Case{"true", false, false},
                   Case{"", true, true}, Case{std::nullopt, false, false}, Case{" 1", false, false}})
        EXPECT_EQ(start_muted(c.mute, c.bot), c.muted) << c.mute.value_or("(unset)") << " bot " << c.bot;
}

TEST(MixerVolumes, EachBusHasItsOwnVolume) {
    // Each volume is different, so a mix-up between buses would show. The master of 0.9 is not
    // multiplied in: music gives 0.1, not 0.09.
    Mixer m{0.9f, 0.1f, 0.2f, 0.3f, 0.4f, false};
    EXPECT_EQ(m.bus_volume(Bus::Music), 0.1f);
    EXPECT_EQ(m.bus_volume(Bus::Ambience), 0.2f);
    EXPECT_EQ(m.bus_volume(Bus::Sfx), 0.3f);
    EXPECT_EQ(m.bus_volume(Bus::Ui), 0.4f);
}
