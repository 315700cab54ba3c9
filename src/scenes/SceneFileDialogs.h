#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The open-file dialogs of the scene editor. Tests and benchmarks answer them with setAnswer, so
// that choosing files needs no window of the file system and no user.
class SceneFileDialogs
{
public:
    struct Request
    {
        QString title;
        QString folder; // where the dialog starts; empty: the dialog's own choice
        QString filter;
        bool many = false; // several files may be chosen
    };
    // The chosen paths; empty when the dialog was cancelled.
    using Answer = std::function<QStringList(const Request &request)>;

    // One file, or an empty text when cancelled.
    static QString chooseFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter);
    static QStringList chooseFiles(QWidget *parent, const QString &title, const QString &filter);

    // Answers every later request without a dialog; an empty function brings the dialogs back.
    static void setAnswer(Answer answer);

private:
    SceneFileDialogs() = delete;
};
