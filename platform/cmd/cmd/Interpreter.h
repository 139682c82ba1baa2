#pragma once
// The batch script interpreter: runs a script's lines one after another, the classic way, for
// what scripts here use.
//  [X] "@" before a command, "REM", ":label" and blank lines do nothing.
//  [X] "%0".."%9" (quoted where they hold a separator), "%%", "%NAME%".
//  [X] A program by name (see Program.h), waited for; its exit code is the error level.
//  [X] CD / CHDIR, DIR, DEL / ERASE, EXIT [code]; any case.
//  [X] ">" and ">>" (and "1>", "2>"), each to one word, for every command; a second one on a
//      line is a redirection too.
//  [X] DEL with "*" and "?" in the last part of a name: the matching files; "*" and "*.*"
//      ask first (only "Y" on standard input goes on).
//  [X] CR LF, LF or a lone CR ends a line. A script that starts the interpreter within the
//      interpreter (itself, say) stops at a fixed depth with a message.
//  [X] What another user can change is not trusted (cmd/Trust.h): a script of theirs is not
//      run, a redirection target in a folder of theirs is neither followed as a link nor
//      written where it is their file, a program in a current directory they can change is
//      passed over for PATH's.
//  [ ] ECHO, SET, IF, GOTO, CALL, FOR, pipes, "&", "<", switches of the built-in commands.
//
// Every built-in command that succeeds sets the error level to 0; one that fails sets 1. The
// interpreter's exit code is the error level of its end, modulo 256 as POSIX passes it on.

#include "cmd/Console.h"
#include "cmd/CommandLine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmd {

class Interpreter {
public:
    // parameters[0] is the script's name as it was started, the rest its arguments.
    explicit Interpreter(std::vector<std::u16string> parameters, int outFd = 1, int errorFd = 2);

    // Runs the whole script and returns the exit code.
    int RunScript(std::string_view bytes);


private:
    void RunLine(std::u16string_view line);
    void RunCommand(std::u16string_view command, Console& out, Console& err);
    int ChangeDirectory(std::u16string_view argument, Console& out, Console& err);
    int ListDirectory(std::u16string_view argument, Console& out, Console& err);
    int DeleteFiles(std::u16string_view arguments, Console& out, Console& err);
    void Exit(std::u16string_view argument);
    void RunExternal(std::u16string_view command, int outFd, int errorFd, Console& err);

    std::vector<std::u16string> m_parameters;
    int m_outFd;
    int m_errorFd;
    int m_errorLevel { 0 };
    bool m_exited { false };
};

}
