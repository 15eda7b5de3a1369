/*
 * Runs the positions feature through a window: a file picked in the dialog, the lines it leaves in
 * Memo2, the count the form keeps and the bytes that reach com1. Each test row gets a fresh
 * WindowRig from init() and loses it in cleanup(), so no load carries over. Dialogs and boxes open
 * during the click that causes them, so their answers are set up before it. The tests cover a load
 * sent twice, refused loads, a cancelled dialog and the warnings after the count.
 */
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Windows-1252 bytes: é, è, à, ç, €, œ.
const QByteArray Usual = "Informations GPS\r\n"
                         "'P\xE9" "age \x80 \xE0 l'\xE8re'\t43.3333\t5.1234\r\n"
                         "'Fran\xE7" "ois c\x9C" "ur'\t43.2900\t5.3800\r\n";
// The quote inside "l'ère" does not end the name, and the coordinates after the tab are not
// listed.
const QStringList UsualMemo = {QString::fromUtf8("'Péage € à l'ère'"), QString::fromUtf8("'François cœur'"),
                               QString(37, QLatin1Char('-')), QStringLiteral("Fichier valide 2 positions.")};
const QString SendCaption = QStringLiteral("&Envoyer");
const QString StopCaption = QStringLiteral("&Stopper");
}

class TestPositionsRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadAndSend();
    void rejectedLoadSendsNothing_data();
    void rejectedLoadSendsNothing();
    void dialogFilterAndCancel();
    void warningsFollowTheCount();

private:
    QString write(const QString &name, const QByteArray &content) { return writeFile(m_dir.path(), name, content); }
    void load(const QString &path);
    QStringList memo() const;
    // Looked up on each call: every test has a new window, and a kept pointer would dangle.
    QPushButton *sdposcmd() const { return m_rig->button("sdposcmd"); }

    QTemporaryDir m_dir;
    std::unique_ptr<WindowRig> m_rig;
};

void TestPositionsRoad::initTestCase() { QVERIFY(m_dir.isValid()); }

void TestPositionsRoad::init()
{
    m_rig = std::make_unique<WindowRig>();
    // A failed check here makes Qt Test skip the test function, so the tests use m_rig without
    // checking it.
    QVERIFY(m_rig->isValid());
    QVERIFY(m_rig->showActive());
}

void TestPositionsRoad::cleanup()
{
    m_rig.reset();
}

void TestPositionsRoad::load(const QString &path)
{
    // Must come before the click, which opens the dialog. Callers read the memo as soon as this
    // function returns.
    chooseInNextFileDialog(path);
    m_rig->button("Button3")->click();
}

