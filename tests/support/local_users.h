#pragma once
// Local users that a test makes, so that what another user can do is tried for real: tests
// run as root, which no file permission stops. A test that cannot make them (not root, no
// useradd) skips with the reason.

#include <chrono>
#include <cstdlib>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace localusers {

struct User {
    std::string name;
    uid_t uid { 0 };
    gid_t gid { 0 };
};

inline std::optional<User> Find(const std::string& name)
{
    const passwd* entry = getpwnam(name.c_str());
    if (!entry)
        return std::nullopt;
    return User { name, entry->pw_uid, entry->pw_gid };
}

inline std::optional<gid_t> FindGroup(const std::string& name)
{
    const group* entry = getgrnam(name.c_str());
    if (!entry)
        return std::nullopt;
    return entry->gr_gid;
}

// Runs a user administration command; other tests may hold the account files' lock for a
// moment, so a failure is tried again for a few seconds until done() holds.
template<typename Done>
bool Administer(const std::string& command, Done done)
{
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (done())
            return true;
        if (std::system((command + " >/dev/null 2>&1").c_str()) == 0 && done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return done();
}

// Why users cannot be made here; empty when they can.
inline std::string CannotMakeUsers()
{
    if (geteuid() != 0)
        return "making users needs root (the test runs as uid " + std::to_string(geteuid()) + ")";
    if (std::system("command -v useradd >/dev/null 2>&1 && command -v groupadd >/dev/null 2>&1") != 0)
        return "useradd or groupadd is missing (Debian's passwd package)";
    return {};
}

inline bool MakeGroup(const std::string& name)
{
    return Administer("groupadd -f " + name, [&] { return FindGroup(name).has_value(); });
}

// A user without a home or a login, in a group of its own and in the given further groups.
inline std::optional<User> MakeUser(const std::string& name, const std::vector<std::string>& groups = {})
{
    std::string list;
    for (const std::string& group : groups)
        list += (list.empty() ? "" : ",") + group;
    const std::string extra = list.empty() ? std::string() : " -G " + list;
    // A group of that name left by an earlier run becomes the user's own.
    const std::string own = FindGroup(name) ? " -g " + name : " -U";
    if (!Administer("useradd -M" + own + " -s /usr/sbin/nologin" + extra + " " + name, [&] { return Find(name).has_value(); }))
        return std::nullopt;
    // A user left by an earlier run gets the groups it lacks.
    if (!list.empty() && std::system(("usermod -a -G " + list + " " + name + " >/dev/null 2>&1").c_str()) != 0)
        return std::nullopt;
    return Find(name);
}

inline void RemoveUser(const std::string& name)
{
    Administer("userdel " + name, [&] { return !Find(name).has_value(); });
}

inline void RemoveGroup(const std::string& name)
{
    Administer("groupdel " + name, [&] { return !FindGroup(name).has_value(); });
}

// In a child process that is to run as the user: its groups, then its ids.
inline bool BecomeUser(const User& user)
{
    return initgroups(user.name.c_str(), user.gid) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

}
