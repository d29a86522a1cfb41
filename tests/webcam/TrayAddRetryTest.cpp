/*
 * Runs scripted sequences of tray refreshes and timer ticks through the retry logic and checks the
 * timer call each one returns. A Step pairs an event with its expected action, and the helper
 * functions build and join lists of them. The test loop passes each step to AfterTrayRefresh or
 * OnTrayAddRetryTimer. Both work on the same TrayAddRetry, so a step's result depends on the steps
 * before it.
 */
#include "webcam/TrayAddRetry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Action = TrayAddRetryAction;

// One event and the timer call it must give.
struct Step {
    enum Kind { Taken, Refused, Tick } kind;
    Action action;
};

Step Taken(Action a)
{
    return {Step::Taken, a};
}
Step Refused(Action a)
{
    return {Step::Refused, a};
}
// A tick takes no action argument because every tick is expected to kill the timer, so one timer
// stands for one retry.
Step Tick()
{
    return {Step::Tick, Action::KillTimer};
}

// A refused add, then the tick and its refresh, refused again.
std::vector<Step> RefusedThenRetried(int times)
{
    std::vector<Step> steps{Refused(Action::SetTimer)};
    // Starts at 1 since the first refusal is already in the list: times = 3 gives refused, tick,
    // refused, tick, refused, with a retry still waiting at the end.
    for (int i = 1; i < times; ++i) {
        steps.push_back(Tick());
        steps.push_back(Refused(Action::SetTimer));
    }
    return steps;
}

std::vector<Step> Then(std::vector<Step> steps, std::initializer_list<Step> more)
{
    steps.insert(steps.end(), more);
    return steps;
}

TEST(TrayAddRetryTest, ARefusedAddIsAskedAgainABoundedNumberOfTimesWithATimerOnlyWhilePending)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // Past the bound, the tick decides the answer: after it no timer is left and a refusal gives
    // None, without it the waiting timer must be killed.
    const Case cases[] = {
        {"a shell that takes every request: never a timer", {Taken(Action::None), Taken(Action::None)}},
        {"refused once, the retry taken: the timer goes with its tick",
         {Refused(Action::SetTimer), Tick(), Taken(Action::None), Taken(Action::None)}},
        {"an event's refresh taken while a retry waits: the waiting timer is killed",
         {Refused(Action::SetTimer), Taken(Action::KillTimer), Taken(Action::None)}},
        {"an event's refresh refused while a retry waits: the timer is set anew",
         {Refused(Action::SetTimer), Refused(Action::SetTimer), Tick(), Taken(Action::None)}},
        {"refused at every retry: asked again up to the bound, then no more timers",
         Then(RefusedThenRetried(kTrayAddRetries), {Tick(), Refused(Action::None), Refused(Action::None)})},
        {"refused past the bound, then a taken request: the next refusal is retried again",
         Then(RefusedThenRetried(kTrayAddRetries),
              {Tick(), Refused(Action::None), Taken(Action::None), Refused(Action::SetTimer)})},
        {"refused past the bound while a retry waits: that timer is killed",
         Then(RefusedThenRetried(kTrayAddRetries), {Refused(Action::KillTimer), Refused(Action::None)})},
    };
    // RefusedThenRetried begins with a refusal that sets the timer, which a bound of zero would
    // not allow.
    static_assert(kTrayAddRetries >= 1);
    static_assert(kTrayAddRetryDelayMs >= 1000 && kTrayAddRetryDelayMs <= 10000, "a few seconds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so no pending retry or used-up bound carries over.
        TrayAddRetry r;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            switch (step.kind) {
            case Step::Taken: EXPECT_EQ(AfterTrayRefresh(r, false), step.action); break;
            case Step::Refused: EXPECT_EQ(AfterTrayRefresh(r, true), step.action); break;
            case Step::Tick: EXPECT_EQ(OnTrayAddRetryTimer(r), step.action); break;
            }
        }
        // The timer is set exactly when a retry waits.
        EXPECT_EQ(r.m_pending, !c.steps.empty() && c.steps.back().action == Action::SetTimer);
    }
}

}  // namespace
