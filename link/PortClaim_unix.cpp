#include "link/PortClaim_unix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The pid a lock file names, or 0 for content of no layout known here. The UUCP layout (minicom,
// picocom, lockdev) is the pid in ten ASCII digits padded with spaces, then a newline; some write it
// unpadded, Qt adds the program's and the host's names on lines of their own, and older programs
// wrote the binary int.
pid_t lockOwner(const QByteArray &content)
{
    if (content.size() == int(sizeof(int))) {
        const bool text = std::all_of(content.begin(), content.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == ' ' || c == '\n';
        });
        if (!text) {
            int pid = 0;
            std::memcpy(&pid, content.constData(), sizeof pid);
            return pid > 0 ? pid_t(pid) : 0;
        }
    }
    qsizetype i = 0;
    while (i < content.size() && (content[i] == ' ' || content[i] == '\t'))
        ++i;
    qint64 pid = 0;
    int digits = 0;
    for (; i < content.size() && content[i] >= '0' && content[i] <= '9' && digits <= 10; ++i, ++digits)
        pid = pid * 10 + (content[i] - '0');
    if (digits == 0 || pid > INT_MAX)
        return 0;
    // "123abc" is no pid.
    if (i < content.size() && content[i] != '\n' && content[i] != ' ' && content[i] != '\t')
        return 0;
    return pid_t(pid);
}

bool isRunning(pid_t pid)
{
    // EPERM: it runs, under another account.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Whether a running program holds the device by this lock file. One whose program has gone is
// removed; one that cannot be read or understood is left alone, for QSerialPort's own lock file
// (written at the same name) to meet it.
bool heldByLockFile(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    // The folder is writable by all: whatever stands at the name is only read, never followed,
    // and only a regular file is read at all (a FIFO would block).
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened{};
    char buffer[64];
    ssize_t got = -1;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode))
        got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0)
        return false;
    const pid_t owner = lockOwner(QByteArray(buffer, int(got)));
    if (owner == 0)
        return false;
    if (isRunning(owner))
        return true;
    // Only the file that was read: another program may have put its own in its place meanwhile.
    struct stat now{};
    if (::lstat(name.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        ::unlink(name.constData());
    return false;
}

class UnixPortClaim : public PortClaim
{
public:
    explicit UnixPortClaim(QStringList lockFolders)
        : m_lockFolders(std::move(lockFolders))
    {
    }
    ~UnixPortClaim() override { release(); }

    bool take(const QString &path) override;
    void release() override;

private:
    QStringList m_lockFolders;
    int m_lock = -1; // the descriptor that holds the device's lock
};

bool UnixPortClaim::take(const QString &path)
{
    release();
    // Serial programs say they hold a device by a lock file named after it, in the system's lock
    // folder (/var/lock is often a link to /run/lock: one look each).
    const QString lockName = QStringLiteral("LCK..") + QFileInfo(path).fileName();
    QStringList looked;
    for (const QString &folder : m_lockFolders) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (real.isEmpty() || looked.contains(real))
            continue;
        looked << real;
        if (heldByLockFile(QDir(real).filePath(lockName)))
            return false;
    }
    // Lock files live in a folder that another program may not share (root in a mount namespace
    // of its own, a tool that ignores them), and the tty's exclusive mode does not stop root: the
    // device itself is locked, on a descriptor of its own taken before the port sets the line up,
    // so that a refused open leaves another program's transfer alone (QSerialPort's open and close
    // would set its line, then clear its exclusive mode). Write-only as the port: nothing on the
    // device is open for reading.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    m_lock = fd;
    return true;
}

void UnixPortClaim::release()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}
}

std::unique_ptr<PortClaim> makePortClaim(const QStringList &lockFolders)
{
    return std::make_unique<UnixPortClaim>(lockFolders);
}

std::unique_ptr<PortClaim> makePortClaim()
{
    return makePortClaim({QStringLiteral("/run/lock"), QStringLiteral("/var/lock")});
}
