#include "XSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    e2e::becomeSubreaper();
    // QProcess, which starts the programs and tools, wants an application object.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
