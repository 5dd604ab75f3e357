// The account binding window's state and whether the account in play is a guest's.
#pragma once

namespace client::account_ui {

// Resource: the binding window shows while `open` is set.
struct BindView {
    bool open = false;
};

// Resource: set while the account in play is a guest account.
struct GuestAccount {
    bool guest = false;
};

}  // namespace client::account_ui
