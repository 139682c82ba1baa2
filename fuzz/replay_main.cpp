// Replays inputs through a fuzzer's entry points without libFuzzer, so that a corpus serves
// as a regression test in the ordinary build: each file named, and each file in each folder
// named, once, in the order of their paths. The fuzzer's own checks abort on a fault (and the
// sanitizer build reports what it finds); otherwise the run says how many inputs it replayed
// and exits 0, or 1 when it found none.
//
//   replay_NAME PATH...

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

#ifndef __SANITIZE_ADDRESS__
// The script fuzzer's sandbox starts the sanitizers' symbolizer before it locks the process
// in; without a sanitizer runtime there is none to start.
extern "C" void __sanitizer_symbolize_pc(void*, const char*, char* out, std::size_t size)
{
    if (size)
        out[0] = '\0';
}
#endif

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path named = argv[i];
        if (fs::is_directory(named)) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(named))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (fs::is_regular_file(named)) {
            inputs.push_back(named);
        } else {
            std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argv[i]);
            return 1;
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 1;
        }
        std::printf("replay: %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replay: %zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
