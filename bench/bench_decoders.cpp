// Our GIF, PNG and JPEG decoders side by side with giflib, libpng and
// libjpeg-turbo: the same bytes, the same pixels out, timed in turn in one
// run (side_by_side.h). The pictures are made here once, from one photo-like
// picture (photo.h), and written by the peers' own encoders.
//
// Targets, as ratios of our median to the peer's median:
// - PNG (8-bit RGB rows): at most 0.85 of libpng reading from memory.
// - GIF (the whole picture's colour indices in memory, allocated for each
//   picture on both sides): at most 0.5 of DGifSlurp.
// - JPEG (0x00RRGGBB pixels): at most 1.05 of libjpeg-turbo reading the same
//   bytes from memory and writing four-byte pixels straight into the picture
//   (its padding byte, which it sets to 0xFF, cleared while the rows are in
//   the cache). Ours reads the picture the way the viewer does
//   (decode_jpeg_at): from the issue file at the picture's offset.

#include "photo.h"
#include "side_by_side.h"

#include "platform/files.h"
#include "viewers/byte_source.h"
#include "viewers/gif_decoder.h"
#include "viewers/jpeg_decoder.h"
#include "viewers/png_reader.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

namespace {

// Every decode benchmark below runs exactly this many iterations; 21 is odd, so the list of pass
// times has a single middle value.
constexpr int decode_passes = 21;

const bench::RgbPicture& photo_640x480()
{
    // A function-local static, so the picture is made once, on first use, and shared by every PNG,
    // GIF and JPEG benchmark that asks for it; the three pictures differ only in make_photo's
    // arguments.
    static const bench::RgbPicture p = bench::make_photo(640, 480, 3);
    return p;
}

const bench::RgbPicture& photo_1024x768()
{
    static const bench::RgbPicture p = bench::make_photo(1024, 768, 5);
    return p;
}

const bench::RgbPicture& detailed_photo_1024x768()
{
    static const bench::RgbPicture p = bench::make_photo(1024, 768, 7, bench::Detail::fine);
    return p;
}

// ---- PNG ----------------------------------------------------------------------------

void append_to_string(png_structp png, png_bytep data, png_size_t size)
{
    // The io pointer is the std::string handed to png_set_write_fn, so each chunk libpng emits is
    // appended to the file being built.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// libpng's default filters and compression.
std::string write_png(const bench::RgbPicture& picture, bool interlaced)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to_string, nullptr);
    // Eight bits per channel and RGB, so each row is width * 3 bytes; Adam7 is chosen only for the
    // interlaced variant.
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(picture.rgb.data() + y * static_cast<size_t>(picture.width) * 3);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read cursor over a string, used by both the libpng and the giflib read callbacks: at counts
// the bytes already handed out.
struct MemoryReader {
    const std::string* bytes;
    size_t at;
};

void read_from_memory(png_structp png, png_bytep into, png_size_t size)
{
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // A read that would pass the end of the string goes to png_error instead of copying beyond the
    // buffer.
    if (r->at + size > r->bytes->size())
        png_error(png, "end of data");
    std::memcpy(into, r->bytes->data() + r->at, size);
    r->at += size;
}

std::vector<uint8_t> ours_png(const std::string& bytes)
{
    // fmemopen wraps the string as a read-only FILE*, so read_png, which takes a FILE*, reads from
    // memory like libpng does here.
    pelda::platform::FileHandle f(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
    pelda::viewers::PngRecord record;
    int code = f ? pelda::viewers::read_png(f.get(), record) : -1;
    // Any result but png_ok gives an empty vector, which can never equal picture.rgb, so
    // compare_png skips.
    return code == pelda::viewers::png_ok ? std::move(record.pixels) : std::vector<uint8_t>{};
}

std::vector<uint8_t> libpng(const std::string& bytes)
{
    MemoryReader reader{&bytes, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    // Without this, png_read_image would not combine the Adam7 passes; with it the interlaced file
    // yields the same full 8-bit RGB rows as the plain one.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Read after png_read_update_info so the size reflects the transforms; for 1024x768 RGB that
    // is 3072 bytes a row, 2,359,296 in all.
    const size_t row_bytes = png_get_rowbytes(png, info);
    const size_t height = png_get_image_height(png, info);
    std::vector<uint8_t> pixels(row_bytes * height);
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * row_bytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

void compare_png(benchmark::State& state, bool interlaced)
{
    const bench::RgbPicture& picture = photo_1024x768();
    const std::string bytes = write_png(picture, interlaced);
    // Both decoders must give back exactly the encoder's input, byte for byte, before anything is
    // timed.
    if (ours_png(bytes) != picture.rgb || libpng(bytes) != picture.rgb) {
        state.SkipWithError("a PNG decoder gave other pixels");
        return;
    }
    bench::side_by_side(
        state, [&] { benchmark::DoNotOptimize(ours_png(bytes).data()); },
        [&] { benchmark::DoNotOptimize(libpng(bytes).data()); }, 0.85);
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
}

void Png1024x768(benchmark::State& state) { compare_png(state, false); }
void Png1024x768Interlaced(benchmark::State& state) { compare_png(state, true); }
BENCHMARK(Png1024x768)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(Png1024x768Interlaced)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);

// ---- GIF ----------------------------------------------------------------------------

int append_gif(GifFileType* gif, const GifByteType* data, int size)
{
    // UserData is the string given to EGifOpen; returning size tells giflib that every byte was
    // taken.
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    return size;
}

std::string write_gif(const bench::IndexedPicture& picture)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_gif, &error);
    ColorMapObject* map = GifMakeMapObject(picture.colours, nullptr);
    for (int i = 0; i < picture.colours; ++i) {
        const auto& c = picture.palette[static_cast<size_t>(i)];
        map->Colors[i] = {c[0], c[1], c[2]};
    }
    // Colour resolution 8, background index 0 and the global map; the image descriptor that
    // follows covers the whole screen, is not interlaced and has no local map.
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr);
    // One EGifPutLine per row, each handing giflib width indices from the row-major picture.
    for (int y = 0; y < picture.height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(picture.indices.data() + static_cast<size_t>(y * picture.width)),
                    picture.width);
    // The map is freed only after the file is closed.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// The whole picture, allocated for each decode (giflib mallocs its raster
// without clearing it; so does this).
struct GifPicture {
    std::unique_ptr<uint8_t[]> indices;
    size_t width = 0, height = 0;
};

GifPicture ours_gif(const std::string& bytes)
{
    GifPicture picture;
    // The decoder reports through these callbacks, passing user back, here the GifPicture being
    // filled.
    pelda::viewers::GifSink sink{};
    sink.user = &picture;
    sink.image = [](void* user, const pelda::viewers::GifImageInfo& info, const pelda::viewers::RgbPalette&) {
        auto& p = *static_cast<GifPicture*>(user);
        p.width = static_cast<size_t>(info.width);
        p.height = static_cast<size_t>(info.height);
        // Allocated without clearing, matching giflib's raster, so neither side pays to zero
        // memory the decode overwrites.
        p.indices = std::make_unique_for_overwrite<uint8_t[]>(p.width * p.height);
        return true;
    };
    sink.row = [](void* user, int row, const uint8_t* indices, int w) {
        auto& p = *static_cast<GifPicture*>(user);
        // Each reported row is copied to row * width in the picture; w is the number of indices in
        // that row.
        std::memcpy(p.indices.get() + static_cast<size_t>(row) * p.width, indices, static_cast<size_t>(w));
    };
    pelda::viewers::RgbPalette palette{};
    if (pelda::viewers::decode_gif_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), sink,
                                          palette) != pelda::viewers::GifResult::Done)
        picture.indices.reset();
    return picture;
}

