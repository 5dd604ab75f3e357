// Table-driven checks of a data-file entry or loader: each case is a text with either the error
// message it must fail with or a check of the value it must read into.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shared/ron.hpp"

namespace file_cases {

template <class T>
struct Case {
    std::string_view name;
    std::string text;
    std::string error;  // the expected message; empty when the text must read
    std::function<void(const T&)> check = {};
};

// A reader's error as a case gives it (a loader's line of text, or a reader's message without
// its place) and in full for the failure report.
inline const std::string& case_message(const std::string& e) { return e; }
inline const std::string& case_message(const shared::ron::Error& e) { return e.message; }
inline const std::string& full_text(const std::string& e) { return e; }
inline std::string full_text(const shared::ron::Error& e) { return e.text(); }

// Runs a file entry (returning ron::Parsed<T>) or a loader that also checks what it read
// (returning base::Result<T>) over the cases.
template <class T, class Got>
void run(Got (*read)(std::string_view), const std::vector<Case<T>>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        auto got = read(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(got.ok()) << full_text(got.error());
            if (got.ok() && c.check) {
                c.check(got.value());
            }
        } else {
            EXPECT_FALSE(got.ok()) << "read without error";
            if (!got.ok()) {
                EXPECT_EQ(case_message(got.error()), c.error) << full_text(got.error());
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
