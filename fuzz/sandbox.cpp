/*
 * Locks the process into a Landlock rule set in one pass. RestrictToSandbox asks the kernel which
 * rights it can control, starts the symbolizer, grants reading everywhere and writing in the
 * chosen folders, restricts the process and then lets verify probe the result. A failing step goes
 * through refuse, which exits, so returning means that the probes passed. OutputFolders belongs
 * before that: it turns libFuzzer's arguments into the list of extra writable folders. The
 * restriction cannot be lifted again, so whatever needs wider rights must be done first.
 */
#include "sandbox.h"

#include <linux/landlock.h>
#include <sanitizer/common_interface_defs.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fuzz {

namespace {

// Rights of later kernels than the headers know.
constexpr std::uint64_t AccessTruncate = 1ULL << 14;
constexpr std::uint64_t AccessIoctlDevice = 1ULL << 15;

// Never returns, so the callers need no error path of their own after a failed step.
[[noreturn]] void refuse(const std::string& why)
{
    std::fprintf(stderr, "sandbox: %s; no script is run unconfined.\n", why.c_str());
    std::exit(77);
}

// Landlock rejects a rule set that names a right the running kernel does not know, so the mask
// grows with the ABI version: version 4, for example, gets REFER and truncation but not device
// ioctl.
std::uint64_t handledRights(int abi)
{
    std::uint64_t rights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE
        | LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
        | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
        | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= AccessTruncate;
    if (abi >= 5)
        rights |= AccessIoctlDevice;
    return rights;
}

// Grants the rights for everything beneath the path. They must be a subset of the handled rights,
// or the kernel rejects the rule.
void allow(int ruleset, const std::string& path, std::uint64_t rights)
{
    landlock_path_beneath_attr rule {};
    rule.allowed_access = rights;
    // O_PATH merely identifies the place; the rule holds its own reference, so the descriptor can
    // be closed once the rule is added.
    rule.parent_fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (rule.parent_fd < 0)
        refuse("cannot open " + path + ": " + std::strerror(errno));
    if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        refuse("cannot add a rule for " + path + ": " + std::strerror(errno));
    close(rule.parent_fd);
}

bool canExecute(const char* program)
{
    char* const argv[] = { const_cast<char*>(program), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // posix_spawn reports a failed exec as exit code 127 on some paths.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

// Tries what must now be denied. Each denial has to be EACCES: another error, such as a missing
// path, would prove nothing about the restriction.
void verify(const std::string& sandbox)
{
    const int device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (device >= 0 || errno != EACCES)
        refuse("the restriction lets a device outside be opened for writing");
    // The probe is a sibling of the sandbox: "/tmp/box" gives "/tmp/sandbox-escape-probe". The
    // sandbox path must not end in "/", since parent_path would then yield the sandbox itself.
    const std::string outside = std::filesystem::path(sandbox).parent_path() / "sandbox-escape-probe";
    if (mkdir(outside.c_str(), 0700) == 0 || errno != EACCES) {
        rmdir(outside.c_str());
        refuse("the restriction lets a folder be made outside the sandbox");
    }
    if (canExecute("/bin/true"))
        refuse("the restriction lets programs start");
    const std::string inside = sandbox + "/sandbox-probe";
    const int file = open(inside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0 || close(file) != 0 || unlink(inside.c_str()) != 0)
        refuse("the sandbox itself cannot be written: " + std::string(std::strerror(errno)));
}

}

std::vector<std::string> OutputFolders(int argc, char** argv)
{
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string folder;
        for (const char* flag : { "-artifact_prefix=", "-exact_artifact_path=" }) {
            if (argument.starts_with(flag)) {
                // "out/" stays "out/", "out/crash-" gives "out", and a bare "crash-" has no parent
                // and becomes ".".
                const std::string value = argument.substr(std::strlen(flag));
                // A prefix that ends in "/" names the folder itself.
                folder = value.ends_with('/') ? value : std::filesystem::path(value).parent_path().string();
                if (folder.empty())
                    folder = ".";
            }
        }
        if (folder.empty() && !argument.starts_with('-') && std::filesystem::is_directory(argument))
            folder = argument;
        // Made absolute so that a later change of the current folder does not alter what the names
        // mean.
        if (!folder.empty())
            folders.push_back(std::filesystem::absolute(folder).string());
    }
    return folders;
}

void RestrictToSandbox(const std::string& sandbox, const std::vector<std::string>& outputFolders)
{
    // With no attributes and the version flag, this call returns the highest supported ABI instead
    // of a descriptor.
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1)
        refuse(std::string("Landlock is not available (") + std::strerror(errno) + ")");
    const std::uint64_t handled = handledRights(int(abi));

    // The symbolizer that reports a finding is a program: started now, it runs outside the
    // restriction and serves every report later.
    char name[256];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&RestrictToSandbox), "%f", name, sizeof name);

    landlock_ruleset_attr attributes {};
    attributes.handled_access_fs = handled;
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        refuse(std::string("cannot create a Landlock rule set: ") + std::strerror(errno));
    const std::uint64_t read = LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
    allow(ruleset, "/", read);
    // Withheld even inside the sandbox: starting programs, making device nodes and device ioctls.
    const std::uint64_t none = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_BLOCK
        | AccessIoctlDevice;
    allow(ruleset, sandbox, handled & ~none);
    // AccessTruncate may be unhandled on an older kernel; the mask with handled below drops it
    // there.
    const std::uint64_t writeFiles = read | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG | AccessTruncate;
    for (const std::string& folder : outputFolders)
        allow(ruleset, folder, handled & writeFiles);

    // Without no_new_privs the kernel refuses the restriction to a process that lacks
    // CAP_SYS_ADMIN.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        refuse(std::string("cannot set no_new_privs: ") + std::strerror(errno));
    // Binds the calling thread and whatever it starts later, so this belongs before other threads
    // exist.
    if (syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
        refuse(std::string("cannot restrict the process: ") + std::strerror(errno));
    close(ruleset);
    verify(sandbox);
}

}
