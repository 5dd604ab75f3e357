// Typed message queues with two buffers. The app swaps the buffers of every registered message
// type at the start of a frame that follows a fixed tick (App::update), dropping the older, so
// a message stays readable at least until the end of the frame after the next tick. Each
// reader keeps its own cursor, so it sees every message once and in order, provided it runs
// every frame or, in the fixed schedules, every tick.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class Messages {
public:
    void write(T message) { current_.push_back(std::move(message)); }

    // The older buffer's messages go; those written since the last update become the older.
    void update() {
        std::swap(previous_, current_);
        current_.clear();
        previous_start_ = current_start_;
        current_start_ = previous_start_ + previous_.size();
    }
    // Drops every message now; readers skip to what is written next.
    void clear() {
        std::uint64_t next = next_id();
        previous_start_ = current_start_ = next;
        previous_.clear();
        current_.clear();
    }

    std::size_t len() const { return previous_.size() + current_.size(); }
    bool empty() const { return len() == 0; }

    // Message ids count every message ever written; ids in [oldest_id, next_id) are held.
    std::uint64_t oldest_id() const { return previous_start_; }
    std::uint64_t next_id() const { return current_start_ + current_.size(); }
    const T& at_id(std::uint64_t id) const {
        return id < current_start_ ? previous_[id - previous_start_] : current_[id - current_start_];
    }

private:
    std::vector<T> previous_;
    std::vector<T> current_;
    std::uint64_t previous_start_ = 0;
    std::uint64_t current_start_ = 0;
};

// The held messages from a reader's position on, in order.
template <class T>
class MessageRange {
public:
    class iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Messages<T>* m, std::uint64_t id) : m_(m), id_(id) {}
        const T& operator*() const { return m_->at_id(id_); }
        const T* operator->() const { return &m_->at_id(id_); }
        iterator& operator++() {
            ++id_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++id_;
            return old;
        }
        bool operator==(const iterator& o) const { return id_ == o.id_; }

    private:
        const Messages<T>* m_ = nullptr;
        std::uint64_t id_ = 0;
    };

    MessageRange(const Messages<T>* m, std::uint64_t from, std::uint64_t to) : m_(m), from_(from), to_(to) {}
    iterator begin() const { return iterator(m_, from_); }
    iterator end() const { return iterator(m_, to_); }
    std::size_t size() const { return static_cast<std::size_t>(to_ - from_); }
    bool empty() const { return from_ == to_; }

private:
    const Messages<T>* m_;
    std::uint64_t from_;
    std::uint64_t to_;
};

// A reader's position in one message queue.
template <class T>
class MessageCursor {
public:
    // The messages not read yet; they count as read from now on.
    MessageRange<T> read(const Messages<T>& m) {
        std::uint64_t from = std::max(next_, m.oldest_id());
        next_ = m.next_id();
        return MessageRange<T>(&m, from, next_);
    }
    std::size_t unread(const Messages<T>& m) const {
        return static_cast<std::size_t>(m.next_id() - std::max(next_, m.oldest_id()));
    }
    void skip_all(const Messages<T>& m) { next_ = m.next_id(); }

private:
    std::uint64_t next_ = 0;
};

// System parameter: writes messages of one type.
template <class T>
class MessageWriter {
public:
    explicit MessageWriter(Messages<T>* m) : m_(m) {}
    void write(T message) { m_->write(std::move(message)); }

private:
    Messages<T>* m_;
};

// System parameter: reads messages of one type with the system's own cursor.
template <class T>
class MessageReader {
public:
    MessageReader(const Messages<T>* m, MessageCursor<T>* cursor) : m_(m), cursor_(cursor) {}
    MessageRange<T> read() { return cursor_->read(*m_); }
    std::size_t len() const { return cursor_->unread(*m_); }
    bool empty() const { return len() == 0; }
    // Marks everything held as read without looking at it.
    void clear() { cursor_->skip_all(*m_); }

private:
    const Messages<T>* m_;
    MessageCursor<T>* cursor_;
};

}  // namespace engine
