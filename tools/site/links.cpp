// The links and pictures of the pages we wrote, read back from the pages
// themselves, so that the check sees what a browser will see.

#include "site/site.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace pelda::site {

namespace {

// The entities our pages write in attribute values.
std::string decode_entities(const std::string& value)
{
    // The table is applied in one pass, so a decoded '&' is never read again: "&amp;lt;" becomes
    // "&lt;", not "<". Any other '&' sequence is copied as it stands.
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
            // compare takes at most the entity's length from position i, so near the end of the
            // value a shorter remainder simply fails to match.
            if (value.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                out += c;
                i += std::char_traits<char>::length(entity);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += value[i++];
    }
    return out;
}

// Returns -1 for any character that is not a hex digit, which percent_decoded uses as its test.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(const std::string& path)
{
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it; for example "%2F" becomes '/',
        // while "%zz" or a trailing "%2" is kept as literal text.
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

} // namespace

// Each '<' … '>' span is treated as one tag, and the href and src values of every tag are
// collected in page order.
std::vector<std::string> page_targets(const std::string& html)
{
    std::vector<std::string> targets;
    const std::string_view page(html);
    for (size_t start = page.find('<'); start != std::string_view::npos; start = page.find('<', start + 1)) {
        const size_t end = page.find('>', start);
        if (end == std::string_view::npos)
            break;
        const std::string_view tag = page.substr(start, end - start);
        // The next search for '<' then starts after this tag's '>'.
        start = end;
        if (tag.find('=') == std::string_view::npos)
            continue;
        // The attributes in the order they stand in the tag; each must
        // follow white space ("data-href" is none of them).
        std::vector<std::pair<size_t, size_t>> found; // value start, value end
        for (std::string_view name : {std::string_view("href=\""), std::string_view("src=\"")}) {
            for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
                // at is at least 1, because the tag starts with '<' and neither name does, so
                // tag[at - 1] is always inside the tag.
                if (!std::isspace(static_cast<unsigned char>(tag[at - 1])))
                    continue;
                const size_t value = at + name.size();
                const size_t close = tag.find('"', value);
                // No later occurrence could have a closing quote either, so the search for this
                // name stops.
                if (close == std::string_view::npos)
                    break;
                found.emplace_back(value, close);
            }
        }
        // Sorting by value start puts the href and src values back in the order they stand in the
        // tag.
        std::sort(found.begin(), found.end());
        for (const auto& [value, close] : found)
            targets.push_back(decode_entities(std::string(tag.substr(value, close - value))));
    }
    return targets;
}

// Returns only targets that name a file of this site, without query or fragment, and
// percent-decoded. Fragments, protocol-relative links and links with a scheme give nullopt.
std::optional<std::string> local_target(const std::string& target)
{
    if (target.empty() || target.front() == '#' || target.starts_with("//"))
        return std::nullopt;
    // A scheme ("http:", "javascript:") comes before any '/', '?' or '#'.
    const size_t colon = target.find(':');
    // When none of "/?#" occurs, find_first_of gives npos, so any colon counts as a scheme. In
    // "a/b:c" the colon follows '/', so that target stays local.
    if (colon != std::string::npos && colon < target.find_first_of("/?#"))
        return std::nullopt;
    const std::string path = target.substr(0, target.find_first_of("?#"));
    // A target such as "?x" leaves an empty path.
    if (path.empty())
        return std::nullopt;
    return percent_decoded(path);
}

// Targets of the form "../name" are added to root_targets for a check elsewhere. Any other local
// target is dead unless it names a regular file directly in folder.
std::vector<std::string> dead_targets(const std::string& folder, const std::string& html,
                                      std::set<std::string>& root_targets)
{
    std::vector<std::string> dead;
    for (const std::string& target : page_targets(html)) {
        const std::optional<std::string> path = local_target(target);
        if (!path)
            continue;
        // "../index.html" adds "index.html". "../a/b", "../" and "../.." fail this test and are
        // then reported as dead by the '/' or ".." check below.
        if (path->starts_with("../") && path->find('/', 3) == std::string::npos && path->size() > 3 &&
            *path != "../..") {
            root_targets.insert(path->substr(3));
            continue;
        }
        if (path->find('/') != std::string::npos || *path == ".." || !stamp_of(folder + "/" + *path))
            dead.push_back(target);
    }
    return dead;
}

} // namespace pelda::site
