#include "shell/startup.h"

#include "backends/backends.h"
#include "config/config.h"
#include "display/font.h"
#include "export/html.h"
#include "export/media_export.h"
#include "issue/convert.h"
#include "issue/issue.h"
#include "issue/lzhuf.h"
#include "music/music.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/lifecycle.h"
#include "platform/mouse.h"
#include "platform/window_settings.h"
#include "program/messages.h"
#include "program/options.h"
#include "platform/output_files.h"
#include "platform/vga.h"
#include "shell/reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pelda::shell {

StartupState startup;

namespace {

using platform::console_print;

constexpr size_t name_capacity = 127; // the 128-byte name buffers, NUL excluded

enum class OptionWord {
    Config, BlackWhite, Auto, HideMouse, NoMouse, StdVga, NoMidas, StdMode, Export, HtmlAll, Html, Path, Font,
    FullScreen, Scale, Aspect, Version
};

struct OptionName {
    const char* word;
    OptionWord option;
};

// Compared in this order, each by containment: the first word found decides.
constexpr OptionName option_names[] = {
    {"-config", OptionWord::Config},   {"-b&w", OptionWord::BlackWhite},  {"-auto", OptionWord::Auto},
    {"-hidemouse", OptionWord::HideMouse}, {"-nomouse", OptionWord::NoMouse}, {"-stdvga", OptionWord::StdVga},
    {"-nomidas", OptionWord::NoMidas}, {"-stdmode", OptionWord::StdMode}, {"-export", OptionWord::Export},
    // "-htmlall" before "-html", which it contains.
    {"-htmlall", OptionWord::HtmlAll}, {"-html", OptionWord::Html},
    {"-path:", OptionWord::Path},      {"-font:", OptionWord::Font},
    // Options of the desktop edition come last and contain none of the words
    // above, so every word that meant something before still means it.
    {"-fullscreen", OptionWord::FullScreen}, {"-scale:", OptionWord::Scale}, {"-aspect", OptionWord::Aspect},
    {"--version", OptionWord::Version},
};

constexpr int largest_window_scale = 16;

constexpr const char* help_lines[] = {
    " \x10 \xFE Pelda \xFE v1.1 - \x87te\x87ka diskov\x82ho \207asopisu\n",
    " \x10 Pouziti: pelda.exe [pelda.*|*.0*] [*.mod|*.s3m|*.xm|*.lst] [-param...]\n",
    " \x10 Parametry: -config    : rekonfigurace MIDASe a video synchronizace vse\n",
    "                           se ulozi do souboru pelda.cfg\n",
    "              -font      : nahradi standardni font fontem novym, ktery musi\n",
    "                           splonvat tyto parametry - kodovani br. Kamenici a\n",
    "                           rozmery 8x16 bitu, priklad: -font:c00l.fnt\n",
    "              -auto      : automaticke prepinani modulu ze seznamu *.lst\n",
    "              -b&w       : zelena tlacitka pro monochromaticke monitory\n",
    "              -stdvga    : standardni textovy mod 80x25 (BiOS_id:0x03)\n",
    "              -nomidas   : spusteni bez MiDASe a jeho vret-sync timeru\n",
    "              -stdmode   : nahrada hardwaroveho scrollingu datovym\n",
    "              -html      : spusti Pelda v rezimu kovertoru do formatu HTML\n",
    "              -path      : cesta, ktera se bude vkladat pred jmeno obrazku\n",
    "                           v HTML verzi clanku Pelda, napr.: -path:../../\n",
    "              -export    : vyexportuje na disk vsechny obrazky, animace,\n",
    "                           soubory pro binarni export a puvodni text Pelda\n",
    "              -nomouse   : nahodi ovladani pomoci klavesnice, ktere se\n",
    "                           spousti kdyz neni nainstalovana mys\n",
    "              -hidemouse : mys zmizi a zobrazi se jen kdyz je ji potreba\n",
    "              -?         : zobrazi tento referenci seznam parametru\n",
    "              -htmlall   : prevede do HTML najednou vsechny clanky cisla,\n",
    "                           radky s grafikou jako obrazky GIF, a skonci\n",
    "              -fullscreen: spusti Pelda na celou obrazovku (Alt+Enter prepina)\n",
    "              -scale     : okno N-krat vetsi nez 640x480, napr.: -scale:2\n",
    "              -aspect    : obrazky 320x200 a text 80x25 v pomeru stran 4:3\n",
    "              --version  : vypise cislo verze\n",
};

[[noreturn]] void help_and_end(int exit_status)
{
    print_help();
    platform::end_program(exit_status);
}

// Every file or article that could not be written has had its line; the
// status then tells a script that the output is incomplete.
[[noreturn]] void end_batch_run()
{
    platform::end_program(platform::outputs_incomplete() ? platform::exit_incomplete : platform::exit_done);
}

std::string clipped(const std::string& text)
{
    return text.substr(0, name_capacity);
}

// A font replaces the whole glyphs its file holds; a file cut inside a glyph
// keeps that glyph whole rather than mix two fonts in it. A directory opens
// for reading here, as it did not on DOS: like a file that cannot be read,
// it is the missing font.
void load_font_file(const std::string& name)
{
    display::FontTable bytes{};
    platform::FileHandle f = platform::open_file(name, "rb");
    const bool opened = f && platform::regular_file_exists(name.c_str());
    const size_t got = opened ? std::fread(bytes.data(), 1, bytes.size(), f.get()) : 0;
    const bool read = opened && std::ferror(f.get()) == 0;
    f.reset();
    if (!read)
        platform::fail(platform::Chyba::FontNotFound, name.c_str());
    constexpr size_t glyph_bytes = platform::glyph_height; // one byte a scan line
    constexpr size_t glyph_count = display::font_size / glyph_bytes;
    const size_t glyphs = got / glyph_bytes;
    if (got == 0) {
        console_print(" \x10 Font %s je prazdny, font se nemeni\n", name.c_str());
        return;
    }
    if (glyphs == 0) {
        console_print(" \x10 Font %s neobsahuje zadny cely znak, font se nemeni\n", name.c_str());
        return;
    }
    console_print(" \x10 Novy font: %s\n", name.c_str());
    display::FontTable& font = display::font_table();
    std::copy_n(bytes.begin(), glyphs * glyph_bytes, font.begin());
    if (glyphs < glyph_count)
        console_print(" \x10 Font %s obsahuje jen %d znaku z %d, ostatni zustavaji\n", name.c_str(),
                      static_cast<int>(glyphs), static_cast<int>(glyph_count));
}

// N of "-scale:N", 1 to 16; anything else is a mistake on the command
// line, answered with the help text and a failing status.
int window_scale_of(const std::string& word)
{
    std::string number = word.substr(word.find("-scale:") + 7);
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos)
        help_and_end(platform::exit_error);
    int scale = std::stoi(number);
    if (scale < 1 || scale > largest_window_scale)
        help_and_end(platform::exit_error);
    return scale;
}

