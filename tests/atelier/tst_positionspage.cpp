/*
 * Drives the positions page inside a real AtelierWindow: a list is opened, narrowed by distance or
 * by route, ticked by hand, saved or sent on, and the labels, gauge, table and written bytes are
 * compared. The source files are written once into a temporary folder that the tests share, while
 * each test gets a window of its own. Reading goes on after openFile() returns, so a test looks at
 * the page once readEnded has come. Dialogs are answered in advance, and message boxes are caught
 * by a recorder made before the step that raises them.
 */
#include "atelier/AtelierWindow.h"
#include "atelier/PointsModel.h"
#include "atelier/PositionsPage.h"
#include "loading/LoadRunner.h"
#include "positions/PositionsLoader.h"
#include "tests/support/Effects.h"
#include "tests/support/KeyboardReach.h"
#include "tests/support/Modals.h"
#include "tests/support/StandInMain.h"
#include "tests/support/TestFiles.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <thread>

namespace {
// Four rows, three points: Nîmes has no coordinates and is the line left out. The accented letters
// are single bytes (0xE9, 0xEE) that are not valid UTF-8 here, so the page has to recognise
// Windows-1252. Points keep this order: Vienne 0, Montélimar 1, Lyon Perrache 2.
const QByteArray List = "Route;Emplacement;Latitude;Longitude\r\n"
                        "A7;Vienne;45,5246;4,8712\r\n"
                        "A7;Mont\xe9limar;44,5581;4,7509\r\n"
                        "N7;Lyon Perrache;45,7500;4,8500\r\n"
                        "A9;N\xeemes;;\r\n";

// A file that takes its time: a read every few milliseconds, for ever, until stopped.
class SlowSource : public ByteSource
{
public:
    // Hands out a block at each call and so has no end of its own. At 4096 bytes and at least 5 ms
    // a read, even the 60 MiB that size() announces would take 15360 reads, some 77 seconds, which
    // leaves ample time to press the cancel button.
    qint64 read(char *data, qint64 max, int &) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 count = qMin<qint64>(max, 4096);
        std::fill_n(data, count, 'a');
        return count;
    }
    bool rewind(int &) override { return true; }
    qint64 size() const override { return 60 * 1024 * 1024; }
};
}

class TestPositionsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aroundTickSave();
    void alongRoute();
    void notAList();
    void cancelledRead();
    void sendWithMain();
    void keyboardAndNames();
    void droppedOnTheWindow();

private:
    // Finds a control by type and object name together, and gives null when either differs: a
    // control renamed in the page must be renamed here too.
    template <typename T>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QLatin1String(name));
    }
    bool openList(const QString &path);

    QTemporaryDir m_dir;
    std::unique_ptr<AtelierWindow> m_window;
    // Owned by the window, so it dangles once cleanup() has run, until init() finds the next
    // window's page.
    PositionsPage *m_page = nullptr;
};

void TestPositionsPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeFile(m_dir.path(), QStringLiteral("radars.csv"), List);
    // The length is given because the bytes hold a NUL, at which a plain literal would be cut.
    writeFile(m_dir.path(), QStringLiteral("lettre.pdf"), QByteArray("%PDF-1.4\n\0\1\2\3 binaire", 20));
    // The track runs south from 45.76 to 45.50. It passes about 0.7 km from Lyon Perrache and 0.3
    // km from Vienne, and ends some 105 km short of Montélimar.
    writeFile(m_dir.path(), QStringLiteral("trajet.gpx"),
              "<gpx><trk><trkseg><trkpt lat=\"45.76\" lon=\"4.84\"/><trkpt lat=\"45.50\" lon=\"4.87\"/></trkseg></trk></gpx>");
}

void TestPositionsPage::init()
{
    m_window = std::make_unique<AtelierWindow>();
    m_window->show();
    // Visibility checks, focus and mouse clicks need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_page = m_window->findChild<PositionsPage *>();
    QVERIFY(m_page);
}

void TestPositionsPage::cleanup()
{
    m_window.reset();
}

// The spy must exist before the file is opened. Its wait() counts signals that arrive while it
// waits, so readEnded has to come from the event loop, after openFile() has returned. True means
// that the reading ended, not that it succeeded: notAList() gets true as well.
bool TestPositionsPage::openList(const QString &path)
{
    QSignalSpy ended(m_page, &PositionsPage::readEnded);
    m_window->openFile(path);
    return ended.wait(10000);
}

