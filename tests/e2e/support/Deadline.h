#pragma once
// Waits with deadlines: a condition is polled until it holds or its time is up, never slept on
// for a fixed time.

#include <chrono>
#include <thread>

namespace e2e {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class Deadline {
public:
    explicit Deadline(Clock::duration timeout)
        : m_end(Clock::now() + timeout)
    {
    }

    bool expired() const { return Clock::now() >= m_end; }
    Clock::duration remaining() const
    {
        const auto left = m_end - Clock::now();
        return left > Clock::duration::zero() ? left : Clock::duration::zero();
    }

private:
    Clock::time_point m_end;
};

// Polls condition until it returns true (then true) or the timeout passes (then false). The
// condition is always tried at least once, and once more at the very end.
template<typename Condition>
bool waitUntil(Clock::duration timeout, Condition&& condition, Clock::duration interval = 20ms)
{
    const Deadline deadline(timeout);
    while (!deadline.expired()) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(interval, deadline.remaining()));
    }
    return condition();
}

}
