#include "model/PromptFileReader.h"

#include "common/BoundedFile.h"
#include "model/SceneTools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringView>

namespace {

// One parsed CSV row: the texts of its cells back to back and where each one ends. A row of
// millions of tiny cells then costs a few bytes a cell, not a string each.
class CsvRow
{
public:
    QString chars;
    QList<qsizetype> ends;

    qsizetype count() const { return ends.size(); }
    QStringView cell(qsizetype i) const
    {
        const qsizetype start = i > 0 ? ends.at(i - 1) : 0;
        return QStringView(chars).mid(start, ends.at(i) - start);
    }
    bool cellEmpty() const { return chars.size() == (ends.isEmpty() ? 0 : ends.constLast()); }
    void endCell() { ends.append(chars.size()); }
    void clear()
    {
        chars.resize(0);
        ends.resize(0);
    }
};

// Walks the text by the CSV rules and hands every finished row to `onRow`, which returns false
// to stop the walk.
template<typename OnRow>
void walkCsv(const QString &text, OnRow onRow)
{
    CsvRow row;
    bool inside = false;
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (inside) {
            if (c != QLatin1Char('"'))
                row.chars.append(c);
            else if (i + 1 < n && p[i + 1] == QLatin1Char('"'))
                row.chars.append(p[++i]);
            else
                inside = false; // the next character is read as outside quotes
            continue;
        }
        switch (c.unicode()) {
        case '"':
            inside = true;
            break;
        case ',':
        case ';':
            row.endCell();
            break;
        case '\r':
            if (i + 1 < n && p[i + 1] == QLatin1Char('\n'))
                ++i;
            Q_FALLTHROUGH();
        case '\n':
            row.endCell();
            if (!onRow(row))
                return;
            row.clear();
            break;
        default:
            row.chars.append(c);
            break;
        }
    }
    // A final line break adds no empty row.
    if (!row.cellEmpty() || row.count() > 0) {
        row.endCell();
        onRow(row);
    }
}

QString tooLargeNote()
{
    return QCoreApplication::translate(
        "ScenePanel", "This file is larger than 16 MiB and was not read. Split the prompts into smaller files.");
}

// A cell of only "---" or "===" would split the joined cells at itself and so merge the cells
// before it into one prompt; it is no prompt either.
bool isSeparator(const QString &cell)
{
    if (cell.size() < 3 || (cell.at(0) != QLatin1Char('-') && cell.at(0) != QLatin1Char('=')))
        return false;
    return cell.count(cell.at(0)) == cell.size();
}

// Appends the simplified text when a prompt is left of it. Byte-order marks go as the block
// splitting drops them, so that every cell stays exactly one block.
void take(QStringList &cells, QStringView text)
{
    QString cell = text.toString().remove(QChar(0xFEFF)).simplified();
    if (!cell.isEmpty() && !isSeparator(cell))
        cells.append(std::move(cell));
}

bool isHeaderGap(QChar c)
{
    // White space as the pattern "[\s_\-]+" sees it, and the two joiners.
    const char16_t u = c.unicode();
    return u == ' ' || (u >= 0x09 && u <= 0x0d) || u == '_' || u == '-';
}

bool matchesExactly(const QString &header, const QString &name, int ordinal, const QString &number)
{
    if (ordinal == 1 && header == name)
        return true;
    return header.size() == name.size() + number.size() && header.startsWith(name) && header.endsWith(number);
}

} // namespace

PromptFileReader::Kind PromptFileReader::kindOf(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("md"))
        return Kind::Markdown;
    if (suffix == QLatin1String("csv"))
        return Kind::Csv;
    if (suffix == QLatin1String("json"))
        return Kind::Json;
    return Kind::Text;
}

int PromptFileReader::ordinalOf(const QList<PromptSlot> &slots, int slot)
{
    if (slot < 0 || slot >= slots.size())
        return 0;
    int ordinal = 1;
    for (int i = 0; i < slot; ++i) {
        if (slots.at(i).stage == slots.at(slot).stage && slots.at(i).negative == slots.at(slot).negative)
            ++ordinal;
    }
    return ordinal;
}

PromptFileReader::Result PromptFileReader::read(const QString &path, int ordinal, bool negative)
{
    QByteArray bytes;
    switch (BoundedFile::read(path, &bytes, kMaxBytes)) {
    case BoundedFile::Result::Ok:
        break;
    case BoundedFile::Result::CannotOpen:
        return refused(QCoreApplication::translate("ScenePanel", "The file could not be opened."));
    case BoundedFile::Result::TooLarge:
        return refused(tooLargeNote());
    }
    return parse(bytes, kindOf(path), ordinal, negative);
}

