#pragma once
// DIR: a directory's entries in the classic layout, as a Japanese system prints them.
//
//  ドライブ のボリューム ラベルがありません。
//  ボリューム シリアル番号は 0000-0803 です
//
//  /home/user/work のディレクトリ
//
// 2024/05/01  09:30    <DIR>          .
// 2024/05/01  09:30    <DIR>          ..
// 2024/05/01  09:30             1,234 TestDir.TXT
//                1 個のファイル               1,234 バイト
//                2 個のディレクトリ  12,345,678,912 バイトの空き領域
//
// Times are local. A file name or a pattern with "*" and "?" lists only the matching entries
// of its directory.

#include "cmd/Console.h"
#include "win32/types.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <variant>
#include <vector>

namespace cmd {

struct DirectoryEntry {
    std::u16string name;
    bool directory { false };
    std::uint64_t size { 0 };
    std::time_t modified { 0 };
};

struct DirectoryListing {
    std::u16string directory;
    std::uint32_t serialNumber { 0 };
    std::uint64_t freeBytes { 0 };
    std::vector<DirectoryEntry> entries;
};

std::u16string GroupThousands(std::uint64_t number);

// The listing of the named directory, file or pattern (the current directory when empty),
// or the classic error code: ERROR_FILE_NOT_FOUND when nothing matches.
std::variant<DirectoryListing, DWORD> ReadDirectory(std::u16string_view name);

void WriteListing(const DirectoryListing& listing, Console& out);

}
