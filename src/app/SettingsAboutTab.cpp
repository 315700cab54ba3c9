/*
 * Fills a settings tab with two rich-text labels, one above the other, and keeps no state. The
 * constructor feeds the application's version and Qt's version to two static functions, which
 * build the translated HTML, and richLabel() turns each text into a label with clickable links.
 * Apart from the translation the texts depend on their arguments alone, so they can be built
 * without the tab.
 */
#include "app/SettingsAboutTab.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *richLabel(const QString &text, bool wrap, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(wrap);
    // With this on, QLabel opens links itself and does not emit linkActivated.
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    return label;
}

} // namespace

SettingsAboutTab::SettingsAboutTab(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    layout->addWidget(richLabel(productText(QCoreApplication::applicationVersion()), false, this));
    // qVersion() names the Qt library loaded at run time, not the one compiled against.
    layout->addWidget(richLabel(qtNotice(QString::fromLatin1(qVersion())), true, this));
    layout->addStretch();
}

// The version is escaped since the label reads HTML: an ampersand in it could otherwise start an
// entity.
QString SettingsAboutTab::productText(const QString &version)
{
    return QCoreApplication::translate("SettingsDialog",
                                       "<span style=\"font-size:18px; font-weight:600;\">Quorvantel</span><br>"
                                       "Version %1<br>AI batch generation for ComfyUI")
        .arg(version.toHtmlEscaped());
}

QString SettingsAboutTab::qtNotice(const QString &qtVersion)
{
    // Qt comes from the system's packages here, as shared libraries beside the program's own code.
    return QCoreApplication::translate(
               "SettingsDialog",
               "This application uses the Qt toolkit (version %1) under the GNU Lesser General Public License v3 "
               "(LGPLv3).<br>Qt is a trademark of The Qt Company Ltd. Quorvantel is not affiliated with it.<br><br>"
               "Qt license: <a href=\"https://www.gnu.org/licenses/lgpl-3.0.html\">LGPLv3</a><br>"
               "Qt source code: <a href=\"https://download.qt.io/official_releases/qt/\">download.qt.io</a><br>"
               "Qt libraries are used as separate shared libraries of the system. Their full licence texts come "
               "with the system's Qt packages.")
        .arg(qtVersion.toHtmlEscaped());
}
