#include "vcl/SysUtils.h"
#include "vcl/TApplication.h"

#include <gtest/gtest.h>

using namespace vcl;

// The caption of the framework's error box: the executable's file name cut before its first
// ".", every character after the first in lower case, by the system's own case mapping.
TEST(ApplicationTitleOnWindows, FileNameBeforeTheFirstDotWithTheRestInLowerCase)
{
    struct Row {
        String exeName, title;
    };
    const Row rows[] = {
        { u"C:\\談話 室\\Tarnwick.exe", u"Tarnwick" },
        { u"C:\\Program Files\\TARNWICK.EXE", u"Tarnwick" },
        { u"C:\\a.b\\Quill.Mark.exe", u"Quill" },
        { u"C:\\x\\quill.exe", u"quill" },
        { u"C:\\x\\ÄÖÜ.exe", u"Äöü" },
        { u"C:\\x\\ＡＢＣ.exe", u"Ａｂｃ" },
        { u"C:\\x\\談話室.exe", u"談話室" },
        { u"C:Quillmark.exe", u"Quillmark" },
        { u"C:\\x\\.exe", u"" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ApplicationTitle(row.exeName), row.title) << ToUtf8(row.exeName);
}

TEST(ApplicationTitleOnWindows, TheRunningProgramsOwn)
{
    EXPECT_EQ(Application->Title(), u"windows_application_title_test");
}
