#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// The update feed's answer and the version order, free of any network: what the update check
// passes on, and the texts of the update notice. Everything from the feed stays plain text.
class UpdateFeed
{
public:
    static constexpr int kParsedBytes = 65536;              // the beginning of the answer that is read
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;  // a longer answer is dropped unread
    static constexpr int kMaxNotes = 5;
    static constexpr int kNoteChars = 160;
    static constexpr int kVersionChars = 32;

    struct Release
    {
        QString version; // as the feed wrote it, cut to kVersionChars
        QStringList notes;
        QUrl page;
    };

    // True, with `release` filled, when the answer announces a version newer than `current`
    // with an https download page; false for anything else.
    static bool parse(const QByteArray &body, const QString &current, Release *release);

    // True when `latest` names a later version than `current`; false when either is no version.
    static bool isNewer(const QString &latest, const QString &current);

    // "Version %1 is available." and the notes as a list below it.
    static QString noticeText(const QString &version, const QStringList &notes);
    // The caption of the update button.
    static QString buttonText(const QString &version);

private:
    UpdateFeed() = delete;
};
