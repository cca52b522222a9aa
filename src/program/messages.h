#pragma once
// The numbered error messages ("Chyba #NN") of the whole program, in one
// table. Each is printed on the console with its one argument, and almost
// every one ends the program, with exit status 2 (exit_error), so that a
// script can tell a failed run from a good one.

namespace pelda::platform {

enum class Chyba {
    OutOfMemory,        // #00
    FileNotFound,       // #01 %s file name
    ArticleNotFound,    // #02 %s article name
    ArticleWithoutEnd,  // #03 %s article name
    BadButton,          // #04 %d row
    ExportFailed,       // #05 %s attachment
    BinaryExportFailed, // #06 %s attachment
    GifFailed,          // #07 %s reference
    PlaylistNotFound,   // #08 %s playlist
    PngFailed,          // #08 %s reference
    NotAModule,         // #09 %s line
    ModuleNotFound,     // #10 %s name
    EmptyPlaylist,      // #11 %s playlist
    FontNotFound,       // #12 %s font file
    JpegFailed,         // #13 %s reference
    AnimationFailed,    // #14 %s reference
};

// The printf format of a message, in Kamenicky.
const char* chyba_format(Chyba which);

void print_chyba(Chyba which, const char* argument);
void print_chyba(Chyba which, int argument);

// Prints the message and ends the program with exit_error.
[[noreturn]] void fail(Chyba which, const char* argument = "");
[[noreturn]] void fail(Chyba which, int argument);

} // namespace pelda::platform
