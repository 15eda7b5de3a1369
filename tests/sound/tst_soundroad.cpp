#include "shell/MediaPlayer.h"
#include "tests/support/ModalHelpers.h"
#include "tests/support/PauseAfterWrite.h"
#include "tests/support/PtyDevice.h"
#include "link/SerialLink.h"
#include "sound/SoundImage.h"
#include "shell/Unit1.h"
#include "tests/support/WaveImages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMediaPlayer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace wave;

namespace {
// Clicks OK on every message box that opens while it lives, and keeps what each one showed.
class BoxCounter
{
public:
    BoxCounter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == m_last)
                return;
            m_last = box;
            boxes.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
            box->button(QMessageBox::Ok)->click();
        });
        m_timer.start();
    }
    struct Box
    {
        QString title, text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    QList<Box> boxes;

private:
    QTimer m_timer;
    QMessageBox *m_last = nullptr;
};
}

class TestSoundRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsThenSendsTheImageTwice();
    void cancelSendsNothing();
    void stopEndsTheTransfer();
    void cancelledDialogChangesNothing();
    void missingFileShowsIoError();
    void failedLoadKeepsThePreviousSound();
    void playFollowsTheOpenFile();
    void refusedFileGivesOneBox();

private:
    QString write(const QString &name, const QByteArray &bytes);
    void load(const QString &path);
    QStringList memoLines() const { return m_memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    QTemporaryDir m_dir;
    std::unique_ptr<PtyDevice> m_pty;
    std::unique_ptr<TForm1> m_form;
    QPushButton *m_envcmd = nullptr;
    QPushButton *m_button2 = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QProgressBar *m_progbar = nullptr;
    MediaPlayer *m_player = nullptr;
    QToolButton *m_play = nullptr;
};

void TestSoundRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSoundRoad::init()
{
    m_pty = std::make_unique<PtyDevice>();
    QVERIFY(m_pty->isValid());
    m_form = std::make_unique<TForm1>();
    const QString ptyPath = m_pty->path();
    m_form->SerialPortNG1()->setPathResolver([ptyPath](const QString &) { return ptyPath; });
    // The schedule of writes is what a pty shows; the pause itself is the link's business.
    m_form->findChild<QTimer *>(QStringLiteral("Timer50"))->setInterval(0);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_envcmd = m_form->findChild<QPushButton *>(QStringLiteral("envcmd"));
    m_button2 = m_form->findChild<QPushButton *>(QStringLiteral("Button2"));
    m_memo = m_form->findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
    m_progbar = m_form->findChild<QProgressBar *>(QStringLiteral("progbar"));
    m_player = m_form->findChild<MediaPlayer *>(QStringLiteral("MPlay1"));
    QVERIFY(m_envcmd && m_button2 && m_memo && m_progbar && m_player);
    m_play = m_player->findChild<QToolButton *>(QStringLiteral("PlayButton"));
    QVERIFY(m_play);
}

void TestSoundRoad::cleanup()
{
    m_form.reset();
    m_pty.reset();
}

QString TestSoundRoad::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestSoundRoad::load(const QString &path)
{
    chooseInNextFileDialog(path);
    QTest::mouseClick(m_button2, Qt::LeftButton);
}

