#include "viewers/palette_generation.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pelda::viewers {

namespace {

constexpr uint32_t bucket_count = 1031; // a prime above the 4096/4 reduced colours a picture usually has
constexpr int popular_candidates = 512;
constexpr int reserved_duplicate_window = 50;
constexpr int close_enough = 2;
constexpr int no_distance_yet = 10000;

struct ColourCount {
    uint32_t colour; // reduced: 4 bits per channel in the low nibble of each byte
    uint32_t count;
};

using CountTable = std::vector<std::vector<ColourCount>>;

uint32_t reduce(uint32_t pixel)
{
    return (pixel & 0xF0F0F0u) >> 4;
}

int distance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        d += std::abs(static_cast<int>((a >> shift) & 15) - static_cast<int>((b >> shift) & 15));
    return d;
}

// Counts the colours, each bucket keeping first-seen order; then sorts each
// bucket by count, highest first, equal counts staying in that order.
CountTable count_colours(const uint32_t* pixels, size_t count)
{
    CountTable table(bucket_count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t colour = reduce(pixels[i]);
        auto& bucket = table[colour % bucket_count];
        auto it = std::find_if(bucket.begin(), bucket.end(), [colour](const ColourCount& c) { return c.colour == colour; });
        if (it != bucket.end())
            ++it->count;
        else
            bucket.push_back({colour, 1});
    }
    for (auto& bucket : table)
        std::stable_sort(bucket.begin(), bucket.end(),
                         [](const ColourCount& a, const ColourCount& b) { return a.count > b.count; });
    return table;
}

// Appends the most frequent colours, each step taking the highest count
// among the buckets' next nodes (the lowest bucket on a tie).
void take_popular(const CountTable& table, std::vector<uint32_t>& list, size_t capacity)
{
    std::vector<size_t> cursor(bucket_count, 0);
    while (list.size() < capacity) {
        int best = -1;
        uint32_t best_count = 0;
        for (uint32_t b = 0; b < bucket_count; ++b) {
            if (cursor[b] < table[b].size() && table[b][cursor[b]].count > best_count) {
                best = static_cast<int>(b);
                best_count = table[b][cursor[b]].count;
            }
        }
        if (best < 0)
            return;
        list.push_back(table[static_cast<size_t>(best)][cursor[static_cast<size_t>(best)]++].colour);
    }
}

// Drops popular colours equal to a reserved one, looking at the 50 list
// positions after the reserved colours.
void remove_reserved_duplicates(std::vector<uint32_t>& list, size_t reserved)
{
    for (size_t r = 0; r < reserved; ++r) {
        size_t i = reserved;
        while (i < reserved + reserved_duplicate_window && i < list.size()) {
            if (distance(list[r], list[i]) == 0)
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }
}

int distance_to_chosen(const std::vector<uint32_t>& list, size_t chosen, uint32_t colour)
{
    int smallest = no_distance_yet;
    for (size_t i = 0; i < chosen && smallest > close_enough; ++i)
        smallest = std::min(smallest, distance(list[i], colour));
    return smallest;
}

// Index of the largest distance above `floor` in [from, to), earliest on a tie; -1 if none.
int farthest(const std::vector<int>& distances, size_t from, size_t to, int floor)
{
    int best = -1, best_distance = floor;
    for (size_t j = from; j < to; ++j) {
        if (distances[j] > best_distance) {
            best = static_cast<int>(j);
            best_distance = distances[j];
        }
    }
    return best;
}

// Replaces the candidates from position `popular` on by farthest-point
// picks; `colours` has room for every position up to 255.
void pick_farthest(std::vector<uint32_t>& colours, size_t total, size_t popular)
{
    std::vector<int> distances(colours.size(), 0);
    for (size_t c = popular; c < total; ++c)
        distances[c] = distance_to_chosen(colours, popular, colours[c]);
    int first = farthest(distances, popular, total, -1);
    colours[popular] = colours[static_cast<size_t>(first)];
    distances[static_cast<size_t>(first)] = 0;
    for (size_t i = popular + 1; i < 256; ++i) {
        for (size_t j = i + 1; j < total; ++j)
            distances[j] = std::min(distances[j], distance(colours[j], colours[i - 1]));
        int pick = farthest(distances, i + 1, total, 0);
        if (pick < 0) {
            colours[i] = colours[i - 1];
            continue;
        }
        colours[i] = colours[static_cast<size_t>(pick)];
        distances[static_cast<size_t>(pick)] = 0;
    }
}

void fill_palette(const std::vector<uint32_t>& colours, size_t total, size_t reserved, DacPalette& palette,
                  const ReservedFlags& flags)
{
    size_t used = std::min<size_t>(total, 256);
    size_t next = reserved;
    for (size_t index = 0; index < 256; ++index) {
        if (flags[index] != 0)
            continue;
        uint32_t colour = index < used && next < colours.size() ? colours[next++] : 0;
        palette[3 * index] = static_cast<uint8_t>(((colour >> 16) & 15) * 4);
        palette[3 * index + 1] = static_cast<uint8_t>(((colour >> 8) & 15) * 4);
        palette[3 * index + 2] = static_cast<uint8_t>((colour & 15) * 4);
    }
}

} // namespace

int generate_palette(const uint32_t* pixels, size_t count, DacPalette& palette, const ReservedFlags& reserved)
{
    std::vector<uint32_t> list;
    for (size_t i = 0; i < 256; ++i) {
        if (reserved[i] != 0) {
            auto channel = [&](size_t c) { return static_cast<uint32_t>(palette[3 * i + c] >> 2) & 15; };
            list.push_back(channel(0) << 16 | channel(1) << 8 | channel(2));
        }
    }
    const size_t r = list.size();
    take_popular(count_colours(pixels, count), list, r + popular_candidates);
    const size_t t0 = list.size();
    size_t popular = 256 - (256 - r) / 10;
    remove_reserved_duplicates(list, r);
    size_t total = list.size();
    if (r > 150 && t0 > total + 50)
        popular = r;
    // Zero-initialised working room for every position the picks may write.
    std::vector<uint32_t> colours(r + popular_candidates, 0);
    std::copy(list.begin(), list.end(), colours.begin());
    if (total > popular)
        pick_farthest(colours, total, popular);
    fill_palette(colours, total, r, palette, reserved);
    return 0;
}

} // namespace pelda::viewers
