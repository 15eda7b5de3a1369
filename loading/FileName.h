#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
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
    // A name typed or picked in Qt's file dialog: that file when one has that very name; else, on
    // Unix, the one file of its folder whose name, not UTF-8, is shown so (see unlistedFilesIn).
    static FileName chosen(const QString &path);

    const QString &shown() const { return m_shown; }
    const QByteArray &native() const { return m_native; }
    bool isEmpty() const { return m_native.isEmpty(); }
    // The name as the user reads it in a memo line, a box or a message: the system's separators,
    // and on one line, each control character (a newline, a tab, an escape, a line separator, a
    // bidirectional override) shown as '?', so that a name cannot write lines of its own.
    QString displayed() const;
    // The same file named from the root. Ordinary names are made so as Qt makes them (cleaned of
    // "." and ".."); the others, or any relative name in a folder whose own name is not valid
    // UTF-8, byte for byte.
    FileName absolute() const;

private:
    QString m_shown;
    QByteArray m_native;
};

// A file of a folder that Qt's own listing of it leaves out: on Unix, one whose name is not valid
// UTF-8 (Qt skips those, so its file dialog would not show them); none on Windows.
struct UnlistedFile
{
    FileName name; // from the root, as the folder was named
    qint64 size = 0;
    QDateTime modified;
};

// The regular files (symlinks followed) among them, in the order the system lists them; none when
// the folder cannot be read.
QList<UnlistedFile> unlistedFilesIn(const QString &folder);