void TestSoundRoad::loadsThenSendsTheImageTwice()
{
    QVERIFY(!m_envcmd->isEnabled());
    QVERIFY(!m_play->isEnabled());
    const QByteArray data = ramp(102, 7);
    const QByteArray list = chunk("LIST", "INFOISFT" + le32(4) + "x\0\0\0");
    const QString path = write(QStringLiteral("beep.wav"), riff(fmt(1, 11025, 1) + chunk("data", data) + list));
    load(path);

    QCOMPARE(memoLines(), (QStringList{path, QStringLiteral("Mode mono 8 bits - 11025hz"), QStringLiteral("Son wave = 1% memoire.")}));
    QCOMPARE(m_form->SoundCount(), 100);
    QCOMPARE(m_form->SoundLoaded(), 1);
    QVERIFY(m_envcmd->isEnabled());
    QCOMPARE(m_player->fileName(), path);
    QVERIFY(m_player->isOpen());

    QByteArray image = QByteArray(1, '\0') + data.mid(2);
    image.append(QByteArray(SoundImageSize - image.size(), '\0'));
    const QByteArray wire = SoundHeader + image;

    int highest = -1;
    connect(m_progbar, &QProgressBar::valueChanged, this, [&highest](int v) { highest = std::max(highest, v); });
    for (int round = 1; round <= 2; ++round) {
        auto seen = std::make_shared<SeenBox>();
        QString captionDuringBox;
        whenModal([this, seen, &captionDuringBox](QWidget *modal) {
            captionDuringBox = m_envcmd->text();
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            *seen = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
            box->button(QMessageBox::Ok)->click();
        });
        highest = -1;
        QTest::mouseClick(m_envcmd, Qt::LeftButton);

        QCOMPARE(captionDuringBox, QStringLiteral("&Stopper"));
        QVERIFY(seen->shown);
        QCOMPARE(seen->title, QStringLiteral("Warning"));
        QCOMPARE(seen->text, QStringLiteral("Allumez le montage en mode prog (duree 20mins)"));
        QCOMPARE(seen->icon, QMessageBox::Warning);
        QCOMPARE(seen->buttons, QMessageBox::Ok | QMessageBox::Cancel);

        QVERIFY(m_pty->waitFor(round * int(wire.size()), 5000));
        QTest::qWait(50);
        QCOMPARE(m_pty->received(), wire.repeated(round));
        QCOMPARE(m_progbar->maximum(), SoundImageSize - 1);
        QCOMPARE(highest, SoundImageSize - 1);
        QVERIFY(m_progbar->isHidden());
        QCOMPARE(m_envcmd->text(), QStringLiteral("&Envoyer"));
        QCOMPARE(memoLines().size(), 3 + round);
        QCOMPARE(memoLines().last(), QStringLiteral("Son wave transféré !"));
        QCOMPARE(m_form->SoundCount(), 100);
    }
}

void TestSoundRoad::cancelSendsNothing()
{
    load(write(QStringLiteral("cancel.wav"), mono8(ramp(300))));
    QVERIFY(m_envcmd->isEnabled());
    const bool portOpen = m_form->SerialPortNG1()->isActive();
    const QStringList before = memoLines();

    auto seen = std::make_shared<SeenBox>();
    answerNextBox(QMessageBox::Cancel, seen);
    QTest::mouseClick(m_envcmd, Qt::LeftButton);
    QVERIFY(seen->shown);
    QTest::qWait(100);
    QCOMPARE(m_pty->received(), QByteArray());
    QCOMPARE(m_envcmd->text(), QStringLiteral("&Envoyer"));
    QCOMPARE(m_form->SerialPortNG1()->isActive(), portOpen);
    QVERIFY(m_progbar->isHidden());
    QCOMPARE(memoLines(), before);
}

void TestSoundRoad::stopEndsTheTransfer()
{
    load(write(QStringLiteral("stop.wav"), mono8(ramp(300))));
    answerNextBox(QMessageBox::Ok);
    // A second click on the same button while the bytes go out, "&Stopper", after the 20th write.
    int writes = 0;
    QString caption;
    inPauseAfterWrite(
        m_form->pacer(), 20,
        [&] {
            caption = m_envcmd->text();
            QTest::mouseClick(m_envcmd, Qt::LeftButton);
        },
        [&](auto, auto) { ++writes; });
    QTest::mouseClick(m_envcmd, Qt::LeftButton);

    QCOMPARE(caption, QStringLiteral("&Stopper"));
    // Not one byte more once it is clicked.
    QCOMPARE(writes, 20);
    // The stop drops what the tty had not passed on yet: at most "WAVE" and 19 bytes arrive.
    QTest::qWait(200);
    const int sent = int(m_pty->received().size());
    QVERIFY2(sent <= 4 + 19, qPrintable(QString::number(sent)));
    QTest::qWait(200);
    QCOMPARE(int(m_pty->received().size()), sent);
    QCOMPARE(m_envcmd->text(), QStringLiteral("&Envoyer"));
    QVERIFY(m_progbar->isHidden());
    QVERIFY(!m_form->SerialPortNG1()->isActive());
    QVERIFY(!memoLines().contains(QStringLiteral("Son wave transféré !")));
}

void TestSoundRoad::cancelledDialogChangesNothing()
{
    const QString path = write(QStringLiteral("first.wav"), mono8(ramp(61)));
    load(path);
    const QStringList before = memoLines();
    QVERIFY(m_player->isOpen());

    load(QString()); // cancels the dialog
    QCOMPARE(memoLines(), before);
    QVERIFY(m_player->isOpen());
    QCOMPARE(m_player->fileName(), path);
    QCOMPARE(m_form->SoundCount(), 59);
}