void TestPositionsPage::aroundTickSave()
{
    QVERIFY(openList(m_dir.filePath(QStringLiteral("radars.csv"))));
    QCOMPARE(child<QLabel>("sourceLabel")->text(),
             QStringLiteral("Liste : radars.csv — CSV (séparateur « ; », avec en-tête), Windows-1252, 3 points"));
    QCOMPARE(child<QAbstractButton>("leftOutButton")->text(), QStringLiteral("1 ligne écartée"));

    // The centre typed as a user types it chooses "Autour de".
    auto *centre = child<QLineEdit>("centreEdit");
    centre->setFocus();
    QTest::keyClicks(centre, QStringLiteral("45.7640, 4.8357"));
    child<QDoubleSpinBox>("radiusSpin")->setValue(40);
    // The label is waited for, since the choice need not be worked out at once after the typing.
    // The checks below do not wait: they rely on the radio button, the gauge and the table being
    // up to date with the label.
    QTRY_COMPARE(child<QLabel>("choiceLabel")->text(),
                 QStringLiteral("Autour de 45.7640, 4.8357, dans un rayon de 40 km : 2 points"));
    QVERIFY(child<QRadioButton>("aroundRadio")->isChecked());
    QCOMPARE(child<QProgressBar>("budgetGauge")->format(), QStringLiteral("2 positions — 82 / 8 192 octets"));
    QCOMPARE(child<QProgressBar>("budgetGauge")->value(), 82);

    // The table: nearest first, ticked, named as written.
    auto *table = child<QTableView>("pointsTable");
    QAbstractItemModel *model = table->model();
    // Three rows although two points are kept: a point outside the circle stays listed, unticked,
    // so that it can still be added by hand.
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, PointsModel::Name).data().toString(), QStringLiteral("Lyon Perrache"));
    QCOMPARE(model->index(1, PointsModel::Name).data().toString(), QStringLiteral("Vienne"));
    QCOMPARE(model->index(2, PointsModel::Name).data().toString(), QStringLiteral("Montélimar"));
    // Kilometres from the centre: Vienne lies 0.2394° south (26.6 km) and 0.0355° east (2.8 km),
    // which makes 26.8. Lyon Perrache is about 2 km away, Montélimar about 134.
    QCOMPARE(model->index(1, PointsModel::Detail).data().toString(), QStringLiteral("26.8"));
    QCOMPARE(model->index(0, PointsModel::Tick).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model->index(2, PointsModel::Tick).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // By hand: Lyon out, Montélimar (outside the circle) in.
    QVERIFY(model->setData(model->index(0, PointsModel::Tick), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(2, PointsModel::Tick), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model->index(0, PointsModel::Tick).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Still two positions, but Montélimar is three letters shorter than Lyon Perrache: 82 becomes
    // 79.
    QCOMPARE(child<QProgressBar>("budgetGauge")->format(), QStringLiteral("2 positions — 79 / 8 192 octets"));

    // Saved through the dialog; the main program's loader takes it as shown.
    const QString saved = m_dir.filePath(QStringLiteral("vallée.txt"));
    // Set before the click, because the dialog opens and closes within it; the status is read
    // straight after.
    chooseInNextFileDialog(saved);
    child<QPushButton>("saveButton")->click();
    QCOMPARE(child<QLabel>("statusLabel")->text(),
             QStringLiteral("Écrit : %1 (2 positions — 79 / 8 192 octets)").arg(QDir::toNativeSeparators(saved)));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes, since the format matters: quoted names, tabs, decimal points, CR LF,
    // and é as the single byte 0xE9. Vienne comes first, as in the table.
    QCOMPARE(file.readAll(), QByteArray("Informations GPS Travomel\r\n'Vienne'\t45.5246\t4.8712\r\n"
                                        "'Mont\xe9limar'\t44.5581\t4.7509\r\n"));
    const PositionsLoad load = loadPositions(saved);
    QCOMPARE(describe(load.effects).last(), QStringLiteral("memo: Fichier valide 2 positions."));
    QVERIFY(load.warnings.empty());
    QCOMPARE(int(load.bytes.size()), 79);
}

void TestPositionsPage::alongRoute()
{
    QVERIFY(openList(m_dir.filePath(QStringLiteral("radars.csv"))));
    child<QDoubleSpinBox>("widthSpin")->setValue(3);
    chooseInNextFileDialog(m_dir.filePath(QStringLiteral("trajet.gpx")));
    child<QPushButton>("routeButton")->click();
    // The route is read after the click returns, so its radio button is waited for; the label must
    // be right by the same moment.
    QTRY_VERIFY(child<QRadioButton>("alongRadio")->isChecked());
    QCOMPARE(child<QLabel>("choiceLabel")->text(), QStringLiteral("Le long de « trajet.gpx », à moins de 3 km : 2 points"));
    // Indices into the list, in the order of the track and not of the file, where Vienne comes
    // first.
    QCOMPARE(m_page->fit().kept, (std::vector<int>{2, 0})); // Lyon, then Vienne, as the track goes
}

void TestPositionsPage::notAList()
{
    // Made before the file is opened, so that the message cannot come up unrecorded.
    BoxRecorder boxes;
    const QString path = m_dir.filePath(QStringLiteral("lettre.pdf"));
    QVERIFY(openList(path));
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().title, QStringLiteral("Atelier Travomel GPS"));
    QVERIFY(boxes.texts().first().startsWith(
        QStringLiteral("« %1 » n'est pas une liste de points").arg(QDir::toNativeSeparators(path))));
    QVERIFY(!child<QPushButton>("saveButton")->isEnabled());
    QVERIFY(!child<QPushButton>("sendButton")->isEnabled());
}

void TestPositionsPage::cancelledRead()
{
    // The opener ignores the path, so grosse.csv need not exist. It is set on this window's runner
    // and goes away with it.
    m_page->findChild<LoadRunner *>(QStringLiteral("SourceRunner"))->setOpener([](const QString &) {
        return std::make_unique<SlowSource>();
    });
    QSignalSpy ended(m_page, &PositionsPage::readEnded);
    m_window->openFile(m_dir.filePath(QStringLiteral("grosse.csv")));
    auto *cancel = child<QPushButton>("cancelButton");
    QVERIFY(cancel->isVisible());
    QVERIFY(child<QProgressBar>("readGauge")->isVisible());
    // Waits until some of the file has been read, so that the cancel falls in the middle of a
    // reading.
    QTRY_VERIFY(child<QProgressBar>("readGauge")->value() > 0);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!cancel->isVisible());
    QCOMPARE(child<QLabel>("statusLabel")->text(),
             QStringLiteral("Lecture de « %1 » annulée.").arg(QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("grosse.csv")))));
}

