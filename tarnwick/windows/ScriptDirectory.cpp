#include "ScriptDirectory.h"
#include "windows/FolderSecurity.h"

#include "win32/error.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <iterator>
#include <memory>
#include <vector>

using vcl::String;

namespace ScriptDirectorySystem {

namespace {

// A known folder's path, or empty where this system has none (the 64-bit program folder is
// not known to a 32-bit program).
String KnownFolder(REFKNOWNFOLDERID folder)
{
    PWSTR path = nullptr;
    String result;
    if (SHGetKnownFolderPath(folder, KF_FLAG_DONT_VERIFY, nullptr, &path) == S_OK && path)
        result = win32::Utf16(path);
    CoTaskMemFree(path);
    return result;
}

String Environment(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    String value(size, u'\0');
    value.resize(GetEnvironmentVariableW(name, win32::Wide(value.data()), size));
    return value;
}

String WithSeparator(String path)
{
    if (!path.empty() && path.back() != u'\\')
        path += u'\\';
    return path;
}

bool SameText(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength)
{
    return CompareStringOrdinal(win32::Wide(a), int(aLength), win32::Wide(b), int(bLength), TRUE) == CSTR_EQUAL;
}

// Whether path lies in folder or is it, both ending in a separator, whatever the case.
bool IsInside(const String& path, const String& folder)
{
    return !folder.empty() && path.size() >= folder.size() && SameText(path.data(), folder.size(), folder.data(), folder.size());
}

// A folder handle that reads the security of what the name itself is: a link is not followed.
struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle OpenEntry(const String& path, DWORD flags)
{
    HANDLE handle = CreateFileW(win32::Wide(path.c_str()), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

String FinalPath(HANDLE handle)
{
    String path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, win32::Wide(path.data()), DWORD(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    if (path.starts_with(u"\\\\?\\UNC\\"))
        return u"\\" + path.substr(7);
    if (path.starts_with(u"\\\\?\\"))
        return path.substr(4);
    return path;
}

// Where the path's first folder begins: after "C:\" or "\\server\share\"; 0 when the path is
// not a full one.
size_t RootLength(const String& path)
{
    if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
        return 3;
    if (path.starts_with(u"\\\\")) {
        const size_t server = path.find(u'\\', 2);
        const size_t share = server == String::npos ? String::npos : path.find(u'\\', server + 1);
        return share == String::npos ? 0 : share + 1;
    }
    return 0;
}

// The folders on the way to path and path itself: "C:\", "C:\a\", "C:\a\b\".
std::vector<String> FoldersOf(const String& path)
{
    std::vector<String> folders;
    const size_t root = RootLength(path);
    if (root == 0)
        return folders;
    folders.push_back(path.substr(0, root));
    for (size_t start = root; start < path.size();) {
        size_t end = path.find(u'\\', start);
        if (end == String::npos)
            end = path.size();
        if (end > start)
            folders.push_back(path.substr(0, end) + u'\\');
        start = end + 1;
    }
    return folders;
}

// A SID of the system's own, kept for the life of the program.
PSID KnownSid(WELL_KNOWN_SID_TYPE type)
{
    DWORD size = SECURITY_MAX_SID_SIZE;
    auto* sid = new BYTE[SECURITY_MAX_SID_SIZE];
    if (!CreateWellKnownSid(type, nullptr, sid, &size)) {
        delete[] sid;
        return nullptr;
    }
    return sid;
}

PSID TrustedInstallerSid()
{
    PSID sid = nullptr;
    ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &sid);
    return sid;
}

// The accounts that may own and change a folder beside the user: the system, its
// administrators and the installer service; and the placeholders that name the creator or
// the owner of what they are on (the owner is judged by itself).
bool IsTheSystems(PSID sid)
{
    static const PSID system[] = { KnownSid(WinLocalSystemSid), KnownSid(WinBuiltinAdministratorsSid), TrustedInstallerSid() };
    for (PSID known : system) {
        if (known && EqualSid(sid, known))
            return true;
    }
    return false;
}

bool IsPlaceholder(PSID sid)
{
    static const PSID placeholders[] = { KnownSid(WinCreatorOwnerSid), KnownSid(WinCreatorOwnerRightsSid) };
    for (PSID known : placeholders) {
        if (known && EqualSid(sid, known))
            return true;
    }
    return false;
}

// What lets someone change the entries of the folder: add one (FILE_ADD_FILE is
// FILE_WRITE_DATA, FILE_ADD_SUBDIRECTORY is FILE_APPEND_DATA), remove or rename one, remove
// or rename the folder itself, or give themselves any of that.
constexpr ACCESS_MASK ChangesEntries = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr ACCESS_MASK DisplacesEntries = FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

std::unique_ptr<BYTE[]> UserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<BYTE[]>(size ? size : 1);
    const bool read = size && GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
    CloseHandle(token);
    if (!read)
        return nullptr;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid;
    const DWORD length = GetLengthSid(sid);
    auto copy = std::make_unique<BYTE[]>(length);
    CopySid(length, copy.get(), sid);
    return copy;
}

// The account's name as the system gives it ("Everyone", "DOMAIN\name"), else its SID.
String AccountName(PSID sid)
{
    wchar_t name[256] {};
    wchar_t domain[256] {};
    DWORD nameSize = DWORD(std::size(name));
    DWORD domainSize = DWORD(std::size(domain));
    SID_NAME_USE use {};
    if (LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use) && name[0]) {
        String result = domain[0] && use != SidTypeWellKnownGroup && use != SidTypeAlias ? String(win32::Utf16(domain)) + u"\\" : String();
        return result + win32::Utf16(name);
    }
    LPWSTR text = nullptr;
    String result = ConvertSidToStringSidW(sid, &text) ? String(win32::Utf16(text)) : String(u"?");
    LocalFree(text);
    return result;
}

String Quoted(const String& folder)
{
    return u"\"" + (folder.size() > 3 && folder.back() == u'\\' ? folder.substr(0, folder.size() - 1) : folder) + u"\"";
}

// Why another user could change what is in the folder, judged by its security as the entry
// (a link itself, not what it leads to) stands; empty when no one can.
String DistrustEntry(HANDLE entry, const String& folder, PSID user, Place place, Owner allowed)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(entry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
        nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return u"フォルダー " + Quoted(folder) + u" のアクセス許可を読み取れません (" + vcl::SysErrorMessage(error) + u")";
    const SecurityFault fault = JudgeSecurity(descriptor, user, place, allowed);
    String reason;
    switch (fault.kind) {
    case SecurityFault::Kind::None:
        break;
    case SecurityFault::Kind::Owner:
        reason = u"フォルダー " + Quoted(folder) + u" はほかのユーザー (" + AccountName(fault.account) + u") が所有しています";
        break;
    case SecurityFault::Kind::Writer:
        reason = place == Place::Itself
            ? u"フォルダー " + Quoted(folder) + u" にはほかのユーザー (" + AccountName(fault.account) + u") も書き込めます"
            : u"フォルダー " + Quoted(folder) + u" の中身はほかのユーザー (" + AccountName(fault.account) + u") も削除や名前の変更ができます";
        break;
    case SecurityFault::Kind::NoAccessList:
        reason = u"フォルダー " + Quoted(folder) + u" にはアクセス制御リストがなく、すべてのユーザーが変更できます";
        break;
    }
    LocalFree(descriptor);
    return reason;
}

// Judges each folder of the path as its names stand, up to the last one that is there.
String DistrustPath(const String& path, PSID user, Owner allowed, bool& hasLinks)
{
    const std::vector<String> folders = FoldersOf(path);
    if (folders.empty())
        return u"\"" + path + u"\" はフォルダーの完全なパスではありません";
    std::vector<Handle> entries;
    for (const String& folder : folders) {
        Handle entry = OpenEntry(folder, FILE_FLAG_OPEN_REPARSE_POINT);
        BY_HANDLE_FILE_INFORMATION information {};
        // Where the path ends before the folder, or meets a file, the last folder reached is
        // where it would be made (and making it then fails on its own).
        if (!entry || !GetFileInformationByHandle(entry.get(), &information)
            || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            break;
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (&folder == &folders.back() && allowed == Owner::UserOnly)
                return Quoted(folder) + u" はフォルダーではなくリンクです";
            hasLinks = true;
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return u"フォルダー " + Quoted(folders.front()) + u" を調べられません (" + vcl::SysErrorMessage(GetLastError()) + u")";
    const bool reached = entries.size() == folders.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool last = i + 1 == entries.size();
        const String reason = DistrustEntry(entries[i].get(), folders[i], user, last ? Place::Itself : Place::OnTheWay,
            last && reached ? allowed : Owner::UserOrAdministrator);
        if (!reason.empty())
            return reason;
    }
    return {};
}

}

SecurityFault JudgeSecurity(PSECURITY_DESCRIPTOR descriptor, PSID user, Place place, Owner allowed)
{
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !owner)
        return { SecurityFault::Kind::Owner, nullptr };
    const bool ownerIsTheUser = EqualSid(owner, user);
    if (!ownerIsTheUser && ((allowed == Owner::UserOnly && place == Place::Itself) || !IsTheSystems(owner)))
        return { SecurityFault::Kind::Owner, owner };

