// Where Tarnwick keeps its files on Windows, judged as the system sees the folders: the
// program folders and the Windows folder of either kind of Windows by any spelling, the
// folders' security, and paths too long for the system's interpreter.

#include "BatchQuoting.h"
#include "ScriptDirectory.h"
#include "Unit1.h"
#include "windows/FolderSecurity.h"

#include "vcl/Exception.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vcl;
using namespace ScriptDirectorySystem;

namespace {

String Environment(const wchar_t* name)
{
    wchar_t value[1024] {};
    const DWORD length = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    return length && length < std::size(value) ? String(win32::Utf16(value)) : String();
}

String KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    String result;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK)
        result = win32::Utf16(path);
    CoTaskMemFree(path);
    return result;
}

String ShortName(const String& path)
{
    wchar_t shortPath[1024] {};
    const DWORD length = GetShortPathNameW(win32::Wide(path.c_str()), shortPath, DWORD(std::size(shortPath)));
    return length && length < std::size(shortPath) ? String(win32::Utf16(shortPath)) : String();
}

String Upper(String text)
{
    CharUpperBuffW(win32::Wide(text.data()), DWORD(text.size()));
    return text;
}

bool exists(const String& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool SixtyFourBitWindows()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string Utf8(const String& text) { return vcl::ToUtf8(text); }

// A folder made for the test with what it holds, removed again; the path ends in "\".
class TestFolder {
public:
    explicit TestFolder(String path)
        : m_path(std::move(path))
    {
        EXPECT_TRUE(CreateDirectoryW(win32::Wide(Long(m_path).c_str()), nullptr)) << Utf8(m_path) << " " << GetLastError();
    }
    ~TestFolder()
    {
        for (const char16_t* file : { u"Testbat.BAT", u"TestDir.TXT" })
            DeleteFileW(win32::Wide(Long(m_path + file).c_str()));
        RemoveDirectoryW(win32::Wide(Long(m_path).c_str()));
    }
    const String& Path() const { return m_path; }

    // The path in the form that takes any length.
    static String Long(const String& path) { return u"\\\\?\\" + path; }

private:
    String m_path;
};

// Sets the folder's access list from SDDL (as a user would in its properties) and reads it
// back as the system keeps it.
String SetAccessList(const String& folder, const std::u16string& sddl)
{
    PSECURITY_DESCRIPTOR wanted = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(win32::Wide(sddl.c_str()), SDDL_REVISION_1, &wanted, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(wanted, &present, &list, &defaulted);
    std::wstring path(win32::Wide(folder.c_str()));
    EXPECT_EQ(SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                  nullptr, nullptr, list, nullptr),
        DWORD(ERROR_SUCCESS));
    LocalFree(wanted);

    PSECURITY_DESCRIPTOR kept = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr, &kept),
        DWORD(ERROR_SUCCESS));
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(kept, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    const String result = text ? String(win32::Utf16(text)) : String();
    LocalFree(text);
    LocalFree(kept);
    return result;
}

String UserSidText()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE buffer[256] {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    LPWSTR text = nullptr;
    ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
    const String result = win32::Utf16(text);
    LocalFree(text);
    return result;
}

// The SDDL with U standing for the user, as an ACE's account ";U)" and as the owner "O:U".
std::u16string WithUser(std::u16string sddl)
{
    const String user = UserSidText();
    for (size_t at = 0; (at = sddl.find(u";U)", at)) != std::u16string::npos; at += user.size())
        sddl.replace(at + 1, 1, user);
    if (sddl.starts_with(u"O:U"))
        sddl.replace(2, 1, user);
    return sddl;
}

// An access list that lets Everyone change the folder, and the user's usual one.
const std::u16string EveryoneChanges = u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;U)(A;OICI;0x1301bf;;;WD)";
const std::u16string EveryoneReads = u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;U)(A;OICI;0x1200a9;;;WD)";

}

