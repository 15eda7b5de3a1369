// The window as a desktop user meets it: the file dialog, the keyboard, the port radios, colours
// under any scheme, and a file handed over on the command line.
#include "link/SerialLink.h"
#include "session/DeviceSession.h"
#include "shell/MediaPlayer.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WaveImages.h"
#include "tests/support/WindowRig.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <unistd.h>
#include <functional>
#include <map>
#include <memory>

namespace {
// A prefix line with the marker, then two records.
const QByteArray Positions = "#nfor GPS\r\n'A1'\t43.3333\t1.5000\t'50'\r\n'B2'\t44.1234\t2.2500\t'90'\r\n";
// The last line of Memo2 after a good load. The 2 counts the records of Positions without its
// prefix line, so a record added there changes this text too.
const QString PositionsLoaded = QStringLiteral("Fichier valide 2 positions.");

// The contrast ratio of WCAG, the same whichever colour comes first. It runs from 1 for equal
// colours to 21 for black and white: (1 + 0.05) / (0 + 0.05).
double contrastRatio(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        // Undoes the sRGB curve, as luminance is a weighted sum of linear light and not of the
        // stored values.
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the eye sees in a patch of the screen: its commonest colour is the background, and the
// pixel that stands out most from it is the ink of the text (or icon) drawn there.
double inkContrast(const QImage &image, const QRect &patch)
{
    // Keyed by colour with the alpha forced to opaque, so a colour is counted once whatever its
    // alpha. The patch must lie inside the image.
    std::map<QRgb, int> counts;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    // An empty patch gives 0, below any real ratio, so a control without room for its text fails
    // the caller's limit and does not slip through.
    if (counts.empty())
        return 0;
    QRgb background = counts.begin()->first;
    for (const auto &[rgb, n] : counts)
        if (n > counts[background])
            background = rgb;
    // A patch of a single colour stays at 1: nothing was drawn there, or it was drawn in the
    // background's own colour.
    double best = 1;
    for (const auto &entry : counts)
        best = std::max(best, contrastRatio(QColor(background), QColor(entry.first)));
    return best;
}

// A dark scheme as a desktop hands it to Qt (the colours of a common dark theme).
QPalette darkPalette()
{
    const QColor face(49, 54, 59), text(239, 240, 241), base(35, 38, 41), grey(110, 113, 115);
    // This constructor derives the remaining roles from the two face colours. The loop then sets
    // the text, base and highlight roles by hand in the three groups.
    QPalette p(face, face);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::WindowText, off ? grey : text);
        p.setColor(g, QPalette::ButtonText, off ? grey : text);
        p.setColor(g, QPalette::Text, off ? grey : text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::Highlight, QColor(61, 174, 233));
        p.setColor(g, QPalette::HighlightedText, QColor(252, 252, 252));
    }
    return p;
}

// Gives names and not a count, so that a failed comparison tells which window stayed up. Popups
// such as a completion list are top-level widgets too and are found here.
QStringList visibleWindowsBut(const QWidget *main)
{
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != main && w->isVisible())
            names << QStringLiteral("%1 (%2)").arg(w->metaObject()->className(), w->objectName());
    }
    return names;
}
}

// Each row gets a new WindowRig from init(), and cleanup() drops it, so no window or port state
// passes from one row to the next. The folder m_dir and its two files are made once and shared by
// all rows: a test may add files there but must leave those two as they are.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialogLeavesNothingOnScreen_data();
    void dialogLeavesNothingOnScreen();
    void dialogListsNamesNotUtf8_data();
    void dialogListsNamesNotUtf8();
    void tabWalk_data();
    void tabWalk();
    void tabIsNotTyped();
    void altChordIsNotTyped_data();
    void altChordIsNotTyped();
    void portFollowsCheckedRadio_data();
    void portFollowsCheckedRadio();
    void readableInAnyScheme_data();
    void readableInAnyScheme();
    void commandLineFile_data();
    void commandLineFile();
    void commandLineNameNotUtf8();
    void nameOnOneLine();
    void windowIcon();

