/*
 * Checks that WorkflowAnalyzer::withVideoSave adds a SaveImage node behind a decoder that feeds a
 * picture-to-video node, and a SaveVideo node behind a CreateVideo node whose output is unused.
 * insertion_data pairs graphs with the ids expected to be new, and insertion runs the call on each
 * row and lists the new keys with added. A separate test compares the full contents of one added
 * node of each kind.
 */
#include "support/TestMain.h"
#include "workflow/WorkflowAnalyzer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
QJsonObject g(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Rows are glued from pieces, so a missing brace stops the run here. Otherwise it would give
    // an empty graph, which rows expecting no added node would accept.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test graph: %s", qPrintable(error.errorString()));
    return doc.object();
}

// keys() is sorted as text, so qv_saveimage_10 comes before qv_saveimage_8 in the result.
QStringList added(const QJsonObject &before, const QJsonObject &after)
{
    QStringList out;
    for (const QString &key : after.keys()) {
        if (!before.contains(key))
            out.append(key);
    }
    return out;
}
} // namespace

class TestVideoSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void insertion_data()
    {
        QTest::addColumn<QByteArray>("graph");
        QTest::addColumn<QStringList>("added");
        // A fragment without outer braces, so that a row can append nodes before closing the
        // object. The link takes output 2 of the decoder, which counts as much as output 0.
        const QByteArray i2v = R"("8": {"class_type": "%1", "inputs": {"samples": ["3", 0]}},
                                  "50": {"class_type": "WanImageToVideo", "inputs": {"start_image": ["8", 2]}},
                                  "53": {"class_type": "SaveVideo", "inputs": {"video": ["50", 0]}})";
        QTest::newRow("decoder feeding a video node")
            << (QByteArray("{") + QByteArray(i2v).replace("%1", "VAEDecode") + "}") << QStringList{QStringLiteral("qv_saveimage_8")};
        QTest::newRow("tiled decoder") << (QByteArray("{") + QByteArray(i2v).replace("%1", "VAEDecodeTiled") + "}")
                                       << QStringList{QStringLiteral("qv_saveimage_8")};
        // Shares the "VAEDecode" prefix with the tiled decoder above, but gets no picture saver.
        QTest::newRow("audio decoder") << (QByteArray("{") + QByteArray(i2v).replace("%1", "VAEDecodeAudio") + "}")
                                       << QStringList();
        QTest::newRow("lower-case decoder") << (QByteArray("{") + QByteArray(i2v).replace("%1", "vaedecode") + "}")
                                            << QStringList();
        QTest::newRow("preview present")
            << (QByteArray("{") + QByteArray(i2v).replace("%1", "VAEDecode")
                + R"(, "9": {"class_type": "PreviewImage", "inputs": {"images": ["8", 0]}}})")
            << QStringList();
        // The existing node is not linked to the decoder; its presence in the graph is enough to
        // prevent an addition. The j delimiter is needed because the class name ends in a
        // parenthesis and a quote, which would close a plain raw string.
        QTest::newRow("some save image present")
            << (QByteArray("{") + QByteArray(i2v).replace("%1", "VAEDecode")
                + R"j(, "9": {"class_type": "Image Save (saveimage plus)", "inputs": {}}})j")
            << QStringList();
        // Node 10 is linked by a number instead of a string and still counts. Decoder 11 feeds
        // nothing and gets no saver.
        QTest::newRow("two decoders") << QByteArray(R"({
                "8": {"class_type": "VAEDecode", "inputs": {}}, "10": {"class_type": "VAEDecode", "inputs": {}},
                "11": {"class_type": "VAEDecode", "inputs": {}},
                "50": {"class_type": "FirstLastFrameImgToVid", "inputs": {"start": ["8", 0], "end": [10, 0]}},
                "53": {"class_type": "SaveVideo", "inputs": {"video": ["50", 0]}}})")
                                      << QStringList{QStringLiteral("qv_saveimage_10"), QStringLiteral("qv_saveimage_8")};
        QTest::newRow("decoder feeding an img2vid conditioning") << QByteArray(R"({
                "8": {"class_type": "VAEDecode", "inputs": {}},
                "12": {"class_type": "SVD_img2vid_Conditioning", "inputs": {"init_image": ["8", 0]}},
                "18": {"class_type": "SaveAnimatedWEBP", "inputs": {}}})")
                                                         << QStringList{QStringLiteral("qv_saveimage_8")};
        QTest::newRow("decoder feeding a picture-to-picture node") << QByteArray(R"({
                "8": {"class_type": "VAEDecode", "inputs": {}},
                "12": {"class_type": "Img2ImgConditioning", "inputs": {"image": ["8", 0]}},
                "18": {"class_type": "SaveAnimatedWEBP", "inputs": {}}})")
                                                                   << QStringList();
        // Node 6 is used by 7, and 8 differs in letter case, so only 5 gets a saver.
        QTest::newRow("unused CreateVideo") << QByteArray(R"({
                "5": {"class_type": "CreateVideo", "inputs": {"images": ["4", 0]}},
                "6": {"class_type": "CreateVideo", "inputs": {"images": ["4", 0]}},
                "7": {"class_type": "Anything", "inputs": {"v": ["6", 3]}},
                "8": {"class_type": "createvideo", "inputs": {}}})")
                                            << QStringList{QStringLiteral("qv_savevideo_5")};
        QTest::newRow("video combine present") << QByteArray(R"({
                "5": {"class_type": "CreateVideo", "inputs": {}},
                "6": {"class_type": "VHS_VideoCombine", "inputs": {}}})")
                                               << QStringList();
        // Node 2 is a bare number, not an object, and must be passed through unchanged.
        QTest::newRow("nothing to do") << QByteArray(R"({"1": {"class_type": "KSampler", "inputs": {}}, "2": 3})")
                                       << QStringList();
    }
    void insertion()
    {
        QFETCH(QByteArray, graph);
        QFETCH(QStringList, added);
        const QJsonObject before = g(graph);
        const QJsonObject copy = before;
        const QJsonObject after = WorkflowAnalyzer::withVideoSave(before);
        QCOMPARE(before, copy);
        // The local variable from QFETCH hides the function of the same name, so the call needs
        // the leading colons.
        QCOMPARE(::added(before, after), added);
        // Also catches a removed node, since value() is then undefined.
        for (const QString &key : before.keys())
            QCOMPARE(after.value(key), before.value(key));
        // A second pass must add nothing: the new SaveImage counts as a saver already present, and
        // the new SaveVideo uses the CreateVideo output.
        QCOMPARE(WorkflowAnalyzer::withVideoSave(after), after);
    }

    void addedNodesHaveTheirFields()
    {
        const QJsonObject after = WorkflowAnalyzer::withVideoSave(g(R"({
            "8": {"class_type": "VAEDecode", "inputs": {}},
            "50": {"class_type": "WanImageToVideo", "inputs": {"start_image": ["8", 0]}},
            "60": {"class_type": "CreateVideo", "inputs": {"images": ["50", 0]}}})"));
        // Compares the whole object, so an extra or missing field fails too.
        QCOMPARE(after.value(QLatin1String("qv_saveimage_8")).toObject(), g(R"j({"class_type": "SaveImage",
            "inputs": {"images": ["8", 0], "filename_prefix": "image/Quorvantel"},
            "_meta": {"title": "Save Image (added by Quorvantel)"}})j"));
        QCOMPARE(after.value(QLatin1String("qv_savevideo_60")).toObject(), g(R"j({"class_type": "SaveVideo",
            "inputs": {"video": ["60", 0], "filename_prefix": "video/Quorvantel", "format": "auto", "codec": "auto"},
            "_meta": {"title": "Save Video (added by Quorvantel)"}})j"));
        // The link must name its node by the string "8", not the number 8, even though links with
        // numbers are accepted on input.
        QVERIFY(after.value(QLatin1String("qv_saveimage_8")).toObject().value(QLatin1String("inputs")).toObject()
                    .value(QLatin1String("images")).toArray().at(0).isString());
    }
};

QV_TEST_GUILESS_MAIN(TestVideoSave)
#include "tst_VideoSave.moc"
