// A process to wait for: sleeps the milliseconds it is given, notes the moment, then ends, so
// that the waiter can tell how long after the end its wait noticed.
#include "stamp.h"

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    const long milliseconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    timespec pause { milliseconds / 1000, (milliseconds % 1000) * 1'000'000 };
    while (nanosleep(&pause, &pause) != 0) {
    }
    AppendStamp("child-end");
    return 0;
}