private:
    // Finds a widget by its object name in the present rig. The pointer must not be kept beyond
    // the row, as the rig goes away in cleanup().
    template<class T> T *child(const char *name) const { return m_rig->find<T>(name); }
    QString focusName() const;
    QStringList walk(bool forward);
    std::shared_ptr<QStringList> selectionOfNextDialog();

    QTemporaryDir m_dir;
    QString m_positions;
    QString m_sound;
    std::unique_ptr<WindowRig> m_rig;
};

void TestDesktop::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Upper-case extensions on purpose: the dialog's filter and the command-line path must both
    // take them.
    m_positions = writeFile(m_dir.path(), QStringLiteral("POSITIONS.TXT"), Positions);
    m_sound = writeFile(m_dir.path(), QStringLiteral("alerte.WAV"), wave::mono8(wave::ramp(4000), 11025));
}

void TestDesktop::init()
{
    m_rig = std::make_unique<WindowRig>();
    QVERIFY(m_rig->isValid());
    // The window has to be active, not just visible, or the focus and shortcut tests would find no
    // focus widget. The session is looked at after that, when the port must already be open.
    QVERIFY(m_rig->showActive());
    QVERIFY(m_rig->session().isOpen());
}

void TestDesktop::cleanup()
{
    // The window goes first, then the palette, which readableInAnyScheme() may have left dark. Qt
    // Test runs cleanup() after a failed row too, so the next row starts from the standard
    // colours.
    m_rig.reset();
    QApplication::setPalette(QApplication::style()->standardPalette());
}

// What the next file dialog opens on lands in the list, once it has opened; it is then closed.
std::shared_ptr<QStringList> TestDesktop::selectionOfNextDialog()
{
    // Shared, because the list is filled after this method has returned, when the dialog opens.
    // Call it before the click that opens the dialog, and read the list once that click has
    // returned.
    auto selection = std::make_shared<QStringList>();
    onNextFileDialog([selection](QFileDialog *dialog) {
        *selection = dialog->selectedFiles();
        // Rejected so that looking at the selection loads nothing and lets the caller's click()
        // return.
        dialog->reject();
    });
    return selection;
}

void TestDesktop::dialogLeavesNothingOnScreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("Return with the completion list up") << "completer" << true;
    QTest::newRow("double click in the list") << "double click" << true;
    QTest::newRow("Ouvrir") << "open" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("Annuler") << "cancel" << false;
}

