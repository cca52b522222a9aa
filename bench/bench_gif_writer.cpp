// write_gif against giflib's encoder (EGifPutLine) on the same 640x640
// picture of forty text rows drawn with the reader's font, timed in turn in
// one run: the time of one whole file each (target: at most 0.8 of giflib's)
// and the file sizes (target: ours within 1% of giflib's).

#include "side_by_side.h"

#include "display/font.h"
#include "export/gif_writer.h"
#include "export/html.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace pelda;

constexpr int width = 640;
constexpr int text_rows = 40;
constexpr int height = text_rows * 16;

// Forty rows of an article: words in a few colours, a framed heading and a
// line of shading, as the converter meets them in picture rows.
std::vector<uint8_t> text_picture()
{
    const std::string words = "Pelda \xA0\x87\xA1st \x9F\x82 \xA9\x87 disk obr\xA0zek text \x91lut\x98 modr\x98 ";
    const display::FontTable& font = display::font_table();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int row = 0; row < text_rows; ++row) {
        for (int column = 0; column < 80; ++column) {
            uint8_t c = static_cast<uint8_t>(words[static_cast<size_t>(row * 7 + column) % words.size()]);
            if (row % 10 == 0)
                c = column == 0 ? 0xC9 : column == 79 ? 0xBB : 0xCD;
            if (row % 10 == 5)
                c = 0xB1;
            const auto foreground = static_cast<uint8_t>(7 + (row * 3 + column / 9) % 9);
            const uint8_t background = row % 10 == 0 ? 1 : 0;
            for (int y = 0; y < 16; ++y) {
                const uint8_t bits = font[c * 16u + static_cast<unsigned>(y)];
                for (int b = 0; b < 8; ++b)
                    pixels[static_cast<size_t>((row * 16 + y) * width + column * 8 + b)] =
                        (bits >> (7 - b)) & 1 ? foreground : background;
            }
        }
    }
    return pixels;
}

const std::vector<uint8_t>& picture()
{
    static const std::vector<uint8_t> p = text_picture();
    return p;
}

std::string temporary_name(const char* stem)
{
    return "/tmp/pelda-bench-" + std::string(stem) + "-" + std::to_string(getpid()) + ".gif";
}

double file_size(const std::string& name)
{
    struct stat s {};
    return stat(name.c_str(), &s) == 0 ? static_cast<double>(s.st_size) : 0.0;
}

// Files in /tmp, as the converter writes them; and into /dev/null, which
// leaves out the file system's waits and shows the coders alone.
std::string output_name(const benchmark::State& state, const char* stem)
{
    return state.range(0) == 0 ? temporary_name(stem) : "/dev/null";
}

void remove_output(const std::string& name)
{
    if (name != "/dev/null")
        std::remove(name.c_str());
}

void write_ours(const std::string& name, const std::vector<uint8_t>& pixels)
{
    const exporter::GifPicture gif{width, height, false, 0, 4, exporter::text_palette};
    exporter::write_gif(name, gif, [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; });
}

bool write_giflib(const std::string& name, const std::vector<uint8_t>& pixels, const GifColorType (&colours)[16])
{
    int error = 0;
    GifFileType* file = EGifOpenFileName(name.c_str(), false, &error);
    ColorMapObject* map = GifMakeMapObject(16, colours);
    if (file == nullptr || map == nullptr)
        return false;
    EGifPutScreenDesc(file, width, height, 4, 0, map);
    EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
    for (int y = 0; y < height; ++y)
        EGifPutLine(file, const_cast<GifPixelType*>(pixels.data() + static_cast<size_t>(y) * width), width);
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return true;
}

void GifWriterOverGiflib(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = picture();
    const std::string ours_name = output_name(state, "ours"), peer_name = output_name(state, "giflib");
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        const exporter::PaletteEntry& e = exporter::text_palette[static_cast<size_t>(i)];
        colours[i] = {static_cast<GifByteType>(e[0] * 4), static_cast<GifByteType>(e[1] * 4),
                      static_cast<GifByteType>(e[2] * 4)};
    }
    bool peer_ok = true;
    bench::side_by_side(
        state, [&] { write_ours(ours_name, pixels); },
        [&] { peer_ok = write_giflib(peer_name, pixels, colours) && peer_ok; }, 0.8);
    if (!peer_ok)
        state.SkipWithError("giflib could not start a file");
    if (state.range(0) == 0) {
        const double ours_bytes = file_size(ours_name), peer_bytes = file_size(peer_name);
        state.counters["ours_bytes"] = ours_bytes;
        state.counters["peer_bytes"] = peer_bytes;
        state.counters["size_ratio"] = peer_bytes > 0 ? ours_bytes / peer_bytes : 0;
    }
    remove_output(ours_name);
    remove_output(peer_name);
}
BENCHMARK(GifWriterOverGiflib)->Arg(0)->Arg(1)->ArgName("devnull")->Iterations(51)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
