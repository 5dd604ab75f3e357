// A one-shot channel: a worker thread sends one answer, a frame-loop system polls for it without
// blocking. A sender dropped without sending closes the channel, so a worker that dies without an
// answer is seen as such instead of leaving its starter waiting forever.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace client::oneshot {

template <class T>
struct State {
    std::mutex mutex;
    std::optional<T> value;
    bool closed = false;  // the sender is gone (after sending or without)
    bool receiver_gone = false;
};

template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<State<T>> s) : state_(std::move(s)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    // Hands the answer over; ignored when the receiver is gone or an answer was already sent.
    void send(T value) {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_gone && !state_->closed) state_->value = std::move(value);
        }
        close();
    }

private:
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_.reset();
    }
    std::shared_ptr<State<T>> state_;
};

// What a poll finds.
template <class T>
struct Poll {
    std::optional<T> value;  // the answer, taken out of the channel
    bool closed = false;     // no answer will ever come (the sender ended without one)
};

template <class T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<State<T>> s) : state_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
    }

    // Never blocks longer than the sender's own hand-over.
    Poll<T> try_take() {
        Poll<T> out;
        if (!state_) return {std::nullopt, true};
        std::lock_guard lock(state_->mutex);
        if (state_->value) {
            out.value = std::move(state_->value);
            state_->value.reset();
            state_->closed = true;
        } else {
            out.closed = state_->closed;
        }
        return out;
    }

private:
    std::shared_ptr<State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto s = std::make_shared<State<T>>();
    return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace client::oneshot
