/*
 * Gathers the arguments, file actions and attributes of a child process and starts it with
 * posix_spawn. File actions run in the child in the order they were added, so CloseOthers must
 * come after any Redirect from a descriptor above 2. Flags only collect in m_flags until Spawn
 * applies them.
 */
#include "win32/spawn.h"

#include "win32/filename.h"

#include <csignal>

namespace win32 {

char* const* ArgumentVector::Get()
{
    // Rebuilt on each call; the pointers lead into m_arguments, so they hold only while this
    // object and its strings stay unchanged.
    m_pointers.clear();
    for (std::string& argument : m_arguments)
        m_pointers.push_back(argument.data());
    m_pointers.push_back(nullptr);
    return m_pointers.data();
}

std::optional<ArgumentVector> ArgumentVector::From(const std::vector<std::u16string>& arguments)
{
    std::vector<std::string> bytes;
    for (const std::u16string& argument : arguments) {
        std::optional<std::string> converted = ToFileName(argument);
        // One argument that does not convert refuses the whole list.
        if (!converted)
            return std::nullopt;
        bytes.push_back(std::move(*converted));
    }
    return ArgumentVector(std::move(bytes));
}

SpawnSettings::SpawnSettings()
{
    posix_spawn_file_actions_init(&m_actions);
    posix_spawnattr_init(&m_attributes);
}

SpawnSettings::~SpawnSettings()
{
    posix_spawnattr_destroy(&m_attributes);
    posix_spawn_file_actions_destroy(&m_actions);
}

void SpawnSettings::CloseOthers() { posix_spawn_file_actions_addclosefrom_np(&m_actions, 3); }

void SpawnSettings::OpenNull(int fd, int flags) { posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", flags, 0); }

void SpawnSettings::Redirect(int from, int fd) { posix_spawn_file_actions_adddup2(&m_actions, from, fd); }

void SpawnSettings::ResetSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&m_attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&m_attributes, &signals);
    m_flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

// Replaces the default set instead of adding to it: ResetSignal(SIGINT) and then
// ResetSignal(SIGPIPE) leave only SIGPIPE in it.
void SpawnSettings::ResetSignal(int signal)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&m_attributes, &signals);
    m_flags |= POSIX_SPAWN_SETSIGDEF;
}

void SpawnSettings::NewSession() { m_flags |= POSIX_SPAWN_SETSID; }

// Returns 0 or an error number, not through errno; pid is meaningful only on 0.
int SpawnSettings::Spawn(const std::string& program, ArgumentVector& arguments, char* const* environment, pid_t& pid)
{
    posix_spawnattr_setflags(&m_attributes, m_flags);
    return posix_spawn(&pid, program.c_str(), &m_actions, &m_attributes, arguments.Get(), environment);
}

}
