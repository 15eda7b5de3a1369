/*
 * Checks the main form as it stands once shown: window, control layout, help text and picture. A
 * new form is built before each test function and each data row and deleted after it, so a test
 * may change the form, as the help text test does by switching tabs, with no effect on the next.
 * Widgets are looked up by object name, which makes those names part of what is tested. The table
 * of controls feeds one test that compares each widget with its row, with two small helpers giving
 * its named parent and its caption.
 */
#include "shell/Unit1.h"
#include "tests/support/WindowRig.h"

#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {
// The nearest ancestor that has a name of its own (Qt inserts unnamed or qt_* helpers).
QString parentName(const QWidget *widget)
{
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName();
    }
    // The walk ran past the top-level window. Every row in controls_data names a parent, so an
    // empty result fails the comparison there.
    return {};
}

// Gives the text in whichever property the widget's kind keeps it. QAbstractButton covers both
// push and radio buttons, and the mnemonic ampersand stays in, so a row must expect "COM&1", not
// "COM1".
QString captionOf(const QWidget *widget)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(widget))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(widget))
        return g->title();
    if (auto *l = qobject_cast<const QLabel *>(widget))
        return l->text();
    // Memos, the gauge, the player and the bevel end here, which is why their rows expect an empty
    // caption.
    return {};
}
}

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows init and cleanup by name and runs them around each test function, and around
    // each row of controls.
    void init();
    void cleanup();
    void windowItself();
    void controls_data();
    void controls();
    void helpText();
    void quitterPicture();

private:
    // Owned by the fixture: set in init, deleted and nulled in cleanup.
    TForm1 *form = nullptr;
};

