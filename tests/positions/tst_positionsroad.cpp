#include "tests/support/PtyDevice.h"
#include "tests/support/ModalHelpers.h"
#include "link/SerialLink.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QFile>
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

private:
    QString writeFile(const QString &name, const QByteArray &content);
    void load(const QString &path);
    QStringList memo() const;
    QPushButton *sdposcmd() const { return m_form->findChild<QPushButton *>(QStringLiteral("sdposcmd")); }

    QTemporaryDir m_dir;
    std::unique_ptr<PtyDevice> m_pty;
    std::unique_ptr<TForm1> m_form;
};

void TestPositionsRoad::initTestCase() { QVERIFY(m_dir.isValid()); }

void TestPositionsRoad::init()
{
    m_pty = std::make_unique<PtyDevice>();
    QVERIFY(m_pty->isValid());
    m_form = std::make_unique<TForm1>();
    const QString path = m_pty->path();
    m_form->SerialPortNG1()->setPathResolver([path](const QString &) { return path; });
    m_form->findChild<QTimer *>(QStringLiteral("Timer50"))->setInterval(2);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestPositionsRoad::cleanup()
{
    m_form.reset();
    m_pty.reset();
}

QString TestPositionsRoad::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPositionsRoad::load(const QString &path)
{
    chooseInNextFileDialog(path);
    m_form->findChild<QPushButton *>(QStringLiteral("Button3"))->click();
}

QStringList TestPositionsRoad::memo() const
{
    const QString text = m_form->findChild<QPlainTextEdit *>(QStringLiteral("Memo2"))->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TestPositionsRoad::loadAndSend()
{
    load(writeFile(QStringLiteral("usual.txt"), Usual));
    QCOMPARE(memo(), UsualMemo);
    QCOMPARE(m_form->PositionsCount(), int(Usual.size()) - 3);
    QVERIFY(sdposcmd()->isEnabled());

    auto *gauge = m_form->findChild<QProgressBar *>(QStringLiteral("progbar"));
    QList<int> progress;
    connect(gauge, &QProgressBar::valueChanged, this, [&progress](int value) { progress << value; });

    const QByteArray expected = Usual.chopped(2);
    for (int round = 1; round <= 2; ++round) {
        auto seen = std::make_shared<SeenBox>();
        QString captionDuringBox;
        whenModal([&captionDuringBox, seen, this](QWidget *modal) {
            captionDuringBox = sdposcmd()->text();
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->buttons = box->standardButtons();
            box->button(QMessageBox::Ok)->click();
        });
        progress.clear();
        sdposcmd()->click();

        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("TRAVOMEL"));
        QCOMPARE(seen->text, QStringLiteral("Allumez le montage en mode prog et attendez"));
        QCOMPARE(seen->icon, QMessageBox::NoIcon);
        QCOMPARE(seen->buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(captionDuringBox, StopCaption);

        QVERIFY(m_pty->waitFor(int(expected.size()) * round, 5000));
        QTest::qWait(50);
        QCOMPARE(m_pty->received(), expected.repeated(round));
        // One write per byte, the gauge at the index just sent (index 0 is only seen as a change
        // when the gauge did not start at 0).
        QList<int> indices;
        for (int i = 1; i <= m_form->PositionsCount(); ++i)
            indices << i;
        if (!progress.isEmpty() && progress.first() == 0)
            progress.removeFirst();
        QCOMPARE(gauge->maximum(), m_form->PositionsCount());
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
    QTest::newRow("too long after a valid load")
        << true << QByteArray("Informations\r\n").leftJustified(8193, 'x') << QStringList{"Fichier trop long (8192 octets maximum) !"}
        << QString();
    QTest::newRow("too long, nothing loaded before")
        << false << QByteArray("Informations\r\n").leftJustified(8193, 'x') << QStringList{"Fichier trop long (8192 octets maximum) !"}
        << QString();
    QTest::newRow("empty file") << true << QByteArray("") << QStringList() << QStringLiteral("Read beyond end of file.");
    QTest::newRow("missing file") << true << QByteArray() << QStringList() << QStringLiteral("I/O error 103.");
}

void TestPositionsRoad::rejectedLoadSendsNothing()
{
    QFETCH(bool, validFirst);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, memoAdded);
    QFETCH(QString, errorBox);

    if (validFirst) {
        load(writeFile(QStringLiteral("valid.txt"), Usual));
        QVERIFY(m_form->PositionsCount() > 0);
    }
    const QStringList before = memo();
    const QString path = content.isNull() ? m_dir.filePath(QStringLiteral("missing.txt"))
                                          : writeFile(QStringLiteral("rejected.txt"), content);

    auto seen = std::make_shared<SeenBox>();
    if (!errorBox.isEmpty()) {
        // The file dialog comes first: wait for the message box itself, not just any modal widget.
        chooseInNextFileDialog(path);
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, poll, [poll, seen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll->stop();
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        poll->start(10);
        m_form->findChild<QPushButton *>(QStringLiteral("Button3"))->click();
        delete poll;
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("TRAVOMEL"));
        QCOMPARE(seen->text, errorBox);
        QCOMPARE(seen->icon, QMessageBox::Critical);
    } else {
        load(path);
    }
    QCOMPARE(memo(), before + memoAdded);
    QCOMPARE(m_form->PositionsCount(), 0);
    QCOMPARE(sdposcmd()->isEnabled(), validFirst);

    // A click now shows no box and sends nothing.
    bool boxShown = false;
    whenModal([&boxShown](QWidget *modal) { boxShown = true; modal->close(); }, 300);
    if (sdposcmd()->isEnabled())
        sdposcmd()->click();
    QTest::qWait(400);
    QVERIFY(!boxShown);
    QCOMPARE(sdposcmd()->text(), SendCaption);
    QVERIFY(m_pty->received().isEmpty());
}

void TestPositionsRoad::dialogFilterAndCancel()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"a.txt", "B.TXT", "c.Txt", "d.wav"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QStringList filters, shown;
    whenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        filters = dialog->nameFilters();
        dialog->setDirectory(dir.path());
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        // The directory is read in the background; give it time, then cancel.
        (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 3; }, 3000);
        QTest::qWait(100);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
        dialog->reject();
    });
    m_form->findChild<QPushButton *>(QStringLiteral("Button3"))->click();

    QCOMPARE(filters, QStringList{QStringLiteral("Texte (*.TXT)")});
    shown.sort(Qt::CaseInsensitive);
    QCOMPARE(shown, (QStringList{"a.txt", "B.TXT", "c.Txt"}));
    QVERIFY(memo().isEmpty());
    QCOMPARE(m_form->PositionsCount(), 0);
    QVERIFY(!sdposcmd()->isEnabled());
}

QTEST_MAIN(TestPositionsRoad)
#include "tst_positionsroad.moc"
