/*
 * Lists a tree and digests it in two stages. The walk keeps its own stack of open folders and
 * collects each regular file below root with its relative text and a size hint; the digests are
 * then computed for the whole batch in one call. Results are joined by index, so the output keeps
 * walk order even though the digesting need not run in that order.
 */
#include "patchkit/walk.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/utf8.hpp"

namespace patchkit::walk {

namespace fs = std::filesystem;

namespace {

// Components that name something: "." and the empty piece of a trailing separator do not.
std::vector<fs::path> parts(const fs::path& p) {
    std::vector<fs::path> out;
    for (const auto& part : p) {
        // "a/./b/" becomes a, b. A ".." is kept as it stands, not resolved.
        if (part.empty() || part == ".") continue;
        out.push_back(part);
    }
    return out;
}

// The path below root as manifest text, or nothing when it does not lie below root.
std::optional<std::string> relative_text(const std::vector<fs::path>& root_parts, const fs::path& p) {
    std::vector<fs::path> mine = parts(p);
    // The length test must come first, since std::equal reads as many pieces from mine as root
    // has; it also rules out root itself. Comparing whole pieces keeps "/g/maps2/x" from counting
    // as below "/g/maps".
    if (mine.size() <= root_parts.size() || !std::equal(root_parts.begin(), root_parts.end(), mine.begin())) {
        return std::nullopt;
    }
    std::string raw;
    for (std::size_t i = root_parts.size(); i < mine.size(); ++i) {
        if (!raw.empty()) raw += '/';
        raw += mine[i].string();
    }
    std::string text = lossy_utf8(raw);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string fail(const fs::path& p, const std::error_code& ec) { return p.string() + ": " + ec.message(); }

struct Listed {
    fs::path path;
    std::string relative;
    std::uint64_t size_hint = 0;
};

// Depth first, in listing order; stops at the first error. Links are never followed, so the walk
// cannot loop or leave the tree.
std::optional<std::string> list(const std::vector<fs::path>& root_parts, const fs::path& folder,
                                std::vector<Listed>& out) {
    std::error_code ec;
    std::vector<fs::directory_iterator> stack;
    stack.emplace_back(folder, ec);
    if (ec) return fail(folder, ec);
    while (!stack.empty()) {
        fs::directory_iterator& it = stack.back();
        if (it == fs::directory_iterator()) {
            stack.pop_back();
            continue;
        }
        const fs::directory_entry& entry = *it;
        // Copied because advancing the iterator changes the entry, and the path is still needed
        // for the error text.
        const fs::path path = entry.path();
        fs::file_status status = entry.symlink_status(ec);
        if (ec) return fail(path, ec);
        if (fs::is_directory(status)) {
            fs::directory_iterator inner(path, ec);
            if (ec) return fail(path, ec);
            // Step the parent past this folder before the push: push_back may reallocate the stack
            // and leave the reference dangling, and once the subfolder is popped the walk must
            // resume at the next sibling.
            it.increment(ec);
            if (ec) return fail(path.parent_path(), ec);
            stack.push_back(std::move(inner));
            continue;
        }
        if (fs::is_regular_file(status)) {
            if (auto rel = relative_text(root_parts, path)) {
                // A failed size query does not end the walk: the hint becomes 0 and the error is
                // cleared.
                std::uint64_t size = entry.file_size(ec);
                out.push_back(Listed{path, std::move(*rel), ec ? 0 : size});
                ec.clear();
            }
        }
        it.increment(ec);
        if (ec) return fail(path.parent_path(), ec);
    }
    return std::nullopt;
}

}  // namespace

base::Status scan(const fs::path& root, const fs::path& folder, std::vector<Found>& out) {
    std::vector<Listed> listed;
    // Held back, not returned at once: if files a and b are listed and then folder c cannot be
    // opened, a and b are still digested and appended before c's error is returned.
    std::optional<std::string> list_error = list(parts(root), folder, listed);

    std::vector<fs::path> paths;
    std::vector<std::uint64_t> sizes;
    paths.reserve(listed.size());
    sizes.reserve(listed.size());
    for (const auto& l : listed) {
        paths.push_back(l.path);
        sizes.push_back(l.size_hint);
    }
    auto digests = digest::file_digests(paths, sizes);

    // Everything up to the first failure, in walk order; a listing error comes after every file
    // listed before it.
    out.reserve(out.size() + listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!digests[i].ok()) return std::move(digests[i]).take_error();
        out.push_back(Found{std::move(listed[i].path), std::move(listed[i].relative), std::move(*digests[i])});
    }
    if (list_error) return base::error(std::move(*list_error));
    return {};
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // A positive n is the length of a valid sequence, otherwise -n is the number of bytes one
        // U+FFFD replaces. "a", 0xFF, "b" gives "a", U+FFFD, "b".
        const int n = base::utf8_sequence(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out += "\xEF\xBF\xBD";
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

}  // namespace patchkit::walk
