/*
 * Joins the fragments of split messages back into whole ones. add finds or opens the entry of a
 * message, stores the fragment at its index and, once all have arrived, joins the parts in index
 * order and hands them back. held_ is the sum of bytes over the entries, so entries leave only
 * through drop, which keeps it right.
 */
#include "net/reassembly.hpp"

namespace net {

std::optional<Bytes> Reassembly::add(std::uint16_t message, std::uint16_t index, std::uint16_t count, ByteSpan bytes) {
    if (count < 2 || count > kMaxFragments || index >= count || bytes.empty() || bytes.size() > kFragmentSize)
        return std::nullopt;
    if (index + 1 < count && bytes.size() != kFragmentSize) return std::nullopt;
    auto find = [&] {
        std::size_t i = 0;
        while (i < pending_.size() && pending_[i].message != message) ++i;
        return i;
    };
    std::size_t i = find();
    if (i == pending_.size()) {
        if (pending_.size() == kMaxPending) drop(0);  // the oldest gives way
        pending_.push_back({message, count, 0, std::vector<Bytes>(count), 0});
        i = pending_.size() - 1;
    }
    if (pending_[i].count != count) {
        drop(i);
        return std::nullopt;
    }
    // An empty part means not yet received, which works because empty fragments are refused at the
    // top.
    if (!pending_[i].parts[index].empty()) return std::nullopt;  // a duplicate
    // Older unfinished messages give way before this one is refused.
    while (held_ + bytes.size() > kBudget && i > 0) {
        drop(0);
        // Dropping entry 0 moves this message's entry down one place, so i has to follow.
        --i;
    }
    if (held_ + bytes.size() > kBudget) {
        drop(i);
        return std::nullopt;
    }
    Pending& p = pending_[i];
    p.parts[index].assign(bytes.begin(), bytes.end());
    p.bytes += bytes.size();
    held_ += bytes.size();
    if (++p.received < p.count) return std::nullopt;
    Bytes whole;
    whole.reserve(p.bytes);
    for (const Bytes& part : p.parts) whole.insert(whole.end(), part.begin(), part.end());
    drop(i);
    return whole;
}

void Reassembly::forget(std::uint16_t message) {
    for (std::size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].message == message) return drop(i);
}

void Reassembly::drop(std::size_t i) {
    held_ -= pending_[i].bytes;
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace net
