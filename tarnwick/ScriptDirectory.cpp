#include "ScriptDirectory.h"

#include "vcl/Exception.h"

#include "win32/error.h"

using namespace vcl;

String ScriptDirectory(const String& ProgramDirectory)
{
    if (ProgramDirectory.empty())
        return ProgramDirectory;
    if (!ScriptDirectorySystem::IsSystemWide(ProgramDirectory) && ScriptDirectorySystem::CanCreateFiles(ProgramDirectory))
        return ProgramDirectory;

    const String folder = ScriptDirectorySystem::UserFolder();
    const std::uint32_t error = folder.empty() ? ERROR_PATH_NOT_FOUND : ScriptDirectorySystem::MakeUserFolder(folder);
    if (error != ERROR_SUCCESS) {
        const String shown = folder.empty() ? u"Tarnwick" : folder.substr(0, folder.size() - 1);
        throw EFCreateError(u"ファイル \"" + shown + u"\" を作成できません。" + SysErrorMessage(error));
    }
    return folder;
}
