// Pelda: the reader of a disk magazine.

#include "platform/lifecycle.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    pelda::platform::end_program(pelda::shell::run(argc, argv));
}
