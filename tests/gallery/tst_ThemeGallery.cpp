// Renders one window with every style class of the application in each look and writes it as PNG:
//   QV_GALLERY_DIR=/some/folder ctest -R tst_ThemeGallery
// (or run the test program directly, offscreen or under Xvfb). Without QV_GALLERY_DIR the pictures
// go to the test's temporary folder and are removed at exit.
#include "support/GalleryOutput.h"
#include "support/TestMain.h"
#include "widgets/Theme.h"
#include "widgets/ThemeSettings.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

// Lets a ThemeMode be stored in a QVariant. QTest::addColumn and QFETCH pass the "mode" column of
// grab() that way and do not compile for an undeclared type.
Q_DECLARE_METATYPE(ThemeMode)

namespace {

// Shows the two brushes of the mode, which the style sheet does not cover.
class BrushSwatch : public QWidget
{
public:
    BrushSwatch(ThemeMode mode, bool backdrop, QWidget *parent)
        : QWidget(parent)
        , m_mode(mode)
        , m_backdrop(backdrop)
    {
        setMinimumSize(160, 70);
    }

protected:
    // The brushes are fetched on every paint and not kept, so the swatch follows the tokens that
    // are in force when the window is grabbed.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 pixel pen is centred on the outline. Without the inset of one pixel on each side,
        // half of the border would fall outside the widget and be cut off.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(Theme::tokens(m_mode).border, 1));
        p.setBrush(m_backdrop ? Theme::backdropBrush(m_mode, r) : Theme::panelBrush(m_mode, r));
        p.drawRoundedRect(r, 12, 12);
        p.setPen(Theme::tokens(m_mode).text);
        p.drawText(r, Qt::AlignCenter, m_backdrop ? QStringLiteral("backdropBrush") : QStringLiteral("panelBrush"));
    }

private:
    ThemeMode m_mode;
    bool m_backdrop;
};

// The style class is carried by the object name. Several widgets in the window share a name, so a
// lookup by object name would not be unique. A null styleClass leaves the name empty and shows the
// plain look. Callers that pass a null parent rely on row() to adopt the button.
QPushButton *button(const QString &text, const char *styleClass, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    if (styleClass)
        b->setObjectName(QString::fromLatin1(styleClass));
    return b;
}

// Handles styleClass and parent the way button() does, for text that has no action.
QLabel *label(const QString &text, const char *styleClass, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    if (styleClass)
        l->setObjectName(QString::fromLatin1(styleClass));
    return l;
}

// Returns the frame and hands its layout back through body, so that the caller can add rows below
// the title. body must not be null, as it is written without a check. The layout belongs to the
// frame.
QFrame *card(const QString &title, QWidget *parent, QVBoxLayout **body)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(label(title, "cardTitle", frame));
    *body = layout;
    return frame;
}

// Takes over the widgets: each child gets the new row as its parent, whatever parent it had
// before, and is deleted with it. This is why the callers can build children with a null parent.
// The order of the list is the order from left to right.
QWidget *row(QWidget *parent, const QList<QWidget *> &widgets)
{
    auto *w = new QWidget(parent);
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget *child : widgets) {
        child->setParent(w);
        layout->addWidget(child);
    }
    // The stretch takes the spare width, so the children stay packed at the left and are not
    // spread across the card.
    layout->addStretch();
    return w;
}

