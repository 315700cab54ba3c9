// Child of the kill test: loads the store, then rewrites it as fast as it can until it is
// killed. Each generation renames the writer profile and marks every one of its scenes, so the
// parent can tell a whole file from a mixed one. "ok N" on stdout follows each finished write.

#include "model/ProfileStore.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

namespace {
const QLatin1String kWriterName("writer ");

void say(const QByteArray &line)
{
    const QByteArray out = line + '\n';
    // Unbuffered: the parent must see every line that was written before the kill.
    if (::write(STDOUT_FILENO, out.constData(), size_t(out.size())) < 0)
        std::_Exit(3);
}
} // namespace

int main(int argc, char *argv[])
{
    // The same data folder as the test that starts this program.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));

    ProfileStore store;
    store.load();
    if (!store.notice.isEmpty()) {
        say("damaged");
        return 2;
    }
    QString id;
    qint64 generation = 0;
    for (const Profile &p : store.profiles) {
        if (p.name.startsWith(kWriterName)) {
            id = p.id;
            generation = p.name.mid(kWriterName.size()).toLongLong();
        }
    }
    if (id.isEmpty()) {
        store.add(QStringLiteral("bystander"), QString());
        id = store.add(kWriterName + QString::number(0), QString()).id;
    }
    say("start " + QByteArray::number(generation));

    for (;;) {
        ++generation;
        Profile p = *store.find(id);
        const QString mark = QString::number(generation);
        p.name = kWriterName + mark;
        p.scenes.clear();
        const int count = 200 + int(generation % 7) * 50; // the file size changes as well
        for (int i = 0; i < count; ++i) {
            Scene s;
            s.id = QStringLiteral("scene-%1").arg(i);
            s.name = mark;
            s.prompts.insert(QStringLiteral("image.positive.0"), QStringLiteral("a forest at dawn, take ") + mark);
            p.scenes.append(s);
        }
        store.update(p);
        if (store.lastSaveFailed)
            return 4;
        say("ok " + QByteArray::number(generation));
    }
}
