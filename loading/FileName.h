#pragma once

#include <QByteArray>
#include <QString>

// A file's name as the program shows it and as the system knows it. For most names the two say the
// same; on Unix a name that is not valid UTF-8 (a Latin-1 name from an old disk) can only be opened
// by its own bytes, which no QString keeps, and is shown decoded as best it can be. Windows names
// are UTF-16, which a QString keeps whole; there the native bytes are their UTF-8.
class FileName
{
public:
    FileName() = default;
    // A name as Qt hands it over (the file dialog's): its bytes are Qt's encoding of it.
    // Implicit: everywhere else a QString names a file.
    FileName(const QString &path);
    // A name as the system gave it (a command-line argument): kept byte for byte; shown with each
    // part between slashes read as UTF-8 where it is valid UTF-8, else as Latin-1.
    static FileName fromNative(const QByteArray &bytes);

    const QString &shown() const { return m_shown; }
    const QByteArray &native() const { return m_native; }
    bool isEmpty() const { return m_native.isEmpty(); }
    // The same file named from the root. Ordinary names are made so as Qt makes them (cleaned of
    // "." and ".."); the others, or any relative name in a folder whose own name is not valid
    // UTF-8, byte for byte.
    FileName absolute() const;

private:
    QString m_shown;
    QByteArray m_native;
};
