// DIR through the real interpreter: the listing's layout, replacing and appending, and the
// ANSI code page of its output.

#include "BatchRun.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace batchtest;

// Runs DIR in scripts through the real interpreter and checks the bytes it leaves in the
// redirected file. The Dir fixture fills work/ with files of known size, RunScript writes and runs
// a script, and ParseListings turns the file back into Listing and Entry values for the tests to
// compare. Columns keep their padding, so alignment is checked along with the numbers. The
// Shift-JIS test and the one with a hundred thousand entries compare raw text instead, since the
// parser expects UTF-8 and the second wants every byte.
struct Entry {
    std::string date;
    std::string column;
    std::string name;
};

struct Listing {
    std::string header;
    std::vector<Entry> entries;
    std::string filesLine;
    std::string directoriesLine;
};

// Splits at CR LF only and drops the separators. Text left after the last one fails the test but
// is not returned; empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// Every listing in the text, read by the classic layout.
std::vector<Listing> ParseListings(const std::string& text)
{
    // Looks at every LF, since a bare one would otherwise stay hidden inside a line that Lines
    // returns.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << "bare LF at byte " << at;
    // The middle column is 14 characters in both forms: "<DIR>" with nine blanks after it, or a
    // size set to the right with its commas.
    const std::regex entry(R"(^(\d{4}/\d{2}/\d{2}  \d{2}:\d{2})    (<DIR>         |[ 0-9,]{14}) (.+)$)");
    std::vector<Listing> listings;
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The volume line marks the start of a listing, so an appended file gives one Listing for
        // each.
        if (lines[i] != " ドライブ のボリューム ラベルがありません。")
            continue;
        Listing listing;
        // A listing cut short makes at() throw, which fails the test rather than reading past the
        // end.
        EXPECT_TRUE(std::regex_match(lines.at(i + 1), std::regex(R"(^ ボリューム シリアル番号は [0-9A-F]{4}-[0-9A-F]{4} です$)")))
            << lines.at(i + 1);
        EXPECT_EQ(lines.at(i + 2), "");
        listing.header = lines.at(i + 3);
        EXPECT_EQ(lines.at(i + 4), "");
        size_t j = i + 5;
        std::smatch match;
        for (; j < lines.size() && std::regex_match(lines[j], match, entry); ++j)
            listing.entries.push_back({ match[1], match[2], match[3] });
        // The first line that does not read as an entry must be the file total, with the directory
        // total right after it.
        listing.filesLine = lines.at(j);
        listing.directoriesLine = lines.at(j + 1);
        listings.push_back(listing);
        // Leaves i on the directory total; the loop's own step then moves past it.
        i = j + 1;
    }
    return listings;
}

// The modification time as DIR prints it, in local time and to the minute, with two blanks between
// date and time.
std::string LocalStamp(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    std::tm local {};
    localtime_r(&status.st_mtime, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y/%m/%d  %H:%M", &local);
    return buffer;
}

// Counts bytes, so it fits ASCII text such as numbers; text wider than the column comes back
// whole.
std::string RightAligned(const std::string& text, size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Keeps the order of the listing, so comparing the names checks the sorting as well.
std::vector<std::string> Names(const Listing& listing)
{
    std::vector<std::string> names;
    for (const Entry& entry : listing.entries)
        names.push_back(entry.name);
    return names;
}

class Dir : public ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        WriteFile(work / "big.bin", std::string(1234567, 'b'));
        WriteFile(work / "テスト.txt", "abc");
        WriteFile(work / "name with space.txt", "");
        WriteFile(work / "sub" / "keep.txt", "12345");
    }

    RunResult RunScript(const std::string& bytes, const std::string& locale = "C.UTF-8")
    {
        // The script lies beside work/, not in it, so it does not turn up in the listings. Its
        // bytes are written as given, which lets a test pass a script in another encoding.
        const fs::path script = root / "list.bat";
        WriteFile(script, bytes);
        return Run(script.string(), {}, locale);
    }
};

