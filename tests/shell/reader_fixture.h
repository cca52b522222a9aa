#pragma once
// Whole reading sessions in-process: an issue text loaded as start-up loads
// it, the reader prepared as start-up prepares it, and a headless script of
// keys and mouse moves that ends, as a closed window does, with Esc.

#include "article/article.h"
#include "backends/headless.h"
#include "display/display.h"
#include "display/mouse_cell.h"
#include "display/panel.h"
#include "display/screen_driver.h"
#include "display/status_bar.h"
#include "issue/issue.h"
#include "music/music.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"
#include "program/options.h"
#include "shell/history.h"
#include "shell/reader.h"
#include "shell/startup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace pelda::shell {

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }

    static void reset_all()
    {
        shell::reset();
        options.no_midas = true;
    }

    // The issue text as an issue file's body (or a plain text file), with
    // its article index built.
    static void load_issue(const std::string& text, issue::IssueKind kind = issue::IssueKind::Deflated,
                           int32_t media_base = 0)
    {
        issue::state.text.bytes = text;
        issue::state.kind = kind;
        issue::state.media_base = media_base;
        issue::build_article_index();
    }

    // Runs the reader until the user leaves it; the script's end closes the
    // window, which holds Esc.
    static void run_session(const std::string& script)
    {
        std::string error;
        ASSERT_TRUE(backends::headless_feed_script(script, &error)) << error;
        prepare_reader();
        reader_loop();
    }

    // A file written by the script's `cells` command, one string a screen row.
    static std::vector<std::string> cells_file(const std::string& name)
    {
        std::istringstream in(test::read_file(name));
        std::vector<std::string> rows;
        for (std::string line; std::getline(in, line);)
            rows.push_back(line);
        return rows;
    }

    static display::ScreenDriver& drv() { return display::driver(); }
};

// Lines joined with line feeds, one at the end.
inline std::string lines(const std::vector<std::string>& all)
{
    std::string text;
    for (const std::string& line : all)
        text += line + "\n";
    return text;
}

// An article of `rows` rows "line N", with the given rows replaced.
inline std::string long_article(const std::string& name, int rows, const std::vector<std::pair<int, std::string>>& special)
{
    std::vector<std::string> all{name, "#" + name.substr(1)};
    for (int row = 0; row < rows; ++row) {
        std::string line = "line " + std::to_string(row);
        for (const auto& [at, text] : special)
            if (at == row)
                line = text;
        all.push_back(line);
    }
    all.push_back("$END");
    return lines(all);
}

} // namespace pelda::shell
