// Whole scripts of any bytes run by the interpreter, as batchcmd runs them: line splitting,
// the code page, parameters, redirection, the built-in commands and the look-up of programs.
// The process is confined first (sandbox.h): the script runs in a folder of its own, with an
// empty PATH, may write nowhere else and can start no program, so a line that names one ends
// as "not recognized". Each script runs in the ANSI code page of each locale a script may
// come from.

#include "sandbox.h"

#include "cmd/Interpreter.h"
#include "win32/filename.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string sandbox;
int initialDirectory = -1;
int nullDevice = -1;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void emptySandbox()
{
    for (const fs::directory_entry& entry : fs::directory_iterator(sandbox))
        fs::remove_all(entry.path());
}

}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (const char* given = std::getenv("FUZZ_SANDBOX"); given && *given) {
        sandbox = fs::absolute(given).string();
    } else {
        std::string pattern = (fs::temp_directory_path() / "cmd-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr);
        sandbox = pattern;
    }
    initialDirectory = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    nullDevice = open("/dev/null", O_WRONLY | O_CLOEXEC);
    check(initialDirectory >= 0 && nullDevice >= 0);
    setenv("PATH", "", 1);
    fuzz::RestrictToSandbox(sandbox, fuzz::OutputFolders(*argc, *argv));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    // A blank in the script's own name, as in a program folder with spaces: "DEL %0" must
    // still name it.
    const std::string scriptPath = sandbox + "/Test bat.BAT";
    for (const char* locale : { "C.UTF-8", "ja_JP.SJIS" }) {
        setenv("LC_ALL", locale, 1);
        check(chdir(sandbox.c_str()) == 0);
        {
            const int file = open(scriptPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            check(file >= 0 && write(file, script.data(), script.size()) == ssize_t(script.size()));
            close(file);
        }
        cmd::Interpreter interpreter({ win32::FromFileName(scriptPath), u"first", u"a b" }, nullDevice, nullDevice);
        interpreter.RunScript(script);
        check(fchdir(initialDirectory) == 0);
        emptySandbox();
    }
    return 0;
}