// Each system folder is recognised by the name the system gives it, in another case, by its
// short name, and for a folder inside it that is not there yet; on 64-bit Windows a 32-bit
// program has two program folders, and the 64-bit one is not the one it is told of first.
TEST(TarnwickFolders, TheSystemsFoldersAreRecognisedHoweverTheyAreSpelt)
{
    std::vector<String> systemFolders { KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86),
        KnownFolder(FOLDERID_Windows) };
    if (SixtyFourBitWindows()) {
        const String sixtyFourBit = Environment(L"ProgramW6432");
        ASSERT_FALSE(sixtyFourBit.empty());
        EXPECT_NE(Upper(sixtyFourBit), Upper(KnownFolder(FOLDERID_ProgramFiles))) << "the 32-bit program folder is the other one";
        EXPECT_EQ(Upper(sixtyFourBit), u"C:\\PROGRAM FILES");
        EXPECT_EQ(Upper(KnownFolder(FOLDERID_ProgramFiles)), u"C:\\PROGRAM FILES (X86)");
        systemFolders.push_back(sixtyFourBit);
    }
    for (const String& folder : systemFolders) {
        SCOPED_TRACE(Utf8(folder));
        ASSERT_FALSE(folder.empty());
        const String shortName = ShortName(folder);
        ASSERT_FALSE(shortName.empty());
        for (const String& spelling : { folder, Upper(folder), shortName }) {
            SCOPED_TRACE(Utf8(spelling));
            EXPECT_TRUE(IsSystemWide(spelling + u"\\Quillmark Tarnwick\\"));
            EXPECT_TRUE(IsSystemWide(spelling + u"\\"));
            EXPECT_EQ(ScriptDirectory(spelling + u"\\"), UserFolder());
        }
        // An installed folder with a long name, reached by its own short name.
        TestFolder installed(folder + u"\\Quillmark Tarnwick Test\\");
        const String shortInstalled = ShortName(installed.Path());
        ASSERT_FALSE(shortInstalled.empty());
        EXPECT_NE(Upper(shortInstalled), Upper(installed.Path()));
        EXPECT_TRUE(IsSystemWide(shortInstalled)) << Utf8(shortInstalled);
        EXPECT_EQ(ScriptDirectory(shortInstalled), UserFolder());
    }
    EXPECT_TRUE(IsSystemWide(u"c:\\windows\\system32\\"));

    for (const String other : { u"C:\\Work\\", u"C:\\Program Files Extra\\", u"C:\\Windows2\\", u"D:\\Program Files\\" })
        EXPECT_FALSE(IsSystemWide(other)) << Utf8(other);
    TestFolder work(u"C:\\Work Folder Test\\");
    EXPECT_FALSE(IsSystemWide(ShortName(work.Path())));
    EXPECT_EQ(ScriptDirectory(work.Path()), work.Path());
}

TEST(TarnwickFolders, APathIsResolvedAsTheSystemStoresIt)
{
    TestFolder work(u"C:\\Work Folder Test\\");
    EXPECT_EQ(ResolvedPath(ShortName(work.Path())), work.Path());
    EXPECT_EQ(Upper(ResolvedPath(u"c:\\work folder test\\")), Upper(work.Path()));
    EXPECT_EQ(ResolvedPath(ShortName(work.Path()) + u"Not There\\Either"), work.Path() + u"Not There\\Either\\");
}

// The script's path must be shorter than MAX_PATH for the system's interpreter to start it;
// the boundary is the system's own, shown by starting scripts on either side of it.
TEST(TarnwickFolders, AProgramFolderTooLongForTheInterpreterSendsTheFilesToTheUsersFolder)
{
    const String name = u"Testbat.BAT";
    struct Case {
        size_t scriptLength;
        bool starts;
    };
    for (const Case& row : { Case { MAX_PATH - 2, true }, Case { MAX_PATH - 1, true }, Case { MAX_PATH, false }, Case { MAX_PATH + 1, false } }) {
        SCOPED_TRACE(row.scriptLength);
        const String path = u"C:\\" + String(row.scriptLength - name.size() - 4, u'n') + u"\\";
        ASSERT_EQ(path.size() + name.size(), row.scriptLength);
        TestFolder folder(path);
        EXPECT_EQ(InterpreterCanStartIn(path), row.starts);
        EXPECT_EQ(ScriptDirectory(path), row.starts ? path : UserFolder());

        // What the interpreter does with a script there.
        const String script = WriteBatchScript(path);
        EXPECT_EQ(RunProcessAndWait(ScriptCommandLine(script), SW_HIDE) != -1, row.starts);
        EXPECT_EQ(exists(TestFolder::Long(script)), !row.starts) << "a script that ran deletes itself";
    }

    // A folder of more than 260 characters, which the system makes only by the long form.
    const String deep = u"C:\\" + String(120, u'a') + u"\\" + String(150, u'b') + u"\\";
    ASSERT_GT(deep.size(), 260u);
    TestFolder outer(deep.substr(0, 124));
    TestFolder inner(deep);
    EXPECT_FALSE(InterpreterCanStartIn(deep));
    EXPECT_EQ(ScriptDirectory(deep), UserFolder());
}

