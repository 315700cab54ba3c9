/*
 * Asks the page's questions through message boxes, file dialogs and the prompt picker, and turns
 * the button clicked into the answer the page works with. Questions with their own button texts go
 * through HeapBox, those with standard buttons through standardBox. Each exec() runs a nested
 * event loop in which the page can be destroyed, so the methods work with local values afterwards
 * and touch no member. A box that is closed or destroyed counts as the answer that changes
 * nothing.
 */
#include "page/BoxDecisions.h"

#include "scenes/PromptPickerDialog.h"
#include "widgets/AppBox.h"
#include "workflow/WorkflowInfo.h"

#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <memory>

namespace {

// A box on the heap: when its parent goes while it is open, the parent deletes it and exec()
// returns; a box on the stack would be deleted twice.
class HeapBox
{
public:
    // Starts without buttons; the caller adds them before run().
    HeapBox(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent)
        : m_box(new AppBox(icon, title, text, QMessageBox::NoButton, parent))
    { }
    // The pointer is null when the parent has already deleted the box, and deleting null does
    // nothing.
    ~HeapBox() { delete m_box.data(); }
    HeapBox(const HeapBox &) = delete;
    HeapBox &operator=(const HeapBox &) = delete;

    AppBox *operator->() const { return m_box.data(); }
    // The button clicked, null when the box was closed without a click or went with its parent.
    QAbstractButton *run()
    {
        m_box->exec();
        // Checked again because the box can go during exec().
        return m_box ? m_box->clickedButton() : nullptr;
    }

private:
    QPointer<AppBox> m_box;
};

// Shows a box with standard buttons and deletes it afterwards. If the box goes with its parent,
// the answer is Cancel, even when Cancel was not among the buttons, so a caller that tests for Yes
// reads it as a no.
QMessageBox::StandardButton standardBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons)
{
    QPointer<AppBox> box = new AppBox(icon, title, text, buttons, parent);
    box->exec();
    if (!box)
        return QMessageBox::Cancel;
    // Read before the delete, since the answer is held by the box.
    const QMessageBox::StandardButton answer = box->standardResult();
    delete box.data();
    return answer;
}

} // namespace

BoxDecisions::BoxDecisions(QWidget *page)
    : m_page(page)
{ }

void BoxDecisions::tell(const QString &title, const QString &text)
{
    standardBox(QMessageBox::Information, m_page, title, text, QMessageBox::Ok);
}

void BoxDecisions::warn(const QString &title, const QString &text)
{
    standardBox(QMessageBox::Warning, m_page, title, text, QMessageBox::Ok);
}

// An empty `start` opens the home folder. Like the other file dialogs here, it returns an empty
// string when the user cancels.
QString BoxDecisions::chooseOutputFolder(const QString &start)
{
    return QFileDialog::getExistingDirectory(m_page, tr("Choose output folder"),
                                             start.isEmpty() ? QDir::homePath() : start, QFileDialog::ShowDirsOnly);
}

QString BoxDecisions::chooseResultsFolder(const QString &start)
{
    return QFileDialog::getExistingDirectory(m_page, tr("Choose the folder for the new results"), start,
                                             QFileDialog::ShowDirsOnly);
}

QString BoxDecisions::chooseWorkflowFile(const QString &start)
{
    return QFileDialog::getOpenFileName(m_page, tr("Choose workflow (API JSON)"), start,
                                        tr("ComfyUI workflow (*.json)"));
}