void TestDesktop::dialogLeavesNothingOnScreen()
{
    QFETCH(QString, how);
    QFETCH(bool, accepted);

    QString dialogName;
    QStringList filters;
    // Noted inside the handler and checked after the dialog has closed. A QVERIFY in the lambda
    // would only leave the lambda, with the dialog still up.
    bool listShown = false, fileListed = false;
    // Capturing the locals by reference works because the handler runs while the click() on
    // Button3 below is still waiting for the dialog.
    onNextFileDialog([&](QFileDialog *dialog) {
        dialogName = dialog->objectName();
        filters = dialog->nameFilters();
        dialog->setDirectory(m_dir.path());
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
        if (how == QLatin1String("completer")) {
            // As a person types a path: the list pops up once the folder has been read.
            edit->setFocus();
            QTest::keyClicks(edit, m_dir.path() + QStringLiteral("/POSI"));
            QAbstractItemView *popup = edit->completer()->popup();
            // Waits for the list before the rest of the name is typed. Without it the name could
            // be complete before the folder was read, and the row would not meet the open popup it
            // is about.
            listShown = QTest::qWaitFor([popup] { return popup->isVisible(); }, 5000);
            QTest::keyClicks(edit, QStringLiteral("TIONS.TXT"));
            // Return goes to the popup while it is up, as it would from a real keyboard, and to
            // the name field otherwise. The cast gives both branches one pointer type.
            QTest::keyClick(popup->isVisible() ? static_cast<QWidget *>(popup) : edit, Qt::Key_Return);
        } else if (how == QLatin1String("double click")) {
            QModelIndex file;
            // The folder is read in the background, so the rows are searched anew at each poll,
            // until the file turns up or five seconds are over.
            fileListed = QTest::qWaitFor([&] {
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    const QModelIndex i = view->model()->index(row, 0, root);
                    if (i.data().toString() == QLatin1String("POSITIONS.TXT"))
                        file = i;
                }
                return file.isValid();
            }, 5000);
            const QPoint at = view->visualRect(file).center();
            // The first click selects the file, and the double click then opens it, as by hand.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else if (how == QLatin1String("open")) {
            // A full path, so this row does not depend on the folder having been read.
            edit->setText(m_positions);
            buttons->button(QDialogButtonBox::Open)->click();
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(edit, Qt::Key_Escape);
        } else {
            buttons->button(QDialogButtonBox::Cancel)->click();
        }
    });
    child<QPushButton>("Button3")->click();

    QCOMPARE(dialogName, QStringLiteral("OpenDlg"));
    QCOMPARE(filters, QStringList{QStringLiteral("Texte (*.TXT)")});
    if (how == QLatin1String("completer"))
        QVERIFY2(listShown, "the completion list never showed");
    if (how == QLatin1String("double click"))
        QVERIFY2(fileListed, "the dialog never listed POSITIONS.TXT");
    // One comparison serves both outcomes: the closing line must be there after a choice and must
    // be missing after Escape or Annuler.
    QCOMPARE(child<QPlainTextEdit>("Memo2")->toPlainText().endsWith(PositionsLoaded), accepted);
    // Late work of the dialog (its folder reader, its completer) must not bring anything back.
    QTest::qWait(300);
    QCOMPARE(visibleWindowsBut(&m_rig->form()), QStringList{});

    if (!accepted)
        return;
    // The next dialog, from either button, opens on the name chosen.
    const auto reopened = selectionOfNextDialog();
    // The file was chosen through Button3, so asking through Button2 shows that the two buttons
    // share the last name.
    child<QPushButton>("Button2")->click();
    QCOMPARE(*reopened, QStringList{m_positions});
}

void TestDesktop::dialogListsNamesNotUtf8_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("double click in the list") << "double click";
    QTest::newRow("its name typed") << "typed";
}

// A folder from an old disk: a Latin-1 name, which Qt's own folder model leaves out, is listed as
// the command line shows it and opens by its own bytes, picked or typed.
void TestDesktop::dialogListsNamesNotUtf8()
{
    QFETCH(QString, how);
    // A folder of its own and not m_dir, because the test compares the complete listing.
    QTemporaryDir old;
    QVERIFY(old.isValid());
    const QByteArray folder = QFile::encodeName(old.path());
    writeNativeFile(folder + "/caf\xe9.TXT", Positions);
    writeNativeFile(folder + "/caf\xe9.wav", "RIFF"); // not under this filter
    // The literal is cut in two because "e" is a hexadecimal digit: written in one piece, the
    // escape would run on into the letters of "es".
    makeNativeFolder(folder + "/donn\xe9" "es");      // cannot be entered: not listed
    const QString cafe = old.path() + QString::fromUtf8("/café.TXT");

    QStringList listed;
    QString nameField;
    onNextFileDialog([&](QFileDialog *dialog) {
        dialog->setDirectory(old.path());
        // The name may be shown in either view, depending on the dialog's mode, and the clicks
        // must go to the visible one.
        QAbstractItemView *view = dialog->viewMode() == QFileDialog::Detail
            ? static_cast<QAbstractItemView *>(dialog->findChild<QTreeView *>(QStringLiteral("treeView")))
            : dialog->findChild<QListView *>(QStringLiteral("listView"));
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // A fixed wait and not a poll for the expected name: the test must also see that nothing
        // else arrives, and a poll would stop at the first match.
        QTest::qWait(200); // all the folder reader brings
        const QModelIndex root = view->rootIndex();
        QModelIndex file;
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            listed << view->model()->index(row, 0, root).data().toString();
            file = view->model()->index(row, 0, root);
        }
        // With nothing listed the name is typed even in the double-click row. That closes the
        // dialog, and the comparison of the listing then reports the failure.
        if (how == QLatin1String("typed") || !file.isValid()) {
            edit->setText(cafe);
            QTest::keyClick(edit, Qt::Key_Return);
            return;
        }
        const QPoint at = view->visualRect(file).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // Read between the two clicks: the first puts the name in the field, the double click
        // closes the dialog.
        nameField = edit->text();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    });
    BoxRecorder boxes;
    child<QPushButton>("Button3")->click();

    QCOMPARE(listed, QStringList{QString::fromUtf8("café.TXT")});
    if (how == QLatin1String("double click"))
        QCOMPARE(nameField, QString::fromUtf8("café.TXT"));
    QCOMPARE(boxes.texts(), QStringList{});
    QVERIFY(child<QPlainTextEdit>("Memo2")->toPlainText().endsWith(PositionsLoaded));
    // PositionsCount() counts bytes here, not records: Positions is 63 bytes long, 11 for the
    // prefix line and 26 for each record, and 60 are expected, while the memo speaks of 2
    // positions.
    QCOMPARE(m_rig->form().PositionsCount(), int(Positions.size()) - 3);
    // The next dialog, from either button, opens on it.
    const auto reopened = selectionOfNextDialog();
    child<QPushButton>("Button2")->click();
    QCOMPARE(*reopened, QStringList{cafe});
}