void TestPositionsPage::sendWithMain()
{
#ifdef Q_OS_WIN
    QSKIP("a stand-in program by a shell script");
#else
    const StandInMain main(m_dir.path());

    QVERIFY(openList(m_dir.filePath(QStringLiteral("radars.csv"))));
    // A name no shell may read: spaces, a command substitution.
    const QString saved = m_dir.filePath(QStringLiteral("mes positions $(id).txt"));
    chooseInNextFileDialog(saved);
    child<QPushButton>("sendButton")->click();
    // One argument to a line. The name arrives in one piece with its $(id) as typed, which shows
    // that no shell split or expanded it; the "--" before it marks the end of the options.
    QTRY_COMPARE(main.arguments(), QStringLiteral("--\n%1\n").arg(saved));
    QVERIFY(QFile::exists(saved));
    QVERIFY(child<QLabel>("statusLabel")->text().startsWith(
        QStringLiteral("Travomel GPS ouvre %1").arg(QDir::toNativeSeparators(saved))));
#endif
}

void TestPositionsPage::keyboardAndNames()
{
    // A list has to be open first: without one the save and send buttons are disabled, and Tab
    // passes over disabled controls.
    QVERIFY(openList(m_dir.filePath(QStringLiteral("radars.csv"))));
    // Every control the keyboard reaches says what it is, by its own name, its text or its label;
    // Tab from "Ouvrir une liste…" goes through the controls, the buttons and the table in order.
    const KeyboardReach reach = keyboardReach(m_page, child<QWidget>("openButton"));
    QVERIFY2(reach.unnamed.isEmpty(), qPrintable(reach.unnamed.join(QStringLiteral(", "))));
    const QStringList expected{"openButton", "latCombo", "lonCombo", "nameCombo", "patternEdit", "nameMaxSpin",
                               "allRadio", "aroundRadio", "centreEdit", "centreButton", "radiusSpin", "alongRadio",
                               "routeButton", "widthSpin", "keepCheck", "keepCombo", "keepEdit", "decimalsCombo",
                               "prefixButton", "fieldsList", "saveButton", "sendButton", "pointsTable", "picture",
                               "leftOutButton"};
    // Compares the first 25 stops; whatever Tab reaches after them is left open.
    QCOMPARE(reach.tabOrder.mid(0, expected.size()), expected);

    // In the table, Space ticks the current point out, and in again.
    auto *table = child<QTableView>("pointsTable");
    table->setFocus();
    // The current cell is in the name column, yet the tick of its row must change: Space acts on
    // the row, whichever cell is current.
    table->setCurrentIndex(table->model()->index(0, PointsModel::Name));
    QCOMPARE(m_page->fit().kept.size(), std::size_t(3));
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(table->model()->index(0, PointsModel::Tick).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m_page->fit().kept.size(), std::size_t(2));
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(m_page->fit().kept.size(), std::size_t(3));
}

void TestPositionsPage::droppedOnTheWindow()
{
    // A file manager's drop: one local file is taken, anything else refused.
    QMimeData two;
    // The file that is accepted below, plus a folder: the second entry is enough to have the drag
    // refused.
    two.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("radars.csv"))), QUrl::fromLocalFile(m_dir.path())});
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("radars.csv")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    // Set up after the drag has entered and before the drop, which is what starts the reading.
    QSignalSpy ended(m_page, &PositionsPage::readEnded);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &one, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &drop);
    QVERIFY(ended.wait(10000));
    QCOMPARE(m_page->list().points.size(), std::size_t(3));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("radars.csv — Atelier Travomel GPS"));
}

QTEST_MAIN(TestPositionsPage)
#include "tst_positionspage.moc"