// The answer is found by comparing button pointers, so translated button texts do not matter.
// Cancel, closing the box and losing it with the page all end in the last return.
PageDecisions::Incomplete BoxDecisions::incompleteScenes(const QString &text)
{
    HeapBox box(QMessageBox::Warning, tr("Start"), text, m_page);
    QPushButton *fix = box->addButton(tr("Fix it"), QMessageBox::AcceptRole);
    QPushButton *without = box->addButton(tr("Continue without them"), QMessageBox::ActionRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(fix);
    QAbstractButton *clicked = box.run();
    // `clicked` is tested first because `fix` points to a deleted button once the box has gone;
    // the pointers are only compared, never followed.
    if (clicked && clicked == fix)
        return Incomplete::FixIt;
    if (clicked && clicked == without)
        return Incomplete::ContinueWithout;
    return Incomplete::Cancel;
}

bool BoxDecisions::makeChangedAgain(int count)
{
    // `count` fills the %n in the text and selects the plural form of the translation. Only a
    // click on "Make again" gives true.
    HeapBox box(QMessageBox::Question, tr("Start"),
                tr("All %n scene(s) were changed since their results were made.\n\nMake them again? The old files are "
                   "replaced.",
                   nullptr, count),
                m_page);
    QPushButton *again = box->addButton(tr("Make again"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QAbstractButton *clicked = box.run();
    return clicked && clicked == again;
}

// Each button maps to one way of treating the old results. No click at all, like the Cancel
// button, gives Cancel, which leaves the old files as they are.
PageDecisions::AllDone BoxDecisions::everySceneDone()
{
    HeapBox box(QMessageBox::Question, tr("Start"),
                tr("Every scene already has a result in this folder.\n\nWhat do you want to do?"), m_page);
    box->setMinimumWidth(660);
    box->setMaximumWidth(760);
    QPushButton *overwrite = box->addButton(tr("Overwrite"), QMessageBox::DestructiveRole);
    overwrite->setToolTip(tr("Make everything again. The old files are replaced."));
    QPushButton *newFolder = box->addButton(tr("Create new folder"), QMessageBox::AcceptRole);
    newFolder->setToolTip(tr("Keep the old files and save the new ones in a new folder inside the project folder."));
    QPushButton *choose = box->addButton(tr("Choose folder..."), QMessageBox::ActionRole);
    choose->setToolTip(tr("Keep the old files and save the new ones in a folder you choose."));
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QAbstractButton *clicked = box.run();
    // Leaves before the comparisons, so they run only while the box and its buttons still exist.
    if (!clicked)
        return AllDone::Cancel;
    if (clicked == overwrite)
        return AllDone::Overwrite;
    if (clicked == newFolder)
        return AllDone::NewFolder;
    if (clicked == choose)
        return AllDone::ChooseFolder;
    return AllDone::Cancel;
}

// Stopping after the scene is the default button, so pressing Enter does not force a stop.
PageDecisions::StopKind BoxDecisions::howToStop()
{
    HeapBox box(QMessageBox::Question, tr("Stop"),
                tr("How do you want to stop?\n\nFinished scenes are kept, and Start continues with the rest."), m_page);
    QPushButton *after = box->addButton(tr("Stop after this scene"), QMessageBox::AcceptRole);
    QPushButton *force = box->addButton(tr("Force stop now"), QMessageBox::DestructiveRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(after);
    QAbstractButton *clicked = box.run();
    if (clicked && clicked == after)
        return StopKind::AfterScene;
    if (clicked && clicked == force)
        return StopKind::ForceNow;
    return StopKind::Cancel;
}

// Closing the box or losing it with the page gives something other than Yes, so only an explicit
// Yes confirms the reset.
bool BoxDecisions::confirmReset()
{
    return standardBox(QMessageBox::Question, m_page, tr("Reset"),
                       tr("Forget what is done? The next Start makes every scene again. Nothing is deleted now."),
                       QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

// `missing` is put into the text as it stands, so the caller formats the list. False means the box
// was cancelled, closed or destroyed.
bool BoxDecisions::runOnReadyPcs(const QString &missing)
{
    HeapBox box(QMessageBox::Question, tr("Missing on one ComfyUI"),
                tr("These items are not installed on every chosen ComfyUI:\n\n%1\n\nInstall them on that PC, or run "
                   "now on the PCs that have everything.")
                    .arg(missing),
                m_page);
    QPushButton *run = box->addButton(tr("Run on the ready PCs"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(run);
    QAbstractButton *clicked = box.run();
    return clicked && clicked == run;
}

QDateTime BoxDecisions::scheduleAt(const QDateTime &suggested, const QDateTime &earliest)
{
    // The schedule dialog comes with the scheduled start; until then nothing is scheduled.
    Q_UNUSED(suggested);
    Q_UNUSED(earliest);
    return QDateTime();
}

// `override` is written only for Save and may be null; for Automatic and Closed it keeps its
// value, so the caller must look at the returned answer before using it.
PageDecisions::Remap BoxDecisions::pickPrompts(const WorkflowInfo &info, QJsonObject *override)
{
    // On the heap, like the boxes: the page may go while the picker is open, and deletes it then.
    QPointer<PromptPickerDialog> picker = new PromptPickerDialog(info, m_page);
    const int code = picker->exec();
    // A picker that went with the page has no result to read, so this counts as closed.
    if (!picker)
        return Remap::Closed;
    Remap answer = Remap::Closed;
    if (code == QDialog::Accepted) {
        answer = Remap::Save;
        // Copied out while the picker still exists, as it is deleted below.
        if (override)
            *override = picker->result();
    } else if (code == PromptPickerDialog::kBackToAutomatic) {
        // The picker ends with its own code here, apart from accept and reject, to ask for the
        // automatic choice.
        answer = Remap::Automatic;
    }
    delete picker.data();
    return answer;
}
