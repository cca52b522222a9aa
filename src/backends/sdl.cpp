// The SDL2 backend: the emulated screen in a window, scaled by whole
// multiples without blur, and the desktop's keyboard and pointer as the PC's.

#include "backends/backends.h"

#include "backends/pacing.h"
#include "backends/present.h"
#include "backends/x11_connection.h"
#include "platform/backend.h"
#include "platform/backend_record.h"
#include "platform/captured_stderr.h"
#include "platform/console.h"
#include "platform/icon.h"
#include "platform/mouse.h"
#include "platform/window_settings.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

namespace pelda::backends {

using namespace platform;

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

// Where no graphics card scales (a software renderer), the frame is scaled
// by our own code straight into the window's pixels, only where it
// changed; otherwise a renderer scales a texture of the frame's size.
enum class Presenter { renderer, window_surface };

struct SdlState {
    bool video_started = false;
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture;
    Presenter presenter = Presenter::renderer;
    PaintedFrame painted;      // what the texture or the window's pixels hold
    const SDL_Surface* painted_surface = nullptr;
    uint32_t surface_fill_bits = 0;   // the alpha byte of the window's pixel format
    SDL_Rect target{};         // where the frame lands, in output pixels
    bool fullscreen = false;
    bool hidden = false;     // closed by the user; the program is on its way out
    uint64_t counter_hz = 0;
    uint64_t title_until_ns = 0;   // a notice in the title bar until then; 0: the plain title
    RestPacing pacing;
};

// Never destroyed at exit: the window is closed by its registered clean-up.
// When the X server goes away, Xlib ends the program from inside an event
// call; a destructor that then closed the window would wait on the dead
// connection for ever.
SdlState& sdl = *new SdlState;

// The window takes the largest whole multiple of the screen that fits in
// this share of the desktop, leaving room for panels and decorations.
constexpr int desktop_share_percent = 90;
constexpr uint64_t ns_per_s = 1'000'000'000;
constexpr const char* window_title = "Pelda";
constexpr uint64_t title_notice_ns = 3 * ns_per_s;
constexpr int window_icon_size = 64;

bool real_video_driver(const char* name)
{
    return name != nullptr && std::strcmp(name, "dummy") != 0 && std::strcmp(name, "offscreen") != 0
           && std::strcmp(name, "evdev") != 0;
}

// The driver the user named in SDL_VIDEODRIVER, even one that shows
// nothing, is theirs to choose.
bool driver_chosen_by_user(const char* name)
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    return chosen != nullptr && name != nullptr && SDL_strcasecmp(chosen, name) == 0;
}

// What went wrong, in the library's words: SDL's own account, or else the
// last thing the display libraries said.
std::string failure_reason(const CapturedStandardError& said)
{
    const char* error = SDL_GetError();
    if (error != nullptr && error[0] != '\0')
        return error;
    std::string last = said.last_line();
    return last.empty() ? std::string("?") : last;
}

// One line in the program's words and one for whoever set up the machine.
// A display that is named but does not open is named too.
void report_no_display()
{
    console_print("\n \x10 Chyba: Neni zadny displej, okno nelze otevrit !\n");
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            named += std::string(named.empty() ? " (" : ", ") + variable + "=" + value;
    }
    if (!named.empty())
        named += " does not open";
    console_print(" \x10 No display%s%s: set DISPLAY (or WAYLAND_DISPLAY), or run without a window with"
                  " PELDA_VIDEO=headless.\n",
                  named.c_str(), named.empty() ? "" : ")");
}

void report_no_window(const std::string& reason)
{
    console_print("\n \x10 Chyba: Nemuzu otevrit okno (%s) !\n", reason.c_str());
}

