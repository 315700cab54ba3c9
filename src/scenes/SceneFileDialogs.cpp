/*
 * Both choosers first look for an answer function shared by the whole process and open a Qt dialog
 * only when none is set.
 */
#include "scenes/SceneFileDialogs.h"

#include <QFileDialog>

namespace {

SceneFileDialogs::Answer &answerer()
{
    // Made at first use and empty until setAnswer fills it, which the choosers take as the sign to
    // show a dialog.
    static SceneFileDialogs::Answer answer;
    return answer;
}

} // namespace

QString SceneFileDialogs::chooseFile(QWidget *parent, const QString &title, const QString &folder,
                                     const QString &filter)
{
    if (answerer()) {
        const QStringList chosen = answerer()(Request{title, folder, filter, false});
        // The answer may hold several paths even here; just the first one counts.
        return chosen.isEmpty() ? QString() : chosen.first();
    }
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QStringList SceneFileDialogs::chooseFiles(QWidget *parent, const QString &title, const QString &filter)
{
    if (answerer())
        return answerer()(Request{title, QString(), filter, true});
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

void SceneFileDialogs::setAnswer(Answer answer)
{
    answerer() = std::move(answer);
}
