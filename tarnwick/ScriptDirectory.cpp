/*
 * Chooses the folder for the batch script, falling back from the program's folder to the user's
 * own. The program's folder has to pass every test in one condition, and the first failure skips
 * the rest. The fallback is judged before it is created, and a failure there throws instead of
 * trying a further place.
 */
#include "ScriptDirectory.h"

#include "vcl/Exception.h"

#include "win32/error.h"

using namespace vcl;
using ScriptDirectorySystem::Distrust;
using ScriptDirectorySystem::Owner;

String ScriptDirectory(const String& ProgramDirectory)
{
    if (ProgramDirectory.empty())
        return ProgramDirectory;
    if (ScriptDirectorySystem::InterpreterCanStartIn(ProgramDirectory) && !ScriptDirectorySystem::IsSystemWide(ProgramDirectory)
        && Distrust(ProgramDirectory, Owner::UserOrAdministrator).empty()
        && ScriptDirectorySystem::CanCreateFiles(ProgramDirectory))
        return ProgramDirectory;

    const String folder = ScriptDirectorySystem::UserFolder();
    // The messages show the folder without its trailing separator.
    const String shown = folder.empty() ? u"Tarnwick" : folder.substr(0, folder.size() - 1);
    // Judged before anything is made: in a folder that another user can change, whatever is
    // made could be theirs first.
    if (!folder.empty())
        if (const String reason = Distrust(folder, Owner::UserOnly); !reason.empty())
            throw Exception(u"フォルダー \"" + shown + u"\" にはバッチ ファイルを作成できません。" + reason);
    // Having no user folder is turned into an error code, so it takes the same throw as a failed
    // creation.
    const std::uint32_t error = folder.empty() ? ERROR_PATH_NOT_FOUND : ScriptDirectorySystem::MakeUserFolder(folder);
    if (error != ERROR_SUCCESS)
        throw EFCreateError(u"ファイル \"" + shown + u"\" を作成できません。" + SysErrorMessage(error));
    return folder;
}