int read_gif_memory(GifFileType* gif, GifByteType* into, int size)
{
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    // At most what is left is copied: with 10 bytes left and 255 asked for, 10 are returned, and 0
    // once the string is used up.
    size_t n = std::min(static_cast<size_t>(size), r->bytes->size() - r->at);
    std::memcpy(into, r->bytes->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

// Calls `use` with the slurped raster (nullptr on failure) before giflib frees it.
template <typename Use>
void giflib_slurp(const std::string& bytes, Use use)
{
    MemoryReader reader{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read_gif_memory, &error);
    // The first saved image's RasterBits holds the whole picture's indices; ok needs the open, the
    // slurp and at least one image to succeed.
    const bool ok = gif != nullptr && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    // use runs before DGifCloseFile, while the raster giflib allocated is still valid.
    use(ok ? gif->SavedImages[0].RasterBits : nullptr);
    if (gif != nullptr)
        DGifCloseFile(gif, &error);
}

void compare_gif(benchmark::State& state, const bench::IndexedPicture& picture)
{
    const std::string bytes = write_gif(picture);
    // One index byte per pixel, so width * height bytes are compared on each side.
    const size_t size = picture.indices.size();
    GifPicture ours = ours_gif(bytes);
    bool same = ours.indices && std::memcmp(ours.indices.get(), picture.indices.data(), size) == 0;
    giflib_slurp(bytes, [&](const uint8_t* raster) {
        same = same && raster != nullptr && std::memcmp(raster, picture.indices.data(), size) == 0;
    });
    if (!same) {
        state.SkipWithError("a GIF decoder gave other pixels");
        return;
    }
    bench::side_by_side(
        state, [&] { benchmark::DoNotOptimize(ours_gif(bytes).indices.get()); },
        [&] { giflib_slurp(bytes, [](const uint8_t* raster) { benchmark::DoNotOptimize(raster); }); }, 0.5);
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
}

// Photos saved with 256 colours: error diffusion leaves short LZW strings.
void GifPhoto256Colours640x480(benchmark::State& state)
{
    // Static, so the colour reduction runs once per process, not on each benchmark run.
    static const bench::IndexedPicture p = bench::reduce_colours(photo_640x480(), {8, 8, 4}, true);
    compare_gif(state, p);
}
void GifPhoto256Colours1024x768(benchmark::State& state)
{
    static const bench::IndexedPicture p = bench::reduce_colours(photo_1024x768(), {8, 8, 4}, true);
    compare_gif(state, p);
}
void GifDetailedPhoto256Colours1024x768(benchmark::State& state)
{
    static const bench::IndexedPicture p = bench::reduce_colours(detailed_photo_1024x768(), {8, 8, 4}, true);
    compare_gif(state, p);
}
// The same photo with 16 colours, and with 256 colours without diffusion
// (flat areas, long strings).
void GifPhoto16Colours1024x768(benchmark::State& state)
{
    static const bench::IndexedPicture p = bench::reduce_colours(photo_1024x768(), {2, 4, 2}, true);
    compare_gif(state, p);
}
void GifPosterised256Colours1024x768(benchmark::State& state)
{
    static const bench::IndexedPicture p = bench::reduce_colours(photo_1024x768(), {8, 8, 4}, false);
    compare_gif(state, p);
}
BENCHMARK(GifPhoto256Colours640x480)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(GifPhoto256Colours1024x768)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(GifDetailedPhoto256Colours1024x768)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(GifPhoto16Colours1024x768)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(GifPosterised256Colours1024x768)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);

// ---- JPEG ---------------------------------------------------------------------------

struct JpegErrors {
    // pub comes first, so the jpeg_error_mgr pointer libjpeg holds in info->err can be cast back
    // to the whole JpegErrors in jump_out.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void jump_out(j_common_ptr info)
{
    // Replaces libjpeg's default error_exit, which ends the process, with a jump back to the
    // setjmp in libjpeg_turbo.
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

std::string write_jpeg(const bench::RgbPicture& picture, int quality, bool full_chroma, bool progressive)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets out and size when compression finishes; the
    // bytes are copied into a string and the buffer freed with free.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (full_chroma)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // next_scanline advances by one with each jpeg_write_scanlines call, so the loop hands over
    // one row at a time until the height is reached.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.rgb.data()
                                            + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(picture.width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return bytes;
}

struct Pixels32 {
    std::unique_ptr<uint32_t[]> pixels;
    size_t count = 0;
};

// libjpeg-turbo at its best for these pixels: it writes B, G, R and a
// padding byte straight into the picture's rows, which on this
// little-endian machine is 0xXXRRGGBB; the padding byte is cleared while
// the rows just written are in the cache.
Pixels32 libjpeg_turbo(const std::string& bytes)
{
    Pixels32 out;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jump_out;
    // setjmp returns nonzero when jump_out fires; the decompressor is then destroyed and an empty
    // Pixels32 with count 0 is returned, which fails the pixel check.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return Pixels32{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    // A libjpeg-turbo extension colour space: four bytes per pixel, B, G, R and a padding byte.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    const size_t width = info.output_width;
    out.count = width * info.output_height;
    out.pixels = std::make_unique_for_overwrite<uint32_t[]>(out.count);
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        // Up to 16 rows per call; the last batch is shorter when the height is not a multiple of
        // 16.
        const JDIMENSION batch = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION r = 0; r < batch; ++r)
            rows[r] = reinterpret_cast<JSAMPROW>(out.pixels.get() + (first + r) * width);
        const JDIMENSION got = jpeg_read_scanlines(&info, rows, batch);
        uint32_t* p = out.pixels.get() + first * width;
        // Only the got rows actually returned are masked, for example 0xFF123456 becomes
        // 0x00123456; the next loop starts from output_scanline, so rows not returned are asked
        // for again.
        for (size_t i = 0, n = got * width; i < n; ++i)
            p[i] &= 0x00FFFFFFu;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

// The picture inside a file at an offset, as pictures lie in an issue file.
struct IssueResidentJpeg {
    std::string path;
    int64_t offset = 0;
    explicit IssueResidentJpeg(const std::string& bytes)
        : path("/tmp/pelda-bench-jpeg-" + std::to_string(getpid()) + ".001"), offset(8246)
    {
        // Filler bytes before the picture and 4096 zero bytes after it, so the decoder must start
        // at offset and stop at the JPEG's own end.
        std::string file(static_cast<size_t>(offset), '\x5A');
        file += bytes;
        file += std::string(4096, '\0');
        // A failed write is only reported; the decode of the missing file then fails and
        // compare_jpeg skips.
        if (!pelda::platform::write_whole_file(path, file))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    ~IssueResidentJpeg() { std::remove(path.c_str()); }
    // Copying is deleted so only one object removes the file.
    IssueResidentJpeg(const IssueResidentJpeg&) = delete;
    IssueResidentJpeg& operator=(const IssueResidentJpeg&) = delete;
};

pelda::viewers::JpegPicture ours_jpeg(const IssueResidentJpeg& source)
{
    pelda::viewers::JpegPicture picture;
    // A result other than 1 clears the pixels, and compare_jpeg treats empty pixels as a mismatch.
    if (pelda::viewers::decode_jpeg_at({source.path, source.offset, true}, picture) != 1)
        picture.pixels.clear();
    return picture;
}

void compare_jpeg(benchmark::State& state, const bench::RgbPicture& picture, int quality, bool full_chroma,
                  bool progressive)
{
    const std::string bytes = write_jpeg(picture, quality, full_chroma, progressive);
    const IssueResidentJpeg source(bytes);
    pelda::viewers::JpegPicture ours = ours_jpeg(source);
    Pixels32 peer = libjpeg_turbo(bytes);
    // Equal pixel counts, then count * 4 bytes compared, so every pixel must match libjpeg-turbo's
    // masked 0x00RRGGBB value.
    if (ours.pixels.empty() || ours.pixels.size() != peer.count
        || std::memcmp(ours.pixels.data(), peer.pixels.get(), peer.count * 4) != 0) {
        state.SkipWithError("the JPEG decoders gave other pixels");
        return;
    }
    bench::side_by_side(
        state, [&] { benchmark::DoNotOptimize(ours_jpeg(source).pixels.data()); },
        [&] { benchmark::DoNotOptimize(libjpeg_turbo(bytes).pixels.get()); }, 1.05);
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
    // Called while the issue file still exists; source removes the file only when the function
    // returns, after this call.
    pelda::viewers::reset_byte_sources();
}

void Jpeg640x480Quality85(benchmark::State& state) { compare_jpeg(state, photo_640x480(), 85, false, false); }
void Jpeg1024x768Quality85(benchmark::State& state) { compare_jpeg(state, photo_1024x768(), 85, false, false); }
void Jpeg1024x768Quality95FullChroma(benchmark::State& state)
{
    compare_jpeg(state, photo_1024x768(), 95, true, false);
}
void JpegDetailed1024x768Quality85(benchmark::State& state)
{
    compare_jpeg(state, detailed_photo_1024x768(), 85, false, false);
}
// Same photo and quality as Jpeg1024x768Quality85, with only the progressive scan script added.
void Jpeg1024x768Progressive(benchmark::State& state) { compare_jpeg(state, photo_1024x768(), 85, false, true); }
BENCHMARK(Jpeg640x480Quality85)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg1024x768Quality85)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDetailed1024x768Quality85)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg1024x768Quality95FullChroma)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);
BENCHMARK(Jpeg1024x768Progressive)->Iterations(decode_passes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