QStringList TestPositionsRoad::memo() const
{
    const QString text = m_rig->find<QPlainTextEdit>("Memo2")->toPlainText();
    // split() on an empty text gives one empty string, so an empty memo would seem to hold a line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TestPositionsRoad::loadAndSend()
{
    load(write(QStringLiteral("usual.txt"), Usual));
    QCOMPARE(memo(), UsualMemo);
    // The file less its final CR LF, and one byte less still: the bytes the device gets are those.
    const int count = int(Usual.size()) - 3;
    // The file has 84 bytes: 82 are sent, and the count is the index of the last one, 81.
    QCOMPARE(m_rig->form().PositionsCount(), count);
    QVERIFY(sdposcmd()->isEnabled());

    auto *gauge = m_rig->find<QProgressBar>("progbar");
    QList<int> progress;
    connect(gauge, &QProgressBar::valueChanged, this, [&progress](int value) { progress << value; });

    const QByteArray expected = Usual.chopped(2);
    // The second round sends without loading again, so the load must survive a send.
    for (int round = 1; round <= 2; ++round) {
        auto seen = std::make_shared<Box>();
        QString captionDuringBox;
        // The caption is read while the box is up: it is already Stop by then, and back to Send
        // once all is sent.
        answerNextBox(QMessageBox::Ok, seen, [&] { captionDuringBox = sdposcmd()->text(); });
        progress.clear();
        sdposcmd()->click();

        QCOMPARE(seen->title, QStringLiteral("TRAVOMEL"));
        QCOMPARE(seen->text, QStringLiteral("Allumez le montage en mode prog et attendez"));
        QCOMPARE(seen->icon, QMessageBox::NoIcon);
        QCOMPARE(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(captionDuringBox, StopCaption);

        // received() grows over both rounds: 82 bytes, then 164. The 50 ms that follow let a byte
        // too many show up.
        QVERIFY(m_rig->com1.waitFor(int(expected.size()) * round, 5000));
        QTest::qWait(50);
        QCOMPARE(m_rig->com1.received(), expected.repeated(round));
        // One write per byte, the gauge at the index just sent (index 0 is only seen as a change
        // when the gauge did not start at 0).
        QList<int> indices;
        // 1 to 81, each once and in order, so a skipped or repeated step fails.
        for (int i = 1; i <= count; ++i)
            indices << i;
        if (!progress.isEmpty() && progress.first() == 0)
            progress.removeFirst();
        QCOMPARE(gauge->maximum(), count);
        QCOMPARE(progress, indices);
        QVERIFY(gauge->isHidden());
        QCOMPARE(sdposcmd()->text(), SendCaption);
        QCOMPARE(memo(), UsualMemo);
    }
}

void TestPositionsRoad::rejectedLoadSendsNothing_data()
{
    QTest::addColumn<bool>("validFirst");
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<QStringList>("memoAdded");
    QTest::addColumn<QString>("errorBox");

    QTest::newRow("no marker after a valid load")
        << true << QByteArray("'Radar'\t43.3\t5.1\r\n") << QStringList{"Fichier incorrect !"} << QString();
    // Padded to 8193 bytes with no CR LF at the end, so nothing would be dropped: one byte too
    // many.
    QTest::newRow("too long after a valid load")
        << true << QByteArray("Informations\r\n").leftJustified(8193, 'x') << QStringList{"Fichier trop long (8192 octets maximum) !"}
        << QString();
    QTest::newRow("too long, nothing loaded before")
        << false << QByteArray("Informations\r\n").leftJustified(8193, 'x') << QStringList{"Fichier trop long (8192 octets maximum) !"}
        << QString();
    // A list of points for the workshop: one line more says so. Other files say what they always said.
    const QStringList listOfPoints{"Fichier incorrect !",
                                   "Ce fichier est une liste de points : préparez-le avec l'Atelier Travomel GPS."};
    QTest::newRow("a CSV list of points") << false << QByteArray("nom;lat;lon\nVienne;45,5246;4,8712\n")
                                          << listOfPoints << QString();
    QTest::newRow("a GPX waypoint") << true
                                    << QByteArray("<gpx><wpt lat=\"45.5\" lon=\"4.8\"><name>A7</name></wpt></gpx>")
                                    << listOfPoints << QString();
    QTest::newRow("a GeoJSON point") << false
                                     << QByteArray("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\","
                                                   "\"coordinates\":[4.8,45.5]}}")
                                     << listOfPoints << QString();
    QTest::newRow("a KML placemark") << false
                                     << QByteArray("<kml><Placemark><Point><coordinates>4.8,45.5</coordinates></Point>"
                                                   "</Placemark></kml>")
                                     << listOfPoints << QString();
    QByteArray longList("nom;lat;lon\n");
    // Stops past 8194, the limit plus a final CR LF: 12 bytes of header and 372 lines of 22 make
    // 8196. The list has no marker either, so the row also settles which refusal is given: the
    // length.
    while (longList.size() <= 8194)
        longList += "Vienne;45,5246;4,8712\n";
    QTest::newRow("a CSV list longer than the device takes")
        << false << longList
        << QStringList{"Fichier trop long (8192 octets maximum) !",
                       "Ce fichier est une liste de points : préparez-le avec l'Atelier Travomel GPS."}
        << QString();
    // A header alone does not make a list of points: without coordinates the extra line is left
    // out.
    QTest::newRow("a CSV with no readable point") << false << QByteArray("nom;lat;lon\nVienne;;\n")
                                                  << QStringList{"Fichier incorrect !"} << QString();
    QTest::newRow("a GPX with a route only") << false
        << QByteArray("<gpx><trk><trkseg><trkpt lat=\"45\" lon=\"4\"/><trkpt lat=\"46\" lon=\"5\"/></trkseg></trk></gpx>")
        << QStringList{"Fichier incorrect !"} << QString();
    QTest::newRow("the device's records with the marker missed") << false
        << QByteArray("Annfor GPS\r\n'Radar'\t43.3\t5.1\r\n") << QStringList{"Fichier incorrect !"} << QString();
    // QByteArray("") is empty but not null, so a file of no bytes is written; the null array of
    // the next row means no file.
    QTest::newRow("empty file") << true << QByteArray("") << QStringList() << QStringLiteral("Read beyond end of file.");
    QTest::newRow("missing file") << true << QByteArray() << QStringList() << QStringLiteral("I/O error 103.");
}

void TestPositionsRoad::rejectedLoadSendsNothing()
{
    QFETCH(bool, validFirst);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, memoAdded);
    QFETCH(QString, errorBox);

    // With a valid load first, the count of 0 checked below shows that a refusal drops what was
    // loaded.
    if (validFirst) {
        load(write(QStringLiteral("valid.txt"), Usual));
        QVERIFY(m_rig->form().PositionsCount() > 0);
    }
    // A refused load adds to the memo and clears nothing, so the lines already there are part of
    // what is expected.
    const QStringList before = memo();
    const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("missing.txt"))
                                          : write(QStringLiteral("rejected.txt"), content);

    // In place before the load to catch its error box, and kept to the end so that a box from the
    // later click is counted too.
    BoxRecorder boxes;
    load(path);
    QCOMPARE(boxes.texts(), errorBox.isEmpty() ? QStringList() : QStringList{errorBox});
    for (const Box &box : boxes.boxes()) {
        QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
        QCOMPARE(box.icon, QMessageBox::Critical);
    }
    QCOMPARE(memo(), before + memoAdded);
    QCOMPARE(m_rig->form().PositionsCount(), 0);
    // The button keeps the state it had, enabled after a valid load although the count is now 0,
    // so the click below must do nothing by itself.
    QCOMPARE(sdposcmd()->isEnabled(), validFirst);

    // A click now shows no box and sends nothing.
    if (sdposcmd()->isEnabled())
        sdposcmd()->click();
    // Gives a late box or byte time to appear; without it the checks below could pass too early.
    QTest::qWait(100);
    QCOMPARE(boxes.boxes().size(), errorBox.isEmpty() ? 0 : 1);
    QCOMPARE(sdposcmd()->text(), SendCaption);
    QVERIFY(m_rig->com1.received().isEmpty());
}

