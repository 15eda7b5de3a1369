/*
 * Reaches a position by starting over and reading the bytes before it into a scratch buffer, for
 * sources without a seek of their own.
 */
#include "loading/ByteSource.h"

#include <cerrno>
#include <vector>

bool ByteSource::seek(qint64 pos, int &error)
{
    if (pos < 0 || pos > size()) {
        error = EINVAL;
        return false;
    }
    if (!rewind(error))
        return false;
    std::vector<char> scrap(64 * 1024);
    while (pos > 0) {
        const qint64 got = read(scrap.data(), qMin<qint64>(pos, qint64(scrap.size())), error);
        if (got < 0)
            return false;
        // The source ended before its size() promised.
        if (got == 0) {
            error = EINVAL;
            return false;
        }
        pos -= got;
    }
    return true;
}