void TestWindow::init()
{
    form = new TForm1;
    // Comes before show, so that it has taken effect by the time the form first appears.
    keepOffThePorts(*form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void TestWindow::cleanup()
{
    delete form;
    form = nullptr;
}

void TestWindow::windowItself()
{
    QCOMPARE(form->objectName(), QStringLiteral("Form1"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Travomel GPS"));
    // 350×347 outside with the classic frame: 342×320 of client area.
    QCOMPARE(form->size(), QSize(342, 320));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // pixelSize returns -1 for a font sized in points, so this also checks that the size was set
    // in pixels.
    QCOMPARE(form->font().pixelSize(), 11);

    auto *pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QVERIFY(pages);
    // The tabs fill the whole client area, from (0, 0) to 342×320.
    QCOMPARE(pages->geometry(), form->rect());
    // A failed QCOMPARE returns from the function, so the loop below never asks for a page that
    // isn't there.
    QCOMPARE(pages->count(), 3);
    const QStringList names{"TabSheet3", "TabSheet4", "TabSheet5"};
    const QStringList titles{"&Prog", "&Aide", "&Quitter"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pages->widget(i)->objectName(), names[i]);
        QCOMPARE(pages->tabText(i), titles[i]);
    }
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(pages->widget(2)->cursor().shape(), Qt::PointingHandCursor);

    auto *gauge = form->findChild<QProgressBar *>(QStringLiteral("progbar"));
    QCOMPARE(gauge->orientation(), Qt::Horizontal);
    QVERIFY(gauge->isTextVisible());
    QCOMPARE(gauge->palette().color(QPalette::Highlight), QColor(0, 0, 128));
    QCOMPARE(gauge->value(), 0);

    // The Play control is greyed while it holds no file.
    auto *play = form->findChild<QToolButton *>(QStringLiteral("PlayButton"));
    QVERIFY(play);
    QVERIFY(!play->isEnabled());

    QCOMPARE(form->SoundLoaded(), 0);
    QCOMPARE(form->PositionsCount(), 0);
    QCOMPARE(form->findChild<QObject *>(QStringLiteral("Timer50"))->property("Tag").toInt(), 0);
    // Looked up as a plain QObject, as the timer is, so the test doesn't depend on its class.
    QVERIFY(form->findChild<QObject *>(QStringLiteral("SerialPortNG1")));
}

void TestWindow::controls_data()
{
    // The columns must stay in the order in which row streams its values, and their types must
    // match the QFETCH lines in controls.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("checked");

    // The defaults describe an enabled, visible, unchecked control. They are positional: progbar
    // passes true for enabled only to reach visible, which is false.
    auto row = [](const char *name, const char *kind, const char *parent, QRect geometry, const char *caption,
                  bool enabled = true, bool visible = true, bool checked = false) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent)
                            << geometry << QString::fromUtf8(caption) << enabled << visible << checked;
    };
    // Geometry is relative to the direct parent. The three boxes stack without overlap on their
    // page: 2 to 57, 60 to 190 and 194 to 288.
    row("GroupBox1", "QGroupBox", "TabSheet3", {2, 2, 330, 55}, "Port COM");
    row("RadioButton1", "QRadioButton", "GroupBox1", {15, 20, 57, 24}, "COM&1", true, true, true);
    row("RadioButton2", "QRadioButton", "GroupBox1", {85, 20, 49, 24}, "COM&2");
    row("progbar", "QProgressBar", "GroupBox1", {150, 16, 169, 28}, "", true, false);
    row("GroupBox3", "QGroupBox", "TabSheet3", {2, 60, 330, 130}, "Envoyer positions");
    // Both send buttons, this one and envcmd, start disabled, in step with the zero sound and
    // position counts checked in windowItself.
    row("sdposcmd", "QPushButton", "GroupBox3", {12, 96, 85, 26}, "&Envoyer", false);
    row("Button3", "QPushButton", "GroupBox3", {12, 62, 85, 26}, "Fichier &Positions");
    row("Memo2", "QPlainTextEdit", "GroupBox3", {104, 14, 217, 107}, "");
    row("GroupBox2", "QGroupBox", "TabSheet3", {2, 194, 330, 94}, "Envoyer un fichier Wave");
    row("envcmd", "QPushButton", "GroupBox2", {12, 56, 85, 26}, "&Envoyer", false);
    row("Button2", "QPushButton", "GroupBox2", {12, 22, 85, 26}, "Fichier &Wave");
    row("Memo1", "QPlainTextEdit", "GroupBox2", {106, 20, 176, 62}, "");
    row("MPlay1", "MediaPlayer", "GroupBox2", {290, 22, 29, 60}, "");
    row("Memo3", "QPlainTextEdit", "TabSheet4", {8, 8, 321, 273}, "");
    row("Label15", "QLabel", "TabSheet5", {30, 32, 176, 30}, "Travomel");
    row("Label10", "QLabel", "TabSheet5", {224, 33, 50, 30}, "GPS");
    row("Label12", "QLabel", "TabSheet5", {69, 62, 178, 19}, "gps@example.org");
    row("Bevel1", "QFrame", "TabSheet5", {82, 100, 160, 3}, "");
    row("Image1", "QLabel", "TabSheet5", {0, 124, 321, 150}, "");
}

void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(bool, checked);

    auto *widget = form->findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // inherits also accepts a subclass of the expected kind; on failure the message gives the real
    // class name.
    QVERIFY2(widget->inherits(kind.toLatin1()), widget->metaObject()->className());
    QCOMPARE(parentName(widget), parent);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(captionOf(widget), caption);
    QCOMPARE(widget->isEnabled(), enabled);
    // isVisible would be false for everything on the two tabs at the back. isHidden looks at the
    // control's own state, so they still count as shown.
    QCOMPARE(!widget->isHidden(), visible);
    // The checked column matters for radio buttons alone; other kinds ignore it.
    if (auto *radio = qobject_cast<QRadioButton *>(widget))
        QCOMPARE(radio->isChecked(), checked);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(widget)) {
        // Memo3 holds the help text, which helpText compares in full.
        if (name != QLatin1String("Memo3"))
            QVERIFY(memo->toPlainText().isEmpty());
        QVERIFY(!memo->isReadOnly());
        // Memo1 is the one memo without a scroll bar; Memo2 and Memo3 show theirs even when there
        // is nothing to scroll.
        const bool scrolls = name != QLatin1String("Memo1");
        QCOMPARE(memo->verticalScrollBarPolicy(), scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

void TestWindow::helpText()
{
    // One entry per paragraph, compared exactly: the trailing spaces and the short entries such as
    // "les " count.
    const QStringList expected{
        "Branchements :",
        "-----------------------",
        " Utilisez un cable DB9 croisé, qui devra être branché",
        " avant de démarrer le montage.",
        "",
        "Chargement des positions :",
        "-----------------------------------------",
        "La première ligne sert de préfixe au début du transfert et ne doit ",
        "pas être modifiée.",
        "Les lignes suivantes doivent aussi conserver le même format : ",
        "les ",
        "champs de texte sont entre 2 apostrophes, les coordonnées ",
        "sont ",
        "données sous forme décimale.",
        "  (ex. 43°20' = 43+ 20/60 = 43.3333 deg avec 4 à 5 décimales ",
        "maximum).",
        "Les champs seront à chaque fois séparés par un tab. La ",
        "longueur ",
        "des textes n'est limitée que par la taille de l'eeprom 24C64.",
        "Chaque ligne est terminée par un retour à la ligne CR/LF. ",
        "",
        "",
        "Chargement d'un son :",
        "----------------------------------",
        "Avant tout, le son WAVE doit être mono 8 ou 16bits , avec une ",
        "fréquence d'échantillonage de 8khz à 16khz. Le PIC ne peut ",
        "stocker que les 11576 premiers octets (6 bits seulement), tout ",
        "ce ",
        "qui dépasse sera oublié ! ",
        "Aprés avoir choisi le son à envoyer, démarrez le montage en ",
        "'mode ",
        "prog' et faire 'envoyer'. Le transfert est assez long, ",
        "allez donc vous faire un café pendant ce temps...",
    };
    auto *memo = form->findChild<QPlainTextEdit *>(QStringLiteral("Memo3"));
    // Blocks are paragraphs, not wrapped lines, so the count equals the 33 entries above. A
    // newline after the last one would make it 34.
    QCOMPARE(memo->blockCount(), 33);
    QCOMPARE(memo->toPlainText().split(QLatin1Char('\n')), expected);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->palette().color(QPalette::Base), QColor(200, 200, 200));
    // Longer than the box once wrapped: the scroll bar has somewhere to go.
    form->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(1);
    // The memo is laid out for its page only as events run after the tab switch, so the range is
    // polled rather than read once.
    QTRY_VERIFY(memo->verticalScrollBar()->maximum() > 0);
}

void TestWindow::quitterPicture()
{
    // Qt reads JPEG through an image plugin found at run time. Checked first, a missing plugin
    // shows up as such and not as an empty picture.
    QVERIFY(QImageReader::supportedImageFormats().contains("jpeg"));
    auto *image = form->findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(!image->pixmap().isNull());
    // 200×150, scaled to fit 321×150 without distortion.
    QCOMPARE(image->pixmap().size(), QSize(200, 150));
    // Centring splits the spare width, 321 - 200 = 121, about 60 pixels to each side.
    QCOMPARE(image->alignment(), Qt::AlignCenter);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
