// Figures for reading prompt files: a 100,000-line CSV of prompts, and files at the 16 MiB bound
// (plain text, Markdown, a CSV of one row of tiny cells, a JSON array), each read from disk into
// the box's text and blocks. Peak memory is the process's resident high-water mark over the read.
#include "model/PromptFileReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

namespace {

// Reads one field of /proc/self/status and returns its number in KiB, or -1 if the file cannot be
// opened or no line starts with the field. The name must carry its colon, because what follows it
// is trimmed and cut at the first space: "VmRSS:   5120 kB" gives 5120.
qint64 residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new high-water mark at the current resident size (Linux 4.0 and later).
void resetPeak()
{
    // Writing 5 sets VmHWM back to the present resident size. If the open fails the old mark
    // stays, and the next peak may belong to an earlier case.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The first cell is quoted because its text holds commas that must not split it. The header comes
// on top of the count, so 100,000 gives 100,001 lines.
QByteArray csvOfPrompts(int lines)
{
    QByteArray csv = "prompt,Prompt 2;negative prompt\r\n";
    for (int i = 0; i < lines; ++i) {
        csv += "\"a lighthouse on a cliff, scene " + QByteArray::number(i) + ", at dusk\",";
        csv += "a \"\"second\"\" text " + QByteArray::number(i) + ";blurry, low quality\r\n";
    }
    return csv;
}

// Repeats whole units between head and tail without passing size, so the result can fall short by
// less than one unit. With a head of 1 byte, a unit of 11, a tail of 6 and a size of 64, five
// units fit and the result has 62 bytes. The unit must not be empty, or the loop would not end.
QByteArray filled(const QByteArray &unit, qint64 size, const QByteArray &head = QByteArray(),
                  const QByteArray &tail = QByteArray())
{
    QByteArray bytes = head;
    bytes.reserve(qsizetype(size));
    while (bytes.size() + unit.size() + tail.size() <= size)
        bytes += unit;
    return bytes + tail;
}

void measure(const QTemporaryDir &dir, const char *what, const QString &name, const QByteArray &bytes,
             int ordinal, bool negative)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::printf("%s: could not write the file\n", what);
        return;
    }
    // QFile buffers its writes; closing flushes them, so the reader, which opens the path by
    // itself, finds the whole file.
    file.close();

    malloc_trim(0); // what earlier cases freed must not hide this one's growth
    // Taken while the caller still holds the input bytes, so they are part of the base and drop
    // out of the printed growth.
    const qint64 before = residentKiB("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const PromptFileReader::Result result = PromptFileReader::read(path, ordinal, negative);
    // Noted before the peak is looked up, so that reading /proc is not charged to the reader.
    const qint64 ms = timer.elapsed();
    const qint64 peak = residentKiB("VmHWM:");
    std::printf("%-34s %8.2f MiB in %6lld ms: %s, %lld blocks; peak resident %.1f MiB (%.1f MiB over the start)\n",
                what, double(bytes.size()) / (1024.0 * 1024.0), static_cast<long long>(ms),
                result.ok ? "read" : "refused", static_cast<long long>(result.blocks.size()), double(peak) / 1024.0,
                double(peak - before) / 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const qint64 bound = PromptFileReader::kMaxBytes;

    measure(dir, "CSV, 100,000 lines, column 1", QStringLiteral("prompts.csv"), csvOfPrompts(100000), 1, false);
    measure(dir, "CSV, 100,000 lines, negative", QStringLiteral("prompts.csv"), csvOfPrompts(100000), 1, true);
    measure(dir, "text at the bound, 64-byte lines", QStringLiteral("big.txt"),
            filled(QByteArray(63, 'a') + '\n', bound), 1, false);
    measure(dir, "Markdown at the bound", QStringLiteral("big.md"),
            filled("# heading\n- a list entry of a prompt\n\n", bound), 1, false);
    measure(dir, "CSV at the bound, one row of cells", QStringLiteral("row.csv"), filled("a,", bound), 1, false);
    measure(dir, "CSV at the bound, one-cell lines", QStringLiteral("lines.csv"), filled("a\n", bound), 1, false);
    // Each unit ends in a comma, so the tail brings a last element without one and closes the
    // array; otherwise the text would not be valid JSON.
    measure(dir, "JSON at the bound, array of strings", QStringLiteral("big.json"),
            filled("\"a prompt\",", bound, "[", "\"end\"]"), 1, false);
    measure(dir, "JSON at the bound, array of records", QStringLiteral("records.json"),
            filled("{\"prompt\":\"a\",\"negative\":\"b\"},", bound, "[", "{}]"), 1, false);
    measure(dir, "text one byte over the bound", QStringLiteral("over.txt"), QByteArray(qsizetype(bound) + 1, 'a'), 1,
            false);
    return 0;
}
