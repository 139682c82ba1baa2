#pragma once
// A folder of the test's own under /tmp, removed with everything in it at the end.

#include "vcl/SysUtils.h"

#include <filesystem>
#include <fstream>
#include <string>

class ScratchDir {
public:
    explicit ScratchDir(const std::string& inner = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "scratch-XXXXXX").string();
        m_root = mkdtemp(pattern.data());
        m_path = inner.empty() ? m_root : m_root / inner;
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }
    // The folder as the programs name it: the one string type, ending in '/'.
    vcl::String Directory() const { return vcl::FromUtf8(m_path.string() + "/"); }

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