TEST_F(Dir, ReplacesTheTargetWithTheClassicListing)
{
    const fs::path target = work / "out dir" / "list file.txt";
    // This also makes "out dir", which the listing then shows as its fourth directory after ".",
    // ".." and "sub".
    WriteFile(target, "OLD CONTENT\r\n");
    const RunResult result = RunScript("DIR>\"" + target.string() + "\"\r\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string text = ReadFile(target);
    EXPECT_EQ(text.find("OLD"), std::string::npos);

    const std::vector<Listing> listings = ParseListings(text);
    ASSERT_EQ(listings.size(), 1u) << text;
    const Listing& listing = listings[0];
    EXPECT_EQ(listing.header, " " + work.string() + " のディレクトリ");
    EXPECT_EQ(Names(listing), (std::vector<std::string> { ".", "..", "big.bin", "name with space.txt", "out dir", "sub", "テスト.txt" }));
    const std::vector<std::string> columns { "<DIR>         ", "<DIR>         ", "     1,234,567", "             0",
        "<DIR>         ", "<DIR>         ", "             3" };
    // A wrong number of entries has only been reported by now, not stopped, so both lengths bound
    // the index.
    for (size_t i = 0; i < listing.entries.size() && i < columns.size(); ++i)
        EXPECT_EQ(listing.entries[i].column, columns[i]) << listing.entries[i].name;
    EXPECT_EQ(listing.entries.at(2).date, LocalStamp(work / "big.bin"));
    EXPECT_EQ(listing.entries.at(5).date, LocalStamp(work / "sub"));

    EXPECT_EQ(listing.filesLine, RightAligned("3", 16) + " 個のファイル " + RightAligned("1,234,570", 19) + " バイト");
    EXPECT_TRUE(std::regex_match(listing.directoriesLine,
        std::regex(R"(^ {15}4 個のディレクトリ +\d{1,3}(,\d{3})* バイトの空き領域$)")))
        << listing.directoriesLine;
    // The two numbers end in the same column, a full-width character taking two.
    const size_t freeEnd = listing.directoriesLine.size() - std::string(" バイトの空き領域").size();
    const size_t filesEnd = listing.filesLine.size() - std::string(" バイト").size();
    // Turns byte offsets into screen columns: the 6 and 8 full-width characters before the numbers
    // take three bytes each in UTF-8 but two columns. The file total ends at byte 55, which is
    // column 55 - 18 + 12 = 49.
    EXPECT_EQ(filesEnd - 6 * 3 + 6 * 2, freeEnd - 8 * 3 + 8 * 2);
}

TEST_F(Dir, DoubleArrowAppends)
{
    const RunResult result = RunScript("DIR>list.txt\r\ndir>>list.txt\r\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string text = ReadFile(work / "list.txt");
    const std::vector<Listing> listings = ParseListings(text);
    ASSERT_EQ(listings.size(), 2u) << text;
    const auto sizeOfList = [](const Listing& listing) {
        for (const Entry& entry : listing.entries) {
            if (entry.name == "list.txt") {
                std::string digits;
                // Drops the padding and the commas, so "         1,234" is read as 1234.
                for (char c : entry.column)
                    if (c >= '0' && c <= '9')
                        digits += c;
                return std::stoul(digits);
            }
        }
        return 0ul;
    };
    // The second listing sees the first one already in the file, which it extends.
    EXPECT_EQ(sizeOfList(listings[0]), 0u);
    // The first listing's size is the offset where the second begins. The search starts at 1 to
    // pass over the heading at offset 0.
    EXPECT_EQ(sizeOfList(listings[1]), text.find(" ドライブ", 1));
}

TEST_F(Dir, ListsANamedDirectoryOrFile)
{
    // The targets lie outside work/, so no listing shows its own output file. The pattern is in
    // capitals while the files end in ".txt", so it has to match whatever the case.
    const RunResult result = RunScript("DIR \"sub\">../sub.txt\r\nDIR big.bin >../file.txt\r\nDIR *.TXT>../pattern.txt\r\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Listing> directory = ParseListings(ReadFile(root / "sub.txt"));
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0].header, " " + (work / "sub").string() + " のディレクトリ");
    EXPECT_EQ(Names(directory[0]), (std::vector<std::string> { ".", "..", "keep.txt" }));

    const std::vector<Listing> file = ParseListings(ReadFile(root / "file.txt"));
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].header, " " + work.string() + " のディレクトリ");
    // A named file is listed alone, without "." and "..", under the heading of the folder that
    // holds it.
    EXPECT_EQ(Names(file[0]), std::vector<std::string> { "big.bin" });

    const std::vector<Listing> pattern = ParseListings(ReadFile(root / "pattern.txt"));
    ASSERT_EQ(pattern.size(), 1u);
    EXPECT_EQ(Names(pattern[0]), (std::vector<std::string> { "name with space.txt", "テスト.txt" }));
    EXPECT_EQ(pattern[0].filesLine, RightAligned("2", 16) + " 個のファイル " + RightAligned("3", 19) + " バイト");
}

TEST_F(Dir, MissingNamesAndDrivesAreErrors)
{
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        { "DIR nosuch", "ファイルが見つかりません" },
        { "DIR nosuch/deeper", "指定されたパスが見つかりません。" },
        { "DIR D:\\", "指定されたドライブが見つかりません。" },
    };
    for (const auto& c : cases) {
        // EXIT without a number must keep the code the failed DIR left.
        const RunResult result = RunScript(std::string(c.line) + ">out.txt\r\nEXIT\r\n");
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.line << ": " << result.err;
        // The message goes to standard error, and none of it may end up in the listing's target.
        EXPECT_EQ(ReadFile(work / "out.txt"), "") << c.line;
    }
}

