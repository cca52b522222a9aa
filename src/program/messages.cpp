/*
 * Maps each Chyba to its printf format and prints it with its one argument on the console; fail
 * does the same and then ends the program with exit_error. The numbers and texts live only in the
 * switch of chyba_format, so a new message needs an enumerator there and a case here.
 */
#include "program/messages.h"

#include "platform/console.h"
#include "platform/lifecycle.h"

namespace pelda::platform {

const char* chyba_format(Chyba which)
{
    // Each enumerator has its case; a value outside them gets an empty format.
    switch (which) {
    case Chyba::OutOfMemory: return "\n \x10 Chyba #00: Nedostatek pameti !\n";
    case Chyba::FileNotFound: return "\n \x10 Chyba #01: Nemohu najit soubor %s !\n";
    case Chyba::ArticleNotFound: return "\n \x10 Chyba #02: Nemohu najit clanek %s !\n";
    case Chyba::ArticleWithoutEnd: return "\n \x10 Chyba #03: Clanek %s nema konec !\n";
    case Chyba::BadButton: return "\n \x10 Chyba #04: Tlacitko na %d. radce je blbe !\n";
    case Chyba::ExportFailed: return "\n \x10 Chyba #05: Pri exportu do souboru %s !\n";
    case Chyba::BinaryExportFailed: return "\n \x10 Chyba #06: Pri binarnim exportu do souboru %s !\n";
    case Chyba::GifFailed: return "\n \x10 Chyba #07: Chyba pri cteni GIFu %s !\n";
    case Chyba::PlaylistNotFound: return "\n \x10 Chyba #08: Seznam modulu %s nenalezen !\n";
    case Chyba::PngFailed: return "\n \x10 Chyba #08: Chyba pri cteni PiNGu %s !\n";
    case Chyba::NotAModule: return " \x10 Chyba #09: Soubor %s neni podporvany modul !\n";
    case Chyba::ModuleNotFound: return " \x10 Chyba #10: Modul %s nenalezen !\n";
    case Chyba::EmptyPlaylist: return "\n \x10 Chyba #11: Seznam %s neobsahuje zadny modul !\n";
    case Chyba::FontNotFound: return "\n \x10 Chyba #12: Font %s nenalezen !\n";
    case Chyba::JpegFailed: return "\n \x10 Chyba #13: Chyba pri cteni JPEGu %s !\n";
    case Chyba::AnimationFailed: return "\n \x10 Chyba #14: Chyba pri cteni animace %s !\n";
    }
    return "";
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format comes from chyba_format rather than a literal, so the compiler cannot check it
// against the argument; the caller must pick the overload that matches the message's conversion.
void print_chyba(Chyba which, const char* argument)
{
    console_print(chyba_format(which), argument);
}

// For BadButton, whose format is the only one with %d.
void print_chyba(Chyba which, int argument)
{
    console_print(chyba_format(which), argument);
}
#pragma GCC diagnostic pop

void fail(Chyba which, const char* argument)
{
    print_chyba(which, argument);
    // The message is printed before end_program, so it is out before the program ends.
    end_program(exit_error);
}

void fail(Chyba which, int argument)
{
    print_chyba(which, argument);
    end_program(exit_error);
}

} // namespace pelda::platform
