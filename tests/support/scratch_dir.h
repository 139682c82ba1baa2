#pragma once
// A folder of the test's own in the temporary folder, removed with everything in it at the
// end. A folder that cannot be made throws with the reason, so the test fails right there.

#include "win32/filename.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class ScratchDir {
public:
    // The folder is named PREFIX-XXXXXX; Path() is INNER inside it, made too, where one is given.
    explicit ScratchDir(const std::string& inner = {}, const std::string& prefix = "scratch")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "cannot make the scratch folder " + pattern);
        m_root = pattern;
        m_path = inner.empty() ? m_root : m_root / inner;
        std::filesystem::create_directories(m_path);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        // A case may have taken its own rights away from what it made; links are left as they are.
        namespace fs = std::filesystem;
        // Nothing here throws: this runs in a destructor.
        std::error_code ignored;
        fs::recursive_directory_iterator entry(m_root, ignored);
        for (std::error_code walk; !walk && entry != fs::recursive_directory_iterator(); entry.increment(walk)) {
            if (!entry->is_symlink(ignored))
                fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(m_root, ignored);
    }

    const std::filesystem::path& Path() const { return m_path; }
    // The folder as the programs name it: the layer's one string type, ending in '/'.
    std::u16string Directory() const { return win32::FromFileName(m_path.string() + "/"); }

private:
    std::filesystem::path m_root;
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
