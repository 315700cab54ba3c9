#pragma once

#include "model/PromptSlot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reads a prompt file for one prompt box: plain text, Markdown without its "#" lines, or one
// column of a CSV or JSON table of prompts. The file is outside input: it is read with a size
// bound, a file that is no text is refused, and nothing is applied here; the caller decides what
// the box shows, so a refused or declined import can leave the box as it was.
class PromptFileReader
{
public:
    // Far beyond any list of prompts; a bigger file is refused before it is read into memory.
    static constexpr qint64 kMaxBytes = qint64(16) * 1024 * 1024;

    enum class Kind { Text, Markdown, Csv, Json };

    class Result
    {
    public:
        bool ok = false;
        // The text for the box: the file's text (Markdown without its "#" lines), or the cells of
        // the chosen CSV column or JSON member joined by blank lines, one cell a block.
        QString text;
        // `text` split into prompt blocks as an import applies them: lines count as blocks when
        // the text has neither separator lines nor blank lines, in a negative box too. Empty for
        // a plain or Markdown file without text; the import then has nothing to use.
        QStringList blocks;
        // Translated reason when ok is false (text and blocks are then empty); empty otherwise.
        QString note;
    };

    // By the file name's suffix, the part after the last dot, in any letter case; an unknown or
    // missing suffix reads as plain text.
    static Kind kindOf(const QString &fileName);

    // Place of a slot among the slots of its stage and sign, from 1; 0 for an index without a slot.
    static int ordinalOf(const QList<PromptSlot> &slots, int slot);

    // Reads the file at `path` for the box with this ordinal and sign. Blocks the caller while it
    // reads and parses at most kMaxBytes; every function here is free of shared state, so it may
    // also run on a worker thread.
    static Result read(const QString &path, int ordinal, bool negative);
    // The same over bytes already in memory.
    static Result parse(const QByteArray &bytes, Kind kind, int ordinal, bool negative);

    // The parts of the reading, for tests and the fuzzer.

    // UTF-8 with a leading byte-order mark skipped; invalid bytes become replacement characters.
    static QString decode(const QByteArray &bytes);
    static QString stripMarkdown(const QString &text);
    // Rows of cells; "," and ";" both end a cell, a double quote anywhere switches quoting.
    static QList<QStringList> parseCsv(const QString &text);
    // Simplified texts of the chosen column (see pickHeader) or member, in file order; empty ones
    // and those of only "---" or "===" (three or more) are left out.
    static QStringList csvCells(const QString &text, int ordinal, bool negative);
    static QStringList jsonCells(const QString &text, int ordinal, bool negative);
    // Index of the header that feeds the box with this ordinal and sign, or -1.
    static int pickHeader(const QStringList &headers, int ordinal, bool negative);
    // Lower case without white space, "_" and "-": "Prompt 2" reads "prompt2".
    static QString normalizedHeader(const QString &header);

private:
    PromptFileReader() = delete;

    static int pickHeader(qsizetype count, const std::function<QString(qsizetype)> &header, int ordinal,
                          bool negative);
    static Result refused(const QString &note);
};