void apply_option(OptionWord option, const std::string& word)
{
    switch (option) {
    case OptionWord::Config: options.config = true; break;
    case OptionWord::BlackWhite: options.black_white = true; break;
    case OptionWord::Auto: options.auto_switch = true; break;
    case OptionWord::HideMouse: options.hide_mouse = true; break;
    case OptionWord::NoMouse: options.no_mouse = true; break;
    case OptionWord::StdVga: options.std_vga = true; break;
    case OptionWord::NoMidas: options.no_midas = true; break;
    case OptionWord::StdMode:
        options.std_mode = true;
        options.no_midas = true;
        break;
    case OptionWord::Export: options.export_mode = true; break;
    case OptionWord::HtmlAll: options.html_all = true; break;
    case OptionWord::Html: options.html = true; break;
    case OptionWord::Path:
        options.path_prefix = clipped(word.size() > 6 ? word.substr(6) : "");
        console_print(" \x10 Cesta pro HTML odkazy na obrazky: %s\n", options.path_prefix.c_str());
        break;
    case OptionWord::Font: load_font_file(word.size() > 6 ? word.substr(6) : ""); break;
    case OptionWord::FullScreen: options.fullscreen = true; break;
    case OptionWord::Scale: options.window_scale = window_scale_of(word); break;
    case OptionWord::Aspect: options.aspect_4_3 = true; break;
    case OptionWord::Version:
        platform::console_write("pelda " PELDA_VERSION "\n");
        platform::end_program(platform::exit_done);
    }
}

bool is_module_extension(const std::string& extension)
{
    return extension == ".xm" || extension == ".mod" || extension == ".s3m" || extension == ".lst";
}

// The number an issue extension stands for, or -1 when it is none.
int issue_number_of(const std::string& extension)
{
    if (extension.empty())
        return -1;
    int32_t n = issue::parse_decimal(extension.c_str());
    if (n == 0 && extension[0] != '0')
        return -1;
    return n;
}

} // namespace

void print_help()
{
    for (const char* line : help_lines)
        platform::console_write(line);
}

