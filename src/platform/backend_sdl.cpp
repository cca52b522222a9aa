// The SDL2 backend: the emulated screen in a window, scaled by whole
// multiples without blur, and the desktop's keyboard and pointer as the PC's.

#include "platform/backend_record.h"
#include "platform/console.h"
#include "platform/mouse.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// SDL's video start-up opens D-Bus, whose library keeps a buffer for the
// life of the process on purpose; the leak checker of sanitizer builds is
// told so here, where every program that can open the window links it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace pelda::platform {

namespace {

struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

struct SdlState {
    bool video_started = false;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    int texture_width = 0, texture_height = 0;
    SDL_Rect target{};       // where the frame lands, in the renderer's output pixels
    bool fullscreen = false;
    bool hidden = false;     // closed by the user; the program is on its way out
    uint64_t counter_hz = 0;
};

SdlState sdl;

// The window takes the largest whole multiple of the screen that fits in
// this share of the desktop, leaving room for panels and decorations.
constexpr int desktop_share_percent = 90;
constexpr uint64_t ns_per_s = 1'000'000'000;

bool start_video()
{
    if (sdl.video_started)
        return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    sdl.video_started = true;
    return true;
}

void stop_video()
{
    if (!sdl.video_started)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl.video_started = false;
}

int initial_scale(int width, int height)
{
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int scale_x = usable.w * desktop_share_percent / 100 / width;
    int scale_y = usable.h * desktop_share_percent / 100 / height;
    return std::max(1, std::min(scale_x, scale_y));
}

// True when the GL renderer draws on the processor (no graphics card, a
// virtual machine): then SDL's own software renderer costs a fraction.
bool renderer_is_software_gl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int gl_renderer = 0x1F01;
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string != nullptr ? reinterpret_cast<const char*>(get_string(gl_renderer)) : nullptr;
    return name != nullptr
           && (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr
               || std::strstr(name, "Software Rasterizer") != nullptr);
}

bool create_renderer()
{
    sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    bool driver_chosen = std::getenv("SDL_RENDER_DRIVER") != nullptr;
    if (sdl.renderer && !driver_chosen && renderer_is_software_gl(sdl.renderer.get())) {
        sdl.renderer.reset();
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, SDL_RENDERER_SOFTWARE));
    }
    if (!sdl.renderer)
        sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, 0));
    return sdl.renderer != nullptr;
}

