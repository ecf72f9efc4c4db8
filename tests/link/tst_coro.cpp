#include "link/coro.h"

#include <QTest>

#include <coroutine>

using meterlink::Task;
using meterlink::TaskOwner;

namespace {

// Suspends its awaiter until the test opens it.
struct Gate
{
    std::coroutine_handle<> waiting;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiting = h; }
    void await_resume() const noexcept {}
    void open() { std::exchange(waiting, {}).resume(); }
};

Task<int> Twice(Gate &gate, int n)
{
    co_await gate;
    co_return 2 * n;
}

Task<void> Sum(Gate &gate, QList<int> &out)
{
    out << co_await Twice(gate, 1);
    out << co_await Twice(gate, 20);
}

} // namespace

class TestCoro : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void awaitedTasksHandTheirValueBackInOrder()
    {
        const int before = meterlink::LiveFrames();
        Gate gate;
        QList<int> out;
        {
            TaskOwner owner;
            owner.start(Sum(gate, out));
            QCOMPARE(owner.running(), 1);
            QVERIFY(gate.waiting);
            QVERIFY(out.isEmpty());
            gate.open();
            QCOMPARE(out, QList<int>({2}));
            gate.open();
            QCOMPARE(out, QList<int>({2, 40}));
            // A finished task frees its frames at once.
            QCOMPARE(owner.running(), 0);
            QCOMPARE(meterlink::LiveFrames(), before);
        }
    }

    void theOwnerFreesSuspendedChainsWhole()
    {
        const int before = meterlink::LiveFrames();
        Gate gate;
        QList<int> out;
        {
            TaskOwner owner;
            owner.start(Sum(gate, out));
            owner.start(Sum(gate, out)); // the second overwrites the gate: never resumed
            QCOMPARE(meterlink::LiveFrames(), before + 6);
        }
        QCOMPARE(meterlink::LiveFrames(), before);
        QVERIFY(out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCoro)
#include "tst_coro.moc"
