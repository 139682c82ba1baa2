#pragma once
// Starting a child with posix_spawn, as CreateProcessW and the interpreter's programs do.
//  [X] ArgumentVector: the arguments as the bytes of an argument vector; none where one has no
//      bytes (a stray surrogate), so that an argument is refused, never altered.
//  [X] SpawnSettings: only standard input, output and error reach the child; any of them from
//      or to /dev/null, or from a descriptor of ours; signals at their defaults; a session of
//      its own. Spawn starts the program with them.

#include <optional>
#include <string>
#include <sys/types.h>
#include <spawn.h>
#include <vector>

namespace win32 {

class ArgumentVector {
public:
    static std::optional<ArgumentVector> From(const std::vector<std::u16string>& arguments);
    explicit ArgumentVector(std::vector<std::string> arguments)
        : m_arguments(std::move(arguments))
    {
    }

    // Ends in a null pointer; valid while this object is unchanged.
    char* const* Get();

private:
    std::vector<std::string> m_arguments;
    std::vector<char*> m_pointers;
};

class SpawnSettings {
public:
    SpawnSettings();
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings();

    // Descriptors above standard error stay with this process.
    void CloseOthers();
    void OpenNull(int fd, int flags);
    void Redirect(int from, int fd);
    // The child starts with every signal at its default and none blocked; ResetSignal resets
    // only the one given.
    void ResetSignals();
    void ResetSignal(int signal);
    void NewSession();

    // The errno of a failure, or 0 with pid set.
    int Spawn(const std::string& program, ArgumentVector& arguments, char* const* environment, pid_t& pid);

private:
    posix_spawn_file_actions_t m_actions;
    posix_spawnattr_t m_attributes;
    short m_flags { 0 };
};

}
