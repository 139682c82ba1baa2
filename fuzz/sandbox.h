#pragma once
// Confines the fuzzing process with Landlock before it runs scripts of unknown content as root:
// afterwards it may read everywhere, write, create and remove only beneath the sandbox folder,
// only write files into the folders libFuzzer keeps its findings in, and execute nothing, so no
// script line can start a program or touch a file outside. The restriction is checked before
// it is trusted.

#include <string>
#include <vector>

namespace fuzz {

// The folders libFuzzer writes to, as named on its command line: corpus folders and the
// folder of -artifact_prefix / -exact_artifact_path.
std::vector<std::string> OutputFolders(int argc, char** argv);

// Applies the restriction to the whole process, or says why it cannot and ends the process
// with exit code 77 (nothing has run).
void RestrictToSandbox(const std::string& sandbox, const std::vector<std::string>& outputFolders);

}