QString TestDesktop::focusName() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("(none)");
    // The tab bar is an inner child of the tab widget with a name given by Qt, so it is reported
    // under the name of the widget it belongs to.
    if (focus == child<QTabWidget>("PageControl1")->tabBar())
        return QStringLiteral("PageControl1");
    return focus->objectName();
}

// From the page tabs round to them again.
QStringList TestDesktop::walk(bool forward)
{
    child<QTabWidget>("PageControl1")->tabBar()->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // At most 20 steps, so that a focus chain which never comes back to the tabs ends in a failed
    // comparison and not in an endless loop.
    for (int step = 0; step < 20; ++step) {
        // The key goes to whatever has the focus now, so each control on the way must let Tab
        // through. Shift turns the walk backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        const QString name = focusName();
        if (name == QLatin1String("PageControl1"))
            break;
        visited << name;
    }
    return visited;
}

void TestDesktop::tabWalk_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("order");

    // The two radios are one stop, the checked one; the arrow keys move inside the pair.
    QTest::newRow("at start") << "start" << QStringList{"RadioButton1", "Button2", "Memo1", "Button3", "Memo2"};
    QTest::newRow("after a positions load")
        << "positions" << QStringList{"RadioButton1", "Button2", "Memo1", "sdposcmd", "Button3", "Memo2"};
    // The first stop is RadioButton2 here because it is the checked one, and the three buttons
    // that were greyed now take their places in the chain.
    QTest::newRow("everything enabled, COM2 checked")
        << "all"
        << QStringList{"RadioButton2", "envcmd", "Button2", "Memo1", "PlayButton", "sdposcmd", "Button3", "Memo2"};
    QTest::newRow("Aide page") << "aide" << QStringList{"Memo3"};
}

void TestDesktop::tabWalk()
{
    QFETCH(QString, state);
    QFETCH(QStringList, order);

    if (state == QLatin1String("positions")) {
        BoxRecorder boxes;
        m_rig->form().openFile(m_positions);
        QCOMPARE(boxes.texts(), QStringList{});
    } else if (state == QLatin1String("all")) {
        // Enabled by hand, without loading anything: this row is about the order of the stops and
        // not about what enables them.
        for (const char *name : {"envcmd", "sdposcmd", "PlayButton"})
            child<QWidget>(name)->setEnabled(true);
        child<QRadioButton>("RadioButton2")->setChecked(true);
    } else if (state == QLatin1String("aide")) {
        child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    }

    const QString space = QStringLiteral(" ");
    // Joined into one string so that a failure prints both orders whole. Comparing the lists would
    // report just the first difference.
    QCOMPARE(walk(true).join(space), order.join(space));
    // The way back must be the exact mirror of the way out. The list reversed is this row's own
    // copy.
    std::reverse(order.begin(), order.end());
    QCOMPARE(walk(false).join(space), order.join(space));
}

