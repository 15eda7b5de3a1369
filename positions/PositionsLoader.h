#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"
#include "loading/LoadReport.h"

#include <QByteArray>
#include <QString>

constexpr int PositionsBufferSize = 8196;
// The device's 24C64 EEPROM.
constexpr int PositionsDeviceBytes = 8192;

struct PositionsLoad
{
    Effects effects;  // in order: memo lines for Memo2 and boxes
    Effects warnings; // memo lines after those of an accepted file: what its text will cost on the
                      // device (line ends, encoding); they inform, nothing is converted
    bool accepted = false;
    QByteArray bytes; // what the upload sends: the file less a final CR LF, at most PositionsDeviceBytes
    int count = 0;    // PositionsCount: bytes.size() - 1 when accepted, else 0
    int positions = 0; // the records listed, as "Fichier valide N positions." counts them
    bool noMarker = false; // refused for want of the marker ("Fichier incorrect !")
    bool tooLong = false;  // refused for its size ("Fichier trop long …")
};

// Recognises the positions file by its marker, lists its records and captures its bytes.
// A file too long for the device is refused before anything is listed; I/O errors come back as an
// ErrorBox effect; ByteFile::Stopped leaves it once access.stop is set.
PositionsLoad loadPositions(const FileName &name, const FileAccess &access = {});