void TestSoundRoad::missingFileShowsIoError()
{
    BoxCounter counter;
    load(m_dir.filePath(QStringLiteral("absent.wav")));
    QTRY_COMPARE(counter.boxes.size(), 1);
    const BoxCounter::Box &box = counter.boxes.first();
    QCOMPARE(box.title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(box.text, QStringLiteral("I/O error 103."));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(memoLines(), QStringList());
    QVERIFY(!m_envcmd->isEnabled());
    QCOMPARE(m_form->SoundLoaded(), 0);
}

void TestSoundRoad::failedLoadKeepsThePreviousSound()
{
    const QByteArray first = ramp(50, 100);
    load(write(QStringLiteral("good.wav"), mono8(first)));
    QCOMPARE(m_form->SoundCount(), 48);
    const SoundBufferArray kept = m_form->SoundBuffer();

    // A streamed 16-bit file cut in the middle of a sample: the capture runs, then reads past the end.
    BoxCounter counter;
    load(write(QStringLiteral("cut.wav"), riff(fmt(1, 22050, 2) + "data" + le32(0xFFFFFFFF) + samples16(40) + "Z")));
    QTRY_COMPARE(counter.boxes.size(), 1);
    QCOMPARE(counter.boxes.first().text, QStringLiteral("Read beyond end of file."));
    QCOMPARE(counter.boxes.first().icon, QMessageBox::Critical);
    QCOMPARE(m_form->SoundCount(), 48);
    QVERIFY(m_form->SoundBuffer() == kept);
    QCOMPARE(m_form->SoundLoaded(), 1);
    QVERIFY(m_envcmd->isEnabled());
    QVERIFY(!m_player->isOpen()); // the player was closed before the load began
}

void TestSoundRoad::playFollowsTheOpenFile()
{
    // Half a second of a real tone, so the player has something to decode.
    QByteArray tone(5512, '\0');
    for (int i = 0; i < tone.size(); ++i)
        tone[i] = char((i / 10) % 2 ? 0xC0 : 0x40);
    load(write(QStringLiteral("tone.wav"), mono8(tone, 11025)));
    QVERIFY(m_player->isOpen());
    QVERIFY(m_play->isEnabled());

    BoxCounter counter;
    QTest::mouseClick(m_play, Qt::LeftButton);
    QTest::qWait(800); // plays into whatever sink there is, or none
    QCOMPARE(counter.boxes.size(), 0);
    QVERIFY(m_play->isEnabled());

    // A file that stops quietly closes the player.
    load(write(QStringLiteral("text.wav"), "not a sound"));
    QVERIFY(!m_player->isOpen());
    QVERIFY(!m_play->isEnabled());
}

void TestSoundRoad::refusedFileGivesOneBox()
{
    // The loader only walks the tags; the player decodes, and an unknown format tag stops it.
    QByteArray bad = riff(fmt(1, 22050, 1) + chunk("data", ramp(400)));
    bad[20] = char(0x34); // format tag 0x1234
    bad[21] = char(0x12);
    BoxCounter counter;
    load(write(QStringLiteral("refused.wav"), bad));
    QCOMPARE(m_form->SoundCount(), 398);
    QVERIFY(m_envcmd->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(counter.boxes.size(), 1, 3000);
    // GStreamer often follows with "Internal data stream error.": still one box for the file.
    auto *player = m_player->findChild<QMediaPlayer *>();
    QVERIFY(player);
    emit player->errorOccurred(QMediaPlayer::ResourceError, QStringLiteral("Internal data stream error."));
    QTest::qWait(500);
    QCOMPARE(counter.boxes.size(), 1);
    QCOMPARE(counter.boxes.first().title, QStringLiteral("TRAVOMEL"));
    QCOMPARE(counter.boxes.first().icon, QMessageBox::Critical);
    QVERIFY(!counter.boxes.first().text.isEmpty());
    QVERIFY(!m_play->isEnabled());
    QCOMPARE(m_form->SoundCount(), 398);
    QCOMPARE(m_form->SoundLoaded(), 1);
}

QTEST_MAIN(TestSoundRoad)
#include "tst_soundroad.moc"
