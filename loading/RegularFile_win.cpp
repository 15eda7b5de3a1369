#include "loading/RegularFile.h"

#include <QDir>
#include <QStringList>

#include <windows.h>

namespace {
// A name the system takes for a device whatever folder it stands in: "COM1.wav" opens the serial
// port, "CON.txt" the console. Case, an extension, trailing dots and spaces make no difference.
bool isReservedDeviceName(const QString &path)
{
    QString base = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    while (base.endsWith(QLatin1Char('.')) || base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    qsizetype end = 0;
    while (end < base.size() && base.at(end) != QLatin1Char('.') && base.at(end) != QLatin1Char(':'))
        ++end;
    QString stem = base.left(end).toUpper();
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    static const QStringList Fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (Fixed.contains(stem))
        return true;
    // COM0-9 and LPT0-9, and the superscript digits the system counts as digits there.
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        const QChar digit = stem.at(3);
        return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9)
            || digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

// "\\.\COM1", "\\.\pipe\x", "\\?\GLOBALROOT\Device\...": the device namespace. Only the long forms
// of ordinary paths ("\\?\C:\", "\\?\UNC\") lead to files.
bool isDevicePath(const QString &path)
{
    if (path.startsWith(QLatin1String("\\\\.\\")))
        return true;
    if (!path.startsWith(QLatin1String("\\\\?\\")))
        return false;
    const QString rest = path.mid(4);
    const bool drive = rest.size() >= 3 && rest.at(0).isLetter() && rest.at(1) == QLatin1Char(':')
        && rest.at(2) == QLatin1Char('\\');
    return !drive && !rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive);
}

class FileSource final : public ByteSource
{
public:
    FileSource(HANDLE handle, qint64 size)
        : m_handle(handle)
        , m_size(size)
    {
    }
    ~FileSource() override { ::CloseHandle(m_handle); }

    qint64 read(char *data, qint64 max, int &error) override
    {
        DWORD got = 0;
        const DWORD wanted = DWORD(qMin<qint64>(max, 1 << 30));
        if (::ReadFile(m_handle, data, wanted, &got, nullptr))
            return qint64(got);
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF)
            return 0;
        error = int(code);
        return -1;
    }

    bool rewind(int &error) override
    {
        LARGE_INTEGER start = {};
        if (::SetFilePointerEx(m_handle, start, nullptr, FILE_BEGIN))
            return true;
        error = int(::GetLastError());
        return false;
    }

    bool seek(qint64 pos, int &error) override
    {
        LARGE_INTEGER to = {};
        to.QuadPart = pos;
        if (::SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN))
            return true;
        error = int(::GetLastError());
        return false;
    }

    qint64 size() const override { return m_size; }

private:
    HANDLE m_handle;
    qint64 m_size;
};
}

std::unique_ptr<ByteSource> openRegularSource(const FileName &name)
{
    const QString path = QDir::toNativeSeparators(name.shown());
    // Refused by name, before any open: opening a device is already acting on it.
    if (path.isEmpty() || isDevicePath(path) || isReservedDeviceName(path))
        return nullptr;
    // Others may read it meanwhile, not change it: the file checked is the file read.
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                                        FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info = {};
    LARGE_INTEGER size = {};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !::GetFileSizeEx(handle, &size)) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<FileSource>(handle, qint64(size.QuadPart));
}
