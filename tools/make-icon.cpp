// make-icon: writes the program's icon as PNG files, one per size, for the
// desktop's icon theme.
//
//   make-icon DIR SIZE...    writes DIR/pelda-SIZE.png for each SIZE

#include "platform/files.h"
#include "platform/icon.h"
#include "platform/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: make-icon DIR SIZE...\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "make-icon: size %s is not between 8 and 1024\n", argv[i]);
            return 2;
        }
        std::string name = dir + "/pelda-" + std::to_string(size) + ".png";
        std::string png = pelda::platform::png_bytes_with_alpha(pelda::platform::draw_icon(size));
        if (!pelda::platform::write_file_atomically(name.c_str(), png, false)) {
            std::fprintf(stderr, "make-icon: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
