/*
 * Puts the application's window through file loads that are refused, fail midway, cannot start or
 * are cut short by a signal, then checks what it shows and still holds. Each test row gets a new
 * window from init(), while one temporary directory serves them all. Loads mostly start with a
 * click that does not return until the load is over, so the dialog's answer, the replaced opener
 * and the timers must be in place beforehand. Memo lines and button states are compared with
 * snapshots taken before the load, and an upload shows which sound is still held.
 */
#include "loading/LoadRunner.h"
#include "loading/RegularFile.h"
#include "shell/MediaPlayer.h"
#include "shell/SignalCloser.h"
#include "shell/Unit1.h"
#include "tests/support/Modals.h"
#include "tests/support/TestFiles.h"
#include "tests/support/Wait.h"
#include "tests/support/WaveImages.h"
#include "tests/support/WindowRig.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <system_error>

using namespace wave;

namespace {
const QString PathLine = QStringLiteral("<path>");
const QString NotOpen = QStringLiteral("I/O error 103.");
// 5 is the value of EIO, the error the scripted sources are given.
const QString Eio = QStringLiteral("I/O error 5.");
const QByteArray Positions = "Informations GPS\r\n'Radar A7'\t43.3333\t5.1234\r\n'Feu'\t43.29\t5.38\r\n";
// "fmt " and then only zeros, for ever: the search for "data" reads to the end.
const QByteArray FmtOnly = "RIFF" + le32(0) + "WAVE" + fmt(1, 22050, 1);
// The good sound loaded first, and what its upload sends: its samples but the first two.
const QByteArray GoodSound = mono8(ramp(300, 9));
const QByteArray GoodSoundOnTheWire = onTheWire(ramp(300, 9).mid(2));
// 2147483648 bytes, one more than a 32-bit int can hold, hence the cast before the shift.
constexpr qint64 TwoGigabytes = qint64(2) << 30;

enum class Road { Sound, Positions };
// The first six give the load a path to something that exists under that name; the last two give
// it an ordinary file whose contents are replaced by a ScriptedSource.
enum class Make { Fifo, ZeroLink, Urandom, Socket, Directory, Sparse, ReadFailure, RewindFailure };

// Holds a load at its open until the window's event loop has turned while it runs: a load that
// kept the window's thread busy would never get past it (and the test would fail, not hang).
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    // Guarded by the mutex and never set back to false, so a release that comes before pass() is
    // not lost and repeated releases do no harm.
    bool open = false;

    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
    // Called from the opener. Returns false if nobody releases the gate within 20 seconds; the
    // predicate covers both an early release and a spurious wake-up.
    bool pass()
    {
        std::unique_lock lock(mutex);
        return opened.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
    }
};
}

// Lets the enums be column types for addColumn and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Make)

class TestHostileFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusedOrFailedKeepsThePrevious_data();
    void refusedOrFailedKeepsThePrevious();
    void internalFailureGivesAnErrorBox_data();
    void internalFailureGivesAnErrorBox();
    void playerTakesRegularFilesOnly();
    void signalEndsALongLoad_data();
    void signalEndsALongLoad();

private:
    QString write(const QString &name, const QByteArray &bytes) { return writeFile(m_dir.path(), name, bytes); }
    void choose(Road road, const QString &path);
    QStringList memo(Road road) const;
    QList<bool> controlsEnabled() const;
    LoadRunner *runner() const { return m_rig->find<LoadRunner>("LoadRunner"); }
    QPushButton *button(const char *name) const { return m_rig->button(name); }

    // Outlives each window and is shared by all rows, so files made in it need names that do not
    // collide.
    QTemporaryDir m_dir;
    std::unique_ptr<WindowRig> m_rig;
};

void TestHostileFiles::initTestCase() { QVERIFY(m_dir.isValid()); }

void TestHostileFiles::init()
{
    m_rig = std::make_unique<WindowRig>(0);
    QVERIFY(m_rig->isValid());
    QVERIFY(m_rig->showActive());
    // The tests dereference runner() without a check of their own.
    QVERIFY(runner());
}

void TestHostileFiles::cleanup() { m_rig.reset(); }