void TestDesktop::tabIsNotTyped()
{
    for (const char *name : {"Memo1", "Memo2", "Memo3"}) {
        auto *memo = child<QPlainTextEdit>(name);
        // The page is brought up first, since a widget on a hidden page cannot take the focus.
        // Comparing with a QByteArray compares the letters, where two char pointers would compare
        // addresses.
        child<QTabWidget>("PageControl1")->setCurrentIndex(name == QByteArray("Memo3") ? 1 : 0);
        memo->setFocus(Qt::TabFocusReason);
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Tab);
        QCOMPARE(memo->toPlainText(), before);
        // Unchanged text alone could mean that the key was lost. The focus must have moved on as
        // well.
        QVERIFY2(!memo->hasFocus(), name);
    }
}

void TestDesktop::altChordIsNotTyped_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");     // what the keyboard makes of it
    QTest::addColumn<bool>("transfer");    // pressed in the middle of a positions upload
    QTest::addColumn<QString>("button");   // the greyed button the chord names, if any
    QTest::addColumn<QString>("typed");    // what the memo gets

    const int alt = Qt::AltModifier;
    QTest::newRow("Alt+E in Memo2, Envoyer greyed before a load")
        << "Memo2" << int(Qt::Key_E) << alt << "e" << false << "sdposcmd" << "";
    QTest::newRow("Alt+W in Memo1 during a transfer") << "Memo1" << int(Qt::Key_W) << alt << "w" << true << "Button2" << "";
    QTest::newRow("Alt+E in Memo1 during a transfer") << "Memo1" << int(Qt::Key_E) << alt << "e" << true << "envcmd" << "";
    QTest::newRow("Alt+P in Memo2 during a transfer") << "Memo2" << int(Qt::Key_P) << alt << "p" << true << "Button3" << "";
    // Windows hands AltGr over as Ctrl+Alt: "€" on a French keyboard is still typed.
    QTest::newRow("AltGr+E as Windows sends it") << "Memo2" << int(Qt::Key_E) << int(Qt::ControlModifier | Qt::AltModifier)
                                                 << QString::fromUtf8("€") << false << "" << QString::fromUtf8("€");
    QTest::newRow("a letter alone is typed") << "Memo1" << int(Qt::Key_E) << 0 << "e" << false << "" << "e";
}

// An Alt chord whose button is greyed must not type its letter into a report.
void TestDesktop::altChordIsNotTyped()
{
    QFETCH(QString, memo);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, transfer);
    QFETCH(QString, button);
    QFETCH(QString, typed);

    auto *box = child<QPlainTextEdit>(memo.toLatin1().constData());
    box->appendPlainText(QStringLiteral("une note"));
    const QString before = box->toPlainText();
    bool greyed = false;
    const auto press = [&] {
        // Read at the very moment of the key, because during a transfer the state of the buttons
        // is a passing one.
        greyed = !button.isEmpty() && !child<QPushButton>(button.toLatin1().constData())->isEnabled();
        box->setFocus(Qt::OtherFocusReason);
        // Carries the text apart from the key. The AltGr row needs that: its key is E, its text
        // "€".
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    };
    BoxRecorder boxes;
    if (transfer) {
        m_rig->setTick(1);
        m_rig->fakePositionsLoaded(10);
        // Armed before the click below, which starts the upload, so that the key arrives while the
        // upload is under way.
        inPauseAfterWrite(&m_rig->pacer(), 3, press);
        child<QPushButton>("sdposcmd")->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Allumez le montage en mode prog et attendez")});
    } else {
        press();
        QCOMPARE(boxes.texts(), QStringList{});
    }
    // Guards the row itself: had the named button been enabled, the chord would have pressed it,
    // and an unchanged memo would prove nothing. Rows without a button expect false.
    QCOMPARE(greyed, !button.isEmpty());
    QCOMPARE(box->toPlainText(), before + typed);
}

