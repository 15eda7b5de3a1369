// The window as each system draws it, with the fonts it finds there: offscreen on Linux, under Wine
// (Wine's own fonts in the prefix) for the Windows build. Fonts and style must make the texts fit
// the controls' fixed places; moving controls is not the remedy.
#include "shell/Unit1.h"
#include "tests/support/OffThePorts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {
QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

QString fits(const QString &name, int need, int height, const QRect &room)
{
    return QStringLiteral("%1: text %2x%3 in %4x%5").arg(name).arg(need).arg(height).arg(room.width()).arg(room.height());
}
}

class TestCaptions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formFontAtItsSize();
    void captionsFit();
    void controlsInsidePages();

private:
    TForm1 *form = nullptr;
    QTabWidget *pages = nullptr;
};

void TestCaptions::init()
{
    form = new TForm1;
    keepOffThePorts(*form);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    pages = form->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    QVERIFY(pages);
}

void TestCaptions::cleanup()
{
    delete form;
    form = nullptr;
}

void TestCaptions::formFontAtItsSize()
{
    // A bitmap font offers a few sizes only, and the nearest may be a size up.
    const QFontInfo info(form->font());
    qInfo("form font: %s, %d px", qPrintable(info.family()), info.pixelSize());
    QCOMPARE(info.pixelSize(), 11);
}

void TestCaptions::captionsFit()
{
    for (int page = 0; page < 3; ++page) {
        pages->setCurrentIndex(page == 2 ? 1 : page); // the Quitter page would end the program
        QWidget *sheet = pages->widget(page);
        for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
            if (button->text().isEmpty() || qobject_cast<QToolButton *>(button))
                continue;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const bool radio = qobject_cast<QRadioButton *>(button);
            const QRect room = button->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, button);
            const QFontMetrics fm(button->font());
            const int need = fm.horizontalAdvance(withoutMnemonic(button->text()));
            QVERIFY2(need <= room.width() && fm.height() <= room.height(),
                     qPrintable(fits(button->objectName(), need, fm.height(), room)));
        }
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            const QFontMetrics fm(label->font());
            const QRect room = label->contentsRect();
            const int need = fm.horizontalAdvance(label->text());
            QVERIFY2(need <= room.width() && fm.height() <= room.height(),
                     qPrintable(fits(label->objectName(), need, fm.height(), room)));
        }
        for (QGroupBox *box : sheet->findChildren<QGroupBox *>()) {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                             QStyle::SC_GroupBoxLabel, box);
            const int need = QFontMetrics(box->font()).horizontalAdvance(box->title());
            QVERIFY2(need <= title.width() && box->rect().contains(title),
                     qPrintable(fits(box->objectName(), need, title.height(), title)));
        }
    }
    pages->setCurrentIndex(0);
}

void TestCaptions::controlsInsidePages()
{
    // The tab row grows with its font, and what it takes comes off the pages' height.
    const QRect room = pages->currentWidget()->rect();
    for (int page = 0; page < pages->count(); ++page) {
        for (QWidget *control : pages->widget(page)->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            QVERIFY2(room.contains(control->geometry()),
                     qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on a page of %6x%7")
                                    .arg(control->objectName()).arg(control->x()).arg(control->y())
                                    .arg(control->width()).arg(control->height()).arg(room.width()).arg(room.height())));
        }
    }
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
