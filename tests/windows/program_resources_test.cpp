// The programs' resources as Windows reads them: the version information through the
// system's own GetFileVersionInfoW and VerQueryValueW (what the file's details show), and the
// application manifest as the loader finds it. The programs are the build's, beside this test.

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Takes the directory from the running executable's own path, so the programs are found whatever
// the current directory is.
std::wstring besideThisTest(const std::wstring& fileName)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        // A path that fits is reported without its terminating zero, so its length is below the
        // buffer size. A truncated one reports the full size: 260 of 260 means the name was cut,
        // and the loop tries again with 520.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // The + 1 keeps the backslash: from C:\out\test.exe the first 7 characters, C:\out\, stay in
    // front of the file name.
    return path.substr(0, path.find_last_of(L'\\') + 1) + fileName;
}

std::string utf8(const std::wstring& text)
{
    // The first call only measures. Passing the length instead of -1 leaves the terminating zero
    // out of the count, so the string holds just the text; an empty text gives size 0 and an empty
    // result.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Holds one file's version block and looks values up in it. The constructor does not throw when
// the file has no readable version information, so callers check empty() before they query.
class VersionInformation {
public:
    explicit VersionInformation(const std::wstring& path)
    {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0)
            return;
        m_block.resize(size);
        // A block that was sized but not filled is dropped, so that empty() reports this failure
        // in the same way as a size of 0.
        if (!GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()))
            m_block.clear();
    }

    bool empty() const { return m_block.empty(); }

    // The value at a path of the block ("\\", "\\VarFileInfo\\Translation", ...) and its length
    // in the units VerQueryValueW counts.
    std::pair<const void*, UINT> value(const std::wstring& path) const
    {
        void* found = nullptr;
        UINT length = 0;
        // The pointer found lies inside m_block: it is not to be freed and is valid only while
        // this object lives. A missing path gives a null pointer with length 0, so a check of the
        // length also rules out null.
        if (!VerQueryValueW(m_block.data(), path.c_str(), &found, &length))
            return { nullptr, 0 };
        return { found, length };
    }

    // A text of the string table, without its terminating zero; "(none)" when there is none.
    std::wstring text(const std::wstring& table, const std::wstring& name) const
    {
        const auto [found, length] = value(L"\\StringFileInfo\\" + table + L"\\" + name);
        if (!found)
            return L"(none)";
        // For string values the length counts characters, not bytes, and includes the terminating
        // zero, which the loop below strips.
        std::wstring text(static_cast<const wchar_t*>(found), length);
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }

private:
    std::vector<BYTE> m_block;
};

struct Program {
    const wchar_t* fileName;
    const wchar_t* name;
    const wchar_t* description;
};

// Both tests walk this table, so a program added here is checked for its version information and
// its manifest alike.
const Program programs[] = {
    { L"Quillmark.exe", L"Quillmark", L"「談話室」の文字をベクター画像にして表示します" },
    { L"Tarnwick.exe", L"Tarnwick", L"バッチ処理を隠して実行し、終わるまで待ちます" },
};

}

