// start_worker's template body (kept out of the declarations).
#pragma once

#include <system_error>
#include <thread>

namespace client::login {

template <class T>
oneshot::Receiver<T> start_worker(std::function<T()> body, T on_no_thread) {
    auto [tx, rx] = oneshot::channel<T>();
    auto shared_tx = std::make_shared<oneshot::Sender<T>>(std::move(tx));
    try {
        std::thread([shared_tx, body = std::move(body)]() mutable {
            // A body that throws ends without an answer; the closed channel tells the starter.
            try {
                shared_tx->send(body());
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error&) {
        shared_tx->send(std::move(on_no_thread));
    }
    return std::move(rx);
}

}  // namespace client::login