void TestDesktop::portFollowsCheckedRadio_data()
{
    QTest::addColumn<QString>("how");

    // The means differ in the signals they cause: setChecked() and toggle() emit toggled() but not
    // clicked(), so a port change tied to clicks alone would miss them.
    QTest::newRow("click") << "click";
    QTest::newRow("arrow key") << "arrow";
    QTest::newRow("Alt+2") << "mnemonic";
    QTest::newRow("setChecked") << "setChecked";
    QTest::newRow("toggle") << "toggle";
    QTest::newRow("accessibility toggle action") << "accessible";
}

void TestDesktop::portFollowsCheckedRadio()
{
    QFETCH(QString, how);

    auto *com1 = child<QRadioButton>("RadioButton1");
    auto *com2 = child<QRadioButton>("RadioButton2");
    SerialLink *link = &m_rig->link();
    BoxRecorder boxes;
    // There and back again, by the same means each way.
    for (QRadioButton *radio : {com2, com1}) {
        QRadioButton *other = radio == com2 ? com1 : com2;
        if (how == QLatin1String("click")) {
            // Aimed at the indicator near the left edge: a radio button answers on its indicator
            // and label, and the middle of a wide one may lie beyond both.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
        } else if (how == QLatin1String("arrow")) {
            // An arrow key moves the check from the radio that has the focus, so it is sent to the
            // other one, checked until now.
            other->setFocus(Qt::TabFocusReason);
            QTest::keyClick(other, radio == com2 ? Qt::Key_Right : Qt::Key_Left);
        } else if (how == QLatin1String("mnemonic")) {
            QTest::keyClick(&m_rig->form(), radio == com2 ? Qt::Key_2 : Qt::Key_1, Qt::AltModifier);
        } else if (how == QLatin1String("setChecked")) {
            radio->setChecked(true);
        } else if (how == QLatin1String("toggle")) {
            radio->toggle();
        } else {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(radio);
            QVERIFY(accessible && accessible->actionInterface());
            accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        const QString name = radio == com2 ? QStringLiteral("COM2") : QStringLiteral("COM1");
        // Polled because a mnemonic goes through animateClick(), which lets the button go a moment
        // later. With the other means it holds at once.
        QTRY_VERIFY(radio->isChecked());
        QCOMPARE(link->commPort(), name);
        QVERIFY(link->isActive());
        // Open under the new name: the line has been set to 150 baud.
        PtyDevice &device = radio == com2 ? m_rig->com2 : m_rig->com1;
        // Read at the device's end, so it shows which line was really set up and not just which
        // name the link reports. B150 is a termios code to compare with, not the number 150.
        const termios line = device.lineSettings();
        QCOMPARE(cfgetospeed(&line), speed_t(B150));
    }
    QCOMPARE(boxes.texts(), QStringList{});
}

void TestDesktop::readableInAnyScheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light scheme") << false;
    QTest::newRow("dark scheme") << true;
}