PromptFileReader::Result PromptFileReader::parse(const QByteArray &bytes, Kind kind, int ordinal, bool negative)
{
    if (bytes.size() > kMaxBytes)
        return refused(tooLargeNote());
    if (bytes.contains('\0'))
        return refused(QCoreApplication::translate("ScenePanel", "This is not a text file (it holds NUL bytes), "
                                                                 "so it was not read. Save the prompts as UTF-8 text."));

    Result result;
    const QString text = decode(bytes);
    switch (kind) {
    case Kind::Text:
        result.text = text;
        break;
    case Kind::Markdown:
        result.text = stripMarkdown(text);
        break;
    case Kind::Csv:
    case Kind::Json: {
        const QStringList cells = kind == Kind::Csv ? csvCells(text, ordinal, negative)
                                                    : jsonCells(text, ordinal, negative);
        if (cells.isEmpty()) {
            return refused(negative ? QCoreApplication::translate("ScenePanel",
                                                                  "This file has no negative prompt column.")
                                    : QCoreApplication::translate("ScenePanel",
                                                                  "No prompts were found in this file. Name the "
                                                                  "column \"prompt\" (or \"prompt 2\" for the "
                                                                  "second box)."));
        }
        // Every cell is one block of the joined text already; splitting it again would only
        // build the same list a second time.
        result.text = cells.join(QLatin1String("\n\n"));
        result.blocks = cells;
        result.ok = true;
        return result;
    }
    }
    result.blocks = SceneTools::splitPromptBlocks(result.text, true);
    result.ok = true;
    return result;
}

QString PromptFileReader::decode(const QByteArray &bytes)
{
    // The decoder's defaults: one leading byte-order mark skipped, invalid bytes replaced.
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(bytes);
}

QString PromptFileReader::stripMarkdown(const QString &text)
{
    QString out;
    out.reserve(text.size());
    const QStringView all(text);
    qsizetype start = 0;
    bool first = true;
    for (;;) {
        const qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        const QStringView line = all.mid(start, end < 0 ? -1 : end - start);
        const QStringView lead = line.trimmed();
        // Lines of only white space stay; trimmed() also cuts the end, which is harmless here.
        if (!lead.startsWith(QLatin1Char('#'))) {
            if (!first)
                out.append(QLatin1Char('\n'));
            out.append(line);
            first = false;
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    return out;
}

QList<QStringList> PromptFileReader::parseCsv(const QString &text)
{
    QList<QStringList> rows;
    walkCsv(text, [&rows](const CsvRow &row) {
        QStringList cells;
        cells.reserve(row.count());
        for (qsizetype i = 0; i < row.count(); ++i)
            cells.append(row.cell(i).toString());
        rows.append(cells);
        return true;
    });
    return rows;
}

QStringList PromptFileReader::csvCells(const QString &text, int ordinal, bool negative)
{
    // Only the chosen cell of each row is kept: the file is never held as a table of strings.
    QStringList cells;
    bool header = true;
    qsizetype column = -1;
    walkCsv(text, [&](const CsvRow &row) {
        if (header) {
            header = false;
            column = pickHeader(row.count(), [&row](qsizetype i) { return row.cell(i).toString(); }, ordinal,
                                negative);
            if (column >= 0)
                return true;
            if (negative || ordinal != 1)
                return false;
            // No header: every row gives its first cell, this one too.
            column = 0;
        }
        if (column < row.count())
            take(cells, row.cell(column));
        return true;
    });
    return cells;
}

QStringList PromptFileReader::jsonCells(const QString &text, int ordinal, bool negative)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonArray list = doc.isArray() ? doc.array() : doc.object().value(QLatin1String("prompts")).toArray();
    const bool firstPositive = !negative && ordinal == 1;
    QStringList cells;
    for (const QJsonValue &value : list) {
        if (value.isString()) {
            if (firstPositive)
                take(cells, value.toString());
        } else if (value.isObject()) {
            const QJsonObject record = value.toObject();
            const QStringList names = record.keys(); // sorted by name
            const int chosen = pickHeader(names, ordinal, negative);
            if (chosen >= 0) {
                take(cells, record.value(names.at(chosen)).toString());
            } else if (firstPositive) {
                for (const QString &name : names) {
                    const QJsonValue member = record.value(name);
                    if (member.isString() && !member.toString().isEmpty()) {
                        take(cells, member.toString());
                        break;
                    }
                }
            }
        }
    }
    return cells;
}

int PromptFileReader::pickHeader(const QStringList &headers, int ordinal, bool negative)
{
    return pickHeader(headers.size(), [&headers](qsizetype i) { return headers.at(i); }, ordinal, negative);
}

int PromptFileReader::pickHeader(qsizetype count, const std::function<QString(qsizetype)> &header, int ordinal,
                                 bool negative)
{
    static const QStringList positiveNames{QStringLiteral("prompt"),      QStringLiteral("positive"),
                                           QStringLiteral("positiveprompt"), QStringLiteral("imageprompt"),
                                           QStringLiteral("videoprompt"), QStringLiteral("text")};
    static const QStringList negativeNames{QStringLiteral("negative"), QStringLiteral("negativeprompt"),
                                           QStringLiteral("neg")};
    if (ordinal < 1)
        return -1;
    const QStringList &names = negative ? negativeNames : positiveNames;
    const QString number = QString::number(ordinal);
    for (qsizetype i = 0; i < count; ++i) {
        const QString normal = normalizedHeader(header(i));
        for (const QString &name : names) {
            if (matchesExactly(normal, name, ordinal, number))
                return int(i);
        }
    }
    int found = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString normal = normalizedHeader(header(i));
        for (const QString &name : names) {
            if (normal.startsWith(name)) {
                if (++found == ordinal)
                    return int(i);
                break;
            }
        }
    }
    return -1;
}

QString PromptFileReader::normalizedHeader(const QString &header)
{
    QString out;
    out.reserve(header.size());
    for (const QChar c : header) {
        if (!isHeaderGap(c))
            out.append(c);
    }
    return out.toLower();
}

PromptFileReader::Result PromptFileReader::refused(const QString &note)
{
    Result result;
    result.note = note;
    return result;
}