bool sdl_open()
{
    if (!start_video()) {
        console_print("\n \x10 Chyba: Nemuzu otevrit okno (%s) !\n", SDL_GetError());
        return false;
    }
    // Sized for the reader's 640x480 text screen; other modes are scaled into it.
    int width = 640, height = 480;
    int scale = initial_scale(width, height);
    sdl.window.reset(SDL_CreateWindow("Pelda", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                                      height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!sdl.window || !create_renderer()) {
        console_print("\n \x10 Chyba: Nemuzu otevrit okno (%s) !\n", SDL_GetError());
        sdl.renderer.reset();
        sdl.window.reset();
        stop_video();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    sdl.counter_hz = SDL_GetPerformanceFrequency();
    sdl.hidden = false;
    sdl.fullscreen = false;
    return true;
}

// The window goes; video itself stays up until the process ends, because
// stopping it unloads the GL driver, which leaves its own allocations
// behind, and a window opened again later starts faster.
void sdl_close()
{
    sdl.texture.reset();
    sdl.renderer.reset();
    sdl.window.reset();
    sdl.texture_width = sdl.texture_height = 0;
}

uint64_t sdl_now_ns()
{
    if (sdl.counter_hz == 0)
        sdl.counter_hz = SDL_GetPerformanceFrequency();
    uint64_t ticks = SDL_GetPerformanceCounter();
    // Split to keep the multiplication inside 64 bits.
    return ticks / sdl.counter_hz * ns_per_s + ticks % sdl.counter_hz * ns_per_s / sdl.counter_hz;
}

// Whole multiples when the frame fits, otherwise scaled down to fit; the
// aspect is kept and the rest stays black.
void compute_target()
{
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(sdl.renderer.get(), &out_w, &out_h);
    int frame_w = std::max(1, sdl.texture_width), frame_h = std::max(1, sdl.texture_height);
    int scale = std::min(out_w / frame_w, out_h / frame_h);
    int w = 0, h = 0;
    if (scale >= 1) {
        w = frame_w * scale;
        h = frame_h * scale;
    } else if (out_w * frame_h < out_h * frame_w) {
        w = out_w;
        h = std::max(1, frame_h * out_w / frame_w);
    } else {
        h = out_h;
        w = std::max(1, frame_w * out_h / frame_h);
    }
    sdl.target = SDL_Rect{(out_w - w) / 2, (out_h - h) / 2, w, h};
}

void render()
{
    if (sdl.hidden || !sdl.renderer || !sdl.texture)
        return;
    compute_target();
    SDL_SetRenderDrawColor(sdl.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer.get());
    SDL_RenderCopy(sdl.renderer.get(), sdl.texture.get(), nullptr, &sdl.target);
    SDL_RenderPresent(sdl.renderer.get());
}

bool ensure_texture(int width, int height)
{
    if (sdl.texture && sdl.texture_width == width && sdl.texture_height == height)
        return true;
    sdl.texture.reset(SDL_CreateTexture(sdl.renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        width, height));
    sdl.texture_width = sdl.texture ? width : 0;
    sdl.texture_height = sdl.texture ? height : 0;
    return sdl.texture != nullptr;
}

void sdl_present(const Frame& frame)
{
    if (sdl.hidden || !sdl.renderer || frame.pixels.empty() || !ensure_texture(frame.width, frame.height))
        return;
    SDL_UpdateTexture(sdl.texture.get(), nullptr, frame.pixels.data(), frame.width * 4);
    render();
}

// Window points (what SDL reports) to a pixel of the emulated screen.
void pointer_moved(int window_x, int window_y)
{
    if (!sdl.window || sdl.target.w <= 0 || sdl.target.h <= 0)
        return;
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(sdl.window.get(), &win_w, &win_h);
    SDL_GetRendererOutputSize(sdl.renderer.get(), &out_w, &out_h);
    int64_t out_x = int64_t{window_x} * out_w / std::max(1, win_w);
    int64_t out_y = int64_t{window_y} * out_h / std::max(1, win_h);
    int64_t x = (out_x - sdl.target.x) * sdl.texture_width / sdl.target.w;
    int64_t y = (out_y - sdl.target.y) * sdl.texture_height / sdl.target.h;
    x = std::clamp<int64_t>(x, 0, std::max(0, sdl.texture_width - 1));
    y = std::clamp<int64_t>(y, 0, std::max(0, sdl.texture_height - 1));
    mouse_moved_to_pixel(static_cast<int>(x), static_cast<int>(y));
}

int button_number(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

void window_closed()
{
    // The program ends within a few frames; the window goes at once.
    if (sdl.window)
        SDL_HideWindow(sdl.window.get());
    sdl.hidden = true;
    backend_window_closed();
}

void handle_window_event(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: window_closed(); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: backend_focus_lost(); break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: render(); break;
    default: break;
    }
}

void handle_event(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: window_closed(); break;
    case SDL_WINDOWEVENT: handle_window_event(event.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (event.key.repeat == 0)
            backend_key_event(event.key.keysym.scancode, event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION: pointer_moved(event.motion.x, event.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int button = button_number(event.button.button);
        pointer_moved(event.button.x, event.button.y);
        if (button >= 0)
            backend_button_event(button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        // The texture's contents are gone; upload the frame now shown again.
        sdl.texture.reset();
        sdl_present(shown_frame().frame);
        break;
    default: break;
    }
}

void sdl_pump_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        handle_event(event);
}

// Sleeps in the event queue until the deadline or an event, whichever is
// first. Waiting returns at once while events are queued, so one call per
// event drains them without further pumping.
void sdl_wait_until(uint64_t deadline_ns)
{
    while (true) {
        uint64_t now = sdl_now_ns();
        if (now >= deadline_ns)
            return;
        uint64_t remaining_ms = (deadline_ns - now + 999'999) / 1'000'000;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<uint64_t>(remaining_ms, 1000))) != 0)
            handle_event(event);
    }
}

void sdl_after_retrace() {}

void sdl_toggle_fullscreen()
{
    if (!sdl.window)
        return;
    sdl.fullscreen = !sdl.fullscreen;
    SDL_SetWindowFullscreen(sdl.window.get(), sdl.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    render();
}

// Moves the desktop pointer only while it is over our window, so the
// program never drags it away from another application.
void sdl_warp_pointer(int x, int y)
{
    if (!sdl.window || sdl.hidden || SDL_GetMouseFocus() != sdl.window.get() || sdl.texture_width <= 0)
        return;
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(sdl.window.get(), &win_w, &win_h);
    SDL_GetRendererOutputSize(sdl.renderer.get(), &out_w, &out_h);
    int64_t out_x = sdl.target.x + (int64_t{x} * sdl.target.w + sdl.target.w / 2) / sdl.texture_width;
    int64_t out_y = sdl.target.y + (int64_t{y} * sdl.target.h + sdl.target.h / 2) / sdl.texture_height;
    SDL_WarpMouseInWindow(sdl.window.get(), static_cast<int>(out_x * win_w / std::max(1, out_w)),
                          static_cast<int>(out_y * win_h / std::max(1, out_h)));
}

bool real_video_driver(const char* name)
{
    return name != nullptr && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "offscreen") != 0
           && std::strcmp(name, "evdev") != 0;
}

// Display libraries complain on standard error when they find no display;
// a probe that fails is an answer, not an error, so they are kept quiet.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_device >= 0)
            dup2(null_device, STDERR_FILENO);
        if (null_device >= 0)
            close(null_device);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

bool display_named()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

// A pointer exists when a real display can be opened. The probe leaves no
// trace: video is started and stopped again unless the window is open.
bool sdl_pointer_available()
{
    if (sdl.window)
        return true;
    if (!display_named())
        return false;
    QuietStandardError quiet;
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    bool real = started && real_video_driver(SDL_GetCurrentVideoDriver());
    if (started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ClearError();
    return real;
}

} // namespace

const BackendRecord sdl_backend = {
    "sdl",
    sdl_open,
    sdl_close,
    sdl_now_ns,
    sdl_wait_until,
    sdl_pump_events,
    sdl_present,
    sdl_after_retrace,
    sdl_toggle_fullscreen,
    sdl_warp_pointer,
    sdl_pointer_available,
};

} // namespace pelda::platform
