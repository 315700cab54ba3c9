/*
 * Checks how prompt files become the blocks and box text of one prompt box, chosen by a one-based
 * ordinal and a negative flag. The tables for read() go through files on disk, while those for
 * parse() pass bytes with a given kind, which suits contents awkward to keep as fixtures. A result
 * is either accepted, with blocks and an empty note, or refused with a note and nothing else, and
 * verifyRefused checks the second form. The later tests take the steps one at a time: CSV
 * splitting, header choice, header normalisation, the kind from the file name and the ordinal of a
 * slot.
 */
#include "model/PromptFileReader.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

// Lets a Kind be stored in the test tables, which keep their cells as meta-type values.
Q_DECLARE_METATYPE(PromptFileReader::Kind)

namespace {

// The notes are compared word for word, so a change of wording in the reader has to be repeated
// here.
const QString kNoPrompts = QStringLiteral(
    "No prompts were found in this file. Name the column \"prompt\" (or \"prompt 2\" for the second box).");
const QString kNoNegative = QStringLiteral("This file has no negative prompt column.");
const QString kCannotOpen = QStringLiteral("The file could not be opened.");
const QString kTooLarge =
    QStringLiteral("This file is larger than 16 MiB and was not read. Split the prompts into smaller files.");
const QString kNotText = QStringLiteral(
    "This is not a text file (it holds NUL bytes), so it was not read. Save the prompts as UTF-8 text.");

// The folder is a string literal supplied by the build and joined to "/prompts/" at compile time,
// so the tests do not depend on the working directory.
QString fixture(const QString &name)
{
    return QStringLiteral(QV_TEST_DATA_DIR "/prompts/") + name;
}

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *text : texts)
        out.append(QString::fromUtf8(text));
    return out;
}

PromptSlot slot(qint32 stage, bool negative)
{
    PromptSlot s;
    s.stage = stage;
    s.negative = negative;
    return s;
}

// A refused file gives the box nothing at all, so the caller cannot half-apply it.
void verifyRefused(const PromptFileReader::Result &result, const QString &note)
{
    // A failing check in here returns from this helper alone, so the callers return straight after
    // it and do not go on to compare blocks.
    QVERIFY(!result.ok);
    QCOMPARE(result.note, note);
    QVERIFY(result.text.isEmpty());
    QVERIFY(result.blocks.isEmpty());
}

} // namespace

class TestPromptFileReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each fixture read through the path, as the box's file button would.
    void files_data()
    {
        QTest::addColumn<QString>("file");
        // Ordinals count from one among the boxes of the same sign: 2 with negative false means
        // the second positive prompt.
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QStringList>("blocks"); // expected; empty when refused
        QTest::addColumn<QString>("note");       // expected note; empty when read

        // A byte-order mark, CRLF, "," and ";" together, quotes with separators, doubled quotes,
        // a line break inside quotes and short rows.
        QTest::newRow("csv first prompt") << "columns.csv" << 1 << false
                                          << list({"a cat, asleep", "a red fox", "a boat; at sea"}) << QString();
        QTest::newRow("csv Prompt 2") << "columns.csv" << 2 << false << list({"a \"big\" dog", "snow falling"})
                                      << QString();
        QTest::newRow("csv negative prompt") << "columns.csv" << 1 << true << list({"blurry", "low quality"})
                                             << QString();
        // The note depends on the box, not on the file: a missing negative column is reported
        // differently from a missing positive one.
        QTest::newRow("csv second negative absent") << "columns.csv" << 2 << true << QStringList() << kNoNegative;
        QTest::newRow("csv ordinal beyond the columns") << "columns.csv" << 3 << false << QStringList() << kNoPrompts;

        // Without a known header, the first row is already a prompt and the first column feeds the
        // first positive box. The two rows after next show that other boxes get nothing from such
        // a file.
        QTest::newRow("no header: first cells")
            << "noheader.csv" << 1 << false << list({"a cat", "snowy owl", "a boat, at sea", "last line"}) << QString();
        QTest::newRow("no header, negative box") << "noheader.csv" << 1 << true << QStringList() << kNoNegative;
        QTest::newRow("no header, second box") << "noheader.csv" << 2 << false << QStringList() << kNoPrompts;
        // A first row that begins like a header name is used up as the header, so its own text is
        // not among the prompts. The row "prefix Text on a sign" in pickHeader_data shows the same
        // rule.
        QTest::newRow("first prompt taken as header") << "lighthouse.csv" << 1 << false << list({"a cat"})
                                                      << QString();
        QTest::newRow("header prompts by prefix") << "prompts-header.csv" << 1 << false << list({"first", "second"})
                                                  << QString();
        QTest::newRow("image prompt feeds the first box") << "image-video.csv" << 1 << false << list({"still"})
                                                          << QString();
        QTest::newRow("video prompt by prefix for the second box") << "image-video.csv" << 2 << false
                                                                   << list({"moving"}) << QString();
        // A "---" cell must not glue the cells before it into one prompt.
        QTest::newRow("gaps and a dash cell") << "gaps.csv" << 1 << false << list({"one", "two", "three"})
                                              << QString();
        // A header with no filled cell under it is refused, not read as an empty list, and the
        // note is again the one for the box that asked.
        QTest::newRow("only a header") << "header-only.csv" << 1 << false << QStringList() << kNoPrompts;
        QTest::newRow("only a header, negative") << "header-only.csv" << 1 << true << QStringList() << kNoNegative;
        QTest::newRow("quote in a cell, unterminated quote")
            << "quote-mid.csv" << 1 << false << list({"abc,de", "unterminated, still; one cell next line"})
            << QString();
        QTest::newRow("suffix in capitals") << "Prompts.CSV" << 1 << false << list({"upper case suffix"}) << QString();

        // Lines starting with # are dropped, while "a # b" keeps its sign. There is no "---" line
        // in this text, so blank lines part the blocks, and the two list lines stay together as
        // one prompt.
        QTest::newRow("markdown") << "headings.md" << 1 << false
                                  << list({"- a red fox\n- a grey wolf", "a # b", "1. a lighthouse"}) << QString();
        // Just "md" counts as Markdown, so this file is read as plain text and its # line survives
        // as a prompt.
        QTest::newRow("markdown suffix unknown") << "notes.markdown" << 1 << false
                                                 << list({"# kept", "because this is no Markdown suffix"})
                                                 << QString();
        // Plain text has no columns, so it serves a negative box as well as a positive one, unlike
        // a CSV or JSON file.
        QTest::newRow("no suffix") << "no-suffix" << 1 << true << list({"# kept", "plain text"}) << QString();
        // Once a "---" line is present it alone parts the blocks, so the blank line stays inside
        // the first prompt.
        QTest::newRow("text with BOM and separator") << "plain.txt" << 1 << false
                                                     << list({"first prompt\n\nsecond prompt", "third prompt"})
                                                     << QString();

        QTest::newRow("json strings") << "strings.json" << 1 << false << list({"a", "b", "c d"}) << QString();
        // A list of bare strings acts like a CSV without a header: it feeds the first positive box
        // and no other.
        QTest::newRow("json strings, negative") << "strings.json" << 1 << true << QStringList() << kNoNegative;
        QTest::newRow("json strings, second box") << "strings.json" << 2 << false << QStringList() << kNoPrompts;
        // Records and bare strings may be mixed in one array; the loose string joins the prompts
        // of the first box.
        QTest::newRow("json records") << "records.json" << 1 << false << list({"x", "p", "loose string"})
                                      << QString();
        QTest::newRow("json records, second box") << "records.json" << 2 << false << list({"x2"}) << QString();
        QTest::newRow("json records, negative") << "records.json" << 1 << true << list({"y", "n"}) << QString();
        QTest::newRow("json prompts member") << "object.json" << 1 << false << list({"x"}) << QString();
        QTest::newRow("json prompts member, negative") << "object.json" << 1 << true << list({"y"}) << QString();
        // Members are looked at in key order, not in the order written in the file, as QJsonObject
        // keeps its keys sorted.
        QTest::newRow("json first filled member in key order") << "sorted-keys.json" << 1 << false << list({"two"})
                                                               << QString();
        QTest::newRow("json no member for the second box") << "sorted-keys.json" << 2 << false << QStringList()
                                                           << kNoPrompts;
        QTest::newRow("json chosen member not a string") << "non-string.json" << 1 << false << list({"ok"})
                                                         << QString();
        // Broken JSON gives the same note as JSON without prompts, so the note does not tell a
        // syntax error from an empty find.
        QTest::newRow("json broken") << "broken.json" << 1 << false << QStringList() << kNoPrompts;
        QTest::newRow("json object without prompts") << "not-a-list.json" << 1 << false << QStringList()
                                                     << kNoPrompts;

        QTest::newRow("missing file") << "absent.csv" << 1 << false << QStringList() << kCannotOpen;
        // A folder exists but cannot be read as a file, and it is reported just like a missing
        // one.
        QTest::newRow("a folder") << "." << 1 << false << QStringList() << kCannotOpen;
    }
    void files()
    {
        QFETCH(QString, file);
        QFETCH(int, ordinal);
        QFETCH(bool, negative);
        QFETCH(QStringList, blocks);
        QFETCH(QString, note);

        const PromptFileReader::Result result = PromptFileReader::read(fixture(file), ordinal, negative);
        // The note column also picks the branch: a row with a note expects a refusal, and its
        // blocks column is then not looked at.
        if (!note.isEmpty()) {
            verifyRefused(result, note);
            return;
        }
        QVERIFY(result.ok);
        QVERIFY(result.note.isEmpty());
        QCOMPARE(result.blocks, blocks);
    }

    // What goes into the box: the file's own text, or the cells one block each.
    void boxText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QString>("text");

        // The cells are joined by a blank line, the same mark that parts prompts in plain text, so
        // the box text can be split into the same blocks again.
        QTest::newRow("csv cells") << "columns.csv" << 1 << false
                                   << QStringLiteral("a cat, asleep\n\na red fox\n\na boat; at sea");
        // A single block gets no separator before or after it.
        QTest::newRow("csv single negative") << "object.json" << 1 << true << QStringLiteral("y");
        // The "---" line and the final line break stay in the text, though the blocks from this
        // file hold neither. The box shows the file as it was written.
        QTest::newRow("text unchanged but the BOM")
            << "plain.txt" << 1 << false << QStringLiteral("first prompt\n\nsecond prompt\n---\nthird prompt\n");
        // The # lines go, but the blank lines around them stay, which is why the text begins with
        // a line break.
        QTest::newRow("markdown without # lines")
            << "headings.md" << 1 << false
            << QStringLiteral("\n- a red fox\n- a grey wolf\n\na # b\n\n1. a lighthouse\n");
    }
    void boxText()
    {
        QFETCH(QString, file);
        QFETCH(int, ordinal);
        QFETCH(bool, negative);
        QFETCH(QString, text);
        QCOMPARE(PromptFileReader::read(fixture(file), ordinal, negative).text, text);
    }

    // Contents that no fixture holds, over bytes.
    void bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PromptFileReader::Kind>("kind");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("note");
        using K = PromptFileReader::Kind;

        // An empty plain file is read; the import then says there is no text to use.
        QTest::newRow("empty text") << QByteArray() << K::Text << false << QStringList() << QString();
        // Dropping the title leaves nothing, yet the file still counts as read: no blocks and no
        // note.
        QTest::newRow("empty markdown") << QByteArray("# only a title\n") << K::Markdown << false << QStringList()
                                        << QString();
        // An empty CSV is refused where an empty text file is accepted, because a table has to
        // yield a cell for the box.
        QTest::newRow("empty csv") << QByteArray() << K::Csv << false << QStringList() << kNoPrompts;
        QTest::newRow("empty csv, negative") << QByteArray() << K::Csv << true << QStringList() << kNoNegative;
        QTest::newRow("empty json") << QByteArray() << K::Json << false << QStringList() << kNoPrompts;
        QTest::newRow("blank csv lines") << QByteArray("\r\n\r\n  \r\n") << K::Csv << false << QStringList()
                                         << kNoPrompts;
        // Neither name is a known header, so the first row is data as well: the first column gives
        // "title" and "x", and the second column is ignored.
        QTest::newRow("unknown header is a prompt") << QByteArray("title,caption\nx,y\n") << K::Csv << false
                                                    << list({"title", "x"}) << QString();
        QTest::newRow("unknown header, negative") << QByteArray("title,caption\nx,y\n") << K::Csv << true
                                                  << QStringList() << kNoNegative;
        // If the mark stayed on the first cell, "prompt" would not be recognised as a header and
        // would turn up among the prompts.
        QTest::newRow("BOM before the header") << QByteArray("\xEF\xBB\xBFprompt\nx\n") << K::Csv << false
                                               << list({"x"}) << QString();
        // With a second mark in front, the first cell no longer counts as a header, so that row
        // becomes a prompt of its own.
        QTest::newRow("only the first BOM is skipped") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFprompt\nx\n") << K::Csv
                                                       << false << list({"prompt", "x"}) << QString();
        QTest::newRow("lone CR ends rows") << QByteArray("prompt\ra\rb") << K::Csv << false << list({"a", "b"})
                                           << QString();
        // This is valid JSON, but a lone string is neither a list nor an object, so there is
        // nothing to take prompts from.
        QTest::newRow("json top-level string") << QByteArray("\"a\"") << K::Json << false << QStringList()
                                               << kNoPrompts;
        // The member has the right name but holds an object, and its inner "prompt" is not
        // searched for.
        QTest::newRow("json prompts not an array") << QByteArray("{\"prompts\": {\"prompt\": \"a\"}}") << K::Json
                                                   << false << QStringList() << kNoPrompts;
        // The byte E9 is not valid UTF-8 in this place. It becomes one replacement character and
        // the rest is kept, so a wrong encoding alone does not refuse a file.
        QTest::newRow("invalid UTF-8 replaced") << QByteArray("caf\xE9 au lait") << K::Text << false
                                                << QStringList{QStringLiteral("caf\uFFFD au lait")} << QString();
        // Two bad bytes give two replacement characters, and the cell is still read.
        QTest::newRow("invalid UTF-8 in csv") << QByteArray("prompt\n\xFF\xFEx\n") << K::Csv << false
                                              << QStringList{QStringLiteral("\uFFFD\uFFFDx")} << QString();
        // The length is given because a QByteArray built from a plain literal stops at the first
        // NUL: 8 characters, the NUL and 4 more make 13.
        QTest::newRow("NUL byte in text") << QByteArray("a prompt\0more", 13) << K::Text << false << QStringList()
                                          << kNotText;
        // The NUL comes after a complete header row, so the check has to cover the whole content
        // and not just its start.
        QTest::newRow("NUL byte in csv") << QByteArray("prompt\n\0", 8) << K::Csv << false << QStringList()
                                         << kNotText;
        // UTF-16 is the common way a NUL gets into a "text" file.
        QTest::newRow("UTF-16 json") << QByteArray("\xFF\xFE[\0\"\0a\0\"\0]\0", 12) << K::Json << false
                                     << QStringList() << kNotText;
    }
    void bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(PromptFileReader::Kind, kind);
        QFETCH(bool, negative);
        QFETCH(QStringList, blocks);
        QFETCH(QString, note);

        // The ordinal is fixed at 1 here; the fixture rows and pickHeader cover the others.
        const PromptFileReader::Result result = PromptFileReader::parse(bytes, kind, 1, negative);
        if (!note.isEmpty()) {
            verifyRefused(result, note);
            return;
        }
        QVERIFY(result.ok);
        QCOMPARE(result.blocks, blocks);
    }

    // The size bound holds for a file on disk and for bytes already read.
    void sizeBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ok");
        // The bound is inclusive: exactly kMaxBytes is read, and one byte more is refused.
        QTest::newRow("16 MiB") << PromptFileReader::kMaxBytes << true;
        QTest::newRow("16 MiB and one byte") << PromptFileReader::kMaxBytes + 1 << false;
    }
    void sizeBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        // Long lines: the bound is what is tested, not the splitting.
        QByteArray bytes(qsizetype(size), 'a');
        // Line breaks go at each full MiB below the end. For 16 MiB that makes 15 breaks and so 16
        // lines, and with no blank line or "---" each line is a block of its own.
        for (qsizetype i = 1 << 20; i < bytes.size(); i += 1 << 20)
            bytes[i] = '\n';
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("big.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), size);
        // Closing flushes the buffered bytes, so the reader below finds the full size on disk.
        file.close();

        // The same content takes both routes, so the bound has to hold in parse() as well and not
        // just where a file is opened.
        const PromptFileReader::Result fromFile = PromptFileReader::read(path, 1, false);
        const PromptFileReader::Result fromBytes = PromptFileReader::parse(bytes, PromptFileReader::Kind::Text, 1, false);
        if (!ok) {
            verifyRefused(fromFile, kTooLarge);
            verifyRefused(fromBytes, kTooLarge);
            return;
        }
        QVERIFY(fromFile.ok);
        // Plain ASCII gives one character for each byte, so the text length can be compared with
        // the file size.
        QCOMPARE(fromFile.text.size(), size);
        QCOMPARE(fromFile.blocks.size(), 16);
        QCOMPARE(fromBytes.blocks, fromFile.blocks);
    }

    void csvRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");

        QTest::newRow("nothing") << QString() << QList<QStringList>();
        // Comma and semicolon both part cells, even within one row, and CR LF is one row end, not
        // two.
        QTest::newRow("both separators and CRLF") << QStringLiteral("a,b;c\r\nd")
                                                  << QList<QStringList>{list({"a", "b", "c"}), list({"d"})};
        // The last line break ends the row of "b" and does not open another, while the blank line
        // in the middle keeps its place as a row.
        QTest::newRow("blank line is a row of one empty cell")
            << QStringLiteral("a\n\nb\n") << QList<QStringList>{list({"a"}), list({""}), list({"b"})};
        QTest::newRow("lone CR") << QStringLiteral("\r") << QList<QStringList>{list({""})};
        // Two CRs are two row ends with an empty row between them; a CR is merged just with an LF
        // that follows it.
        QTest::newRow("CR CR ends two rows") << QStringLiteral("a\r\rb") << QList<QStringList>{list({"a"}), list({""}), list({"b"})};
        // A separator promises another cell, so "a," has two, the second of them empty.
        QTest::newRow("trailing separator") << QStringLiteral("a,\n") << QList<QStringList>{list({"a", ""})};
        // Inside quotes the separators are text and a doubled quote stands for one: the first cell
        // becomes x,y;"z" and the comma after the closing quote parts it from w.
        QTest::newRow("quoted separators and doubled quotes")
            << QStringLiteral("\"x,y;\"\"z\"\"\",w") << QList<QStringList>{list({"x,y;\"z\"", "w"})};
        // The break inside the cell stays CR LF as it was; it is not turned into a plain LF.
        QTest::newRow("line break inside quotes") << QStringLiteral("\"a\r\nb\",c\r\n")
                                                  << QList<QStringList>{list({"a\r\nb", "c"})};
        // A quote may open in the middle of a cell. The comma between the quotes is text, and the
        // letters on both sides join it as "abc,de".
        QTest::newRow("quote in the middle of a cell") << QStringLiteral("ab\"c,d\"e,f")
                                                       << QList<QStringList>{list({"abc,de", "f"})};
        QTest::newRow("quote ends the text") << QStringLiteral("\"a\"") << QList<QStringList>{list({"a"})};
        // The last two quotes are read as one literal quote, so the cell is still open when the
        // text ends and is kept as it stands.
        QTest::newRow("doubled quote ends the text") << QStringLiteral("\"a\"\"") << QList<QStringList>{list({"a\""})};
        QTest::newRow("unterminated quote runs to the end")
            << QStringLiteral("\"a,b\nc") << QList<QStringList>{list({"a,b\nc"})};
        // At the end of the text an empty cell in an empty row is taken for nothing, even when it
        // was written with quotes.
        QTest::newRow("empty quoted cell at the end adds nothing") << QStringLiteral("a\n\"\"")
                                                                   << QList<QStringList>{list({"a"})};
    }
    void csvRows()
    {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(PromptFileReader::parseCsv(text), rows);
    }

    void pickHeader_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("ordinal");
        QTest::addColumn<bool>("negative");
        QTest::addColumn<int>("index");

        const QStringList three = list({"Prompt", "Prompt 2", "Negative prompt"});
        QTest::newRow("first positive") << three << 1 << false << 0;
        QTest::newRow("second positive") << three << 2 << false << 1;
        QTest::newRow("first negative") << three << 1 << true << 2;
        QTest::newRow("second negative absent") << three << 2 << true << -1;
        // Exact names are tried over all the headers before prefixes are. "PROMPT-1" normalises to
        // prompt1 and wins, although "prompts" comes first and would fit by prefix.
        QTest::newRow("exact before prefix") << list({"prompts", "PROMPT-1"}) << 1 << false << 1;
        // "prompt_2" stands first and begins with "prompt", but the exact pass finds the plain
        // "prompt" at index 1 before prefixes matter.
        QTest::newRow("numbered header only for its ordinal") << list({"prompt_2", "prompt"}) << 1 << false << 1;
        QTest::newRow("numbered header for ordinal 2") << list({"prompt", "prompt_2"}) << 2 << false << 1;
        QTest::newRow("prefix pass") << list({"id", "prompts"}) << 1 << false << 1;
        // The prefix pass counts its matches, so ordinal 2 skips the image column and takes the
        // video column.
        QTest::newRow("prefix pass counts to the ordinal") << list({"image prompt", "video prompt"}) << 2 << false
                                                           << 1;
        // The position of the header decides, not a ranking of the names: "text" stands first and
        // is taken before "prompt".
        QTest::newRow("names in order of the headers") << list({"text", "prompt"}) << 1 << false << 0;
        QTest::newRow("neg") << list({"prompt", "neg"}) << 1 << true << 1;
        QTest::newRow("neg 2") << list({"negative", "neg 2"}) << 2 << true << 1;
        QTest::newRow("prefix Text on a sign") << list({"Text on a sign"}) << 1 << false << 0;
        QTest::newRow("a negative header is no prompt") << list({"negative"}) << 1 << false << -1;
        QTest::newRow("prompt10 is not prompt1") << list({"prompt10"}) << 1 << false << 0; // by prefix
        // The exact match on the number wins for ordinal 10. In the row above, the same header
        // serves ordinal 1 because nothing better is there.
        QTest::newRow("prompt10 for ordinal 10") << list({"prompt", "prompt10"}) << 10 << false << 1;
        QTest::newRow("no headers") << QStringList() << 1 << false << -1;
        // Ordinals begin at one. 0 is what ordinalOf gives for an index outside the slots, so it
        // must find no column here.
        QTest::newRow("ordinal 0") << list({"prompt"}) << 0 << false << -1;
    }
    void pickHeader()
    {
        QFETCH(QStringList, headers);
        QFETCH(int, ordinal);
        QFETCH(bool, negative);
        QFETCH(int, index);
        QCOMPARE(PromptFileReader::pickHeader(headers, ordinal, negative), index);
    }

    // The hand-written normalisation removes exactly what "[\s_\-]+" removes.
    void normalizedHeader_data()
    {
        QTest::addColumn<QString>("header");
        QTest::newRow("spaces") << QStringLiteral("Negative Prompt");
        QTest::newRow("joiners") << QStringLiteral("PROMPT-2_x");
        // All five control characters are white space to the pattern, so this header shrinks to
        // "abcdef".
        QTest::newRow("control white space") << QStringLiteral("a\tb\nc\rd\ve\ff");
        // Without its Unicode option QRegularExpression matches ASCII white space only, so this
        // space and the em space below stay in the name.
        QTest::newRow("no-break space stays") << QStringLiteral("prompt\u00a02");
        QTest::newRow("em space stays") << QStringLiteral("prompt\u20032");
        QTest::newRow("non-Latin capitals") << QStringLiteral("ÜBER Straße");
    }
    void normalizedHeader()
    {
        QFETCH(QString, header);
        // Being static, the pattern is compiled once for the rows. The expected value comes from
        // it at run time, so a new row needs just a header.
        static const QRegularExpression gaps(QStringLiteral("[\\s_\\-]+"));
        QString expected = header.toLower();
        expected.remove(gaps);
        QCOMPARE(PromptFileReader::normalizedHeader(header), expected);
    }

    void kindOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<PromptFileReader::Kind>("kind");
        using K = PromptFileReader::Kind;
        QTest::newRow("txt") << "a.txt" << K::Text;
        QTest::newRow("md") << "a.md" << K::Markdown;
        QTest::newRow("MD") << "a.MD" << K::Markdown;
        QTest::newRow("csv in capitals") << "dir/Prompts.CSV" << K::Csv;
        QTest::newRow("json") << "x.json" << K::Json;
        // Only the part after the last dot is looked at, so the "csv" in the middle has no effect.
        QTest::newRow("last suffix counts") << "x.csv.txt" << K::Text;
        QTest::newRow("markdown") << "notes.markdown" << K::Text;
        QTest::newRow("no suffix") << "prompts" << K::Text;
        // The dot belongs to the folder, so the file itself has no suffix and falls back to plain
        // text.
        QTest::newRow("dot in the folder only") << "dir.csv/prompts" << K::Text;
    }
    void kindOf()
    {
        QFETCH(QString, name);
        QFETCH(PromptFileReader::Kind, kind);
        QCOMPARE(PromptFileReader::kindOf(name), kind);
    }

    void ordinalOf()
    {
        // A slot is counted among those of the same stage and sign up to and including itself. The
        // first, second and last slots share stage 0 and are positive, so they get 1, 2 and 3; the
        // other three are the first of their kind and get 1.
        const QList<PromptSlot> slots{slot(0, false), slot(0, false), slot(0, true),
                                      slot(1, false), slot(1, true),  slot(0, false)};
        QList<int> ordinals;
        for (int i = 0; i < slots.size(); ++i)
            ordinals.append(PromptFileReader::ordinalOf(slots, i));
        QCOMPARE(ordinals, QList<int>({1, 2, 1, 1, 1, 3}));
        QCOMPARE(PromptFileReader::ordinalOf(slots, -1), 0);
        // The size is one past the last index; like -1 it gives 0 and must not read outside the
        // list.
        QCOMPARE(PromptFileReader::ordinalOf(slots, int(slots.size())), 0);
    }
};

QV_TEST_GUILESS_MAIN(TestPromptFileReader)
#include "tst_PromptFileReader.moc"
