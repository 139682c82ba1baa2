/*
 * Turns an absolute path into an open descriptor of the parent directory plus one last name, and
 * works on that pair with the *at system calls, so the kernel is never handed the whole path.
 * Nearly everything goes through placeOf, which throws when a directory on the way cannot be
 * opened; the functions differ in how they report trouble with the last name itself. Descriptors
 * close themselves when they go out of scope, and TreeSnapshot and the removal recurse from one
 * open directory to the next. A snapshot is taken before and after some action, and the two are
 * compared as text.
 */
#pragma once
// Files by their bytes, for program directories that no QString carries (bytes that are no
// UTF-8) and that no single system call reaches (paths longer than PATH_MAX): every path is
// walked one name at a time from an open directory.
//  [X] Directories made, files written, read, copied, listed and removed at any depth.
//  [X] A snapshot of a tree that shows what was written, replaced or removed in it.
//  [X] The layer's way of naming a file in UTF-16 (undecodable bytes as U+DC80..U+DCFF).

#include <QString>

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace e2e::files {

// Reads errno itself, so it has to be called directly after the system call that failed, before
// anything else can change errno. Paths here can run to thousands of bytes, so the message keeps
// the first 300.
[[noreturn]] inline void fail(const std::string& what, const std::string& path)
{
    throw std::runtime_error(what + " " + path.substr(0, 300) + (path.size() > 300 ? "..." : "") + ": "
        + std::strerror(errno));
}

// Sole owner of one file descriptor, closed on destruction. It can be moved but not copied, as two
// owners would close the same number twice. A negative value means none, which lets callers wrap
// the result of openat directly and test get() afterwards.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : m_fd(other.m_fd)
    {
        // Without this the moved-from object would close the descriptor that now belongs to the
        // new one.
        other.m_fd = -1;
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // The old descriptor goes to the other object and is closed when that one is destroyed. In
        // placeOf this closes each parent at the end of the loop's round, so the depth of a path
        // does not use up descriptors.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Empty names are dropped, so repeated and final slashes do not matter: "/a//b/" gives "a" and
// "b". "." and ".." are kept as ordinary names and left to the kernel.
inline std::vector<std::string> namesOf(const std::string& path)
{
    std::vector<std::string> names;
    std::string name;
    for (char c : path) {
        if (c == '/') {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty())
        names.push_back(name);
    return names;
}

// The directory that holds the last name of an absolute path, open, and that name.
struct Place {
    Descriptor directory;
    std::string name;
};

// For "/a/b/c" the result is an open descriptor of "/a/b" and the name "c"; the last name is
// neither opened nor checked. With create, missing directories before the last name are made on
// the way, but not the last one. Links among the directories on the way are followed.
inline Place placeOf(const std::string& path, bool create = false)
{
    if (path.empty() || path[0] != '/')
        throw std::runtime_error("not an absolute path: " + path);
    std::vector<std::string> names = namesOf(path);
    Descriptor directory(::open("/", O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    // The root has no last name, so "." stands for it and the callers need no special case.
    if (names.empty())
        return { std::move(directory), "." };
    // A copy, since pop_back destroys the string that back() refers to.
    const std::string last = names.back();
    names.pop_back();
    for (const std::string& name : names) {
        // A name that is already there is fine; should it not be a directory, the openat below
        // fails on it.
        if (create && ::mkdirat(directory.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
            fail("cannot make", path);
        Descriptor next(::openat(directory.get(), name.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
        if (next.get() < 0)
            fail("cannot open a directory on the way to", path);
        directory = std::move(next);
    }
    return { std::move(directory), last };
}

inline Descriptor openDirectory(const std::string& path)
{
    Place place = placeOf(path);
    Descriptor directory(::openat(place.directory.get(), place.name.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC));
    if (directory.get() < 0)
        fail("cannot open", path);
    return directory;
}

inline void makeDirectories(const std::string& path)
{
    Place place = placeOf(path, true);
    if (::mkdirat(place.directory.get(), place.name.c_str(), 0755) != 0 && errno != EEXIST)
        fail("cannot make", path);
}

// Describes a link itself, not what it leads to. Empty when the last name cannot be examined, but
// a missing directory before it throws from placeOf; exists behaves the same way.
inline std::optional<struct stat> status(const std::string& path)
{
    Place place = placeOf(path);
    struct stat result {};
    if (::fstatat(place.directory.get(), place.name.c_str(), &result, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return result;
}

inline bool exists(const std::string& path) { return status(path).has_value(); }

// Follows a link at the last name and empties a file that is already there. The mode given to
// openat is narrowed by the umask and ignored for an existing file, so it is set once more at the
// end, which makes scripts written with 0755 executable either way.
inline void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    Place place = placeOf(path);
    Descriptor file(::openat(place.directory.get(), place.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (file.get() < 0)
        fail("cannot create", path);
    size_t written = 0;
    // write may take fewer bytes than offered, so the rest is offered again from where it stopped.
    // A signal that interrupts it only repeats the round; a result of zero counts as failure, as
    // the loop might otherwise never end.
    while (written < bytes.size()) {
        const ssize_t now = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            fail("cannot write", path);
        written += size_t(now);
    }
    ::fchmodat(place.directory.get(), place.name.c_str(), mode, 0);
}

// The file's bytes, or none when it cannot be read.
inline std::optional<std::string> readFile(const std::string& path)
{
    Place place = placeOf(path);
    Descriptor file(::openat(place.directory.get(), place.name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    // Read until read returns 0 rather than by the size in the status, so the length need not be
    // known beforehand. An error midway gives none, not the part read so far.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t now = ::read(file.get(), buffer, sizeof buffer);
        if (now < 0 && errno == EINTR)
            continue;
        if (now < 0)
            return std::nullopt;
        if (now == 0)
            return bytes;
        bytes.append(buffer, size_t(now));
    }
}

inline void copyFile(const std::string& from, const std::string& to)
{
    const std::optional<std::string> bytes = readFile(from);
    if (!bytes)
        fail("cannot read", from);
    const std::optional<struct stat> source = status(from);
    // The mask keeps the permission bits and drops the file type: 0100755 becomes 0755.
    writeFile(to, *bytes, source ? source->st_mode & 07777 : 0755);
}

// The target is stored as it stands and never looked up, so a link may lead nowhere. An existing
// entry at path makes this throw rather than being replaced.
inline void makeLink(const std::string& target, const std::string& path)
{
    Place place = placeOf(path);
    if (::symlinkat(target.c_str(), place.directory.get(), place.name.c_str()) != 0)
        fail("cannot link", path);
}

inline std::set<std::string> namesIn(const std::string& directoryPath)
{
    std::set<std::string> names;
    Descriptor directory = openDirectory(directoryPath);
    // fdopendir takes over the descriptor it gets and closedir closes it, so it gets a duplicate;
    // otherwise directory would close the same number again.
    DIR* stream = ::fdopendir(::dup(directory.get()));
    if (!stream)
        fail("cannot list", directoryPath);
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    ::closedir(stream);
    return names;
}

namespace detail {

// Works on the open descriptor, which stays the caller's. Failures are passed over, so one
// stubborn entry does not keep its neighbours from being removed.
inline void removeInside(int directory)
{
    DIR* stream = ::fdopendir(::dup(directory));
    if (!stream)
        return;
    // The names are collected first, because removing entries while readdir runs leaves open what
    // it returns next. Closing the stream before the descent also leaves just one open descriptor
    // for each level.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(stream);
    for (const std::string& name : names) {
        // Tried as a non-directory first: a link to a directory is removed as a link, and its
        // target is not entered. A real directory makes this fail and is emptied below, with
        // O_NOFOLLOW holding to the same rule.
        if (::unlinkat(directory, name.c_str(), 0) == 0)
            continue;
        Descriptor inner(::openat(directory, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0)
            continue;
        removeInside(inner.get());
        ::unlinkat(directory, name.c_str(), AT_REMOVEDIR);
    }
}

}

// Removes path and everything below it, at any depth; what cannot be removed stays.
inline void removeTree(const std::string& path)
{
    try {
        Place place = placeOf(path);
        if (::unlinkat(place.directory.get(), place.name.c_str(), 0) == 0)
            return;
        Descriptor inner(::openat(place.directory.get(), place.name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() < 0)
            return;
        detail::removeInside(inner.get());
        ::unlinkat(place.directory.get(), place.name.c_str(), AT_REMOVEDIR);
    } catch (const std::runtime_error&) {
    }
}

// Every entry of a tree with what writing, replacing or removing it would change: its type,
// size, inode and modification time (links: their target). The inside of the directories
// named in leftOut is not taken, nor their own times, which change with what happens inside.
class TreeSnapshot {
public:
    // The root itself gets no entry. Keys are root, "/" and the names below it, and leftOut is
    // compared with them as text, so its paths must begin with the same spelling of root and have
    // no final slash.
    static TreeSnapshot take(const std::string& root, const std::set<std::string>& leftOut = {})
    {
        TreeSnapshot snapshot;
        Descriptor directory = openDirectory(root);
        snapshot.walk(directory.get(), root, leftOut);
        return snapshot;
    }

    // The entries that differ, one a line; empty when there are none.
    std::string differences(const TreeSnapshot& after) const
    {
        // This snapshot is the earlier one. Removed and changed entries come first, then added
        // ones, each group in the order of the paths' bytes.
        std::string report;
        for (const auto& [path, entry] : m_entries) {
            const auto found = after.m_entries.find(path);
            if (found == after.m_entries.end())
                report += "removed: " + printable(path) + "\n";
            else if (found->second != entry)
                report += "changed: " + printable(path) + " (" + entry + " -> " + found->second + ")\n";
        }
        for (const auto& [path, entry] : after.m_entries) {
            if (!m_entries.contains(path))
                report += "added: " + printable(path) + " (" + entry + ")\n";
        }
        return report;
    }

    size_t size() const { return m_entries.size(); }

    // Bytes that are not printable ASCII as \xHH, and long runs cut, for messages.
    static std::string printable(const std::string& bytes)
    {
        std::string text;
        for (unsigned char c : bytes) {
            if (c >= 0x20 && c < 0x7F) {
                text += char(c);
            } else {
                // Room for the backslash, the x, two digits and the terminating zero.
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                text += escape;
            }
        }
        // Measured after escaping, so a byte shown as \xE9 counts as four characters. Longer text
        // shrinks to 303: 150 from each end and the dots.
        if (text.size() > 400)
            text = text.substr(0, 150) + "..." + text.substr(text.size() - 150);
        return text;
    }

private:
    void walk(int directory, const std::string& path, const std::set<std::string>& leftOut)
    {
        DIR* stream = ::fdopendir(::dup(directory));
        if (!stream)
            fail("cannot list", path);
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(stream)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(stream);
        for (const std::string& name : names) {
            const std::string entryPath = path + "/" + name;
            struct stat status {};
            if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool skipped = leftOut.contains(entryPath);
            std::string entry;
            if (S_ISDIR(status.st_mode)) {
                // A left-out directory is still recorded by its type, so removing it or putting a
                // file in its place shows up, while a new inode or time does not.
                entry = skipped ? std::string("directory") : "directory " + std::to_string(status.st_ino) + " " + time(status);
            } else if (S_ISLNK(status.st_mode)) {
                // readlinkat writes no terminating zero; the length it returns is what cuts the
                // buffer to the target.
                std::string target(8192, '\0');
                const ssize_t length = ::readlinkat(directory, name.c_str(), target.data(), target.size());
                target.resize(length > 0 ? size_t(length) : 0);
                entry = "link to " + printable(target);
            } else {
                entry = "file " + std::to_string(status.st_size) + " bytes, inode " + std::to_string(status.st_ino)
                    + " " + time(status);
            }
            m_entries[entryPath] = entry;
            if (S_ISDIR(status.st_mode) && !skipped) {
                Descriptor inner(::openat(directory, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
                if (inner.get() >= 0)
                    walk(inner.get(), entryPath, leftOut);
            }
        }
    }

    static std::string time(const struct stat& status)
    {
        // The part after the dot is a plain count of nanoseconds without leading zeros: 5.40 is 5
        // seconds and 40 nanoseconds. That is enough for text that is compared for equality.
        return "modified " + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    }

    std::map<std::string, std::string> m_entries;
};

// The name of a file as the layer spells it in UTF-16: UTF-8 decoded, and each byte that is no
// part of a valid sequence as U+DC00 plus the byte.
inline std::u16string fileNameText(const std::string& bytes)
{
    std::u16string text;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte fixes the length. 0 marks bytes that cannot begin a sequence: continuation
        // bytes, 0xC0 and 0xC1, which could only begin overlong forms, and those above 0xF4.
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4                                                                ? 4
                                                                                                          : 0;
        // Keeps the lead's payload bits, and each following byte adds six. For E5 90 8D: 5, then
        // 0x150, then 0x540D.
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, encoded surrogates and values above U+10FFFF, which have the
        // right bit pattern but are not UTF-8.
        if (valid && ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        if (!valid) {
            text += char16_t(0xDC00 + lead);
            // Only the lead is consumed, so the bytes after it are tried afresh: E9 followed by a
            // blank gives U+DCE9 and then the blank, and E0 80 80 gives U+DCE0, U+DC80, U+DC80.
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            // A surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and
            // whose lower ten give DE00.
            text += char16_t(0xD800 + ((c - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += char16_t(c);
        }
        i += length;
    }
    return text;
}

// The path as a QString, when its bytes are UTF-8 that QString carries back unchanged.
inline std::optional<QString> qtPath(const std::string& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 puts U+FFFD in place of invalid bytes, and that encodes as EF BF BD, so a lone E9
    // does not survive the way back and the comparison catches it.
    if (text.toUtf8() != QByteArray::fromStdString(bytes))
        return std::nullopt;
    return text;
}

}