void parse_command_line(const std::vector<std::string>& words)
{
    for (const std::string& word : words) {
        if (word.find('-') != std::string::npos) {
            auto match = std::find_if(std::begin(option_names), std::end(option_names),
                                      [&](const OptionName& o) { return word.find(o.word) != std::string::npos; });
            if (match == std::end(option_names))
                help_and_end(platform::exit_done); // "-?" asks for it
            apply_option(match->option, word);
        } else if (is_module_extension(platform::file_extension(word))) {
            startup.module_argument = clipped(word);
        } else {
            startup.issue_name = clipped(word);
        }
    }
}

void select_issue()
{
    std::vector<std::string> names = platform::list_regular_files(".");
    std::sort(names.begin(), names.end());
    std::vector<std::string> extensions;
    for (const std::string& name : names) {
        if (name.rfind("pelda.", 0) != 0)
            continue;
        int n = issue_number_of(name.substr(name.find_last_of('.') + 1));
        if (n < 0 || n > 10)
            continue;
        if (extensions.empty())
            console_print(" \x10 Na disku jsou tato cisla:\n");
        console_print(" -> %s\n", name.c_str());
        extensions.push_back(name.substr(name.find_last_of('.')));
    }
    // Nothing to read is a failure, whatever the help text says.
    if (extensions.empty())
        help_and_end(platform::exit_error);
    if (extensions.size() == 1) {
        startup.issue_name = "pelda" + extensions.front();
    } else {
        console_print(" \x10 Napis cislo, ktere si chces precist: ");
        platform::console_flush();
        startup.issue_name = clipped("pelda." + platform::console_read_word(name_capacity));
    }
    console_print(" \x10 Poustim %s\n", startup.issue_name.c_str());
}

void run_startup()
{
    console_print(" \x10 Volna pamet [%dkB]\n", static_cast<int>(platform::available_memory_bytes() / 1024));

    // The mouse is asked even with -nomouse; the option then stays set.
    if (platform::detect_mouse() != 0) {
        console_print(" \x10 Myska funguje\n");
    } else {
        console_print(" \x10 Myska nefunguje, ale klavesnice snad funguje... \n");
        options.no_mouse = true;
    }
    if (options.no_mouse)
        platform::mouse_go_without();

    const char* name = startup.issue_name.c_str();
    // What a killed run left: the conversion's new file beside the issue,
    // outputs in the current directory.
    platform::remove_stale_temporaries(platform::directory_of(name));
    platform::remove_stale_temporaries(".");
    issue::IssueKind kind = issue::detect_issue(name);
    if (kind != issue::IssueKind::PlainText)
        issue::measure_title_screen();
    switch (kind) {
    case issue::IssueKind::Deflated: issue::load_deflated_body(name, issue::body_offset); break;
    case issue::IssueKind::Lzhuf:
        // An old file is unpacked once and rewritten in the current format;
        // when the rewrite fails the run goes on with the text in memory and
        // the old media base, which still fits the old file.
        issue::load_lzhuf_body(name, issue::body_offset);
        issue::convert_to_deflated(name, issue::body_offset);
        issue::adopt_current_format();
        break;
    case issue::IssueKind::PlainText: issue::load_plain_file(name); break;
    }

    console_print(" \x10 Vytvarim tabulku odkazu\n");
    issue::build_article_index();

    if (options.html)
        exporter::media_scan();
    if (options.export_mode && issue::state.kind == issue::IssueKind::Deflated) {
        exporter::media_scan();
        exporter::export_issue();
        end_batch_run();
    }
    if (options.html_all) {
        exporter::media_scan();
        exporter::convert_all_articles();
        end_batch_run();
    }
}

void start_reader()
{
    // The window first: without a display the reader says so at once,
    // before the sound set-up or the music could start.
    platform::backend_open();
    if (!options.no_midas) {
        config::configure_or_load(options.config, startup.program_path);
        music::start_music(startup.module_argument);
    }
    console_print(" \x10 Allegro inicializace\n");
    platform::allegro_init();
    platform::kbd_install();
    prepare_reader();
    reader_loop();
    exit_reader();
}

int run(int argc, char** argv)
{
    platform::fail_writes_past_file_size_limit();
    backends::choose_backend();
    startup.program_path = argc > 0 ? clipped(argv[0]) : std::string();
    std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
    parse_command_line(words);
    platform::window_settings.fullscreen = options.fullscreen;
    platform::window_settings.scale = options.window_scale;
    platform::window_settings.aspect_4_3 = options.aspect_4_3;
    if (startup.issue_name.empty())
        select_issue();
    run_startup();
    start_reader();
}

} // namespace pelda::shell
