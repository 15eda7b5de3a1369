#pragma once

#include "audio/AudioSource.h"
#include "audio/DeviceSound.h"

#include <QString>

// What the Son page and the son command say, in the same words: the window shows these lines, the
// command prints them.

// "MP3", "WAV 24 bits", "M4A (AAC)"...
QString soundFormatName(const SourceInfo &source);
// Why a sound could not be read or made, the file named as shown.
QString audioFailureText(const AudioFailure &failure, const QString &shown);
// A sound read whole that holds no sample.
QString emptySoundText(const QString &shown);

// "1,47 s"
QString seconds(double value);
// "Son : bip.mp3 — MP3, 44100 Hz, stéréo, 12,50 s"
QString soundSourceLine(const SourceInfo &source, const QString &shown);
// "8000 Hz : 11 776 échantillons, 1,47 s — 100% de la mémoire du montage"
QString soundKeptLine(const SoundSummary &summary);
// What the device keeps, before any sound is open.
QString deviceMemoryLine();
// The rate choice: "8000 Hz (1,47 s au plus)".
QString rateChoice(int rate);
// "Écrit : son.wav (8000 Hz, 11 776 échantillons, 1,47 s)"
QString soundWrittenLine(const QString &shown, const SoundSummary &summary);