// Builds three rows of buttons and a tool group: enabled classes, the same kinds disabled, and the
// connect button in each state. Disabled and checked looks are set as real widget states, since no
// one clicks anything before the picture is taken.
QWidget *buttonsCard(QWidget *parent)
{
    QVBoxLayout *body = nullptr;
    QFrame *frame = card(QStringLiteral("Buttons"), parent, &body);
    auto *small = button(QStringLiteral("Small"), "small", nullptr);
    auto *smallOn = button(QStringLiteral("Small checked"), "small", nullptr);
    // setChecked() has no effect on a button that is not checkable, so this comes first.
    smallOn->setCheckable(true);
    smallOn->setChecked(true);
    smallOn->setMinimumWidth(140); // checked is bold, wider than the size hint
    body->addWidget(
        row(frame,
            {button(QStringLiteral("Default"), nullptr, nullptr), button(QStringLiteral("Primary"), "primary", nullptr),
             button(QStringLiteral("Danger"), "danger", nullptr), button(QStringLiteral("Quiet"), "quiet", nullptr),
             button(QStringLiteral("+ New profile"), "addProfile", nullptr), small, smallOn,
             button(QStringLiteral("\u2715"), "closeX", nullptr)}));
    QList<QWidget *> disabled;
    // The cast gives all list elements the type const char *. With a bare nullptr the element type
    // could not be deduced. The null entry yields the disabled button without a style class.
    for (const char *cls : {static_cast<const char *>(nullptr), "primary", "danger", "quiet"}) {
        auto *b = button(QStringLiteral("Disabled"), cls, nullptr);
        b->setEnabled(false);
        disabled << b;
    }
    body->addWidget(row(frame, disabled));
    QList<QWidget *> connect;
    for (const char *state : {"", "connecting", "connected", "failed"}) {
        auto *b = button(QStringLiteral("Connect %1").arg(QString::fromLatin1(state)), "connectBtn", nullptr);
        // A style sheet evaluates property selectors when the widget is polished, which happens at
        // show at the latest. Setting the property now avoids having to polish the widget again.
        b->setProperty("state", QString::fromLatin1(state));
        connect << b;
    }
    body->addWidget(row(frame, connect));

    auto *tools = new QFrame(frame);
    tools->setObjectName(QStringLiteral("toolGroup"));
    auto *toolLayout = new QHBoxLayout(tools);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    toolLayout->setSpacing(2);
    toolLayout->addWidget(button(QStringLiteral("Settings"), nullptr, tools));
    auto *sep = new QFrame(tools);
    sep->setObjectName(QStringLiteral("toolSep"));
    // A frame without content or frame shape has next to no size of its own, so the separator line
    // gets one: 1 pixel wide, 20 high.
    sep->setFixedSize(1, 20);
    toolLayout->addWidget(sep);
    toolLayout->addWidget(button(QStringLiteral("PCs"), nullptr, tools));
    body->addWidget(row(frame, {tools}));
    return frame;
}

// Lays out the edit fields in two columns, with normal, read-only, hovered, disabled and limit
// states side by side, then a log and two check boxes below them.
QWidget *inputsCard(QWidget *parent)
{
    QVBoxLayout *body = nullptr;
    QFrame *frame = card(QStringLiteral("Inputs"), parent, &body);
    // Made without a parent. body->addLayout() below attaches it to the card, and the fields
    // already have the frame as their parent.
    auto *grid = new QGridLayout();
    grid->setSpacing(8);
    auto *edit = new QLineEdit(QStringLiteral("A line edit"), frame);
    auto *readOnly = new QLineEdit(QStringLiteral("Read-only"), frame);
    readOnly->setReadOnly(true);
    auto *combo = new QComboBox(frame);
    combo->addItems({QStringLiteral("Painted combo box"), QStringLiteral("Second")});
    auto *hot = new QComboBox(frame);
    hot->addItems({QStringLiteral("Hot combo box (pointer over it)")});
    // Sets the flag that underMouse() reads, so the hover look can be drawn without a real
    // pointer. An enter or leave event would overwrite it.
    hot->setAttribute(Qt::WA_UnderMouse, true);
    auto *editable = new QComboBox(frame);
    editable->setEditable(true);
    editable->addItems({QStringLiteral("Editable combo box")});
    auto *off = new QComboBox(frame);
    off->addItems({QStringLiteral("Disabled combo box")});
    off->setEnabled(false);
    auto *editableOff = new QComboBox(frame);
    editableOff->setEditable(true);
    editableOff->addItems({QStringLiteral("Disabled editable combo box")});
    editableOff->setEnabled(false);
    auto *spin = new QSpinBox(frame);
    spin->setValue(42);
    auto *atMax = new QSpinBox(frame);
    atMax->setRange(0, 10);
    // The value equals the upper end of the range 0 to 10, so the up arrow is drawn as not
    // available while the down arrow stays active. The plain spin box above keeps the default
    // range 0 to 99, in which 42 fits.
    atMax->setValue(10);
    atMax->setSuffix(QStringLiteral(" (at its maximum)"));
    auto *spinOff = new QSpinBox(frame);
    spinOff->setValue(7);
    spinOff->setSuffix(QStringLiteral(" (disabled)"));
    spinOff->setEnabled(false);
    // A fixed date and time keep the picture the same from run to run.
    auto *when = new QDateTimeEdit(QDateTime(QDate(2026, 12, 21), QTime(7, 30)), frame);
    auto *day = new QDateTimeEdit(QDateTime(QDate(2026, 12, 21), QTime(7, 30)), frame);
    // With the calendar popup the field gets a drop-down arrow in place of the up and down arrows
    // of the field before it.
    day->setCalendarPopup(true);
    grid->addWidget(edit, 0, 0);
    grid->addWidget(readOnly, 0, 1);
    grid->addWidget(combo, 1, 0);
    grid->addWidget(hot, 1, 1);
    grid->addWidget(editable, 2, 0);
    grid->addWidget(off, 2, 1);
    grid->addWidget(editableOff, 3, 0);
    grid->addWidget(spin, 3, 1);
    grid->addWidget(atMax, 4, 0);
    grid->addWidget(spinOff, 4, 1);
    grid->addWidget(when, 5, 0);
    grid->addWidget(day, 5, 1);
    body->addLayout(grid);
    auto *log = new QPlainTextEdit(frame);
    log->setObjectName(QStringLiteral("log"));
    log->setPlainText(QStringLiteral("12:00:01  Run started: 4 scenes.\n12:00:09  scene 1: done (8.1 s)."));
    log->setFixedHeight(64);
    body->addWidget(log);
    auto *checked = new QCheckBox(QStringLiteral("Checked"), frame);
    checked->setChecked(true);
    body->addWidget(row(frame, {checked, new QCheckBox(QStringLiteral("Unchecked"))}));
    return frame;
}

