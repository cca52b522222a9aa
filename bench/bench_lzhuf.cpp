// LZHUF decoding throughput, in bytes of text produced per second, on a
// 10 MB text of Czech prose in Kamenicky packed once by our encoder; gzip's
// inflate of the same text stands beside it for scale (timed in turn in one
// run; there is no target).

#include "side_by_side.h"

#include "common/issue_writer.h"
#include "common/lzhuf_encoder.h"
#include "issue/lzhuf.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

// Ten mebibytes, that is 10 485 760 bytes; the original text, the decoder's output and the inflate
// buffer are all this size.
constexpr size_t text_bytes = 10 * 1024 * 1024;

// Draws words with a fixed-seed generator, so every run packs the same text; about one word in
// twelve ends a sentence with CR LF, and the last word may be cut off so the result is exactly
// `size` bytes.
std::string prose(size_t size)
{
    const char* words[] = {"\x87l\xa0nek", "str\xa0nka", "obr\xa0zek", "\x9f\xa1slo", "\x8f\x82sko", "hudba",
                           "modul", "\xa7\x82" "dn\xa0", "p\xa9\xa1\x9at\xa1", "kl\xa0vesa", "my\x9ak\xa0",
                           "\x9a" "d\xa0r", "zp\x82t", "\x87" "asopis", "\x9f" "ekne", "a", "v", "na", "se", "je"};
    std::mt19937 random(1);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        out += words[random() % std::size(words)];
        out += random() % 12 == 0 ? ".\r\n" : " ";
    }
    out.resize(size);
    return out;
}

// Holds the text and its two packed forms, so that packing stays outside the timed passes.
struct Fixture {
    std::string text = prose(text_bytes);
    std::string lzhuf = pelda::tools::lzhuf_encode(text);
    std::string gzip = pelda::tools::gzip_bytes(text, 9);
};

const Fixture& fixture()
{
    // Built on the first call and shared by every later one.
    static const Fixture f;
    return f;
}

void LzhufOverGzipInflate(benchmark::State& state)
{
    const Fixture& f = fixture();
    // `inflated` gets its full size up front because inflate writes into the existing bytes.
    std::string text, inflated(f.text.size(), '\0');
    bench::side_by_side(
        state,
        [&] {
            pelda::issue::decode_lzhuf_stream({reinterpret_cast<const uint8_t*>(f.lzhuf.data()), f.lzhuf.size()},
                                              text, false);
            benchmark::DoNotOptimize(text.data());
        },
        [&] {
            z_stream z{};
            // Window bits of 15 plus 16 make zlib expect a gzip header and trailer rather than a
            // raw zlib stream.
            inflateInit2(&z, 15 + 16);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(f.gzip.data()));
            z.avail_in = static_cast<uInt>(f.gzip.size());
            z.next_out = reinterpret_cast<Bytef*>(inflated.data());
            z.avail_out = static_cast<uInt>(inflated.size());
            // One Z_FINISH call is enough because the output buffer already holds the whole text.
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
            benchmark::DoNotOptimize(inflated.data());
        },
        0);
    // Both decoded copies are checked only after the timing, so a wrong decoder fails the
    // benchmark instead of looking fast.
    if (text != f.text || inflated != f.text)
        state.SkipWithError("decoded text differs");
    state.counters["packed_ratio"] = static_cast<double>(f.lzhuf.size()) / static_cast<double>(f.text.size());
    // Bytes / 1e3 / ms gives bytes per microsecond, which equals MB/s; for example, 10 485 760
    // bytes in 50 ms gives about 209.7 MB/s.
    state.counters["ours_mb_per_s"] = static_cast<double>(f.text.size()) / 1e3 / state.counters["ours_ms"];
}
BENCHMARK(LzhufOverGzipInflate)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