    BOOL present = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted))
        return { SecurityFault::Kind::NoAccessList, nullptr };
    if (!present || !list)
        return { SecurityFault::Kind::NoAccessList, nullptr };

    GENERIC_MAPPING mapping { FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS };
    const ACCESS_MASK counted = place == Place::Itself ? ChangesEntries : DisplacesEntries;
    for (DWORD index = 0; index < list->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(list, index, &entry))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // A denying ACE may take back what another grants, or not, by its place: only what is
        // granted counts, which errs on the side of the user's folder.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        if (header->AceFlags & INHERIT_ONLY_ACE)
            continue;
        const auto* allowedAce = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowedAce->SidStart);
        if (EqualSid(sid, user) || IsTheSystems(sid) || IsPlaceholder(sid))
            continue;
        ACCESS_MASK rights = allowedAce->Mask;
        MapGenericMask(&rights, &mapping);
        if (rights & counted)
            return { SecurityFault::Kind::Writer, sid };
    }
    return {};
}

String ResolvedPath(const String& path)
{
    const std::vector<String> folders = FoldersOf(WithSeparator(path));
    for (size_t i = folders.size(); i-- > 0;) {
        Handle entry = OpenEntry(folders[i], 0);
        if (!entry)
            continue;
        const String resolved = FinalPath(entry.get());
        if (resolved.empty())
            return {};
        return WithSeparator(resolved) + WithSeparator(path).substr(folders[i].size());
    }
    return {};
}

