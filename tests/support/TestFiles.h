#pragma once

#include "loading/ByteSource.h"

#include <QByteArray>
#include <QString>

// An ordinary file named name in dir holding bytes; its path. A file that cannot be written ends
// the test program: every test after it would fail for that reason alone.
QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes);
// The same, at a path given as the system's own bytes: a name that is not valid UTF-8 (a Latin-1
// name from an old disk), which no QString keeps.
void writeNativeFile(const QByteArray &path, const QByteArray &bytes);
// A folder at a path given so.
void makeNativeFolder(const QByteArray &path);
// A file name made of a data row's tag, for every system: the characters Windows does not take in
// a name (<>:"/\|?*) become '_'.
QString fileNameOfTag(const char *tag, const char *suffix);

// Things a file dialog or a file manager can hand the program instead of an ordinary file. Each
// returns the path made in dir (empty on failure, or where the system has no such thing: on
// Windows no FIFO, socket nor symlink is made).
namespace hostile {
QString fifo(const QString &dir, const QString &name);
QString socket(const QString &dir, const QString &name);
QString symlink(const QString &target, const QString &dir, const QString &name);
// head, then holes up to size bytes: reads as zeros, costs no disk.
QString sparse(const QString &dir, const QString &name, const QByteArray &head, qint64 size);
}

// A file that goes wrong on demand: serves bytes in small reads, then fails a read with readError
// once failAt bytes have gone (never if failAt < 0); a rewind fails with rewindError (if not 0).
class ScriptedSource : public ByteSource
{
public:
    ScriptedSource(QByteArray bytes, qint64 failAt = -1, int readError = 0, int rewindError = 0);

    qint64 read(char *data, qint64 max, int &error) override;
    bool rewind(int &error) override;
    qint64 size() const override { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
    int m_readError;
    int m_rewindError;
    qint64 m_pos = 0;
};
