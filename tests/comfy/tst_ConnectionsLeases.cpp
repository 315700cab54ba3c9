/*
 * Checks a lease table, which maps a connection id to its owner, and a waiting line of profiles
 * with the ids they wish for. Both are reached through static calls on Connections and outlive a
 * single case, so the fixture empties them before the next one starts. The cases turn both tables
 * into short text with the helpers and compare whole states, so an unexpected extra entry fails as
 * well. Being next in line and finding a connection free are asked separately, and the cases show
 * that one can be true without the other.
 */
#include "comfy/Connections.h"
#include "support/TestMain.h"

namespace {
QString s(const char *text)
{
    return QString::fromLatin1(text);
}

QStringList list(const char *spaced)
{
    // Skipping empty parts lets a stray blank pass: "Main C1 c1 " gives three ids, not four.
    return s(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// "id=owner" sorted, for comparing the whole lease table.
QStringList leases()
{
    QStringList out;
    // The named local keeps both iterators of the loop on one and the same hash.
    const QHash<QString, QString> owners = Connections::owners();
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        out << it.key() + QLatin1Char('=') + it.value();
    // QHash has no fixed order, so the text is sorted before it can be compared.
    out.sort();
    return out;
}

// "profile:id,id" oldest first.
QStringList line()
{
    // Not sorted, unlike the leases: the order is part of what is tested. A profile without wishes
    // shows as "B:".
    QStringList out;
    const QList<ConnectionLeases::Entry> waiting = Connections::waiting();
    for (const ConnectionLeases::Entry &e : waiting)
        out << e.first + QLatin1Char(':') + e.second.join(QLatin1Char(','));
    return out;
}
} // namespace

class TestConnectionsLeases : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The tables live for the whole process: empty them between cases.
        const QHash<QString, QString> owners = Connections::owners();
        // Iterates over values, so an owner with two leases is released twice; the second call
        // finds nothing left. The loop runs on a local hash, which the releases do not change.
        for (const QString &owner : owners)
            Connections::release(owner);
        const QList<ConnectionLeases::Entry> waiting = Connections::waiting();
        for (const ConnectionLeases::Entry &e : waiting)
            Connections::dequeue(e.first);
        // If something is left over, the failure in init keeps the case itself from running on a
        // dirty table.
        QVERIFY(Connections::owners().isEmpty());
        QVERIFY(Connections::waiting().isEmpty());
    }

    void lastAcquireWins()
    {
        Connections::acquire(list("main c1"), s("A"));
        // B takes main although A holds it: acquire does not refuse. A keeps c1, the id that B did
        // not name.
        Connections::acquire(list("main"), s("B"));
        QCOMPARE(leases(), list("c1=A main=B"));
        QCOMPARE(Connections::busy(list("main c1"), s("A")), list("main"));
        QCOMPARE(Connections::busy(list("c1 main"), s("B")), list("c1"));
        QCOMPARE(Connections::busy(list("main c1"), s("C")), list("main c1"));
    }

    void busy_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QString>("asking");
        QTest::addColumn<QStringList>("expected");

