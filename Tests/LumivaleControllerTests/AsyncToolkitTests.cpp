/*
 * Drives the coroutine toolkit on a ManualTimerService, which plays the main executor and runs
 * posted or timed work only when runPending or advance is called. Tasks start eagerly and run to
 * their first real suspension, so a test can look at the state before and after that work is
 * taken. Values and errors come from the test itself or from a producer thread that is joined
 * before the checks, which keeps the order certain. The helper coroutines report through pointers
 * into the test's locals, so those locals must outlive the tasks.
 */
#include "LumivaleController/Async/AsyncStream.h"
#include "LumivaleController/Async/Detach.h"
#include "LumivaleController/Async/HelperRequest.h"
#include "LumivaleController/Async/OneShot.h"
#include "LumivaleController/Async/OperationQueue.h"
#include "LumivaleController/Async/ResumeOn.h"
#include "LumivaleController/Async/Sleep.h"
#include "LumivaleController/Async/Task.h"
#include "LumivaleController/Testing/FakeHelperGateway.h"
#include "Platform/SystemLog/CapturingLogSink.h"
#include "Platform/Timers/ManualTimerService.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace lumivale;

namespace {

// Records which thread resumed the coroutine and what it received.
async::Task<int> awaitOneShot(async::OneShot<int> shot, std::thread::id* resumedOn) {
    // The id is taken after this await, so it names the resuming thread. The producer's id would
    // mean the value was delivered in place instead of being posted.
    int value = co_await shot;
    *resumedOn = std::this_thread::get_id();
    co_return value;
}

} // namespace

TEST(OneShot, CompletedFromAnotherThreadResumesOnTheExecutorAndKeepsTheFirstValue) {
    timers::ManualTimerService main;
    async::OneShot<int> shot{main};
    std::thread::id resumedOn;
    auto task = awaitOneShot(shot, &resumedOn);
    // The lambda owns a copy of the shot, and completing the copy wakes the awaiter of the
    // original, so copies share one state.
    std::thread producer([shot] {
        EXPECT_TRUE(shot.complete(7));
        EXPECT_FALSE(shot.complete(8));
    });
    // Both completions are over once this returns, so a task that is still not ready is waiting
    // for posted work, not for the thread.
    producer.join();
    EXPECT_FALSE(task.isReady()); // nothing runs until the main thread takes its posted work
    main.runPending();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    EXPECT_EQ(task.then([](int v) { return v; }).isReady(), true);
}

TEST(OneShot, AlreadyCompletedValueContinuesWithoutAHop) {
    timers::ManualTimerService main;
    async::OneShot<int> shot{main};
    shot.complete(3);
    std::thread::id resumedOn;
    auto task = awaitOneShot(shot, &resumedOn);
    EXPECT_TRUE(task.isReady());
    // Nothing was posted, so the value was read straight through without suspending.
    EXPECT_EQ(main.postedCount(), 0u);
}

namespace {
// The optional stays empty until the coroutine resumes, which lets a test tell "still asleep" from
// a sleep that was cut short and gave false.
async::Task<> sleepThenMark(timers::MainExecutor& main, double seconds, async::CancellationToken token,
                            std::optional<bool>* slept, double* at, timers::ManualTimerService& clock) {
    *slept = co_await async::sleep(main, seconds, token);
    *at = clock.now();
}
} // namespace

TEST(Sleep, EndsAfterItsTimeOnVirtualTimeOrAtOnceWhenCancelled) {
    timers::ManualTimerService main;
    std::optional<bool> slept;
    double at = -1;
    auto task = sleepThenMark(main, 5, {}, &slept, &at, main);
    main.advance(4.9);
    EXPECT_FALSE(slept);
    main.advance(0.1);
    EXPECT_EQ(slept, true);
    EXPECT_DOUBLE_EQ(at, 5);

    async::CancellationSource source;
    std::optional<bool> cancelledSlept;
    double cancelledAt = -1;
    auto cancelled = sleepThenMark(main, 60, source.token(), &cancelledSlept, &cancelledAt, main);
    main.advance(1);
    source.cancel();
    EXPECT_FALSE(cancelledSlept); // the wake-up is posted, never run inside cancel()
    main.runPending();
    EXPECT_EQ(cancelledSlept, false);
    // Cancelling also removes the 60 s timer; otherwise one entry would still be scheduled here.
    EXPECT_EQ(main.scheduledCount(), 0u);

    std::optional<bool> late;
    // This token is already cancelled, so the sleep gives false without suspending and late is set
    // before the executor runs again.
    auto afterCancel = sleepThenMark(main, 60, source.token(), &late, &cancelledAt, main);
    EXPECT_EQ(late, false);
}

namespace {
// An empty optional from next() ends the loop, whether the stream finished or the token was
// cancelled. The stream is taken by value, so the coroutine frame keeps its own handle to the
// shared state.
async::Task<> consume(async::AsyncStream<int> stream, async::CancellationToken token, std::vector<int>* seen,
                      bool* ended) {
    while (auto value = co_await stream.next(token)) seen->push_back(*value);
    *ended = true;
}
} // namespace