void TestDesktop::readableInAnyScheme()
{
    QFETCH(bool, dark);
    // The scheme is there before the window, as on a desktop.
    QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
    // init() has already built a window in the standard colours, so a new one is made under the
    // scheme just set.
    m_rig->rebuild();
    QVERIFY(m_rig->showActive());
    // Something to read in every memo, the Play button as it is with a sound open, the gauge half way.
    child<QPlainTextEdit>("Memo1")->appendPlainText(QStringLiteral("Son wave = 42% memoire."));
    child<QPlainTextEdit>("Memo2")->appendPlainText(PositionsLoaded);
    child<QToolButton>("PlayButton")->setEnabled(true);
    child<QWidget>("progbar")->show();
    // Set by property name, as the gauge is fetched as a plain QWidget.
    child<QWidget>("progbar")->setProperty("value", 50);

    auto *pages = child<QTabWidget>("PageControl1");
    // Blocks the signals of the tab widget alone. The page inside still changes, so each one can
    // be drawn and measured, Quitter included.
    const QSignalBlocker keepRunning(pages); // choosing Quitter would end the program
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        const QImage screen = m_rig->form().grab().toImage();
        auto check = [&](QWidget *widget, QRect patch) {
            // Callers give the patch in the widget's own coordinates, and it is moved here to
            // those of the form, which is what the image shows. Form units and image pixels agree
            // at a device pixel ratio of 1.
            patch = QRect(widget->mapTo(&m_rig->form(), patch.topLeft()), patch.size());
            const double ratio = inkContrast(screen, patch);
            // 4.5 is the least contrast WCAG asks for text of normal size. A failure leaves only
            // the lambda, so the widgets after it are still measured.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on page %2: contrast %3")
                                                  .arg(widget->objectName()).arg(page).arg(ratio, 0, 'f', 2)));
        };
        // Drawn in from the tab's edges, since a border line that contrasts well would otherwise
        // pass for the ink of the caption.
        const QRect tab = pages->tabBar()->tabRect(page).adjusted(6, 4, -6, -4);
        check(pages->tabBar(), tab);
        QWidget *sheet = pages->widget(page);
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            // An empty label has no ink: its ratio would be 1 and fail for no reason.
            if (!label->text().isEmpty())
                check(label, label->contentsRect());
        }
        // The viewport leaves out the memo's frame and scroll bars, which could stand out more
        // than the text.
        for (QPlainTextEdit *memo : sheet->findChildren<QPlainTextEdit *>())
            check(memo->viewport(), memo->viewport()->rect());
        for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
            // Greyed text is faint by design. In the dark palette above, grey on the face colour
            // comes to about 2.5, under the limit.
            if (!button->isEnabled())
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool radio = qobject_cast<QRadioButton *>(button);
            // For a radio the label alone is measured, or the indicator's ring could count as ink.
            // Other buttons are taken whole, less 4 pixels for the border.
            check(button, radio ? button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button)
                                : button->rect().adjusted(4, 4, -4, -4));
        }
        for (QGroupBox *box : sheet->findChildren<QGroupBox *>()) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            // The label alone, for the same reason: the box's frame must not be taken for its
            // title.
            option.subControls = QStyle::SC_GroupBoxLabel;
            check(box, box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box));
        }
        if (page == 0) {
            auto *gauge = child<QWidget>("progbar");
            check(gauge, gauge->rect().adjusted(3, 3, -3, -3));
        }
    }
}

void TestDesktop::commandLineFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("positions") << "positions";
    QTest::newRow("sound, upper-case extension") << "sound";
    QTest::newRow("another extension") << "other";
}

void TestDesktop::commandLineFile()
{
    QFETCH(QString, kind);
    // notes.doc is never written to the folder. It must be turned down without a box, though it
    // could not have been opened anyway.
    const QString path = kind == QLatin1String("positions") ? m_positions
                         : kind == QLatin1String("sound")   ? m_sound
                                                            : m_dir.filePath(QStringLiteral("notes.doc"));
    BoxRecorder boxes;
    m_rig->form().openFile(path);

    QCOMPARE(boxes.texts(), QStringList{});
    // This and the next checks come in pairs of "must" and "must not": a positions file leaves the
    // sound side untouched, a sound leaves the positions side so, and the third kind changes
    // neither.
    QCOMPARE(child<QPlainTextEdit>("Memo2")->toPlainText().endsWith(PositionsLoaded), kind == QLatin1String("positions"));
    QCOMPARE(m_rig->form().PositionsCount() > 0, kind == QLatin1String("positions"));
    QCOMPARE(child<QPushButton>("sdposcmd")->isEnabled(), kind == QLatin1String("positions"));
    QCOMPARE(m_rig->form().SoundLoaded(), kind == QLatin1String("sound") ? 1 : 0);
    QCOMPARE(child<QPushButton>("envcmd")->isEnabled(), kind == QLatin1String("sound"));
    // The port and its name are the ones chosen in the window.
    QCOMPARE(m_rig->session().commPort(), QStringLiteral("COM1"));
    QVERIFY(m_rig->session().isOpen());

    // As if chosen in the dialog: the dialog reopens on it.
    const auto reopened = selectionOfNextDialog();
    // Button3 serves for all kinds, a sound included: the dialog is expected to open on it
    // although the filter of this button is *.TXT.
    child<QPushButton>("Button3")->click();
    if (kind == QLatin1String("other"))
        QVERIFY(!reopened->contains(path));
    else
        QCOMPARE(*reopened, QStringList{path});
}