// The mode is needed for the two brush swatches only. Everything else here takes its look from the
// theme that was applied before.
QWidget *labelsCard(QWidget *parent, ThemeMode mode)
{
    QVBoxLayout *body = nullptr;
    QFrame *frame = card(QStringLiteral("Labels, lists and frames"), parent, &body);
    body->addWidget(
        row(frame, {label(QStringLiteral("Plain"), nullptr, nullptr), label(QStringLiteral("Muted"), "muted", nullptr),
                    label(QStringLiteral("Hint"), "hint", nullptr),
                    label(QStringLiteral("Status text"), "statusText", nullptr)}));
    QList<QWidget *> dots;
    // Each pair is a state and a blink value. "running" occurs with "on" and "off", so a still
    // picture shows both phases of the blinking. Six pairs give twelve widgets: a dot, then its
    // caption, such as "running on".
    const QList<QPair<const char *, const char *>> states = {{"idle", ""},   {"running", "on"}, {"running", "off"},
                                                             {"paused", ""}, {"error", "on"},   {"done", ""}};
    for (const auto &st : states) {
        auto *dot = label(QStringLiteral("\u25cf"), "dot", nullptr);
        dot->setProperty("state", QString::fromLatin1(st.first));
        dot->setProperty("blink", QString::fromLatin1(st.second));
        dots << dot
             << label(QString::fromLatin1(st.first) + QLatin1Char(' ') + QString::fromLatin1(st.second), "muted",
                      nullptr);
    }
    body->addWidget(row(frame, dots));
    auto *list = new QListWidget(frame);
    list->addItems(
        {QStringLiteral("Profile one"), QStringLiteral("Profile two (selected)"), QStringLiteral("Profile three")});
    // Rows count from 0, so row 1 is the second entry, the one whose text says it is selected.
    list->setCurrentRow(1);
    list->setFixedHeight(130);
    body->addWidget(list);
    auto *tabs = new QTabWidget(frame);
    // addTab() makes the tab widget the owner of the page, so the null parent does not leak.
    tabs->addTab(label(QStringLiteral("  Tab page"), nullptr, nullptr), QStringLiteral("Selected tab"));
    tabs->addTab(new QWidget, QStringLiteral("Other tab"));
    tabs->setFixedHeight(80);
    body->addWidget(tabs);
    auto *stat = new QFrame(frame);
    stat->setObjectName(QStringLiteral("statBox"));
    auto *statLayout = new QVBoxLayout(stat);
    statLayout->addWidget(label(QStringLiteral("Done"), "muted", stat));
    statLayout->addWidget(label(QStringLiteral("12 / 40"), "statusText", stat));
    auto *media = new QFrame(frame);
    media->setObjectName(QStringLiteral("mediaPanel"));
    // The panel is empty and would shrink to almost nothing in the row without a minimum size.
    media->setMinimumSize(120, 70);
    body->addWidget(
        row(frame, {stat, media, new BrushSwatch(mode, true, nullptr), new BrushSwatch(mode, false, nullptr)}));
    return frame;
}

