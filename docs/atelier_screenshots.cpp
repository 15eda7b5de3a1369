// Renders the workshop's pages to PNG files for the README (see scripts/screenshots): the national
// list around a place, the same list along a GPX route, and a made-up chime on the Son page.
//   atelier_screenshots LISTS_FOLDER OUT_FOLDER    (LISTS_FOLDER from tests/lists/make_lists.py)
#include "atelier/AtelierWindow.h"
#include "atelier/PositionsPage.h"
#include "atelier/SoundPage.h"
#include "sound/PcmWave.h"
#include "shell/Startup.h"
#include "tests/support/Modals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {
bool readInto(PositionsPage *page, const QString &path)
{
    QSignalSpy ended(page, &PositionsPage::readEnded);
    page->open(path);
    return ended.wait(20000);
}

// A doorbell's two notes after a short silence, in a 44.1 kHz stereo recording with a little hiss:
// what people hold.
QString writeChime(const QString &dir)
{
    constexpr int Rate = 44100;
    const int frames = Rate * 3;
    QByteArray data(frames * 4, '\0');
    quint32 noise = 12345;
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / Rate;
        double v = 0;
        for (const auto &[at, hz] : {std::pair{0.45, 659.3}, std::pair{1.05, 523.3}}) {
            if (t >= at)
                v += 0.45 * std::exp(-(t - at) * 2.2) * (std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(4 * M_PI * hz * t));
        }
        noise = noise * 1103515245 + 12345;
        const double hiss = (double(noise >> 16 & 0x7FFF) / 0x7FFF - 0.5) * 0.004;
        for (int c = 0; c < 2; ++c)
            qToLittleEndian<qint16>(qint16(std::lround(std::clamp(v * (c ? 0.9 : 1.0) + hiss, -1.0, 1.0) * 32000)),
                                    data.data() + i * 4 + c * 2);
    }
    const QString path = dir + QStringLiteral("/carillon.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pcmWave(data, 2, Rate, 16)) < 0)
        return {};
    return path;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    installFrenchTranslation(app);
    if (argc != 3)
        return 2;
    const QDir lists(QString::fromLocal8Bit(argv[1]));
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);

    AtelierWindow window;
    window.resize(1000, 700);
    window.show();
    QTest::qWait(200);
    auto *page = window.findChild<PositionsPage *>();
    if (!readInto(page, lists.filePath(QStringLiteral("radars.csv"))))
        return 1;
    // The README's steps: the centre typed, a radius of 60 km.
    window.findChild<QLineEdit *>(QStringLiteral("centreEdit"))->setText(QStringLiteral("45.7640, 4.8357"));
    window.findChild<QDoubleSpinBox *>(QStringLiteral("radiusSpin"))->setValue(60);
    window.findChild<QRadioButton *>(QStringLiteral("aroundRadio"))->setChecked(true);
    QTest::qWait(200);
    if (!window.grab().save(outDir + QStringLiteral("/atelier-positions.png")))
        return 1;

    // The route, chosen through its dialog, 1 km either side.
    window.findChild<QDoubleSpinBox *>(QStringLiteral("widthSpin"))->setValue(1);
    chooseInNextFileDialog(lists.filePath(QStringLiteral("trajet.gpx")));
    window.findChild<QPushButton *>(QStringLiteral("routeButton"))->click();
    QTest::qWait(500);
    if (!window.findChild<QRadioButton *>(QStringLiteral("alongRadio"))->isChecked()
        || !window.grab().save(outDir + QStringLiteral("/atelier-trajet.png")))
        return 1;

    // The Son page on a recording: the waveform, the part kept from the first sound.
    auto *sound = window.findChild<SoundPage *>();
    const QString chime = writeChime(QDir::tempPath());
    window.findChild<QTabWidget *>()->setCurrentWidget(sound);
    QSignalSpy made(sound, &SoundPage::soundMade);
    QSignalSpy read(sound, &SoundPage::readEnded);
    sound->open(chime);
    if (!read.wait(20000) || !made.wait(20000))
        return 1;
    QFile::remove(chime);
    if (!window.grab().save(outDir + QStringLiteral("/atelier-son.png")))
        return 1;
    return 0;
}
