// Any bytes as a prompt file of every kind, for the first boxes of both signs and a second and
// third box: the reader must neither crash nor hang, and what it hands the box must hold together.
#include "model/PromptFileReader.h"
#include "model/SceneTools.h"

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkResult(const PromptFileReader::Result &result)
{
    // Either a text for the box or a reason, never both, never neither.
    check(result.ok == result.note.isEmpty());
    if (!result.ok)
        check(result.text.isEmpty() && result.blocks.isEmpty());
    for (const QString &block : result.blocks)
        check(!block.isEmpty() && block.trimmed() == block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    using Kind = PromptFileReader::Kind;

    const PromptFileReader::Result text = PromptFileReader::parse(bytes, Kind::Text, 1, false);
    checkResult(text);
    if (text.ok)
        check(text.text == PromptFileReader::decode(bytes));

    const PromptFileReader::Result markdown = PromptFileReader::parse(bytes, Kind::Markdown, 1, true);
    checkResult(markdown);
    if (markdown.ok) {
        for (QStringView line : QStringView(markdown.text).split(QLatin1Char('\n')))
            check(!line.trimmed().startsWith(QLatin1Char('#')));
    }

    for (const Kind kind : {Kind::Csv, Kind::Json}) {
        for (int ordinal = 1; ordinal <= 3; ++ordinal) {
            for (const bool negative : {false, true}) {
                const PromptFileReader::Result table = PromptFileReader::parse(bytes, kind, ordinal, negative);
                checkResult(table);
                if (!table.ok)
                    continue;
                // Every cell is one prompt: nothing glues two cells together or splits one.
                check(!table.blocks.isEmpty());
                check(table.blocks == table.text.split(QLatin1String("\n\n")));
                check(table.blocks == SceneTools::splitPromptBlocks(table.text, true));
                for (const QString &block : table.blocks)
                    check(!block.contains(QLatin1Char('\n')));
            }
        }
    }

    if (text.ok) {
        const QList<QStringList> rows = PromptFileReader::parseCsv(text.text);
        for (const QStringList &row : rows)
            check(!row.isEmpty());
    }
    return 0;
}