// The rule read from security descriptors written out as the system writes them (SDDL), for
// the folder itself and for a folder on the way to it. U stands for the user.
TEST(TarnwickFolders, TheAccessListLetsNoOneButTheUserAndTheSystemChangeTheFolder)
{
    using Kind = SecurityFault::Kind;
    struct Case {
        const char* what;
        std::u16string sddl;
        Kind itself;
        Kind onTheWay;
        Owner allowed { Owner::UserOrAdministrator };
    };
    const std::u16string system = u"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;U)";
    const std::u16string installer = u"(A;OICI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)";
    const Case cases[] = {
        { "the user's own folder", u"O:UD:P" + system, Kind::None, Kind::None },
        { "users read and run", u"O:UD:P" + system + u"(A;OICI;0x1200a9;;;BU)", Kind::None, Kind::None },
        { "authenticated users modify (a folder made under C:\\)", u"O:UD:P" + system + u"(A;OICI;0x1301bf;;;AU)", Kind::Writer,
            Kind::Writer },
        { "authenticated users make folders only (C:\\ itself)", u"O:UD:P" + system + u"(A;;0x4;;;AU)", Kind::Writer, Kind::None },
        { "users add files only", u"O:UD:P" + system + u"(A;;0x2;;;BU)", Kind::Writer, Kind::None },
        { "modify passed on to what is made inside only", u"O:UD:P" + system + u"(A;OICIIO;0x1301bf;;;AU)", Kind::None,
            Kind::None },
        { "everyone generic write", u"O:UD:P" + system + u"(A;;GW;;;WD)", Kind::Writer, Kind::None },
        { "everyone generic all", u"O:UD:P" + system + u"(A;;GA;;;WD)", Kind::Writer, Kind::Writer },
        { "users delete inside", u"O:UD:P" + system + u"(A;;0x40;;;BU)", Kind::Writer, Kind::Writer },
        { "users change the access list", u"O:UD:P" + system + u"(A;;WD;;;BU)", Kind::Writer, Kind::Writer },
        { "users take ownership", u"O:UD:P" + system + u"(A;;WO;;;BU)", Kind::Writer, Kind::Writer },
        { "another user modifies", u"O:UD:P" + system + u"(A;OICI;0x1301bf;;;S-1-5-21-1-2-3-1001)", Kind::Writer, Kind::Writer },
        { "the creator owner placeholder", u"O:UD:P" + system + u"(A;;FA;;;CO)", Kind::None, Kind::None },
        { "the trusted installer", u"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:P" + system + installer,
            Kind::None, Kind::None },
        { "owned by the administrators", u"O:BAD:P" + system, Kind::None, Kind::None },
        { "the user's folder owned by the administrators", u"O:BAD:P" + system, Kind::Owner, Kind::None, Owner::UserOnly },
        { "the user's folder owned by SYSTEM", u"O:SYD:P" + system, Kind::Owner, Kind::None, Owner::UserOnly },
        { "owned by another user", u"O:S-1-5-21-1-2-3-1001D:P" + system, Kind::Owner, Kind::Owner },
    };
    const String user = UserSidText();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const std::u16string sddl = WithUser(row.sddl);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(win32::Wide(sddl.c_str()), SDDL_REVISION_1, &descriptor, nullptr))
            << Utf8(sddl);
        PSID userSid = nullptr;
        ConvertStringSidToSidW(win32::Wide(user.c_str()), &userSid);
        EXPECT_EQ(JudgeSecurity(descriptor, userSid, Place::Itself, row.allowed).kind, row.itself);
        EXPECT_EQ(JudgeSecurity(descriptor, userSid, Place::OnTheWay, row.allowed).kind, row.onTheWay);
        LocalFree(userSid);
        LocalFree(descriptor);
    }

    // No access list at all (as on a drive without security) lets everyone do anything.
    PSID userSid = nullptr;
    ConvertStringSidToSidW(win32::Wide(user.c_str()), &userSid);
    SECURITY_DESCRIPTOR open {};
    InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&open, userSid, FALSE);
    SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
    EXPECT_EQ(JudgeSecurity(&open, userSid, Place::Itself, Owner::UserOrAdministrator).kind, Kind::NoAccessList);
    EXPECT_EQ(JudgeSecurity(&open, userSid, Place::OnTheWay, Owner::UserOrAdministrator).kind, Kind::NoAccessList);
    LocalFree(userSid);
}

