/*
 * Gathers the entries of a folder and prints them in the layout of the classic DIR. ReadDirectory
 * turns a name into a folder and, where needed, a filter on its entries, and returns either a
 * sorted listing or a Win32 error code. WriteListing formats such a finished listing, so a failed
 * lookup is known before a line has gone out.
 */
#include "cmd/DirectoryListing.h"

#include "cmd/CommandLine.h"
#include "win32/error.h"
#include "win32/filename.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace cmd {

namespace {

// Meant for ASCII: each byte becomes one UTF-16 unit without decoding.
void AppendAscii(std::u16string& out, const char* text)
{
    for (; *text; ++text)
        out += char16_t(*text);
}

std::u16string Ascii(const char* text)
{
    std::u16string result;
    AppendAscii(result, text);
    return result;
}

// Text wider than the column is not cut; it pushes the rest of the line to the right.
void AppendRightAligned(std::u16string& out, std::u16string_view text, size_t width)
{
    if (text.size() < width)
        out.append(width - text.size(), u' ');
    out += text;
}

std::u16string RightAligned(std::u16string_view text, size_t width)
{
    std::u16string result;
    AppendRightAligned(result, text, width);
    return result;
}

void AppendDateAndTime(std::u16string& out, std::time_t time)
{
    std::tm local {};
    localtime_r(&time, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d  %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min);
    AppendAscii(out, buffer);
}

// Works on the text alone: "/a/b/../c/" becomes "/a/c" without asking whether b is a link.
// Trailing slashes go so that ReadDirectory finds the last part after the last slash; the root
// keeps its own.
std::string AbsolutePath(const std::string& name)
{
    std::filesystem::path path(name);
    if (path.is_relative()) {
        // With the error code, a current folder that no longer exists does not throw.
        std::error_code error;
        path = std::filesystem::current_path(error) / path;
    }
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// "." and ".." first, then by name with ASCII letters in upper case, then by the exact name;
// no copies, since the sort compares each entry many times.
bool ListedBefore(const DirectoryEntry& a, const DirectoryEntry& b)
{
    const auto rank = [](const DirectoryEntry& e) { return e.name == u"." ? 0 : e.name == u".." ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    const size_t common = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t upperA = UpperAscii(a.name[i]);
        const char16_t upperB = UpperAscii(b.name[i]);
        if (upperA != upperB)
            return upperA < upperB;
    }
    // One name is the start of the other here, and the shorter goes first: "a" before "AB".
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.name < b.name;
}

// Lets unique_ptr close the folder on every way out of ReadDirectory.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}

// Works from the right, so the positions still to come stay valid: 1234567 becomes 1234,567 and
// then 1,234,567.
std::u16string GroupThousands(std::uint64_t number)
{
    std::u16string digits = Ascii(std::to_string(number).c_str());
    for (size_t position = digits.size(); position > 3; position -= 3)
        digits.insert(position - 3, 1, u',');
    return digits;
}

// An empty name means the current folder. An existing folder is listed whole, an existing file by
// its exact name, and a name that does not exist is tried as a pattern.
std::variant<DirectoryListing, DWORD> ReadDirectory(std::u16string_view name)
{
    const std::optional<std::string> bytes = name.empty() ? std::optional<std::string>(".") : win32::ToFileName(name);
    if (!bytes)
        return ERROR_INVALID_NAME;
    std::string directory = AbsolutePath(*bytes);
    std::string pattern;
    bool matchPattern = false;
    struct stat status {};
    const bool exists = stat(directory.c_str(), &status) == 0;
    // Saved now because the stat of the parent folder below may overwrite errno.
    const int statError = exists ? 0 : errno;
    if (!exists || !S_ISDIR(status.st_mode)) {
        // A file or a pattern: the matching entries of the directory that holds it.
        const size_t slash = directory.find_last_of('/');
        pattern = directory.substr(slash + 1);
        // "/etc/x" splits into "/etc" and "x"; for "/x" the slash is at 0 and the folder is the
        // root, not an empty name.
        directory = slash == 0 ? std::string("/") : directory.substr(0, slash);
        struct stat parent {};
        if (stat(directory.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
            return ERROR_PATH_NOT_FOUND;
        // The parent is known to exist by now, so a missing plain name is reported as a missing
        // file, not as a missing path.
        if (!exists && !HasWildcard(pattern))
            return statError == ENOENT ? ERROR_FILE_NOT_FOUND : win32::ErrorFromErrno(statError);
        matchPattern = !exists;
    }

    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
    if (!dir)
        return win32::ErrorFromErrno(errno);
    DirectoryListing listing;
    listing.directory = win32::FromFileName(directory);
    while (dirent* entry = readdir(dir.get())) {
        const std::string entryName = entry->d_name;
        if (!pattern.empty()) {
            // FNM_PERIOD keeps names with a leading dot, "." and ".." included, out of a match
            // with "*"; a whole folder is listed with them. An existing file is compared
            // literally, even if its name contains "*".
            const bool matches = matchPattern ? fnmatch(pattern.c_str(), entryName.c_str(), FNM_PERIOD | FNM_CASEFOLD) == 0
                                              : entryName == pattern;
            if (!matches)
                continue;
        }
        struct stat entryStatus {};
        // Links are followed first; a dangling one is listed with the link's own data. An entry
        // that vanished since readdir is skipped.
        if (fstatat(dirfd(dir.get()), entry->d_name, &entryStatus, 0) != 0
            && fstatat(dirfd(dir.get()), entry->d_name, &entryStatus, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        DirectoryEntry listed;
        listed.name = win32::FromFileName(entryName);
        listed.directory = S_ISDIR(entryStatus.st_mode);
        listed.size = listed.directory ? 0 : std::uint64_t(entryStatus.st_size);
        listed.modified = entryStatus.st_mtime;
        listing.entries.push_back(std::move(listed));
    }
    if (listing.entries.empty())
        return ERROR_FILE_NOT_FOUND;
    std::sort(listing.entries.begin(), listing.entries.end(), ListedBefore);

    struct statvfs volume {};
    // If this fails, the listing is still returned, without the volume's figures. The serial
    // number is the file system id cut to 32 bits.
    if (statvfs(directory.c_str(), &volume) == 0) {
        listing.freeBytes = std::uint64_t(volume.f_bavail) * volume.f_frsize;
        listing.serialNumber = std::uint32_t(volume.f_fsid);
    }
    return listing;
}

void WriteListing(const DirectoryListing& listing, Console& out)
{
    char serial[16];
    // 0x1234ABCD prints as 1234-ABCD.
    std::snprintf(serial, sizeof serial, "%04X-%04X", unsigned(listing.serialNumber >> 16),
        unsigned(listing.serialNumber & 0xFFFF));
    out.Line(u" ドライブ のボリューム ラベルがありません。");
    out.Line(u" ボリューム シリアル番号は " + Ascii(serial) + u" です");
    out.Line();
    out.Line(u" " + listing.directory + u" のディレクトリ");
    out.Line();

    // The entries go out in blocks: one write for many lines, none split.
    constexpr size_t BlockSize = 32 * 1024;
    // Counted in UTF-16 units; the extra room takes the line that crosses the limit without a new
    // allocation.
    std::u16string block;
    block.reserve(BlockSize + 512);
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t totalSize = 0;
    for (const DirectoryEntry& entry : listing.entries) {
        AppendDateAndTime(block, entry.modified);
        block += u"    ";
        if (entry.directory)
            block += u"<DIR>         ";
        else
            AppendRightAligned(block, GroupThousands(entry.size), 14);
        block += u' ';
        block += entry.name;
        block += u"\r\n";
        if (entry.directory) {
            ++directories;
        } else {
            ++files;
            totalSize += entry.size;
        }
        // Tested after a complete line, so a block ends at a line end.
        if (block.size() >= BlockSize) {
            out.Write(block);
            block.clear();
        }
    }
    out.Write(block);
    out.Line(RightAligned(GroupThousands(files), 16) + u" 個のファイル " + RightAligned(GroupThousands(totalSize), 19)
        + u" バイト");
    // The folder count includes "." and ".." where they were listed.
    out.Line(RightAligned(GroupThousands(directories), 16) + u" 個のディレクトリ "
        + RightAligned(GroupThousands(listing.freeBytes), 15) + u" バイトの空き領域");
}

}
