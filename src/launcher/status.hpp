// What the launcher is doing, shared between the window and the update worker.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <variant>

namespace launcher::status {

struct Checking {
    bool operator==(const Checking&) const = default;
};
struct Downloading {
    std::uint64_t done = 0;   // bytes
    std::uint64_t total = 0;  // bytes
    std::string file;         // manifest path of the file being fetched
    bool operator==(const Downloading&) const = default;
};
struct Ready {
    std::uint64_t updated = 0;  // files the check replaced
    bool operator==(const Ready&) const = default;
};
struct Restart {
    bool operator==(const Restart&) const = default;
};
struct Failed {
    std::string key;  // language key of the message shown
    std::string detail;
    bool can_play = false;
    bool operator==(const Failed&) const = default;
};

using LauncherStatus = std::variant<Checking, Downloading, Ready, Restart, Failed>;

// The form written on standard error: "Ready { updated: 3 }", "Restart",
// Failed { key: "launcher.offline", detail: "...", can_play: true }.
std::string debug_form(const LauncherStatus& status);

// Texts quoted and escaped for debug_form.
std::string quoted(std::string_view text);

// The record the window and the update worker share. Each value has its own lock, held only to
// copy or replace it.
class SharedState {
public:
    explicit SharedState(std::string download_page) : download_page_(std::move(download_page)) {}

    LauncherStatus status() const {
        std::lock_guard lock(status_mutex_);
        return status_;
    }
    void set_status(LauncherStatus s) {
        std::lock_guard lock(status_mutex_);
        status_ = std::move(s);
    }
    std::string download_page() const {
        std::lock_guard lock(page_mutex_);
        return download_page_;
    }
    void set_download_page(std::string page) {
        std::lock_guard lock(page_mutex_);
        download_page_ = std::move(page);
    }

private:
    mutable std::mutex page_mutex_;
    std::string download_page_;
    mutable std::mutex status_mutex_;
    LauncherStatus status_ = Checking{};
};

}  // namespace launcher::status
