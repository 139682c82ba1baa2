#pragma once
// DIR: a directory's entries in the classic layout, as a Japanese system prints them. Each
// line ends in CR LF. The aligned columns (date, time, <DIR> or size, the summary's figures)
// hold ASCII only, and a name comes last on its line, so nothing is counted in display width.
//
//  ドライブ のボリューム ラベルがありません。
//  ボリューム シリアル番号は 5C6B-22D7 です
//
//  /tmp/tw/Work Dir のディレクトリ
//
// 2026/12/22  02:58    <DIR>          .
// 2026/12/22  02:58    <DIR>          ..
// 2026/12/22  02:58                46 Quillmark
// 2026/12/22  02:58         1,234,567 Testbat.BAT
//                2 個のファイル           1,234,613 バイト
//                2 個のディレクトリ  85,128,273,920 バイトの空き領域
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
