/*
 * Builds the tabbed settings window, sizes it to the screen and passes Save or Cancel on to the
 * pages. Both constructors end in build(), which creates the pages, wires the buttons and starts
 * the appearance page's live preview. The dialog then closes through saveAndAccept(), where three
 * pages write their values, or through reject(), which first calls the appearance page's cancel().
 */
#include "app/SettingsDialog.h"

#include "app/SettingsAboutTab.h"
#include "app/SettingsAppearanceTab.h"
#include "app/SettingsGeneralTab.h"
#include "app/SettingsNotificationsTab.h"
#include "app/SettingsShareTab.h"
#include "comfy/ShareGuard.h"
#include "model/AppSettings.h"
#include "widgets/LayoutFix.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

SettingsDialog::SettingsDialog(QWidget *parent)
    : SettingsDialog(ShareGuard::instance(), parent)
{ }

SettingsDialog::SettingsDialog(ShareGuard &share, QWidget *parent)
    : PopupDialog(tr("Settings"), parent)
{
    build(share);
}

SettingsDialog::~SettingsDialog() = default;

// The minimum is cut along with the size, so it stays no larger than the size. With 1024 by 768
// available, w is 944 and h is 688: the size becomes 944 by 688 and the minimum stays 900 by 640.
SettingsDialog::Fit SettingsDialog::fitted(const QSize &available)
{
    const int w = available.width() - 80;
    const int h = available.height() - 80;
    return {QSize(std::min(kSize.width(), w), std::min(kSize.height(), h)),
            QSize(std::min(kMinimum.width(), w), std::min(kMinimum.height(), h))};
}

void SettingsDialog::build(ShareGuard &share)
{
    LayoutFix::schedule(this);

    setMinimumSize(kMinimum);
    resize(kSize);
    QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        const Fit fit = fitted(s->availableGeometry().size());
        resize(fit.size);
        setMinimumSize(fit.minimum);
    }

    startLanguage = AppSettings::instance().language();

    tabs = new QTabWidget(this);
    // The pages are made without a parent; addTab() hands them to the tab widget, which deletes
    // them with the dialog.
    general = new SettingsGeneralTab;
    appearance = new SettingsAppearanceTab;
    notifications = new SettingsNotificationsTab;
    shareSection = new SettingsShareTab(share);
    about = new SettingsAboutTab;
    tabs->addTab(general, tr("General"));
    tabs->addTab(appearance, tr("Appearance"));
    tabs->addTab(notifications, tr("Notifications"));
    tabs->addTab(shareSection, tr("Share this PC"));
    tabs->addTab(about, tr("About"));
    // Has to follow the last addTab(), because it measures the tabs present at that moment.
    fitTabBar();
    // A page gets its labels' heights once it shows at its real width.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { LayoutFix::schedule(tabs->widget(index)); });

    body->addWidget(tabs, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    auto *save = new QPushButton(tr("Save"), this);
    save->setObjectName(QStringLiteral("primary"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    body->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::saveAndAccept);

    appearance->beginLivePreview();
}

void SettingsDialog::fitTabBar()
{
    // Every tab text must show in full, in the bold face of the selected tab.
    QTabBar *bar = tabs->tabBar();
    bar->setUsesScrollButtons(false);
    bar->setElideMode(Qt::ElideRight);
    QFont bold = bar->font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    // Starts at 80 pixels and adds 40 beside each text: five texts of 500 pixels together need 80
    // + 500 + 200 = 780, which a minimum of 900 already covers. Longer translations widen the
    // dialog.
    int needed = 80;
    for (int i = 0; i < tabs->count(); ++i)
        needed += metrics.horizontalAdvance(tabs->tabText(i)) + 40;
    if (minimumWidth() < needed)
        setMinimumWidth(needed);
    if (width() < needed)
        resize(needed, height());
}

void SettingsDialog::saveAndAccept()
{
    changedLanguage = general->chosenLanguage() != startLanguage;
    general->save();
    notifications->save();
    appearance->save();
    accept();
}

// The general and notification pages hold their edits in widgets until save(), so they need no
// undoing here.
void SettingsDialog::reject()
{
    appearance->cancel();
    PopupDialog::reject();
}