// The dialog's answer is armed first, because the click does not come back until the dialog and
// the load are finished.
void TestHostileFiles::choose(Road road, const QString &path)
{
    chooseInNextFileDialog(path);
    QTest::mouseClick(button(road == Road::Sound ? "Button2" : "Button3"), Qt::LeftButton);
}

QStringList TestHostileFiles::memo(Road road) const
{
    const auto *edit = m_rig->form().findChild<QPlainTextEdit *>(road == Road::Sound ? "Memo1" : "Memo2");
    const QString text = edit->toPlainText();
    // Splitting an empty string would give a list with one empty line, which would not equal the
    // empty QStringList a blank memo is compared with.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QList<bool> TestHostileFiles::controlsEnabled() const
{
    QList<bool> states;
    for (const char *name : {"Button2", "Button3", "envcmd", "sdposcmd"})
        states << button(name)->isEnabled();
    return states;
}

void TestHostileFiles::refusedOrFailedKeepsThePrevious_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<Make>("make");
    QTest::addColumn<QStringList>("memoAdded"); // PathLine stands for the file's path
    QTest::addColumn<QStringList>("boxes");     // error boxes, in order

    const QStringList none;
    // The path and format lines reach the memo before the samples are read, so rows that fail or
    // run out after the header still expect both.
    const QStringList head8{PathLine, QStringLiteral("Mode mono 8 bits - 22050hz")};
    QTest::newRow("FIFO as the sound") << Road::Sound << Make::Fifo << none << QStringList{NotOpen};
    QTest::newRow("FIFO as the positions") << Road::Positions << Make::Fifo << none << QStringList{NotOpen};
    QTest::newRow("symlink to /dev/zero") << Road::Sound << Make::ZeroLink << none << QStringList{NotOpen};
    QTest::newRow("/dev/urandom") << Road::Sound << Make::Urandom << none << QStringList{NotOpen};
    QTest::newRow("socket") << Road::Positions << Make::Socket << none << QStringList{NotOpen};
    // A dialog opens a directory instead of returning it; a command line hands it over.
    QTest::newRow("directory, from the command line") << Road::Sound << Make::Directory << none << QStringList{NotOpen};
    // Running out of file without finding "data" is expected to end quietly: the header lines are
    // added, no box appears and the earlier sound stays.
    QTest::newRow("2 GB sparse file without \"data\"") << Road::Sound << Make::Sparse << head8 << none;
    QTest::newRow("read failure in the sound's data") << Road::Sound << Make::ReadFailure << head8 << QStringList{Eio};
    QTest::newRow("read failure in the positions") << Road::Positions << Make::ReadFailure << none << QStringList{Eio};
    QTest::newRow("failed rewind") << Road::Positions << Make::RewindFailure << none << QStringList{Eio};
}