// Wine keeps what it can show of an access list in the folder's mode bits: an Everyone who may
// change the folder is kept and read back, so the folder and those inside it are refused.
TEST(TarnwickFolders, AProgramFolderEveryoneCanChangeSendsTheFilesToTheUsersFolder)
{
    TestFolder open(u"C:\\Open Folder Test\\");
    const String kept = SetAccessList(open.Path(), WithUser(EveryoneChanges));
    ASSERT_NE(kept.find(u";WD)"), String::npos) << Utf8(kept);
    ASSERT_EQ(kept.find(u";0x1200a9;;;WD)"), String::npos) << "Everyone may only read: " << Utf8(kept);

    const String reason = Distrust(open.Path(), Owner::UserOrAdministrator);
    EXPECT_NE(reason.find(u"C:\\Open Folder Test"), String::npos) << Utf8(reason);
    EXPECT_NE(reason.find(u"Everyone"), String::npos) << Utf8(reason);
    EXPECT_EQ(ScriptDirectory(open.Path()), UserFolder());
    EXPECT_FALSE(exists(open.Path() + u"Testbat.BAT"));
    {
        // Inside it a folder of the user's is no safer: what holds it can be renamed away.
        TestFolder inner(open.Path() + u"Inner\\");
        EXPECT_NE(Distrust(inner.Path(), Owner::UserOrAdministrator).find(u"C:\\Open Folder Test"), String::npos);
        EXPECT_EQ(ScriptDirectory(inner.Path()), UserFolder());
    }

    // Taken back to the user and the system, the folder is used again.
    SetAccessList(open.Path(), WithUser(EveryoneReads));
    EXPECT_EQ(Distrust(open.Path(), Owner::UserOrAdministrator), u"");
    EXPECT_EQ(ScriptDirectory(open.Path()), open.Path());
}

TEST(TarnwickFolders, AUsersFolderEveryoneCanChangeIsRefusedAndNothingIsWritten)
{
    const String userFolder = UserFolder();
    const String bare = userFolder.substr(0, userFolder.size() - 1);
    RemoveDirectoryW(bare.c_str());
    ASSERT_TRUE(CreateDirectoryW(win32::Wide(bare.c_str()), nullptr));
    SetAccessList(bare, WithUser(EveryoneChanges));
    TestFolder installed(KnownFolder(FOLDERID_ProgramFiles) + u"\\Quillmark Tarnwick Test\\");
    try {
        ScriptDirectory(installed.Path());
        ADD_FAILURE() << "not refused";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message().find(u"フォルダー \"" + bare + u"\""), String::npos) << error.what();
        EXPECT_NE(error.Message().find(u"Everyone"), String::npos) << error.what();
    }
    EXPECT_FALSE(exists(userFolder + u"Testbat.BAT"));
    SetAccessList(bare, WithUser(EveryoneReads));
    EXPECT_EQ(ScriptDirectory(installed.Path()), userFolder);
    RemoveDirectoryW(bare.c_str());
}

TEST(TarnwickFolders, AFolderNotThereYetIsJudgedWhereItWouldBeMade)
{
    EXPECT_EQ(Distrust(u"C:\\無い フォルダー\\その下\\", Owner::UserOnly), u"");
    TestFolder open(u"C:\\Open Folder Test\\");
    SetAccessList(open.Path(), WithUser(EveryoneChanges));
    EXPECT_NE(Distrust(open.Path() + u"無い\\", Owner::UserOnly), u"");
    EXPECT_NE(Distrust(u"Work\\", Owner::UserOnly).find(u"完全なパス"), String::npos);
}
