// write_gif against giflib's encoder (EGifPutLine) on the same 640x640
// picture of forty text rows drawn with the reader's font: the time of one
// whole file each, and the file sizes as counters.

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

void BM_write_gif(benchmark::State& state)
{
    const std::vector<uint8_t>& pixels = picture();
    const std::string name = output_name(state, "ours");
    const exporter::GifPicture gif{width, height, false, 0, 4, exporter::text_palette};
    for (auto _ : state)
        exporter::write_gif(name, gif, [&](int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; });
    if (state.range(0) == 0)
        state.counters["bytes"] = file_size(name);
    remove_output(name);
}
BENCHMARK(BM_write_gif)->Arg(0)->Arg(1)->ArgName("devnull")->Unit(benchmark::kMicrosecond);

void BM_giflib_EGifPutLine(benchmark::State& state)
{
    std::vector<uint8_t> pixels = picture();
    const std::string name = output_name(state, "giflib");
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        const exporter::PaletteEntry& e = exporter::text_palette[static_cast<size_t>(i)];
        colours[i] = {static_cast<GifByteType>(e[0] * 4), static_cast<GifByteType>(e[1] * 4),
                      static_cast<GifByteType>(e[2] * 4)};
    }
    for (auto _ : state) {
        int error = 0;
        GifFileType* file = EGifOpenFileName(name.c_str(), false, &error);
        ColorMapObject* map = GifMakeMapObject(16, colours);
        if (file == nullptr || map == nullptr) {
            state.SkipWithError("giflib could not start a file");
            break;
        }
        EGifPutScreenDesc(file, width, height, 4, 0, map);
        EGifPutImageDesc(file, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y)
            EGifPutLine(file, pixels.data() + static_cast<size_t>(y) * width, width);
        EGifCloseFile(file, &error);
        GifFreeMapObject(map);
    }
    if (state.range(0) == 0)
        state.counters["bytes"] = file_size(name);
    remove_output(name);
}
BENCHMARK(BM_giflib_EGifPutLine)->Arg(0)->Arg(1)->ArgName("devnull")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
