/*
 * Checks what SceneTools makes of scenes and text: problem messages, fingerprints, natural
 * ordering, default names and prompt blocks. Apart from two ordering tests, a slot ending in _data
 * fills a table and the slot of the same name runs once for each row. Scene rows are written as
 * JSON and short slot strings, which the helpers turn into Scene and PromptSlot values before
 * SceneTools sees them. The rows are independent of each other; the only shared setting is the
 * default locale, set before the first test.
 */
#include "model/SceneTools.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>

namespace {
// Literals are decoded as UTF-8, so rows may hold letters and digits outside ASCII.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

// "@" in a path stands for the fixture folder, where picture.png exists.
Scene scene(const QByteArray &json)
{
    // The replacement below works in place, so it needs a copy of the const argument.
    QByteArray resolved = json;
    // Every "@" is replaced, not just one in a path, so a row cannot use that sign in a prompt.
    // "@gone.png" becomes the fixture folder followed by "gone.png", a path with no file behind
    // it.
    resolved.replace('@', QByteArray(QV_TEST_DATA_DIR "/scenes/"));
    // JSON that does not parse gives an empty object here, so a typing mistake in a row behaves
    // like "{}" instead of failing at this point.
    return Scene::fromJson(QJsonDocument::fromJson(resolved).object());
}

// Slots written as keys; a leading "-" marks a negative slot.
QList<PromptSlot> slotList(const QStringList &keys)
{
    QList<PromptSlot> out;
    for (const QString &key : keys) {
        PromptSlot slot;
        // "-0|n|auto" becomes a negative slot with the key "0|n|auto". The hyphen must come off,
        // because the scene's prompts are stored under the bare key.
        slot.negative = key.startsWith(QLatin1Char('-'));
        slot.key = slot.negative ? key.mid(1) : key;
        out.append(slot);
    }
    return out;
}

// Hexadecimal digits in lower case, the form in which fingerprint() compares its results.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
} // namespace