// Without a display SDL falls back on a driver that shows nothing (and the
// reader would run unseen for ever): that is no display either. The display
// libraries' complaints on the way stay off the terminal.
bool start_video()
{
    if (sdl.video_started)
        return true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_APP_NAME, window_title);
    // The desktop matches the window to the installed desktop entry by its
    // class; SDL reads these from the environment only, where a user's own
    // setting wins.
    setenv("SDL_VIDEO_X11_WMCLASS", PELDA_APP_ID, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", PELDA_APP_ID, 0);
    CapturedStandardError said;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        report_no_window(failure_reason(said));
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!real_video_driver(driver) && !driver_chosen_by_user(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        report_no_display();
        return false;
    }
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
    if (window_settings.scale > 0)
        return window_settings.scale;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int scale_x = usable.w * desktop_share_percent / 100 / width;
    int scale_y = usable.h * desktop_share_percent / 100 / height;
    return std::max(1, std::min(scale_x, scale_y));
}

// True when the GL renderer draws on the processor (no graphics card, a
// virtual machine).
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

bool renderer_is_software(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Frames are 0x00RRGGBB; a window whose pixels are laid out the same way
// (with or without an alpha byte) takes them as they are.
bool surface_format_fits(const SDL_Surface& surface, uint32_t& fill_bits)
{
    switch (surface.format->format) {
    case SDL_PIXELFORMAT_RGB888: fill_bits = 0; return true;
    case SDL_PIXELFORMAT_ARGB8888: fill_bits = 0xFF000000u; return true;
    default: return false;
    }
}

bool use_window_surface()
{
    // The window's pixels must live in memory we can write (X11 shared
    // memory), not in a texture of a renderer on the processor.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window.get());
    if (surface == nullptr || !surface_format_fits(*surface, sdl.surface_fill_bits))
        return false;
    sdl.presenter = Presenter::window_surface;
    sdl.painted.valid = false;
    return true;
}

// Graphics cards show up as device nodes; without one, every GL renderer
// would draw on the processor.
bool graphics_device_present()
{
#if defined(__linux__)
    for (const char* node : {"/dev/dri", "/dev/nvidia0"})
        if (access(node, F_OK) == 0)
            return true;
    return false;
#else
    return true;
#endif
}

// A renderer that draws on the processor (SDL's software renderer, or GL
// on llvmpipe without a graphics card) scales far slower than our own
// code does into the window's pixels. Where no graphics card can be there
// no GL renderer is made at all (it would start its drawing threads only
// to be thrown away). A driver the user chose is kept.
bool create_presenter()
{
    sdl.presenter = Presenter::renderer;
    bool driver_chosen = std::getenv("SDL_RENDER_DRIVER") != nullptr;
    if (!driver_chosen && !graphics_device_present() && use_window_surface())
        return true;
    sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!sdl.renderer)
        sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, 0));
    if (sdl.renderer && driver_chosen)
        return true;
    if (sdl.renderer && !renderer_is_software(sdl.renderer.get()) && !renderer_is_software_gl(sdl.renderer.get()))
        return true;
    sdl.renderer.reset();
    if (use_window_surface())
        return true;
    sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!sdl.renderer)
        sdl.renderer.reset(SDL_CreateRenderer(sdl.window.get(), -1, 0));
    return sdl.renderer != nullptr;
}