// Every text of the string table, in Japanese and Unicode (041104B0), as the file's details
// show it; the numbers in the fixed part; the one translation it declares.
TEST(ProgramResources, TheVersionInformationReadsBackInJapanese)
{
    for (const Program& program : programs) {
        SCOPED_TRACE(utf8(program.fileName));
        const VersionInformation information(besideThisTest(program.fileName));
        ASSERT_FALSE(information.empty()) << "no version information, error " << GetLastError();

        const auto [translation, translationSize] = information.value(L"\\VarFileInfo\\Translation");
        // One translation is a pair of WORDs, 4 bytes; a second one would make it 8. The assertion
        // also stops the test before a null pointer is read.
        ASSERT_EQ(translationSize, 4u);
        EXPECT_EQ(static_cast<const WORD*>(translation)[0], 0x0411) << "Japanese";
        // 1200 is 0x04B0, so this pair spells the table name 041104B0 used for the texts below.
        EXPECT_EQ(static_cast<const WORD*>(translation)[1], 1200) << "Unicode";

        struct Field {
            const wchar_t* name;
            std::wstring expected;
        };
        // Adjacent literals join into one, and the L prefix makes the whole wide even where the
        // version macro is a narrow literal.
        const Field fields[] = {
            { L"FileDescription", program.description },
            { L"FileVersion", L"" PROJECT_VERSION_TEXT },
            { L"InternalName", program.name },
            { L"OriginalFilename", program.fileName },
            { L"ProductName", program.name },
            { L"ProductVersion", L"" PROJECT_VERSION_TEXT },
        };
        for (const Field& field : fields) {
            // A missing field reads as "(none)" and fails the comparison by name. Both sides are
            // compared as UTF-8 so that a failure prints readable text.
            const std::string read = utf8(information.text(L"041104B0", field.name));
            EXPECT_EQ(read, utf8(field.expected)) << utf8(field.name);
            std::cout << utf8(program.fileName) << ' ' << utf8(field.name) << ": " << read << '\n';
        }

        const auto [fixedPointer, fixedSize] = information.value(L"\\");
        ASSERT_EQ(fixedSize, sizeof(VS_FIXEDFILEINFO));
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedPointer);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000
        // below, where the fourth part stays 0.
        const DWORD versionHigh = MAKELONG(PROJECT_VERSION_MINOR, PROJECT_VERSION_MAJOR);
        const DWORD versionLow = MAKELONG(0, PROJECT_VERSION_PATCH);
        EXPECT_EQ(fixed->dwFileVersionMS, versionHigh);
        EXPECT_EQ(fixed->dwFileVersionLS, versionLow);
        EXPECT_EQ(fixed->dwProductVersionMS, versionHigh);
        EXPECT_EQ(fixed->dwProductVersionLS, versionLow);
        // Only flags whose bit is set in the mask are meaningful, so the others are masked away
        // first.
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched build";
        EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
        EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    }
}

// The manifest the loader reads (resource 1 of type RT_MANIFEST): common controls 6, the
// versions of Windows the program is made for, from 7 on, and the rights of the user who starts it.
TEST(ProgramResources, TheManifestNamesWindows7AndLaterAndTheUsersRights)
{
    const std::vector<std::string> windows7AndLater {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10 and 11
    };
    for (const Program& program : programs) {
        SCOPED_TRACE(utf8(program.fileName));
        // Mapped as data, the program is not run and its imports are not resolved; only its
        // resources are reachable.
        HMODULE module = LoadLibraryExW(besideThisTest(program.fileName).c_str(), nullptr,
            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << "error " << GetLastError();
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
        HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        // The resource has no terminating zero, so its size bounds the copy. The copy must be made
        // before FreeLibrary, which unmaps the bytes. A failure in any step above leaves the
        // string empty.
        const std::string manifest = bytes ? std::string(bytes, SizeofResource(module, resource)) : std::string();
        FreeLibrary(module);
        ASSERT_FALSE(manifest.empty()) << "no manifest";

        std::vector<std::string> supported;
        const std::regex supportedOS(R"re(<supportedOS\s+Id="([^"]*)"\s*/>)re");
        for (auto match = std::sregex_iterator(manifest.begin(), manifest.end(), supportedOS); match != std::sregex_iterator(); ++match)
            supported.push_back((*match)[1]);
        // Comparing whole vectors fixes the order and the number too: an additional identifier for
        // an earlier Windows fails as a missing one does.
        EXPECT_EQ(supported, windows7AndLater) << manifest;
        EXPECT_NE(manifest.find(R"(<compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">)"), std::string::npos) << manifest;
        EXPECT_TRUE(std::regex_search(manifest, std::regex(R"(name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0")")))
            << manifest;
        EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)"), std::string::npos) << manifest;
        // A plain substring search, which therefore also rejects dpiAwareness.
        EXPECT_EQ(manifest.find("dpiAware"), std::string::npos) << "no awareness of the screen's pixels per inch";
    }
}