TEST(AsyncStream, DeliversInOrderKeepsTheNewestWhenFullAndEndsOnFinishOrCancel) {
    timers::ManualTimerService main;
    // With room for 3, yielding 1 to 5 pushes out 1 and 2.
    async::AsyncStream<int> stream{main, 3};
    for (int i = 1; i <= 5; ++i) stream.yield(i);
    std::vector<int> seen;
    bool ended = false;
    // Buffered values are taken without suspending, so all three are seen before any posted work
    // runs.
    auto task = consume(stream, {}, &seen, &ended);
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5}));
    std::thread producer([stream] { stream.yield(6); });
    producer.join();
    main.runPending();
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6}));
    stream.finish();
    // A value yielded after finish is dropped, so seen keeps its four values.
    stream.yield(7);
    main.runPending();
    EXPECT_TRUE(ended);
    EXPECT_EQ(seen.size(), 4u);

    async::AsyncStream<int> open{main};
    async::CancellationSource source;
    std::vector<int> seen2;
    bool ended2 = false;
    auto cancelled = consume(open, source.token(), &seen2, &ended2);
    // Cancelling ends this consumer only. The stream stays open, which the next consumer relies
    // on.
    source.cancel();
    main.runPending();
    EXPECT_TRUE(ended2);
    open.yield(1); // kept for the next consumer
    std::vector<int> seen3;
    bool ended3 = false;
    auto next = consume(open, {}, &seen3, &ended3);
    EXPECT_EQ(seen3, std::vector<int>{1});
    open.finish();
    main.runPending();
    EXPECT_TRUE(ended3);
}

// At quit the main executor goes while a thread may still feed a stream whose consumer waits: the
// waiter's wake-up is dropped, never posted to the executor that has gone.
TEST(AsyncStream, AValueAfterTheExecutorHasGoneIsDropped) {
    // The optional allows the executor to be destroyed in the middle of the test while the stream
    // lives on.
    std::optional<timers::ManualTimerService> main(std::in_place);
    async::AsyncStream<int> stream{*main};
    auto next = stream.next();
    // The awaiter's steps are called by hand in the order co_await uses, which registers a waiter
    // without leaving a real coroutine suspended when the executor goes.
    ASSERT_FALSE(next.await_ready());
    ASSERT_TRUE(next.await_suspend(std::noop_coroutine())); // a waiter to wake
    main.reset();
    std::thread producer([stream] {
        stream.yield(1);
        stream.finish();
    });
    producer.join();
    EXPECT_TRUE(stream.isFinished());
}

namespace {
async::Task<std::string> requestStatus(timers::Executor& main, async::HelperRequest<HelperStatus>::Start start) {
    try {
        // A failed request throws here; the handler turns it into its case name, so success and
        // failure can both be compared as strings.
        auto status = co_await async::helperRequest<HelperStatus>(main, std::move(start));
        co_return status.helperVersion;
    } catch (const HelperError& error) {
        co_return std::string(caseName(error.code()));
    }
}
} // namespace

TEST(HelperRequest, ResultsAndErrorsFromTheClientThreadReachTheCoroutineOnTheMainThread) {
    timers::ManualTimerService main;
    std::optional<std::string> outcome;
    // The thread is joined inside the start call, so the answer arrives before start returns, yet
    // from another thread.
    auto ok = requestStatus(main, [](auto done) {
        std::thread([done] {
            HelperStatus status;
            status.helperVersion = "1.2.3";
            done(status);
        }).join();
    });
    auto failed = requestStatus(main, [](auto done) { done(HelperError(HelperErrorCode::timeout)); });
    // An answer given inside the start call is seen at once.
    ASSERT_TRUE(failed.isReady());
    main.runPending();
    ASSERT_TRUE(ok.isReady());
    // The task is ready, so the continuation runs inside then and outcome is set by the next line.
    const auto readOk = ok.then([&](std::string v) { outcome = v; });
    EXPECT_EQ(outcome, "1.2.3");
    const auto readFailed = failed.then([&](std::string v) { outcome = v; });
    EXPECT_EQ(outcome, "timeout");
}

TEST(HelperRequest, ClientEventsReachTheStreamAndItFinishesWithTheClient) {
    timers::ManualTimerService main;
    auto source = std::make_shared<HelperEventStream>();
    // This event is yielded before the adapter is attached, and it must still arrive first.
    source->yield(HelperClientEvent::interrupted);
    auto stream = async::helperEvents(source, main);
    std::vector<int> seen;
    bool ended = false;
    // The lambda captures nothing and takes its state as parameters, which are copied into the
    // coroutine frame. Captures would live in the closure and could be gone after a suspension.
    auto adapt = [](async::AsyncStream<HelperClientEvent> s, std::vector<int>* out, bool* end) -> async::Task<> {
        while (auto e = co_await s.next()) out->push_back(static_cast<int>(*e));
        *end = true;
    };
    auto task = adapt(stream, &seen, &ended);
    source->yield(HelperClientEvent::invalidated);
    source->finish();
    main.runPending();
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
    EXPECT_TRUE(ended);
}