// The system's interpreter expands %NAME% in the command line that starts a script, where no
// doubling helps, and "%0" then names no file; "!NAME!" is expanded wherever the user has
// turned delayed expansion on.
const char16_t InterpreterUnsafeCharacters[] = u"%!";

String Distrust(const String& Directory, Owner Allowed)
{
    const std::unique_ptr<BYTE[]> user = UserSid();
    if (!user)
        return u"このユーザーのアカウントを読み取れません (" + vcl::SysErrorMessage(GetLastError()) + u")";
    bool hasLinks = false;
    if (String reason = DistrustPath(WithSeparator(Directory), user.get(), Allowed, hasLinks); !reason.empty())
        return reason;
    // Through a link the folder reached lies elsewhere; its own way is judged too.
    if (!hasLinks)
        return {};
    const String resolved = ResolvedPath(Directory);
    if (resolved.empty())
        return u"フォルダー " + Quoted(Directory) + u" を調べられません (" + vcl::SysErrorMessage(GetLastError()) + u")";
    return DistrustPath(resolved, user.get(), Allowed, hasLinks);
}

bool IsSystemWide(const String& Directory)
{
    // The program folders (a 32-bit program on 64-bit Windows knows the 64-bit one only by
    // the environment the system gives it) and the Windows folder, each as the system resolves
    // it, as is the directory: a short name, another case or a link reaches the same folder.
    const String folders[] = { KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86),
        KnownFolder(FOLDERID_ProgramFilesX64), Environment(L"ProgramW6432"), KnownFolder(FOLDERID_Windows) };
    const String directory = WithSeparator(Directory);
    const String resolved = ResolvedPath(directory);
    for (const String& folder : folders) {
        if (folder.empty())
            continue;
        const String given = WithSeparator(folder);
        if (IsInside(directory, given) || IsInside(resolved, given) || IsInside(resolved, ResolvedPath(given)))
            return true;
    }
    return false;
}

bool CanCreateFiles(const String& Directory)
{
    // The only sure answer is to try: a file of our own, made and removed at once.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const String probe = Directory + u"Tarnwick-" + String(1, char16_t(u'a' + attempt)) + u".tmp";
        HANDLE file = CreateFileW(win32::Wide(probe.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

bool InterpreterCanStartIn(const String& Directory)
{
    // The script's name and the listing's are as long; the interpreter starts no script whose
    // path is MAX_PATH characters or more, however it is quoted.
    constexpr size_t name = std::size(u"Testbat.BAT") - 1;
    return WithSeparator(Directory).size() + name < MAX_PATH;
}

String UserFolder()
{
    const String local = KnownFolder(FOLDERID_LocalAppData);
    return local.empty() ? String() : WithSeparator(local) + u"Tarnwick\\";
}

std::uint32_t MakeUserFolder(const String& Folder)
{
    // Each missing folder on the way, after the drive.
    for (size_t separator = Folder.find(u'\\', 3); separator != String::npos; separator = Folder.find(u'\\', separator + 1)) {
        const String folder = Folder.substr(0, separator);
        if (CreateDirectoryW(win32::Wide(folder.c_str()), nullptr))
            continue;
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES
            && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        return error == ERROR_ALREADY_EXISTS ? ERROR_DIRECTORY : error;
    }
    return ERROR_SUCCESS;
}

}
