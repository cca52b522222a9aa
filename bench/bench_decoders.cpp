// Our GIF and PNG decoders side by side with giflib and libpng, on the same
// bytes in one run. Targets: our PNG at most 1.0 times libpng's time, our
// GIF at most 0.5 times giflib's. The pictures are made here, once: a
// smooth photo-like pattern with some noise, 1024 x 768, written by libpng
// (default filters and compression) and by giflib (a 256-colour palette).

#include "viewers/gif_decoder.h"
#include "viewers/png_reader.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int width = 1024, height = 768;

uint8_t channel(int x, int y, int k, uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    double v = 128 + 60 * std::sin(x * (0.011 + 0.004 * k) + y * 0.007) + 50 * std::cos(y * (0.013 - 0.003 * k));
    v += static_cast<int>((seed >> 16) % 9) - 4;
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

std::vector<uint8_t> make_rgb()
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3 + static_cast<size_t>(k)] =
                    channel(x, y, k, seed);
    return rgb;
}

// ---- making the files -------------------------------------------------------------

void append_to_string(png_structp png, png_bytep data, png_size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

std::string write_png(const std::vector<uint8_t>& rgb, bool interlaced)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to_string, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

int append_gif(GifFileType* gif, const GifByteType* data, int size)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return size;
}

// A 3-3-2 palette: 256 colours, every one used.
std::string write_gif(const std::vector<uint8_t>& rgb)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = {static_cast<GifByteType>((i >> 5) * 36), static_cast<GifByteType>(((i >> 2) & 7) * 36),
                          static_cast<GifByteType>((i & 3) * 85)};
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 3;
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
        }
        EGifPutLine(gif, line.data(), width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

struct Files {
    std::string png, png_interlaced, gif;
};

const Files& files()
{
    static const Files f = [] {
        std::vector<uint8_t> rgb = make_rgb();
        return Files{write_png(rgb, false), write_png(rgb, true), write_gif(rgb)};
    }();
    return f;
}

// ---- PNG ----------------------------------------------------------------------------

void ours_png(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
        pelda::viewers::PngRecord record;
        if (pelda::viewers::read_png(f, record) != pelda::viewers::png_ok)
            state.SkipWithError("our PNG decode failed");
        std::fclose(f);
        benchmark::DoNotOptimize(record.pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 3);
}

struct MemoryReader {
    const std::string* bytes;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep into, png_size_t size)
{
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (r->at + size > r->bytes->size())
        png_error(png, "end of data");
    std::memcpy(into, r->bytes->data() + r->at, size);
    r->at += size;
}

void libpng(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        MemoryReader reader{&bytes, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_set_read_fn(png, &reader, read_from_memory);
        png_read_info(png, info);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        size_t row_bytes = png_get_rowbytes(png, info);
        std::vector<uint8_t> pixels(row_bytes * height);
        std::vector<png_bytep> rows(height);
        for (int y = 0; y < height; ++y)
            rows[static_cast<size_t>(y)] = pixels.data() + static_cast<size_t>(y) * row_bytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 3);
}

void BM_Png_Ours(benchmark::State& state) { ours_png(state, files().png); }
void BM_Png_Libpng(benchmark::State& state) { libpng(state, files().png); }
void BM_PngInterlaced_Ours(benchmark::State& state) { ours_png(state, files().png_interlaced); }
void BM_PngInterlaced_Libpng(benchmark::State& state) { libpng(state, files().png_interlaced); }

// ---- GIF ----------------------------------------------------------------------------

// Both sides end with the whole picture in memory, as DGifSlurp does.
void BM_Gif_Ours(benchmark::State& state)
{
    const std::string& bytes = files().gif;
    std::vector<uint8_t> picture;
    pelda::viewers::GifSink sink{};
    sink.user = &picture;
    sink.image = [](void* user, const pelda::viewers::GifImageInfo& info, const pelda::viewers::RgbPalette&) {
        static_cast<std::vector<uint8_t>*>(user)->resize(static_cast<size_t>(info.width) *
                                                         static_cast<size_t>(info.height));
        return true;
    };
    sink.row = [](void* user, int row, const uint8_t* indices, int w) {
        std::memcpy(static_cast<std::vector<uint8_t>*>(user)->data() + static_cast<size_t>(row) * static_cast<size_t>(w),
                    indices, static_cast<size_t>(w));
    };
    for (auto _ : state) {
        pelda::viewers::RgbPalette palette{};
        if (pelda::viewers::decode_gif_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink,
                                              palette) != pelda::viewers::GifResult::Done)
            state.SkipWithError("our GIF decode failed");
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

int read_gif_memory(GifFileType* gif, GifByteType* into, int size)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(size), r->bytes->size() - r->at);
    std::memcpy(into, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

void BM_Gif_Giflib(benchmark::State& state)
{
    const std::string& bytes = files().gif;
    for (auto _ : state) {
        MemoryReader reader{&bytes, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, read_gif_memory, &error);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK)
            state.SkipWithError("giflib decode failed");
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height);
}

BENCHMARK(BM_Png_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Png_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngInterlaced_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngInterlaced_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gif_Giflib)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
