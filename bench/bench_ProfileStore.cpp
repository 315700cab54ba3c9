// Load and save of a large profiles file: 20 profiles of 2,500 scenes, each scene with three
// prompts and two pictures. Reports the store's times and their ratio to a bare QJsonDocument
// parse and serialisation of the same bytes.

#include "model/ProfileStore.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kProfiles = 20;
constexpr int kScenes = 2500;
// Odd, so that the median is one measured round: index 3 of the 7 sorted times.
constexpr int kRounds = 7;

// Builds one profile in memory. The ids are new for each profile and scene, but n only changes the
// profile's names: image paths and prompts depend on the scene index alone and repeat from one
// profile to the next.
Profile makeProfile(int n)
{
    Profile p;
    p.id = Profile::newId();
    p.name = QStringLiteral("Profile %1").arg(n);
    p.projectName = p.name;
    p.outputFolder = QStringLiteral("/home/user/Pictures/Quorvantel");
    p.comfyWorkflow = QStringLiteral("video/wan-i2v.json");
    p.scenes.reserve(kScenes);
    for (int i = 0; i < kScenes; ++i) {
        Scene s;
        s.id = Profile::newId();
        s.name = QStringLiteral("Scene %1").arg(i + 1);
        s.image = QStringLiteral("/home/user/Pictures/input/start-%1.png").arg(i);
        s.more = QStringList{QStringLiteral("/home/user/Pictures/input/end-%1.png").arg(i)};
        s.prompts.insert(QStringLiteral("image.positive.0"),
                         QStringLiteral("A quiet forest at dawn, mist between the trees, soft light, scene %1").arg(i));
        s.prompts.insert(QStringLiteral("image.negative.0"), QStringLiteral("blurry, low quality, watermark"));
        s.prompts.insert(QStringLiteral("video.positive.0"),
                         QStringLiteral("The camera drifts slowly forward as birds take off, scene %1").arg(i));
        p.scenes.append(s);
    }
    return p;
}

// Times kRounds calls of work and returns the middle one in milliseconds, so a single slow round
// does not move the result. Every round counts, with no warm-up left out, and whatever work builds
// and destroys inside its body is timed too.
double medianMs(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    // Qt derives its standard per-application folders from these two names, so they are set before
    // the store is used.
    app.setOrganizationName(QStringLiteral("Quorvantel"));
    app.setApplicationName(QStringLiteral("Quorvantel"));

    ProfileStore store;
    for (int n = 0; n < kProfiles; ++n)
        store.profiles.append(makeProfile(n));
    // This first save is not timed. It writes the file whose bytes the bare QJsonDocument rounds
    // below work on.
    if (!store.save()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(store.lastSaveError));
        return 1;
    }
    QFile file(ProfileStore::storagePath());
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);

    // Shared by all the timed rounds: one failure turns it false and it stays false until the
    // check after the last measurement.
    bool ok = true;
    // save() stands first in the condition on purpose. With ok in front, a failed round would make
    // the later ones skip the save and time nothing.
    const double save = medianMs([&] { ok = store.save() && ok; });
    // Each round loads into a new store, so nothing carries over from the one before. It passes
    // only with an empty notice and all 20 profiles back.
    const double load = medianMs([&] {
        ProfileStore fresh;
        fresh.load();
        ok = ok && fresh.notice.isEmpty() && fresh.profiles.size() == kProfiles;
    });
    const double bareWrite = medianMs([&] {
        const QByteArray out = doc.toJson(QJsonDocument::Compact);
        // Equal length shows that the bare serialisation produces as much output as the store's
        // file holds, so the two times can be compared.
        ok = ok && out.size() == bytes.size();
    });
    const double bareParse = medianMs([&] {
        const QJsonDocument d = QJsonDocument::fromJson(bytes);
        // The file's top level is an array of profiles. A failed parse gives a null document,
        // which is not an array, so this catches it as well.
        ok = ok && d.isArray();
    });
    // Only the conversion of records to JSON objects, without producing text or touching the disk,
    // to show how much of a save it takes up.
    const double toJson = medianMs([&] {
        QJsonArray array;
        for (const Profile &p : store.profiles)
            array.append(p.toJson());
        ok = ok && array.size() == kProfiles;
    });
    // Taken out of the document once, outside the timed work, so the rounds below measure the
    // building of records alone.
    const QJsonArray parsed = doc.array();
    const double fromJson = medianMs([&] {
        QList<Profile> list;
        for (const QJsonValue &v : parsed)
            list.append(Profile::fromJson(v.toObject()));
        ok = ok && list.size() == kProfiles;
    });
    // Checked before anything is printed, so no figures appear if a round went wrong.
    if (!ok) {
        std::fprintf(stderr, "a round failed\n");
        return 1;
    }

    std::printf("profiles file: %d profiles x %d scenes, %.1f MiB\n", kProfiles, kScenes,
                double(bytes.size()) / (1024.0 * 1024.0));
    std::printf("median of %d rounds\n", kRounds);
    std::printf("save (records to JSON, serialise, atomic write with fsync): %8.1f ms\n", save);
    std::printf("load (bounded read, parse, records, backup refresh):        %8.1f ms\n", load);
    std::printf("bare QJsonDocument serialisation:                           %8.1f ms\n", bareWrite);
    std::printf("bare QJsonDocument parse:                                   %8.1f ms\n", bareParse);
    std::printf("records to JSON objects alone:                              %8.1f ms\n", toJson);
    std::printf("JSON objects to records alone:                              %8.1f ms\n", fromJson);
    // 1.00 would mean the store costs no more than bare Qt. A save of 300 ms against 200 ms of
    // serialisation gives 1.50.
    std::printf("ratio save / bare serialisation: %.2f\n", save / bareWrite);
    std::printf("ratio load / bare parse:         %.2f\n", load / bareParse);
    return 0;
}
