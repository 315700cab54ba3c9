#include "comfy/ComfyAddress.h"
#include "model/AppSettings.h"
#include "support/TestMain.h"

#include <QUrlQuery>

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

// Every request URL to a ComfyUI and every address a log shows come from one place.
class TestComfyAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requests_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");

        const QString local = s("http://127.0.0.1:8188");
        QTest::newRow("plain") << local << s("/prompt") << s("http://127.0.0.1:8188/prompt") << local;
        QTest::newRow("trailing slash") << s("http://127.0.0.1:8188/") << s("/queue")
                                        << s("http://127.0.0.1:8188/queue") << local;
        QTest::newRow("several trailing slashes")
            << s("http://127.0.0.1:8188///") << s("/queue") << s("http://127.0.0.1:8188/queue") << local;
        QTest::newRow("spaces around") << s("  http://127.0.0.1:8188/ \t") << s("/system_stats")
                                       << s("http://127.0.0.1:8188/system_stats") << local;
        QTest::newRow("typed without scheme") << s("localhost:8188") << s("/object_info")
                                              << s("http://localhost:8188/object_info") << s("http://localhost:8188");
        QTest::newRow("no port") << s("http://gpu.local") << s("/prompt") << s("http://gpu.local/prompt")
                                 << s("http://gpu.local");
        QTest::newRow("https") << s("https://gpu.example:9000/") << s("/upload/image")
                               << s("https://gpu.example:9000/upload/image") << s("https://gpu.example:9000");
        QTest::newRow("IPv6") << s("http://[::1]:8190/") << s("/system_stats") << s("http://[::1]:8190/system_stats")
                              << s("http://[::1]:8190");

        QTest::newRow("shared PC") << s("http://10.0.0.4:8189/k/ABCD-2345") << s("/history/7f3a")
                                   << s("http://10.0.0.4:8189/k/ABCD-2345/history/7f3a") << s("http://10.0.0.4:8189");
        QTest::newRow("shared PC, trailing slash")
            << s("http://10.0.0.4:8189/k/ABCD-2345/") << s("/view?filename=a.png")
            << s("http://10.0.0.4:8189/k/ABCD-2345/view?filename=a.png") << s("http://10.0.0.4:8189");
        QTest::newRow("password kept for the request, never shown")
            << s("http://user:secret@10.0.0.2:8000") << s("/queue") << s("http://user:secret@10.0.0.2:8000/queue")
            << s("http://10.0.0.2:8000");

        QTest::newRow("query of the request")
            << local << s("/userdata?dir=workflows&recurse=true&full_info=true")
            << s("http://127.0.0.1:8188/userdata?dir=workflows&recurse=true&full_info=true") << local;
        QTest::newRow("query of the address rides along") << s("http://127.0.0.1:8188/?probe=1") << s("/system_stats")
                                                          << s("http://127.0.0.1:8188/system_stats?probe=1") << local;
        QTest::newRow("both queries") << s("http://127.0.0.1:8188/?probe=1") << s("/history?max_items=300")
                                      << s("http://127.0.0.1:8188/history?max_items=300&probe=1") << local;
        QTest::newRow("fragment dropped")
            << s("http://127.0.0.1:8188/#top") << s("/queue") << s("http://127.0.0.1:8188/queue") << local;
        QTest::newRow("encoded segment stays encoded")
            << local << s("/userdata/workflows%2Fsub%2Fa%20b.json")
            << s("http://127.0.0.1:8188/userdata/workflows%2Fsub%2Fa%20b.json") << local;
    }
    void requests()
    {
        QFETCH(QString, address);
        QFETCH(QString, path);
        QFETCH(QString, url);
        QFETCH(QString, shown);
        const ComfyAddress comfy(address);
        QVERIFY(comfy.isValid());
        QCOMPARE(comfy.url(path).toString(QUrl::FullyEncoded), url);
        QVERIFY(comfy.url(path).isValid());
        QCOMPARE(comfy.shown(), shown);
        QVERIFY(!comfy.base().endsWith(QLatin1Char('/')));
    }

    void unusable_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces") << s("   ") << QString();
        QTest::newRow("scheme alone") << s("http://") << s("http://");
        QTest::newRow("code in a broken address") << s("http:// bad host/k/SECRET77") << s("http:// bad host");
    }
    void unusable()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        const ComfyAddress comfy(address);
        QVERIFY(!comfy.isValid());
        QCOMPARE(comfy.shown(), shown);
        // Sent as typed, so the request fails instead of going somewhere else.
        QVERIFY(comfy.url(s("/prompt")).host().isEmpty());
    }

    void viewQuery_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("query");
        QTest::newRow("saved file") << s("cat_00001_.png") << QString() << s("output")
                                    << s("filename=cat_00001_.png&subfolder=&type=output");
        QTest::newRow("no type means output")
            << s("a.png") << QString() << QString() << s("filename=a.png&subfolder=&type=output");
        QTest::newRow("preview") << s("a.png") << s("x") << s("temp") << s("filename=a.png&subfolder=x&type=temp");
        QTest::newRow("plus is no space")
            << s("a+b.png") << QString() << s("output") << s("filename=a%2Bb.png&subfolder=&type=output");
        QTest::newRow("separators of a query") << s("a&type=temp#.png") << s("sub/dir") << s("output")
                                               << s("filename=a%26type%3Dtemp%23.png&subfolder=sub%2Fdir&type=output");
        QTest::newRow("spaces and letters beyond ASCII") << s("Katze grün.webp") << QString() << s("output")
                                                         << s("filename=Katze%20gr%C3%BCn.webp&subfolder=&type=output");
    }
    void viewQuery()
    {
        QFETCH(QString, filename);
        QFETCH(QString, subfolder);
        QFETCH(QString, type);
        QFETCH(QString, query);
        QCOMPARE(ComfyAddress::viewQuery(filename, subfolder, type), query);

        const QUrl shared = ComfyAddress(s("http://10.0.0.4:8189/k/ABCD-2345/")).view(filename, subfolder, type);
        QCOMPARE(shared.toString(QUrl::FullyEncoded), s("http://10.0.0.4:8189/k/ABCD-2345/view?") + query);
        // What the server reads back is what the result list named.
        QCOMPARE(QUrlQuery(shared).queryItemValue(s("filename"), QUrl::FullyDecoded), filename);
    }

    void segment()
    {
        QCOMPARE(ComfyAddress::segment(s("workflows/sub/a b.json")), s("workflows%2Fsub%2Fa%20b.json"));
        QCOMPARE(ComfyAddress::segment(s("KSampler (Advanced)")), s("KSampler%20%28Advanced%29"));
        QCOMPARE(ComfyAddress::segment(s("A-z_0.9~")), s("A-z_0.9~"));
    }

    // The settings are read at every call, never kept.
    void configuredFollowsTheSettings()
    {
        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:9001"));
        QCOMPARE(ComfyAddress::configured(), s("http://127.0.0.1:9001"));
        AppSettings::instance().setComfyUrl(s("http://127.0.0.1:9002/"));
        QCOMPARE(ComfyAddress::configured(), s("http://127.0.0.1:9002/"));
    }
};

QV_TEST_GUILESS_MAIN(TestComfyAddress)
#include "tst_ComfyAddress.moc"
