// Table-driven checks of a data-file entry: each case is a text with either the error message
// it must fail with or a check of the value it must read into.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shared/ron.hpp"

namespace file_cases {

template <class T>
struct Case {
    std::string_view name;
    std::string text;
    std::string error;  // the expected message; empty when the text must read
    std::function<void(const T&)> check = {};
};

template <class T>
void run(shared::ron::Parsed<T> (*parse)(std::string_view), const std::vector<Case<T>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        auto got = parse(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(got.ok()) << got.error().text();
            if (got.ok() && c.check) {
                c.check(got.value());
            }
        } else {
            EXPECT_FALSE(got.ok()) << "read without error";
            if (!got.ok()) {
                EXPECT_EQ(got.error().message, c.error) << got.error().text();
            }
        }
    }
}

// A file of the sample installation, by its path under assets/.
inline std::string asset_text(std::string_view path) {
    std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/" + std::string(path), std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot open assets/" << path;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace file_cases