// Puts the cards above a divider and a bottom bar. The caller owns the window, and everything in
// it is deleted with it. Theme::apply() is not called here, so the caller has to apply the same
// mode first, or swatches and style sheet would differ.
QMainWindow *galleryWindow(ThemeMode mode)
{
    auto *window = new QMainWindow;
    auto *central = new QWidget(window);
    auto *outer = new QVBoxLayout(central);
    // No margin or spacing here, so that the divider and the bottom bar reach the window's edges.
    // The cards get their margin from the inner grid.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *content = new QWidget(central);
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(14);
    grid->addWidget(buttonsCard(content), 0, 0, 1, 2);
    grid->addWidget(inputsCard(content), 1, 0);
    grid->addWidget(labelsCard(content, mode), 1, 1);
    // Stretch 1 gives all the spare height to the cards, and the bottom bar keeps its natural
    // height.
    outer->addWidget(content, 1);
    auto *divider = new QFrame(central);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    outer->addWidget(divider);
    auto *bottom = new QFrame(central);
    bottom->setObjectName(QStringLiteral("bottomBar"));
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addWidget(label(QStringLiteral("Bottom bar  \u2014  ") + Theme::toString(mode), "muted", bottom));
    outer->addWidget(bottom);
    window->setCentralWidget(central);
    window->resize(1180, 900);
    return window;
}

} // namespace

class TestThemeGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The folder must exist before the first picture, because QImage::save() does not create
    // directories.
    void initTestCase()
    {
        ThemeSettings::load();
        QVERIFY(QDir().mkpath(GalleryOutput::folder()));
    }

    // QColor() is an invalid colour and marks the rows without an accent of their own. File names
    // must differ between rows, as they all write to one folder.
    void grab_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QString>("file");
        QTest::newRow("dark") << ThemeMode::Dark << QColor() << QStringLiteral("theme-dark.png");
        QTest::newRow("light") << ThemeMode::Light << QColor() << QStringLiteral("theme-light.png");
        QTest::newRow("dark with accent")
            << ThemeMode::Dark << QColor(0x3d, 0x9b, 0xff) << QStringLiteral("theme-dark-accent.png");
    }
    // Applies the look, builds and shows the window, grabs it, then saves and checks the image.
    // The theme is applied before the window is built, so the widgets are created under the right
    // style.
    void grab()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QColor, accent);
        QFETCH(QString, file);
        // The override is global and outlives this row, so the old value is kept and put back as
        // soon as the picture is taken, before the checks on the image, which return early when
        // they fail.
        const QColor previous = Theme::accentOverride(mode);
        Theme::setAccentOverride(mode, accent);
        Theme::apply(mode);
        QScopedPointer<QMainWindow> window(galleryWindow(mode));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.data()));
        const QImage image = window->grab().toImage();
        Theme::setAccentOverride(mode, previous);

        const QString path = QDir(GalleryOutput::folder()).filePath(file);
        QVERIFY2(image.save(path), qPrintable(path));
        qInfo().noquote() << "wrote" << path;
        // The backdrop is the mode's background: the window is not left unstyled.
        const QColor corner = image.pixelColor(2, 2);
        // Pixel (2, 2) lies within the 16 pixel margin around the cards, so it shows bare window
        // background. Lightness runs from 0 to 255. With a background of 20, a corner up to 79
        // passes, while an unstyled light window of 240 differs by 220 and fails. The wide limit
        // leaves room for a gradient.
        const QColor bg = Theme::tokens(mode).bg;
        QVERIFY2(qAbs(corner.lightness() - bg.lightness()) < 60,
                 qPrintable(corner.name() + QLatin1Char(' ') + bg.name()));
    }
};

// The class has Q_OBJECT in a .cpp file, so the .moc include after this line is needed to link.
QV_TEST_MAIN(TestThemeGallery)
#include "tst_ThemeGallery.moc"