// Loads a good file, then the bad one through a gated opener while a timer samples the window, and
// finally compares memo, buttons, focus, boxes and held data with what they were.
void TestHostileFiles::refusedOrFailedKeepsThePrevious()
{
    QFETCH(Road, road);
    QFETCH(Make, make);
    QFETCH(QStringList, memoAdded);
    QFETCH(QStringList, boxes);

    // Something good loaded first.
    if (road == Road::Sound)
        choose(road, write(QStringLiteral("good.wav"), GoodSound));
    else
        choose(road, write(QStringLiteral("good.txt"), Positions));
    // Without something loaded first, the later checks that it was kept would prove nothing.
    QVERIFY(road == Road::Sound ? m_rig->form().SoundLoaded() == 1 : m_rig->form().PositionsCount() > 0);
    const QStringList memoBefore = memo(road);
    const QList<bool> enabledBefore = controlsEnabled();

    const QString ext = road == Road::Sound ? QStringLiteral(".wav") : QStringLiteral(".txt");
    const QString dir = m_dir.path();
    // Row names contain slashes, quotes and spaces that do not belong in a file name: "symlink to
    // /dev/zero" becomes "symlinktodevzero", to which the extension is added.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QRegularExpression("[^A-Za-z0-9]"));
    QString path;
    SourceOpener inner = openRegularSource;
    switch (make) {
    case Make::Fifo: path = hostile::fifo(dir, tag + ext); break;
    case Make::ZeroLink: path = hostile::symlink(QStringLiteral("/dev/zero"), dir, tag + ext); break;
    case Make::Urandom: path = QStringLiteral("/dev/urandom"); break;
    case Make::Socket: path = hostile::socket(dir, tag + ext); break;
    // A failed mkdir gives an empty path, which the check after the switch turns into a test
    // failure.
    case Make::Directory: path = QDir(dir).mkdir(tag + ext) ? QDir(dir).filePath(tag + ext) : QString(); break;
    case Make::Sparse: path = hostile::sparse(dir, tag + ext, FmtOnly, TwoGigabytes); break;
    case Make::ReadFailure:
    case Make::RewindFailure: {
        // A real file for the dialog; the load reads it through a source that fails.
        const QByteArray bytes = road == Road::Sound ? GoodSound : Positions;
        path = write(tag + ext, bytes);
        const bool rewind = make == Make::RewindFailure;
        // Counted in bytes, 30 lies inside the first position line, which runs from 18 to 44 after
        // the 18-byte heading. The memo must then stay without any new line, even though the
        // heading came before the failure.
        const qint64 failAt = rewind ? -1 : road == Road::Sound ? 100 : 30;
        // Captures by value, since the opener runs after this block and its local bytes are gone.
        inner = [bytes, failAt, rewind](const QString &) {
            return std::make_unique<ScriptedSource>(bytes, failAt, EIO, rewind ? EIO : 0);
        };
        break;
    }
    }
    QVERIFY(!path.isEmpty());
    for (QString &line : memoAdded)
        if (line == PathLine)
            line = path;

    // Shared ownership, because the runner is not given another opener before this function
    // returns and its copy of the lambda may outlive these locals.
    auto gate = std::make_shared<Gate>();
    auto passed = std::make_shared<bool>(false);
    // Installed after the good load, so that one did not have to wait at the gate.
    runner()->setOpener([gate, passed, inner](const QString &p) {
        *passed = gate->pass();
        return inner(p);
    });
    int ticks = 0;
    // Starts true and is only ever lowered: one sample with an enabled button or the wrong cursor
    // fails the test. With no samples it would stay true, which is why ticks is checked too.
    bool busy = true;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Ticks while the file dialog is still up say nothing about the load and are skipped.
        if (!runner()->isRunning())
            return;
        ++ticks;
        const QCursor *cursor = QApplication::overrideCursor();
        busy = busy && controlsEnabled() == QList<bool>{false, false, false, false} && cursor
               && cursor->shape() == Qt::BusyCursor;
        // Released after the sample is taken, so the load is still held at its open during the
        // first one.
        gate->release();
    });
    // Must run before the load starts, as choose() and openFile() leave no later chance to sample
    // it.
    ticker.start();
    BoxRecorder recorder;
    if (make == Make::Directory) {
        button("Button2")->setFocus(); // where a click would have left it
        m_rig->form().openFile(path);
    } else {
        choose(road, path);
    }
    ticker.stop();

    // False if the gate timed out or the opener was never called.
    QVERIFY(*passed);
    QVERIFY(ticks > 0);
    QVERIFY(busy);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(controlsEnabled(), enabledBefore);
    // Greying the clicked button moved the focus on; it comes back for the keyboard user.
    QCOMPARE(m_rig->form().focusWidget(), button(road == Road::Sound ? "Button2" : "Button3"));
    QCOMPARE(memo(road), memoBefore + memoAdded);
    QCOMPARE(recorder.texts(), boxes);
    for (const Box &box : recorder.boxes()) {
        QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
        QCOMPARE(box.icon, QMessageBox::Critical);
    }
    if (road == Road::Sound) {
        QCOMPARE(m_rig->form().SoundLoaded(), 1);
        QVERIFY(!m_rig->find<MediaPlayer>("MPlay1")->isOpen());
        // The sound sent is still the good one.
        QCOMPARE(m_rig->upload("envcmd", OnTheWireSize), GoodSoundOnTheWire);
    } else {
        // Unlike the sound, earlier positions are not kept: their lines stay in the memo but the
        // count is expected to fall to 0, even when the new file is refused at its open.
        QCOMPARE(m_rig->form().PositionsCount(), 0); // nothing to send
    }
}

