// Putting a 640x480 frame on the window's pixels without a graphics card:
// our whole-multiple scaler beside SDL's nearest-neighbour blit (what the
// software renderer used) at scales 1, 2 and 3, timed in turn in one run;
// and finding the changes of a frame where only a band of buttons changed
// colour.

#include "side_by_side.h"

#include "backends/present.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace pelda::platform;

constexpr int frame_w = 640, frame_h = 480;

Frame test_frame()
{
    Frame frame{frame_w, frame_h, std::vector<uint32_t>(frame_w * frame_h)};
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu;
    return frame;
}

void ScalerOverSdlBlitScaled(benchmark::State& state)
{
    int scale = static_cast<int>(state.range(0));
    Frame frame = test_frame();
    int out_w = frame_w * scale, out_h = frame_h * scale;
    std::vector<uint32_t> ours_pixels(static_cast<size_t>(out_w) * static_cast<size_t>(out_h));
    std::vector<uint32_t> sdl_pixels(ours_pixels.size());
    PixelTarget target{ours_pixels.data(), out_w, out_h, out_w * 4, 0};
    PixelRect place = frame_placement(frame_w, frame_h, out_w, out_h);
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(frame.pixels.data(), frame_w, frame_h, 32, frame_w * 4,
                                                           SDL_PIXELFORMAT_RGB888);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(sdl_pixels.data(), out_w, out_h, 32, out_w * 4,
                                                         SDL_PIXELFORMAT_RGB888);
    if (from == nullptr || to == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    bench::side_by_side(
        state,
        [&] {
            scale_frame(frame, PixelRect{0, 0, frame_w, frame_h}, place, target);
            benchmark::DoNotOptimize(ours_pixels.data());
            benchmark::ClobberMemory();
        },
        [&] {
            SDL_Rect rect{0, 0, out_w, out_h};
            SDL_BlitScaled(from, nullptr, to, &rect);
            benchmark::DoNotOptimize(sdl_pixels.data());
            benchmark::ClobberMemory();
        },
        1.0);
    SDL_FreeSurface(to);
    SDL_FreeSurface(from);
}
BENCHMARK(ScalerOverSdlBlitScaled)->Arg(1)->Arg(2)->Arg(3)->Iterations(201)->Unit(benchmark::kMicrosecond);

// The reader idling on its contents: eight rows of buttons (128 scan lines)
// change colour, the rest of the frame stays.
void BM_FrameChangesOfPulsingButtons(benchmark::State& state)
{
    Frame before = test_frame();
    Frame now = before;
    for (int y = 14 * 16; y < 22 * 16; ++y)
        for (int x = 40; x < 360; x += 3)
            now.pixels[static_cast<size_t>(y * frame_w + x)] ^= 0x00100000u;
    for (auto _ : state)
        benchmark::DoNotOptimize(frame_changes(before, now));
}
BENCHMARK(BM_FrameChangesOfPulsingButtons);

// Scrolling: every text row moved up one scan line, so nearly every row of
// the frame changed, each between its margins.
void BM_FrameChangesOfScrolledText(benchmark::State& state)
{
    Frame before{frame_w, frame_h, std::vector<uint32_t>(frame_w * frame_h, 0)};
    for (int y = 0; y < frame_h; ++y)
        for (int x = 64; x < 560; ++x)
            before.pixels[static_cast<size_t>(y * frame_w + x)] = ((x * 7 + y * 3) % 5 == 0) ? 0x00AAAAAAu : 0;
    Frame now = before;
    std::copy(before.pixels.begin() + frame_w, before.pixels.end(), now.pixels.begin());
    for (auto _ : state)
        benchmark::DoNotOptimize(frame_changes(before, now));
}
BENCHMARK(BM_FrameChangesOfScrolledText);

} // namespace

BENCHMARK_MAIN();
