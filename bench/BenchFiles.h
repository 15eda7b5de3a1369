#pragma once

#include "tests/support/SoundFiles.h"
#include "tests/support/WaveImages.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cmath>

// The files the load benchmarks time, the same for every benchmark that reports them.
namespace benchfiles {

// A 440 Hz tone, mono, 16 bits: a full-length sound and more.
inline QByteArray mono16(int seconds, quint32 rate)
{
    QByteArray data;
    data.reserve(int(seconds * rate * 2));
    for (quint32 i = 0; i < seconds * rate; ++i)
        data.append(wave::le16(quint16(qint16(8000 * std::sin(i * 2 * M_PI * 440.0 / rate)))));
    return wave::riff(wave::fmt(1, rate, 2) + wave::chunk("data", data));
}

// Every byte value but 'f' occurs: the "fmt " scan runs to the end.
inline QByteArray noFmt(int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i) {
        const char c = char(i * 7 % 251);
        b[i] = c == 'f' ? 'g' : c;
    }
    return b;
}

// A list shaped like the national speed-camera list (';', decimal commas, Windows-1252), written a
// block at a time: the list itself never stands in memory here.
inline bool writeSpeedCameras(const QString &path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("Identifiant;Type;Date d'installation;D\xe9partement;Commune;Route;Emplacement;"
               "Vitesse VL (km/h);Vitesse PL (km/h);Latitude;Longitude\r\n");
    const char *const types[] = {"Radar fixe", "Radar discriminant", "Radar feu rouge", "Radar vitesse moyenne"};
    const char *const towns[] = {"Mont\xe9limar", "N\xeemes", "Besan\xe7on", "Saint-\xc9tienne", "Vienne", "Lyon"};
    QByteArray block;
    quint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < rows; ++i) {
        const double lat = 42.3 + (next() % 88000) / 10000.0;
        const double lon = -4.5 + (next() % 125000) / 10000.0;
        const int speed = 50 + int(next() % 8) * 10;
        block += QByteArray::number(100000 + i) + ';' + types[i % 4] + ";20" + QByteArray::number(10 + i % 14) + "-0"
            + QByteArray::number(1 + i % 9) + "-15;" + QByteArray::number(1 + i % 95) + ';' + towns[i % 6] + ";N"
            + QByteArray::number(i % 700) + ";Sortie " + QByteArray::number(i % 40) + " direction " + towns[(i + 3) % 6]
            + ';' + QByteArray::number(speed) + ';' + QByteArray::number(speed - 10) + ';'
            + QByteArray::number(lat, 'f', 6).replace('.', ',') + ';' + QByteArray::number(lon, 'f', 6).replace('.', ',')
            + "\r\n";
        if (block.size() > (1 << 20)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
    return true;
}

// Ten minutes of something like music, 48 kHz stereo MP3 at 192 kbit/s (LAME through libsndfile):
// chords moving every half second, and a little noise. Empty where libsndfile cannot write MP3.
inline QString writeTenMinuteMp3(const QString &dir)
{
    const Signal music = [](qint64 frame, int channel) {
        const double t = double(frame) / 48000;
        const int step = int(t * 2) % 8;
        const double root = 220.0 * std::pow(2.0, step / 12.0);
        const double noise = double((frame * 1103515245 + 12345 + channel) >> 9 & 1023) / 1023 - 0.5;
        return 0.25 * std::sin(2 * M_PI * root * t) + 0.15 * std::sin(2 * M_PI * root * 1.5 * t + channel)
               + 0.1 * std::sin(2 * M_PI * root * 2.52 * t) + 0.02 * noise;
    };
    return writeSound(dir, QStringLiteral("ten-minutes.mp3"),
                      {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 48000, 2, 600 * 48000, 192}, music);
}

} // namespace benchfiles
