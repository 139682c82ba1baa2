#pragma once

#include "vcl/TButton.h"
#include "vcl/TForm.h"

#include <cstdint>

class TForm1 : public vcl::TForm {
public:
    vcl::TButton* Button1 { nullptr };

    void Button1Click(vcl::TObject* Sender);

    explicit TForm1(vcl::TComponent* Owner);
};

extern TForm1* Form1;

// Removes the previous listing in the directory and writes the batch script there, made anew
// in place of whatever stood at its name; returns the script's path. A directory that cannot go into the script as it stands is refused
// before anything is removed or written.
vcl::String WriteBatchScript(const vcl::String& Directory);

// Starts the command line as a process with the show state and waits for it to end, keeping
// the application's messages flowing; its exit code, or -1 when it could not be started.
std::int32_t RunProcessAndWait(const vcl::String& CommandLine, int ShowWindow);
