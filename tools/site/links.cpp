// The links and pictures of the pages we wrote, read back from the pages
// themselves, so that the check sees what a browser will see.

#include "site/site.h"

#include <cctype>

namespace pelda::site {

namespace {

// The entities our pages write in attribute values.
std::string decode_entities(const std::string& value)
{
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        for (const auto& [entity, c] : entities) {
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
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

bool attribute_starts(const std::string& html, size_t at, const char* name)
{
    const size_t length = std::char_traits<char>::length(name);
    if (at == 0 || !std::isspace(static_cast<unsigned char>(html[at - 1])))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (at + i >= html.size() || std::tolower(static_cast<unsigned char>(html[at + i])) != name[i])
            return false;
    return true;
}

} // namespace

std::vector<std::string> page_targets(const std::string& html)
{
    std::vector<std::string> targets;
    bool in_tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        if (!in_tag)
            continue;
        for (const char* name : {"href=\"", "src=\""}) {
            if (!attribute_starts(html, i, name))
                continue;
            const size_t start = i + std::char_traits<char>::length(name);
            const size_t end = html.find('"', start);
            if (end == std::string::npos)
                return targets;
            targets.push_back(decode_entities(html.substr(start, end - start)));
            i = end;
            break;
        }
    }
    return targets;
}

std::optional<std::string> local_target(const std::string& target)
{
    if (target.empty() || target.front() == '#' || target.starts_with("//"))
        return std::nullopt;
    // A scheme ("http:", "javascript:") comes before any '/', '?' or '#'.
    const size_t colon = target.find(':');
    if (colon != std::string::npos && colon < target.find_first_of("/?#"))
        return std::nullopt;
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (path.empty())
        return std::nullopt;
    return percent_decoded(path);
}

std::vector<std::string> dead_targets(const std::string& folder, const std::string& html,
                                      std::set<std::string>& root_targets)
{
    std::vector<std::string> dead;
    for (const std::string& target : page_targets(html)) {
        const std::optional<std::string> path = local_target(target);
        if (!path)
            continue;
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
