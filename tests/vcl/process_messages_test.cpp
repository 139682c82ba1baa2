// ProcessMessages dispatches until nothing is pending: events that pending events post in turn
// are dispatched by the same call.

#include "vcl/TApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each event it receives posts the next, until the chain is as long as asked.
class Chain : public QObject {
public:
    explicit Chain(int length)
        : m_length(length)
    {
    }
    int received() const { return m_received; }

protected:
    void customEvent(QEvent*) override
    {
        if (++m_received < m_length)
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

private:
    int m_length;
    int m_received { 0 };
};

}

TEST(ProcessMessages, DispatchesWhatPendingEventsPostUntilTheQueueIsEmpty)
{
    Chain chain(50);
    QCoreApplication::postEvent(&chain, new QEvent(QEvent::User));
    int timerShots = 0;
    QTimer::singleShot(0, [&] {
        ++timerShots;
        QTimer::singleShot(0, [&] { ++timerShots; });
    });
    vcl::Application->ProcessMessages();
    EXPECT_EQ(chain.received(), 50);
    EXPECT_EQ(timerShots, 2);
}

TEST(ProcessMessages, ATimerThatIsAlwaysDueDoesNotHoldIt)
{
    int shots = 0;
    QTimer busy;
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, [&] { ++shots; });
    busy.start();
    vcl::Application->ProcessMessages();
    busy.stop();
    EXPECT_GT(shots, 0);
}