        // Held: main by A, c1 by B, c2 by nobody (empty owner).
        QTest::newRow("empty list") << QStringList() << s("A") << QStringList();
        QTest::newRow("nobody holds them") << list("c7 c8") << s("A") << QStringList();
        QTest::newRow("own lease") << list("main") << s("A") << QStringList();
        QTest::newRow("empty owner counts as free") << list("c2") << s("A") << QStringList();
        // c2 drops out because its owner is empty; c1 is reported twice since it was asked twice.
        QTest::newRow("given order, twice is twice") << list("c1 main c1 c2") << s("C") << list("c1 main c1");
        // "Main" and "C1" match no lease, main would be A's own anyway, and c1 belongs to B.
        QTest::newRow("ids are exact") << list("Main C1 c1 ") << s("A") << list("c1");
        QTest::newRow("owners are exact") << list("main") << s("a") << list("main");
    }
    void busy()
    {
        QFETCH(QStringList, asked);
        QFETCH(QString, asking);
        QFETCH(QStringList, expected);
        // Repeated for each row, since init has emptied the tables before it.
        Connections::acquire(list("main"), s("A"));
        Connections::acquire(list("c1"), s("B"));
        Connections::acquire(list("c2"), QString());
        QCOMPARE(Connections::busy(asked, asking), expected);
    }

    void releaseOfOneOwner()
    {
        Connections::acquire(list("main c1"), s("A"));
        Connections::acquire(list("c2"), s("B"));
        Connections::acquire(list("c3"), s("C"));
        Connections::enqueue(s("D"), list("c2"));

        // An owner without leases changes nothing.
        Connections::release(s("nobody"));
        QCOMPARE(leases(), list("c1=A c2=B c3=C main=A"));
        Connections::release(s("A"));
        QCOMPARE(leases(), list("c2=B c3=C"));
        QCOMPARE(line(), QStringList{s("D:c2")}); // the wait list is not touched

        // Frees by connection id, whoever owns it; c9 has no lease and is simply ignored.
        Connections::releaseConnection(s("c3"));
        Connections::releaseConnection(s("c9"));
        QCOMPARE(leases(), list("c2=B"));
        QCOMPARE(Connections::busy(list("main c1 c2 c3"), s("D")), list("c2"));
    }

    void twoProfilesFirstComeFirstServed()
    {
        // A runs on this PC; B waits for it; A ends; B starts at its next poll.
        Connections::acquire(list("main"), s("A"));
        QCOMPARE(Connections::busy(list("main"), s("B")), list("main"));
        Connections::enqueue(s("B"), list("main"));
        // B is next while A still holds main: this call looks at the line, not at the leases.
        QVERIFY(Connections::isNextInLine(s("B")));
        QVERIFY(Connections::wantedByWaiting(s("main")));

        Connections::release(s("A"));
        QVERIFY(Connections::busy(list("main"), s("B")).isEmpty());
        QVERIFY(Connections::isNextInLine(s("B")));
        // B leaves the line before it takes the lease, so that main no longer counts as wanted
        // afterwards.
        Connections::dequeue(s("B"));
        Connections::acquire(list("main"), s("B"));
        QCOMPARE(leases(), list("main=B"));
        QVERIFY(!Connections::wantedByWaiting(s("main")));
        QVERIFY(line().isEmpty());
    }

    void threeProfilesInLine()
    {
        Connections::acquire(list("main c2"), s("R"));
        Connections::enqueue(s("A"), list("c1"));
        Connections::enqueue(s("B"), list("main c2"));
        Connections::enqueue(s("C"), list("c2"));
        QCOMPARE(line(), (QStringList{s("A:c1"), s("B:main,c2"), s("C:c2")}));
        QVERIFY(Connections::isNextInLine(s("A")));
        // A stands ahead of B but wants c1, which B does not, so both are next. C shares c2 with B
        // and has to wait.
        QVERIFY(Connections::isNextInLine(s("B")));
        QVERIFY(!Connections::isNextInLine(s("C")));

        // R ends: both of B's PCs are free, but C waits behind B for c2.
        Connections::release(s("R"));
        QVERIFY(Connections::busy(list("c2"), s("C")).isEmpty());
        QVERIFY(!Connections::isNextInLine(s("C")));
        Connections::dequeue(s("B"));
        Connections::acquire(list("main c2"), s("B"));
        QVERIFY(Connections::isNextInLine(s("C")));
        // C is now first for c2, yet B holds it: a start needs both answers to be favourable.
        QCOMPARE(Connections::busy(list("c2"), s("C")), list("c2"));
        QVERIFY(Connections::wantedByWaiting(s("c2"))); // whoever holds it
        QVERIFY(!Connections::wantedByWaiting(s("main")));
    }

    void rejoiningGoesToTheBack()
    {
        Connections::enqueue(s("A"), list("main"));
        Connections::enqueue(s("B"), list("main c1"));
        Connections::enqueue(s("C"), list("c1"));
        QVERIFY(Connections::isNextInLine(s("A")));
        QVERIFY(!Connections::isNextInLine(s("B")));

        // A loses its place: B now has nobody ahead who wants main or c1, while C waits behind B
        // for c1 and A behind B for main.
        Connections::enqueue(s("A"), list("main"));
        QCOMPARE(line(), (QStringList{s("B:main,c1"), s("C:c1"), s("A:main")}));
        QVERIFY(Connections::isNextInLine(s("B")));
        QVERIFY(!Connections::isNextInLine(s("C")));
        QVERIFY(!Connections::isNextInLine(s("A")));

        // Joining again with other wishes replaces the old ones.
        Connections::enqueue(s("B"), list("c9"));
        QCOMPARE(line(), (QStringList{s("C:c1"), s("A:main"), s("B:c9")}));
        // B no longer wishes for main, and C ahead of A wants just c1, so nothing holds A back.
        QVERIFY(Connections::isNextInLine(s("A")));
        QVERIFY(!Connections::wantedByWaiting(s("c2")));
    }

    void nextInLineWithoutWishes()
    {
        Connections::enqueue(s("A"), list("main"));
        Connections::enqueue(s("B"), QStringList());
        // An empty wish list overlaps with nobody's. Profiles outside the line get true as well,
        // so the answer does not prove that a profile is waiting.
        QVERIFY(Connections::isNextInLine(s("B")));
        QVERIFY(Connections::isNextInLine(s("not waiting")));
        QVERIFY(Connections::isNextInLine(s("a"))); // profile ids are exact
        Connections::dequeue(s("not waiting"));
        QCOMPARE(line(), (QStringList{s("A:main"), s("B:")}));
    }
};

QV_TEST_GUILESS_MAIN(TestConnectionsLeases)
#include "tst_ConnectionsLeases.moc"
