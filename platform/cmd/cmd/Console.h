#pragma once
// One of the interpreter's outputs (standard output, standard error or a redirection target):
// text goes out in the ANSI code page, each line ending in CR LF, written at once so that it
// keeps its place among what started programs write to the same file.

#include <string_view>

namespace cmd {

class Console {
public:
    explicit Console(int fd)
        : m_fd(fd)
    {
    }

    void Write(std::u16string_view text);
    void Line(std::u16string_view text = {});

    // errno of the first write that failed, 0 while all went out.
    int error() const { return m_error; }
    int fd() const { return m_fd; }

private:
    int m_fd;
    int m_error { 0 };
};

}