// A sound from an old disk, its name in Latin-1: opened by the name's own bytes, by the loader and
// by the Play control alike, and shown decoded.
void TestDesktop::commandLineNameNotUtf8()
{
    // Joined as bytes: the folder's name as Qt encodes it, then a lone E9 that is not valid UTF-8.
    // A QString could not carry that byte to the file system and back.
    const QByteArray native = QFile::encodeName(m_dir.path()) + "/Mont\xe9limar.wav";
    writeNativeFile(native, wave::mono8(wave::ramp(4000), 11025));
    BoxRecorder boxes;
    m_rig->form().openFile(FileName::fromNative(native));

    QCOMPARE(boxes.texts(), QStringList{});
    const QStringList memo = child<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(memo.value(0), m_dir.path() + QString::fromUtf8("/Montélimar.wav"));
    // The 34% goes with the 4000 samples written above; another length needs another figure.
    // value() gives an empty string for a missing line, so a short memo fails here and does not
    // stop the program.
    QCOMPARE(memo.value(2), QStringLiteral("Son wave = 34% memoire."));
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
    auto *player = child<MediaPlayer>("MPlay1");
    QVERIFY(player->isOpen());
    // The player holds that very file open (read by its bytes: a QString would mangle the name).
    QByteArrayList held;
    // Files lists the descriptors that lead to regular files, System those that lead to pipes,
    // sockets and the like.
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
        char target[4096];
        // readlink() adds no final zero, hence the explicit length below. A descriptor closed
        // since the listing gives -1 and is passed over.
        const ssize_t length = ::readlink(("/proc/self/fd/" + fd.toLatin1()).constData(), target, sizeof target);
        if (length > 0)
            held << QByteArray(target, length);
    }
    QVERIFY(held.contains(native));
}

// A name that holds line ends gives one line in the memo, not lines of its own.
void TestDesktop::nameOnOneLine()
{
    // The middle of the name copies the memory line of the memo, so an unmasked name would show a
    // second and false figure.
    const QString name = QStringLiteral("a\nSon wave = 99% memoire.\nb.wav");
    writeFile(m_dir.path(), name, wave::mono8(wave::ramp(4000), 11025));
    BoxRecorder boxes;
    m_rig->form().openFile(m_dir.filePath(name));

    QCOMPARE(boxes.texts(), QStringList{});
    // The whole memo is compared, so exactly three lines are allowed: the path with "?" for each
    // line end, the format, and the true 34%.
    QCOMPARE(child<QPlainTextEdit>("Memo1")->toPlainText().split(QLatin1Char('\n')),
             (QStringList{m_dir.path() + QStringLiteral("/a?Son wave = 99% memoire.?b.wav"),
                          QStringLiteral("Mode mono 8 bits - 11025hz"), QStringLiteral("Son wave = 34% memoire.")}));
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
}

void TestDesktop::windowIcon()
{
    const QIcon icon = m_rig->form().windowIcon();
    QVERIFY(!icon.isNull());
    // No icon theme here: the built-in copy, in both sizes the package installs.
    const QList<QSize> sizes = icon.availableSizes();
    // Further sizes may be there; only these two are required.
    QVERIFY2(sizes.contains(QSize(48, 48)) && sizes.contains(QSize(256, 256)),
             qPrintable(QStringLiteral("%1 sizes").arg(sizes.size())));
}

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