TEST(FakeHelperGateway, GrantsAndReleasesTheAppLeaseAndFollowsItsScript) {
    timers::ManualTimerService main;
    doubles::FakeHelperGateway gateway{main};
    // The scripted failure is used up by one renewal. The second renewal gets the fake's own
    // answer, leaseUnknown, because no lease is held yet; after acquireLease it succeeds.
    gateway.answerNext(doubles::FakeHelperGateway::Op::renewLease, HelperErrorCode::timeout);
    std::vector<std::string> outcomes;
    auto run = [&]() -> async::Task<> {
        auto note = [&](async::Task<> task) -> async::Task<> {
            try {
                co_await std::move(task);
                outcomes.push_back("ok");
            } catch (const HelperError& e) {
                outcomes.push_back(std::string(caseName(e.code())));
            }
        };
        co_await note(gateway.renewLease());
        co_await note(gateway.renewLease());
        co_await note(gateway.acquireLease("app: timer"));
        co_await note(gateway.renewLease());
        co_await note(gateway.releaseLease(true));
    };
    auto task = run();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"timeout", "leaseUnknown", "ok", "ok", "ok"}));
    EXPECT_FALSE(gateway.holdsAppLease());
    EXPECT_EQ(gateway.calls.back(),
              (doubles::FakeHelperGateway::Call{doubles::FakeHelperGateway::Op::releaseLease, {}, true}));
}

TEST(OperationQueue, RunsOperationsAloneInSubmissionOrderWithoutNestingOnTheStack) {
    timers::ManualTimerService main;
    async::OperationQueue queue{main};
    std::vector<std::string> trace;
    auto operation = [&](std::string name, double pause) -> async::Task<> {
        // The turn must be held in a named variable: its destruction at the end of the body, by
        // return or by exception, lets the next operation in.
        const auto hold = co_await queue.turn();
        trace.push_back(name + " begins");
        if (pause > 0) co_await async::sleep(main, pause);
        trace.push_back(name + " ends");
        if (name == "b") throw std::runtime_error("b failed"); // still hands the queue on
    };
    auto a = operation("a", 2);
    auto b = operation("b", 0);
    auto c = operation("c", 1);
    // a holds the queue until 2 s, b then runs and throws, and c ends at 3 s. The exception of b
    // stays in its task, which nothing awaits.
    main.advance(10);
    EXPECT_EQ(trace, (std::vector<std::string>{"a begins", "a ends", "b begins", "b ends", "c begins", "c ends"}));
    EXPECT_FALSE(queue.isBusy());

    // Thousands of operations that finish at once, queued behind a suspended one, each start as
    // posted work rather than inside the previous one's end.
    trace.clear();
    std::vector<async::Task<>> many;
    // This one sleeps while holding the turn, so the 5000 that follow really queue up instead of
    // finishing as they are submitted.
    many.push_back(operation("first", 1));
    for (int i = 0; i < 5000; ++i) many.push_back(operation("x", 0));
    main.advance(1);
    // Two trace lines per operation: 2 from the first and 2 * 5000 from the rest, 10002 in all.
    EXPECT_EQ(trace.size(), 2u + 2 * 5000);
    EXPECT_FALSE(queue.isBusy());
}

namespace {
async::Task<int> failAfterSleep(timers::MainExecutor& main, double seconds, std::string why) {
    // With 0 seconds the throw comes before any suspension, so detach receives a task that has
    // already failed.
    if (seconds > 0) co_await async::sleep(main, seconds);
    throw std::runtime_error(why);
}
} // namespace

TEST(Detach, AnExceptionEscapingTheTaskIsLoggedWhetherItEndsAtOnceOrLater) {
    timers::ManualTimerService main;
    auto sink = std::make_shared<CapturingLogSink>();
    async::detach(failAfterSleep(main, 0, "at once"), async::tasksLogger(sink));
    async::detach(failAfterSleep(main, 2, "later"), async::tasksLogger(sink));
    // The failure at once is logged inside detach, while the second task has only begun its sleep.
    ASSERT_EQ(sink->records().size(), 1u);
    EXPECT_NE(sink->records()[0].message.find("at once"), std::string::npos);
    main.advance(5); // the dropped task still runs to its end, and its exception is not lost
    ASSERT_EQ(sink->records().size(), 2u);
    EXPECT_NE(sink->records()[1].message.find("later"), std::string::npos);
    EXPECT_EQ(sink->records()[1].level, LogLevel::fault);

    bool finished = false;
    auto succeed = [&finished]() -> async::Task<> {
        finished = true;
        co_return;
    };
    async::detach(succeed(), async::tasksLogger(sink));
    EXPECT_TRUE(finished);
    // A task that ends without an exception adds no record.
    EXPECT_EQ(sink->records().size(), 2u);
}