// The program's icon, drawn at one size; the desktop scales it for its task
// bar and switcher.
void set_window_icon()
{
    Frame icon = draw_icon(window_icon_size);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(icon.pixels.data(), icon.width, icon.height, 32,
                                           icon.width * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(sdl.window.get(), surface);
    SDL_FreeSurface(surface);
}

bool sdl_open()
{
    if (!start_video())
        return false;
    // Sized for the reader's 640x480 text screen; other modes are scaled into it.
    int width = 640, height = 480;
    int scale = initial_scale(width, height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (window_settings.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    CapturedStandardError said;   // GL drivers tell their troubles on standard error
    sdl.window.reset(SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                                      height * scale, flags));
    if (sdl.window)
        set_window_icon();
    if (!sdl.window || !create_presenter()) {
        report_no_window(failure_reason(said));
        sdl.renderer.reset();
        sdl.window.reset();
        stop_video();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    watch_x11_connection(sdl.window.get());
    sdl.counter_hz = SDL_GetPerformanceFrequency();
    sdl.hidden = false;
    sdl.fullscreen = window_settings.fullscreen;
    sdl.title_until_ns = 0;
    return true;
}

// The window goes; video itself stays up until the process ends, because
// stopping it unloads the GL driver, which leaves its own allocations
// behind, and a window opened again later starts faster.
void sdl_close()
{
    forget_x11_connection();
    sdl.texture.reset();
    sdl.renderer.reset();
    sdl.window.reset();
    sdl.presenter = Presenter::renderer;
    sdl.painted = PaintedFrame{};
    sdl.painted_surface = nullptr;
    sdl.target = SDL_Rect{};
}

uint64_t sdl_now_ns()
{
    if (sdl.counter_hz == 0)
        sdl.counter_hz = SDL_GetPerformanceFrequency();
    uint64_t ticks = SDL_GetPerformanceCounter();
    // Split to keep the multiplication inside 64 bits.
    return ticks / sdl.counter_hz * ns_per_s + ticks % sdl.counter_hz * ns_per_s / sdl.counter_hz;
}

SDL_Rect to_sdl(PixelRect rect)
{
    return SDL_Rect{rect.x, rect.y, rect.w, rect.h};
}

// --- Renderer: a texture of the frame's size, scaled by the renderer ---

void render()
{
    if (sdl.hidden || !sdl.renderer || !sdl.texture)
        return;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(sdl.renderer.get(), &out_w, &out_h);
    sdl.target = to_sdl(frame_placement(sdl.painted.frame.width, sdl.painted.frame.height, out_w, out_h));
    SDL_SetRenderDrawColor(sdl.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer.get());
    SDL_RenderCopy(sdl.renderer.get(), sdl.texture.get(), nullptr, &sdl.target);
    SDL_RenderPresent(sdl.renderer.get());
}

bool ensure_texture(int width, int height)
{
    int texture_width = 0, texture_height = 0;
    if (sdl.texture && SDL_QueryTexture(sdl.texture.get(), nullptr, nullptr, &texture_width, &texture_height) == 0
        && texture_width == width && texture_height == height)
        return true;
    sdl.painted.valid = false;
    sdl.texture.reset(SDL_CreateTexture(sdl.renderer.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        width, height));
    return sdl.texture != nullptr;
}

void present_with_renderer(const Frame& frame)
{
    if (!sdl.renderer || !ensure_texture(frame.width, frame.height))
        return;
    std::vector<PixelRect> areas = areas_to_draw(sdl.painted, frame);
    if (areas.empty()) {
        sdl.painted.generation = frame.generation;   // the texture holds this frame already
        return;
    }
    int pitch = frame.width * static_cast<int>(sizeof(uint32_t));
    for (const PixelRect& area : areas) {
        SDL_Rect rect = to_sdl(area);
        const uint32_t* first = frame.pixels.data() + static_cast<size_t>(area.y) * static_cast<size_t>(frame.width)
                                + static_cast<size_t>(area.x);
        SDL_UpdateTexture(sdl.texture.get(), &rect, first, pitch);
    }
    remember_drawn(sdl.painted, frame, areas);
    note_painted(sdl.pacing);
    render();
}

// --- Window surface: our own scaling into the window's pixels ---

// On X11 a scrolled frame is moved by the server, and only the lines that
// scrolled in are sent; the window is drawn whole again when the server
// had nothing to move (the window was covered).
void present_on_surface(const Frame& frame)
{
    SDL_Surface* surface = SDL_GetWindowSurface(sdl.window.get());
    if (surface == nullptr || !surface_format_fits(*surface, sdl.surface_fill_bits))
        return;
    // A resized window gets new pixels, contents unknown.
    if (surface != sdl.painted_surface)
        sdl.painted.valid = false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    PixelTarget target{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch,
                       sdl.surface_fill_bits};
    PixelMove move;
    std::vector<PixelRect> changed =
        paint_frame(sdl.painted, frame, target, x11_connection_watched() ? &move : nullptr);
    bool moved = move.from.h > 0;
    if (moved && !move_x11_window_pixels(move.from.x, move.from.y, move.from.w, move.from.h, move.to_y)) {
        moved = false;
        sdl.painted.valid = false;
        changed = paint_frame(sdl.painted, frame, target);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    sdl.painted_surface = surface;
    sdl.target = to_sdl(frame_placement(frame.width, frame.height, surface->w, surface->h));
    if (changed.empty() && !moved)
        return;
    note_painted(sdl.pacing);
    std::vector<SDL_Rect> rects;
    for (PixelRect rect : changed)
        rects.push_back(to_sdl(rect));
    if (SDL_UpdateWindowSurfaceRects(sdl.window.get(), rects.data(), static_cast<int>(rects.size())) != 0)
        sdl.painted.valid = false;
    if (moved && x11_moved_pixels_lost()) {
        sdl.painted.valid = false;
        present_on_surface(frame);
    }
}

void sdl_present(const Frame& frame)
{
    if (sdl.hidden || !sdl.window || frame.pixels.empty())
        return;
    if (sdl.presenter == Presenter::window_surface)
        present_on_surface(frame);
    else
        present_with_renderer(frame);
}

// Shows the frame painted last again, all of it: the window was resized,
// exposed or switched to full screen.
void show_again()
{
    if (sdl.presenter == Presenter::renderer) {
        render();
        return;
    }
    sdl.painted.valid = false;
    if (sdl.painted.frame.pixels.empty())
        return;
    // Pixels not kept (scrolling) are the frame shown now.
    if (sdl.painted.stale)
        sdl_present(shown_frame().frame);
    else
        sdl_present(sdl.painted.frame);
}

void output_size(int& width, int& height)
{
    if (sdl.presenter == Presenter::window_surface) {
        width = sdl.painted.target_width;
        height = sdl.painted.target_height;
        return;
    }
    SDL_GetRendererOutputSize(sdl.renderer.get(), &width, &height);
}

// Window points (what SDL reports) to a pixel of the emulated screen.
void pointer_moved(int window_x, int window_y)
{
    if (!sdl.window || sdl.target.w <= 0 || sdl.target.h <= 0)
        return;
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(sdl.window.get(), &win_w, &win_h);
    output_size(out_w, out_h);
    int frame_w = sdl.painted.frame.width, frame_h = sdl.painted.frame.height;
    int64_t out_x = int64_t{window_x} * out_w / std::max(1, win_w);
    int64_t out_y = int64_t{window_y} * out_h / std::max(1, win_h);
    int64_t x = (out_x - sdl.target.x) * frame_w / sdl.target.w;
    int64_t y = (out_y - sdl.target.y) * frame_h / sdl.target.h;
    x = std::clamp<int64_t>(x, 0, std::max(0, frame_w - 1));
    y = std::clamp<int64_t>(y, 0, std::max(0, frame_h - 1));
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
    case SDL_WINDOWEVENT_SIZE_CHANGED: show_again(); break;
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
        sdl.painted.valid = false;
        sdl_present(shown_frame().frame);
        break;
    default: break;
    }
}

// One pump, then every event it queued.
void handle_waiting_events()
{
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle_event(event);
}

// On X11 nothing is pumped unless the server sent something.
void sdl_pump_events()
{
    if (x11_connection_watched() && !wait_for_x11_input(0))
        return;
    handle_waiting_events();
}

// Sleeps until the deadline or an event, whichever is first: on X11 in one
// poll of the connection, elsewhere in SDL's event queue (which returns at
// once while events are queued, so one call per event drains them). While
// the screen rests it may sleep a few retraces past the deadline; any event
// brings the deadline back.
void sdl_wait_until(uint64_t deadline_ns)
{
    // A retrace already due is caught up at once.
    uint64_t until_ns = deadline_ns;
    if (sdl_now_ns() < deadline_ns)
        until_ns += resting_extra_ns(sdl.pacing, retrace_period_ns());
    while (true) {
        uint64_t now = sdl_now_ns();
        if (now >= until_ns)
            return;
        if (x11_connection_watched()) {
            if (wait_for_x11_input(until_ns - now)) {
                handle_waiting_events();
                until_ns = deadline_ns;
            }
            continue;
        }
        uint64_t remaining_ms = (until_ns - now + 999'999) / 1'000'000;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::min<uint64_t>(remaining_ms, 1000))) != 0) {
            handle_event(event);
            until_ns = deadline_ns;
        }
    }
}

// The retrace is counted for the pacing; a notice in the title bar goes
// after a while.
void sdl_after_retrace()
{
    note_retrace_end(sdl.pacing);
    if (sdl.title_until_ns == 0 || sdl_now_ns() < sdl.title_until_ns)
        return;
    sdl.title_until_ns = 0;
    if (sdl.window)
        SDL_SetWindowTitle(sdl.window.get(), window_title);
}

void sdl_show_notice(const char* text)
{
    if (!sdl.window)
        return;
    std::string title = std::string(window_title) + " - " + text;
    SDL_SetWindowTitle(sdl.window.get(), title.c_str());
    sdl.title_until_ns = std::max<uint64_t>(1, sdl_now_ns() + title_notice_ns);
}

void sdl_toggle_fullscreen()
{
    if (!sdl.window)
        return;
    sdl.fullscreen = !sdl.fullscreen;
    SDL_SetWindowFullscreen(sdl.window.get(), sdl.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    show_again();
}

// Moves the desktop pointer only while it is over our window, so the
// program never drags it away from another application.
void sdl_warp_pointer(int x, int y)
{
    int frame_w = sdl.painted.frame.width, frame_h = sdl.painted.frame.height;
    if (!sdl.window || sdl.hidden || SDL_GetMouseFocus() != sdl.window.get() || frame_w <= 0 || frame_h <= 0)
        return;
    int win_w = 1, win_h = 1, out_w = 1, out_h = 1;
    SDL_GetWindowSize(sdl.window.get(), &win_w, &win_h);
    output_size(out_w, out_h);
    int64_t out_x = sdl.target.x + (int64_t{x} * sdl.target.w + sdl.target.w / 2) / frame_w;
    int64_t out_y = sdl.target.y + (int64_t{y} * sdl.target.h + sdl.target.h / 2) / frame_h;
    SDL_WarpMouseInWindow(sdl.window.get(), static_cast<int>(out_x * win_w / std::max(1, out_w)),
                          static_cast<int>(out_y * win_h / std::max(1, out_h)));
}

// A pointer exists where a display does. The environment tells, without
// starting video: batch work (-export, -htmlall) never touches the display,
// and a display that is named but cannot be opened stops the reader at its
// window with a message of its own.
bool sdl_pointer_available()
{
    if (sdl.window)
        return true;
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || (driver != nullptr && real_video_driver(driver));
}

} // namespace

const BackendRecord sdl_backend = {
    .name = "sdl",
    .open = sdl_open,
    .close = sdl_close,
    .now_ns = sdl_now_ns,
    .wait_until = sdl_wait_until,
    .pump_events = sdl_pump_events,
    .present = sdl_present,
    .after_retrace = sdl_after_retrace,
    .toggle_fullscreen = sdl_toggle_fullscreen,
    .warp_pointer = sdl_warp_pointer,
    .pointer_available = sdl_pointer_available,
    .show_notice = sdl_show_notice,
};

} // namespace pelda::backends