class TestSceneToolsText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Natural order must not depend on the locale's collation.
        QLocale::setDefault(QLocale::c());
    }

    // The messages column holds the complete list in its expected order, so an extra, missing or
    // swapped message fails the row.
    void problems_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("slotKeys");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QStringList>("messages");

        // One positive and one negative slot. Only the positive one must be filled: the first row
        // has no entry for the negative key and still expects no message.
        const QStringList both = strings({"0|p|auto", "-0|n|auto"});
        QTest::newRow("complete") << QByteArray(R"({"prompts":{"0|p|auto":"a cat"}})") << both << 0 << QStringList();
        QTest::newRow("empty positive, empty negative")
            << QByteArray(R"({"prompts":{"0|p|auto":"","0|n|auto":""}})") << both << 0
            << strings({"A prompt is empty."});
        QTest::newRow("missing key counts as empty") << QByteArray("{}") << both << 0
                                                     << strings({"A prompt is empty."});
        // A prompt of nothing but white space counts as empty, and the message appears once
        // however many positive slots are blank.
        QTest::newRow("two empty positives, one message")
            << QByteArray(R"({"prompts":{"0|p|auto":" \n\t ","1|p|auto":""}})") << strings({"0|p|auto", "1|p|auto"})
            << 0 << strings({"A prompt is empty."});
        QTest::newRow("no slots") << QByteArray("{}") << QStringList() << 0 << QStringList();
        // The path leads nowhere, but with a picture count of 0 it must not be reported.
        QTest::newRow("no pictures: paths not looked at")
            << QByteArray(R"({"image":"/nowhere/x.png","prompts":{"0|p|auto":"x"}})") << both << 0 << QStringList();
        // With exactly one picture the messages carry no number; the numbered wording starts with
        // the rows for several pictures.
        QTest::newRow("one picture, none chosen") << QByteArray(R"({"prompts":{"0|p|auto":"x"}})") << both << 1
                                                  << strings({"No image chosen."});
        QTest::newRow("one picture, file gone") << QByteArray(R"({"image":"@gone.png","prompts":{"0|p|auto":"x"}})")
                                                << both << 1 << strings({"The image file was not found."});
        QTest::newRow("one picture, present")
            << QByteArray(R"({"image":"@picture.png","prompts":{"0|p|auto":"x"}})") << both << 1 << QStringList();
        // Picture 1 comes from "image" and the further ones from "more", so more[0] is picture 2.
        // Here "more" is absent altogether, which leaves pictures 2 and 3 missing.
        QTest::newRow("three pictures, two missing")
            << QByteArray(R"({"image":"@picture.png","prompts":{"0|p|auto":"x"}})") << both << 3
            << strings({"Image 2 is missing.", "Image 3 is missing."});
        // "image" is absent, so picture 1 is missing; more[0] is blank, so is picture 2; more[1]
        // names a file that does not exist, which gets its own wording for picture 3; more[2]
        // exists, so picture 4 is not mentioned.
        QTest::newRow("several pictures, prompt first, gaps and gone files")
            << QByteArray(R"({"more":["","@gone.png","@picture.png"]})") << both << 4
            << strings({"A prompt is empty.", "Image 1 is missing.", "Image 2 is missing.",
                        "The file of image 3 was not found."});
    }
    void problems()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, slotKeys);
        QFETCH(int, pictures);
        QFETCH(QStringList, messages);
        // The lists are compared as a whole, texts and order alike.
        QCOMPARE(SceneTools::problems(scene(json), slotList(slotKeys), pictures), messages);
        // The quick check that the scene counts use agrees.
        QCOMPARE(SceneTools::needsAttention(scene(json), slotList(slotKeys), pictures), !messages.isEmpty());
    }

    // The expected value hashes bytes laid out by hand: key 1F text 1E per prompt in key order,
    // then the first picture, then 1D and the path for every further picture.
    void fingerprint_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("hashed");

        // A scene without prompts or pictures hashes no bytes at all, not even a separator.
        QTest::newRow("nothing") << QByteArray("{}") << QByteArray();
        // The JSON names the positive key first, but "0|n|auto" is hashed first because n sorts
        // before p. The prompt is trimmed to "a cat". The blank first entry of "more" still leaves
        // its 1D, hence two in a row. The literals are split after some escapes because a hex
        // escape would swallow a following hex digit, such as the "a" of "a cat".
        QTest::newRow("worked example")
            << QByteArray(R"({"prompts":{"0|p|auto":" a cat ","0|n|auto":""},"image":"C:/in/a.png",
                          "more":["","C:/in/b.png"]})")
            << QByteArray("0|n|auto\x1f\x1e"
                          "0|p|auto\x1f"
                          "a cat\x1e"
                          "C:/in/a.png\x1d\x1d"
                          "C:/in/b.png");
        // Trimming takes line ends and tabs as well as spaces. A negative prompt of white space
        // only hashes like an empty one: key, 1F, 1E.
        QTest::newRow("blank negative and white-space prompt")
            << QByteArray(R"({"prompts":{"0|p|auto":"\n  sea\r\n","0|n|auto":" \t\n"}})")
            << QByteArray("0|n|auto\x1f\x1e"
                          "0|p|auto\x1f"
                          "sea\x1e");
        // Keys are hashed whether or not a slot for them exists, since fingerprint() is given only
        // the scene. "B" comes before "a", so the key order is case-sensitive. Paths keep their
        // spaces, unlike prompts.
        QTest::newRow("keys of vanished slots, untrimmed paths")
            << QByteArray(R"({"prompts":{"B":"x","a":"y"},"image":" p.png ","more":[" q.png"]})")
            << QByteArray("B\x1fx\x1e"
                          "a\x1fy\x1e"
                          " p.png \x1d q.png");
        // A single gap adds one 1D, so it differs from having no further pictures.
        QTest::newRow("one empty further picture") << QByteArray(R"({"more":[""]})") << QByteArray("\x1d");
        QTest::newRow("UTF-8 text") << QByteArray(R"({"prompts":{"0|p|auto":"Käse \u00e9"}})")
                                    << QByteArray("0|p|auto\x1f" "K\xc3\xa4se \xc3\xa9\x1e");
    }
    void fingerprint()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, hashed);
        const QString print = SceneTools::fingerprint(scene(json));
        QCOMPARE(print, md5(hashed));
        QCOMPARE(print.size(), 32);
        QCOMPARE(print, print.toLower());
    }

    // Pairs of scenes and whether their fingerprints must match. These rows fix which edits count
    // as a change without spelling out the hashed bytes.
    void fingerprintChanges_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");

        const QByteArray base(R"({"id":"1","name":"One","prompts":{"0|p|auto":"cat"},"image":"a.png"})");
        // Only prompts and pictures enter the fingerprint, so renaming, a new id or deselecting a
        // scene leaves it as it was.
        QTest::newRow("name, id and selection") << base
                                                << QByteArray(R"({"id":"2","name":"Two","selected":false,
                                                              "prompts":{"0|p|auto":"cat"},"image":"a.png"})")
                                                << true;
        QTest::newRow("spaces around a prompt")
            << base << QByteArray(R"({"prompts":{"0|p|auto":"  cat\n"},"image":"a.png"})") << true;
        QTest::newRow("spaces around a path") << base
                                              << QByteArray(R"({"prompts":{"0|p|auto":"cat"},"image":"a.png "})")
                                              << false;
        // An absent "more" adds nothing, while one blank entry adds a 1D byte.
        QTest::newRow("empty more versus one gap") << base
                                                   << QByteArray(R"({"prompts":{"0|p|auto":"cat"},"image":"a.png",
                                                                 "more":[""]})")
                                                   << false;
        QTest::newRow("prompt text") << base << QByteArray(R"({"prompts":{"0|p|auto":"cats"},"image":"a.png"})")
                                     << false;
        // An empty prompt still contributes its key and both separators, so adding the entry
        // changes the result.
        QTest::newRow("extra empty key") << base
                                         << QByteArray(R"({"prompts":{"0|p|auto":"cat","0|n|auto":""},
                                                       "image":"a.png"})")
                                         << false;
    }
    void fingerprintChanges()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);
        QCOMPARE(SceneTools::fingerprint(scene(a)) == SceneTools::fingerprint(scene(b)), same);
    }

    // Both directions are listed because a false "less" alone does not tell "greater" from
    // "equal". Two false values mean that neither text goes before the other.
    void naturalLess_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        QTest::addColumn<bool>("greater");
        QTest::newRow("img2 before img10") << "img2" << "img10" << true << false;
        QTest::newRow("case ignored") << "Scene" << "scene" << false << false;
        // Two rules at once: IMG and img are equal, then 9 is compared with 10 as a number.
        // Character by character, "1" would come before "9".
        QTest::newRow("case ignored with numbers") << "IMG9.png" << "img10.png" << true << false;
        // By plain character codes the capital B would come before the small a.
        QTest::newRow("letters across case") << "apple" << "Banana" << true << false;
        QTest::newRow("equal") << "a1" << "a1" << false << false;
    }
    void naturalLess()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QFETCH(bool, greater);
        QCOMPARE(SceneTools::naturalLess(a, b), less);
        QCOMPARE(SceneTools::naturalLess(b, a), greater);
    }

    // Sorting with it must be well defined, also where letter case and digit forms differ.
    void naturalLessIsStrictWeakOrder()
    {
        // The set mixes what could break the order: letter case, a leading zero, the empty text,
        // umlauts in both cases and U+0663, the Arabic-Indic digit three. The 18 texts give 5832
        // triples. The standard sorting functions have undefined behaviour when a comparison
        // breaks these rules.
        const QStringList texts = strings({"x3", "X3", "x\u0663", "X\u0663", "x03", "x10", "img2", "IMG2", "img10",
                                           "Scene", "scene", "Scene 1", "", "a", "A1", "a01", "\u00c4b", "\u00e4B"});
        for (const QString &a : texts) {
            // Irreflexive: no text goes before itself.
            QVERIFY(!SceneTools::naturalLess(a, a));
            for (const QString &b : texts) {
                const bool ab = SceneTools::naturalLess(a, b), ba = SceneTools::naturalLess(b, a);
                // Asymmetric: two texts cannot each go before the other.
                QVERIFY2(!(ab && ba), qPrintable(a + QStringLiteral(" | ") + b));
                for (const QString &c : texts) {
                    const bool bc = SceneTools::naturalLess(b, c), cb = SceneTools::naturalLess(c, b);
                    const bool ac = SceneTools::naturalLess(a, c), ca = SceneTools::naturalLess(c, a);
                    // Transitive: a before b and b before c must put a before c.
                    if (ab && bc)
                        QVERIFY2(ac, qPrintable(a + QStringLiteral(" < ") + b + QStringLiteral(" < ") + c));
                    // Being tied must carry over too. If a ties with b and b with c, then a and c
                    // may not be ordered either.
                    if (!ab && !ba && !bc && !cb)
                        QVERIFY2(!ac && !ca, qPrintable(a + QStringLiteral(" ~ ") + b + QStringLiteral(" ~ ") + c));
                }
            }
        }
    }

    void naturalSortOfFileNames()
    {
        QStringList files = strings({"shot10.png", "Shot2.png", "shot1.png", "SHOT2.png", "b.png", "shot02.png"});
        // The stable sort is what makes the expected list exact: Shot2.png and SHOT2.png tie, so
        // they keep the order they had in the input.
        std::stable_sort(files.begin(), files.end(), &SceneTools::naturalLess);
        QCOMPARE(files, strings({"b.png", "shot1.png", "Shot2.png", "SHOT2.png", "shot02.png", "shot10.png"}));
    }

    // The number counts from 0 and the name from 1, padded to three digits. Index 999 shows that
    // the padding is a minimum width: the name grows to four digits.
    void defaultSceneName_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "Scene 001";
        QTest::newRow("41") << 41 << "Scene 042";
        QTest::newRow("998") << 998 << "Scene 999";
        QTest::newRow("999") << 999 << "Scene 1000";
    }
    void defaultSceneName()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QCOMPARE(SceneTools::defaultSceneName(number), name);
    }

    // The rows fix an order of precedence: separator lines split first, blank lines only where
    // there is no separator, and single lines only where there is neither and splitLines is set.
    void splitPromptBlocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("splitLines");
        QTest::addColumn<QStringList>("blocks");

        QTest::newRow("empty") << "" << true << QStringList();
        QTest::newRow("byte-order mark and blanks only") << "\uFEFF  \n \t\n\n" << true << QStringList();
        // The marks are removed inside words too, not just at the start of the text.
        QTest::newRow("byte-order marks anywhere") << "\uFEFFfirst\uFEFF\n---\nsec\uFEFFond" << false
                                                   << strings({"first", "second"});
        QTest::newRow("hyphen separator") << "A\n---\nB" << false << strings({"A", "B"});
        QTest::newRow("equals separators with blanks")
            << "A\n===\nB\n \t=====  \nC" << false << strings({"A", "B", "C"});
        // Once a separator is present, blank lines no longer split, even with splitLines set. Four
        // hyphens work like three.
        QTest::newRow("separator keeps blank lines inside a block")
            << "A\n\nA2\n----\nB" << true << strings({"A\n\nA2", "B"});
        QTest::newRow("separator on the first line is no separator")
            << "---\nA\n---\nB" << false << strings({"---\nA", "B"});
        // The first separator ends block A. The second then opens the next block, where it counts
        // as text, just as on the first line of the whole text.
        QTest::newRow("two separators in a row") << "A\n---\n---\nB" << false << strings({"A", "---\nB"});
        QTest::newRow("separator as the last line") << "A\n---" << false << strings({"A"});
        QTest::newRow("two hyphens are no separator") << "A\n--\nB" << false << strings({"A\n--\nB"});
        QTest::newRow("mixed signs are no separator") << "A\n---===\nB" << false << strings({"A\n---===\nB"});
        // The blank line between the first two separators lets the second one count as well; the
        // empty blocks this leaves are dropped.
        QTest::newRow("empty blocks dropped") << "A\n---\n\n---\nB\n---\n" << false << strings({"A", "B"});
        // Splitting at blank lines wins over splitLines: "A" and "A2" stay together although the
        // flag is set. A run of blank lines splits once.
        QTest::newRow("blank lines") << "A\nA2\n\nB\n \t\n\n\nC" << true << strings({"A\nA2", "B", "C"});
        QTest::newRow("CRLF separator") << "A\r\n---\r\nB\r\n" << false << strings({"A", "B"});
        // A lone CR ends a line, so two of them make a blank line. That splits without splitLines.
        QTest::newRow("CR blank line") << "A\r\rB" << false << strings({"A", "B"});
        QTest::newRow("CRLF lines") << "one\r\ntwo\r\nthree" << true << strings({"one", "two", "three"});
        QTest::newRow("lines, per-line mode") << "one\n  two  \nthree" << true << strings({"one", "two", "three"});
        // Without splitLines the same text stays one block, and the spaces around the inner line
        // survive.
        QTest::newRow("lines, whole text") << "one\n  two  \nthree" << false << strings({"one\n  two  \nthree"});
        // U+00A0 is the no-break space; a line holding only that yields no block.
        QTest::newRow("line mode drops lines of white space")
            << "a\n\u00a0\nb" << true << strings({"a", "b"});
    }
    void splitPromptBlocks()
    {
        QFETCH(QString, text);
        QFETCH(bool, splitLines);
        QFETCH(QStringList, blocks);
        QCOMPARE(SceneTools::splitPromptBlocks(text, splitLines), blocks);
    }
};

QV_TEST_GUILESS_MAIN(TestSceneToolsText)
#include "tst_SceneToolsText.moc"
