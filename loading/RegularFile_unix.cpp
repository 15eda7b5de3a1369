/*
 * Opens a file by its native bytes and reads it through a descriptor, after checking twice that it
 * is a regular file: by name before the open, and on the descriptor after it. openRegularFile()
 * hands its caller a descriptor to close; openRegularSource() passes that on to a FileSource,
 * whose destructor closes it.
 */
#include "loading/RegularFile.h"
#include "loading/RegularFile_unix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class FileSource final : public ByteSource
{
public:
    FileSource(int fd, qint64 size)
        : m_fd(fd)
        , m_size(size)
    {
    }
    ~FileSource() override { ::close(m_fd); }

    qint64 read(char *data, qint64 max, int &error) override
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, data, size_t(max));
            if (got >= 0)
                return got;
            // EINTR means a signal came before any byte was read, so nothing is lost by reading
            // again.
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }

    bool rewind(int &error) override
    {
        if (::lseek(m_fd, 0, SEEK_SET) == 0)
            return true;
        error = errno;
        return false;
    }

    bool seek(qint64 pos, int &error) override
    {
        if (::lseek(m_fd, off_t(pos), SEEK_SET) == off_t(pos))
            return true;
        error = errno;
        return false;
    }

    qint64 size() const override { return m_size; }

private:
    int m_fd;
    qint64 m_size;
};
}

int openRegularFile(const FileName &fileName)
{
    const QByteArray &name = fileName.native();
    struct stat named = {};
    if (name.isEmpty() || ::stat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode))
        return -1;
    // O_NONBLOCK: should a FIFO be swapped in after the stat, the open still returns at once, and
    // the check below refuses it.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat opened = {};
    // Device and inode together identify a file, so a name that came to mean another file between
    // the two checks is refused, even if that one is regular too.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev
        || opened.st_ino != named.st_ino) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<ByteSource> openRegularSource(const FileName &name)
{
    const int fd = openRegularFile(name);
    if (fd < 0)
        return nullptr;
    // The size is taken once here; size() keeps giving it even if the file grows later.
    struct stat st = {};
    ::fstat(fd, &st);
    return std::make_unique<FileSource>(fd, qint64(st.st_size));
}