void TestPositionsRoad::dialogFilterAndCancel()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three spellings of the extension and one other file: the filter must match in any case and
    // leave d.wav out.
    for (const char *name : {"a.txt", "B.TXT", "c.Txt", "d.wav"})
        writeFile(dir.path(), QLatin1String(name), {});

    QStringList filters, shown;
    bool listed = false;
    // Runs while the dialog is open, before click() returns, so it can fill these locals by
    // reference. The checks wait until afterwards: a failed QVERIFY in here would leave only the
    // lambda, with the dialog still open.
    onNextFileDialog([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        dialog->setDirectory(dir.path());
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        // The directory is read in the background; give it time, then cancel.
        listed = QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 3; }, 5000);
        // Three rows are enough to go on, so this leaves d.wav time to turn up if the filter let
        // it through.
        QTest::qWait(100);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog->reject();
    });
    m_rig->button("Button3")->click();

    QVERIFY2(listed, "the dialog never listed the folder");
    QCOMPARE(filters, QStringList{QStringLiteral("Texte (*.TXT)")});
    // The dialog's own order is not under test. Ignoring case gives a, B, c; a case-sensitive sort
    // would put B.TXT first.
    shown.sort(Qt::CaseInsensitive);
    QCOMPARE(shown, (QStringList{"a.txt", "B.TXT", "c.Txt"}));
    QVERIFY(memo().isEmpty());
    QCOMPARE(m_rig->form().PositionsCount(), 0);
    QVERIFY(!sdposcmd()->isEnabled());
}

// A file from a Linux editor loads as it always has; Memo2 says, after the count, what the device
// will make of it.
void TestPositionsRoad::warningsFollowTheCount()
{
    const QByteArray fromLinux = "Informations GPS\n'Mont\xC3\xA9limar'\t44.5\t4.7\n";
    load(write(QStringLiteral("linux.txt"), fromLinux));
    QCOMPARE(memo(), (QStringList{QString::fromUtf8("'MontÃ©limar'"), QString(37, QLatin1Char('-')),
                                  QStringLiteral("Fichier valide 1 positions."),
                                  QString::fromUtf8("Attention : lignes terminées par LF seul ; le montage attend CR/LF."),
                                  QString::fromUtf8("Attention : texte en UTF-8 ; le montage attend du Windows-1252 (accents).")}));
    // The file ends in LF alone, so nothing is dropped: 40 bytes, with 39 as the last index.
    QCOMPARE(m_rig->form().PositionsCount(), int(fromLinux.size()) - 1);
    QVERIFY(sdposcmd()->isEnabled());
}

QTEST_MAIN(TestPositionsRoad)
#include "tst_positionsroad.moc"
