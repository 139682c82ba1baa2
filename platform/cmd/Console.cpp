/*
 * Converts text to the ANSI code set and writes it to a descriptor, going on after partial writes
 * and interruptions.
 */
#include "cmd/Console.h"

#include "win32/codepage.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace cmd {

void Console::Write(std::u16string_view text)
{
    const std::string bytes = win32::ToAnsi(text);
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = write(m_fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // The first failure is kept for the caller to ask about later; a following one does
            // not replace it.
            if (m_error == 0)
                m_error = errno;
            return;
        }
        data += written;
        left -= size_t(written);
    }
}

void Console::Line(std::u16string_view text)
{
    std::u16string line(text);
    line += u"\r\n";
    Write(line);
}

}
