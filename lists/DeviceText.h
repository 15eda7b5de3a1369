#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// What the device's text fields can hold, and what had to change to get there.
struct TextChanges
{
    int transliterated = 0; // characters outside Windows-1252 written as near letters (ł → l)
    int replaced = 0;       // characters with no such letter, written as '?'

    TextChanges &operator+=(const TextChanges &other)
    {
        transliterated += other.transliterated;
        replaced += other.replaced;
        return *this;
    }
};

// A text as the device can take it between apostrophes: control characters (TAB, CR, LF...)
// become spaces, runs of spaces one space, trimmed; an apostrophe becomes ’, which would otherwise
// end the field early; characters outside Windows-1252 their nearest letters, else '?'. At most
// maxChars characters (none if negative). Every character of the result is in Windows-1252.
QString deviceText(QStringView text, int maxChars, TextChanges &changes);

// Windows-1252 bytes of a text deviceText() made.
QByteArray toDeviceBytes(QStringView text);