void TestHostileFiles::internalFailureGivesAnErrorBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("box");

    QTest::newRow("out of memory in the load") << "bad_alloc"
                                               << "Erreur interne pendant le chargement : std::bad_alloc.";
    // The end of this text is the system's message for EAGAIN, the code thrown by the thread
    // starter.
    QTest::newRow("no thread for the load") << "no thread"
                                            << "Erreur interne pendant le chargement : Resource temporarily unavailable.";
}

// Both faults are thrown from hooks on the runner: one where the file would be opened, the other
// where the thread would be started. Each must end in one box, with the window back as it was and
// the first sound still sent.
void TestHostileFiles::internalFailureGivesAnErrorBox()
{
    QFETCH(QString, how);
    QFETCH(QString, box);

    choose(Road::Sound, write(QStringLiteral("good.wav"), GoodSound));
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
    const QStringList memoBefore = memo(Road::Sound);
    const QList<bool> enabledBefore = controlsEnabled();
    if (how == QLatin1String("bad_alloc"))
        runner()->setOpener([](const QString &) -> std::unique_ptr<ByteSource> { throw std::bad_alloc(); });
    else
        runner()->setThreadStarter([](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });

    BoxRecorder recorder;
    choose(Road::Sound, write(QStringLiteral("next.wav"), mono8(ramp(50))));
    QCOMPARE(recorder.texts(), QStringList{box});
    QCOMPARE(recorder.boxes().first().title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(recorder.boxes().first().icon, QMessageBox::Critical);
    // Not even the path line is added, unlike a read failure in the sound's data.
    QCOMPARE(memo(Road::Sound), memoBefore);
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(controlsEnabled(), enabledBefore);
    QCOMPARE(m_rig->form().SoundLoaded(), 1);
    runner()->setOpener({});
    runner()->setThreadStarter({});
    QCOMPARE(m_rig->upload("envcmd", OnTheWireSize), GoodSoundOnTheWire);
}

void TestHostileFiles::playerTakesRegularFilesOnly()
{
    auto *player = m_rig->form().findChild<MediaPlayer *>(QStringLiteral("MPlay1"));
    const QString fifo = hostile::fifo(m_dir.path(), QStringLiteral("player.wav"));
    QVERIFY(!fifo.isEmpty());
    player->setFileName(fifo);
    player->open(); // a player opening the FIFO itself would block here
    QVERIFY(!player->isOpen());

    // The counterpart: an ordinary file does open, so the refusal above is not just a player that
    // opens nothing.
    player->setFileName(write(QStringLiteral("player-ok.wav"), mono8(ramp(300))));
    player->open();
    QVERIFY(player->isOpen());
    player->close();
}

void TestHostileFiles::signalEndsALongLoad_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestHostileFiles::signalEndsALongLoad()
{
    QFETCH(int, signal);
    // Large enough for the load to be still running when the signal arrives; no gate holds it
    // here.
    const QString path = hostile::sparse(m_dir.path(), QStringLiteral("signal.wav"), FmtOnly, TwoGigabytes);
    QVERIFY(!path.isEmpty());
    struct sigaction previous = {};
    // With a null new action this only reads the current handling, before the closer exists. It is
    // put back once the closer is gone.
    sigaction(signal, nullptr, &previous);
    bool raised = false;
    {
        // Must exist before the raise: by default each of these three signals would end the test
        // process.
        SignalCloser closer(&m_rig->form());
        chooseInNextFileDialog(path);
        // Queued so that the click happens inside the event loop started below. A direct click
        // would block here before the signal had been arranged.
        QTimer::singleShot(0, button("Button2"), [this] { QTest::mouseClick(button("Button2"), Qt::LeftButton); });
        whenTrue("the load to start", [this] { return runner()->isRunning(); }, [&raised, signal] {
            raised = true;
            ::raise(signal);
        });
        // Returns once the click handler has given up the load and the window has closed.
        QVERIFY2(runsToItsEnd(60000), "the signal did not end the program");
    }
    sigaction(signal, &previous, nullptr);
    // A window that closed for another reason would pass the remaining checks without this one.
    QVERIFY(raised);
    QVERIFY(!m_rig->form().isVisible());
    QVERIFY(!runner()->isRunning());
    QCOMPARE(memo(Road::Sound), QStringList()); // the load's lines never came
    QCOMPARE(m_rig->form().SoundLoaded(), 0);
}

QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
