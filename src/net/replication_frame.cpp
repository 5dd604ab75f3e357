/*
 * Writes and reads the wire form of the two replication frames. The encoders fix the order of the
 * fields and the decoders read the same order back, so a change to one side needs the same change
 * to the other. Decoding goes through FrameReader, which checks counts, entity ids, component
 * numbers and lengths before they are used and stops at the first failure; decode_actions and
 * decode_updates turn that failure into their error text.
 */
#include "net/replication_frame.hpp"

#include <string>

#include "shared/protocol/wire.hpp"

namespace net {
namespace {

using shared::wire::Reader;
using shared::wire::Writer;

void put_values(Writer& w, const std::vector<ComponentValue>& values) {
    w.varint(values.size());
    for (const ComponentValue& v : values) {
        w.varint(v.component);
        w.varint(v.bytes.size());
        w.raw(v.bytes.data(), v.bytes.size());
    }
}

// Each step returns false on failure, so callers chain steps with || and stop early. components is
// the number of registered components.
struct FrameReader {
    Reader r;
    std::size_t components;
    std::string error;

    // Returns false so that a step can end with return fail(...); only the first message is kept.
    bool fail(std::string what) {
        if (error.empty()) error = std::move(what);
        return false;
    }
    // A count of items that take at least `min_size` bytes each.
    bool count(std::uint64_t& n, const char* what, std::size_t min_size) {
        n = r.u64();
        if (r.failed()) return fail(std::string(what) + " count cut short");
        // Checked before any loop starts: with 10 bytes left and min_size 2, a count of 5 passes
        // and 6 is refused.
        if (n > r.left() / min_size) return fail(std::string(what) + " count larger than the frame");
        return true;
    }
    bool entity(std::uint64_t& e) {
        e = r.u64();
        if (r.failed()) return fail("entity cut short");
        // Only the low 32 bits are tested, so 0x100000000 is refused although the whole number is
        // not zero.
        if (static_cast<std::uint32_t>(e) == 0) return fail("entity with a null index");
        return true;
    }
    bool component(std::uint16_t& c) {
        c = r.u16();
        if (r.failed()) return fail("component number cut short");
        if (c >= components) return fail("unknown component number " + std::to_string(c));
        return true;
    }
    bool values(std::vector<ComponentValue>& out) {
        std::uint64_t n = 0;
        if (!count(n, "value", 2)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            ComponentValue v;
            if (!component(v.component)) return false;
            std::uint64_t len = r.u64();
            // The length is compared as a 64-bit number before it is narrowed and taken. v.bytes
            // is a view, so the frame's bytes must outlive the decoded result.
            if (r.failed() || len > r.left()) return fail("value length runs past the frame");
            const std::uint8_t* p = r.take(static_cast<std::size_t>(len));
            v.bytes = ByteSpan(p, static_cast<std::size_t>(len));
            out.push_back(std::move(v));
        }
        return true;
    }
    bool tick(std::uint32_t& t) {
        t = r.u32();
        return !r.failed() || fail("tick cut short");
    }
    bool finish() { return r.left() == 0 || fail("bytes after the frame"); }
};

}  // namespace

// Same layout as one entry of put_values, without the count. The caller writes the number of
// values first, as send does with values_here.
void put_value(Bytes& out, std::uint16_t component, ByteSpan value) {
    Writer w(out);
    w.varint(component);
    w.varint(value.size());
    w.raw(value.data(), value.size());
}

// What follows the entity depends on the kind: markers and values for a spawn, values for an
// insert, component numbers for a removal, nothing for a despawn.
void encode(const ActionFrame& f, Bytes& out) {
    Writer w(out);
    w.varint(f.tick);
    w.varint(f.actions.size());
    for (const Action& a : f.actions) {
        w.byte(static_cast<std::uint8_t>(a.kind));
        w.varint(a.entity);
        switch (a.kind) {
        case ActionKind::Spawn:
            w.byte(a.markers);
            put_values(w, a.values);
            break;
        case ActionKind::Insert: put_values(w, a.values); break;
        case ActionKind::Remove:
            w.varint(a.removed.size());
            for (std::uint16_t c : a.removed) w.varint(c);
            break;
        case ActionKind::Despawn: break;
        }
    }
}

void encode(const UpdateFrame& f, Bytes& out) {
    Writer w(out);
    w.varint(f.tick);
    w.varint(f.entities.size());
    for (const EntityUpdate& u : f.entities) {
        w.varint(u.entity);
        put_values(w, u.values);
    }
}

base::Result<ActionFrame> decode_actions(ByteSpan bytes, std::size_t components) {
    FrameReader fr{Reader(bytes), components, {}};
    ActionFrame f;
    std::uint64_t n = 0;
    auto read = [&]() -> bool {
        // An action takes at least two bytes, one for its kind and one or more for its entity.
        if (!fr.tick(f.tick) || !fr.count(n, "action", 2)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            Action a;
            std::uint8_t kind = fr.r.byte();
            if (fr.r.failed()) return fr.fail("action kind cut short");
            if (kind > static_cast<std::uint8_t>(ActionKind::Despawn)) return fr.fail("unknown action kind " + std::to_string(kind));
            a.kind = static_cast<ActionKind>(kind);
            if (!fr.entity(a.entity)) return false;
            if (a.kind == ActionKind::Spawn) {
                a.markers = fr.r.byte();
                if (fr.r.failed()) return fr.fail("markers cut short");
                if (a.markers > 7) return fr.fail("unknown marker bits");
            }
            if ((a.kind == ActionKind::Spawn || a.kind == ActionKind::Insert) && !fr.values(a.values)) return false;
            if (a.kind == ActionKind::Remove) {
                std::uint64_t m = 0;
                if (!fr.count(m, "removal", 1)) return false;
                // component reads straight into the new element; a bad number ends the decoding,
                // so the half-filled list is not returned.
                for (std::uint64_t j = 0; j < m; ++j)
                    if (!fr.component(a.removed.emplace_back())) return false;
            }
            f.actions.push_back(std::move(a));
        }
        return fr.finish();
    };
    if (!read()) return base::error("replication actions: " + fr.error);
    return f;
}

base::Result<UpdateFrame> decode_updates(ByteSpan bytes, std::size_t components) {
    FrameReader fr{Reader(bytes), components, {}};
    UpdateFrame f;
    std::uint64_t n = 0;
    auto read = [&]() -> bool {
        // At least two bytes per entity: its id and its value count.
        if (!fr.tick(f.tick) || !fr.count(n, "entity", 2)) return false;
        for (std::uint64_t i = 0; i < n; ++i) {
            EntityUpdate u;
            if (!fr.entity(u.entity) || !fr.values(u.values)) return false;
            f.entities.push_back(std::move(u));
        }
        return fr.finish();
    };
    if (!read()) return base::error("replication updates: " + fr.error);
    return f;
}

}  // namespace net
