#include "vcl/TApplication.h"

#include <gtest/gtest.h>

// The Windows suites run with the application object started, as the programs do.
int main()
{
    int argc = 1;
    char name[] = "windows_test";
    char* argv[] = { name, nullptr };
    ::testing::InitGoogleTest(&argc, argv);
    vcl::Application->Initialize();
    const int result = RUN_ALL_TESTS();
    vcl::Application->Finalize();
    return result;
}