TEST_F(Dir, WritesTheJapaneseCodePageOfAShiftJisUser)
{
    if (!LocaleInstalled("ja_JP.SJIS"))
        GTEST_SKIP() << "locale ja_JP.SJIS not generated (localedef -i ja_JP -f SHIFT_JIS ja_JP.SJIS)";
    WriteFile(work / "談話室.txt", "x");
    const std::string sjisName = "\x92\x6B\x98\x62\x8E\xBA.txt";
    // The order matters: DIR has to list the file before DEL removes it, and the failing CD comes
    // last to give the exit code and the one message.
    const RunResult result = RunScript("DIR>list.txt\r\nDEL " + sjisName + "\r\nCD D:\\\r\n", "ja_JP.SJIS");
    EXPECT_EQ(result.exitCode, 1);
    // Compared whole, so DIR and DEL must have reported nothing.
    EXPECT_EQ(result.err, "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x68\x83\x89\x83\x43\x83\x75\x82\xaa\x8c\xa9\x82\xc2"
                          "\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\r\n");
    EXPECT_FALSE(fs::exists(work / "談話室.txt")) << "the script's Shift-JIS name names the file";

    const std::string text = ReadFile(work / "list.txt");
    EXPECT_NE(text.find(" " + work.string() + "\x20\x82\xcc\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\r\n"), std::string::npos);
    // The size is set to the right in 14 columns, then comes the name in the script's own bytes.
    EXPECT_NE(text.find("             1 " + sjisName + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" \x8c\xc2\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b "), std::string::npos);
    EXPECT_EQ(text.find("談話室"), std::string::npos) << "no UTF-8 in the listing";
}

TEST_F(Dir, AHundredThousandEntriesAreListedExactlyAndInFull)
{
    // Names whose case alternates sort by their number alone; each file's size is its number.
    constexpr int Count = 100000;
    const fs::path many = work / "many";
    fs::create_directories(many);
    const std::time_t stamp = 981173100; // 2001-02-03 04:05 UTC
    const timespec times[2] = { { stamp, 0 }, { stamp, 0 } };
    const auto name = [](int i) {
        char buffer[32];
        // Odd numbers get a capital E, so a sort that minds case would put all of them before the
        // even ones.
        std::snprintf(buffer, sizeof buffer, "%c%06d.%s", i % 2 ? 'E' : 'e', i, i % 3 ? "txt" : "TXT");
        return std::string(buffer);
    };
    for (int n = 0; n < Count; ++n) {
        // 7919 shares no factor with Count, so each number comes up exactly once but out of order
        // (n = 13 gives 102947 % 100000 = 2947), and the order of creation cannot pass for
        // sorting.
        const int i = int((long long)n * 7919 % Count);
        const int fd = open((many / name(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name(i);
        // Sets the length without writing any data, which keeps nearly 5 GB of nominal size cheap
        // to make.
        ASSERT_EQ(ftruncate(fd, i), 0);
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
    }
    const auto grouped = [](unsigned long long number) {
        std::string digits = std::to_string(number);
        // Works from the right, so earlier commas do not shift the places still to come:
        // 4999950000 gets them at 7, 4 and 1.
        for (size_t at = digits.size(); at > 3; at -= 3)
            digits.insert(at - 3, ",");
        return digits;
    };
    std::tm local {};
    localtime_r(&stamp, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y/%m/%d  %H:%M", &local);
    // Taken once all the files are made, as each new one changes the folder's time. The listing
    // goes to the folder above work/, so neither time moves during the run.
    std::string expected = LocalStamp(many) + "    <DIR>          .\r\n" + LocalStamp(work) + "    <DIR>          ..\r\n";
    unsigned long long total = 0;
    for (int i = 0; i < Count; ++i) {
        expected += std::string(date) + "    " + RightAligned(grouped(unsigned(i)), 14) + " " + name(i) + "\r\n";
        // The sizes add up to 4,999,950,000, more than 32 bits hold, so a narrow total in DIR
        // would show here.
        total += unsigned(i);
    }
    expected += RightAligned(grouped(Count), 16) + " 個のファイル " + RightAligned(grouped(total), 19) + " バイト\r\n";

    WriteFile(root / "list.bat", "DIR many>../list.txt\r\n");
    // Calls Run directly for a limit of 60 seconds instead of the usual 20.
    const RunResult listed = Run((root / "list.bat").string(), {}, "C.UTF-8", {}, std::chrono::seconds(60));
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::string text = ReadFile(root / "list.txt");
    const std::string header = " " + many.string() + " のディレクトリ\r\n\r\n";
    const size_t begin = text.find(header);
    ASSERT_NE(begin, std::string::npos) << text.substr(0, 400);
    const std::string body = text.substr(begin + header.size());
    const size_t directoriesLine = body.rfind(" 個のディレクトリ ");
    ASSERT_NE(directoriesLine, std::string::npos);
    // Cuts before the directory total, whose free space cannot be known beforehand, and keeps the
    // file total with its line end.
    const std::string listedEntries = body.substr(0, body.rfind("\r\n", directoriesLine) + 2);
    EXPECT_EQ(listedEntries.size(), expected.size());
    // Compared as a condition, so a failure prints the first differing offset and not two texts of
    // about 4.9 million bytes.
    EXPECT_TRUE(listedEntries == expected) << "first difference at byte "
        << std::mismatch(listedEntries.begin(), listedEntries.end(), expected.begin(), expected.end()).first - listedEntries.begin();
    fs::remove_all(many);
}

}
