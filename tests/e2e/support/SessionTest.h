#pragma once
// The fixture of an end-to-end test: an X session of its own for each test, screenshots taken
// along the way, and when the test fails (or E2E_KEEP_SCREENSHOTS is set), those screenshots,
// a last one and the output of the programs saved under the build folder for inspection.

#include "Deadline.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace e2e {

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    XSession& session() { return *m_session; }
    // The session each test gets; a fixture may ask for another kind.
    virtual XSession::Options sessionOptions() const { return {}; }

    // Takes a screenshot and keeps it, under label, for the failure report.
    QImage screenshot(const QString& label);

    // Keeps an image (an expected drawing, say) under label for the failure report.
    void keep(const QString& label, const QImage& image) { m_screenshots.emplace_back(label, image); }

    // Takes screenshots until one shows what condition asks for and equals the one before
    // it (the screen has settled), or timeout passes. The last one is kept under label and
    // returned in shot; the result says whether the condition held.
    bool waitForScreen(const QString& label, const std::function<bool(const QImage&)>& condition,
        QImage& shot, Clock::duration timeout = 10s);

    // The folder where the failure report of this test goes.
    static QString reportFolder();

private:
    void saveReport();

    std::unique_ptr<XSession> m_session;
    std::vector<std::pair<QString, QImage>> m_screenshots;
};

}
