#include "link/SerialLink.h"
#include "link/SerialPortBackend.h"

#include <windows.h>

namespace {
// At 150 baud a character takes 66.7 ms: a write may wait behind what is still leaving the line
// (the 4 bytes of "WAVE"), never for ever.
constexpr DWORD WriteTimeoutPerByteMs = 67;
constexpr DWORD WriteTimeoutExtraMs = 1000;

// A COM port through the Win32 communications functions, opened for exclusive use and only written.
class WinSerialPort : public SerialPortBackend
{
public:
    ~WinSerialPort() override { close(); }

    Open open(const QString &path) override;
    bool isOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
    void close() override;
    void write(const QByteArray &bytes) override;
    void clearOutput() override { ::PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR); }
    std::optional<qint32> outputSpeed() const override;
    bool lineLost() const override;

private:
    bool setUp(bool withSpeed);

    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

SerialPortBackend::Open WinSerialPort::open(const QString &path)
{
    // "COM3" is opened through the device namespace, which also reaches COM10 and above.
    const QString device = path.startsWith(QLatin1String("\\\\")) ? path : QStringLiteral("\\\\.\\") + path;
    // Nothing is ever read, but Wine refuses GetCommState and SetCommState (error 5) on a handle
    // opened for writing only.
    m_handle = ::CreateFileW(reinterpret_cast<const wchar_t *>(device.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (m_handle == INVALID_HANDLE_VALUE) {
        switch (::GetLastError()) {
        case ERROR_ACCESS_DENIED: // Windows' answer for a port another program has open
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
            return Open::InUse;
        default:
            return Open::Missing;
        }
    }
    ::SetupComm(m_handle, 4096, 6000);
    // A driver that refuses 150 baud still gets the line format; the speed it kept is read back
    // before a transfer and turns it down.
    if (!setUp(true) && !setUp(false)) {
        close();
        return Open::Missing;
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD; // nothing is read; a read would return at once
    timeouts.WriteTotalTimeoutMultiplier = WriteTimeoutPerByteMs;
    timeouts.WriteTotalTimeoutConstant = WriteTimeoutExtraMs;
    ::SetCommTimeouts(m_handle, &timeouts);
    // The DCB raises them already; some drivers (and Wine on a pty) refuse these, the port is
    // usable all the same.
    ::EscapeCommFunction(m_handle, SETDTR);
    ::EscapeCommFunction(m_handle, SETRTS);
    ::PurgeComm(m_handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
    return Open::Done;
}

bool WinSerialPort::setUp(bool withSpeed)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(m_handle, &dcb))
        return false;
    if (withSpeed)
        dcb.BaudRate = DWORD(SerialLink::BaudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE; // NUL bytes are data
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    return ::SetCommState(m_handle, &dcb) != 0;
}

void WinSerialPort::close()
{
    if (!isOpen())
        return;
    // Closing with unsent output would wait for it to leave the line.
    ::PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_RXCLEAR);
    ::CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

void WinSerialPort::write(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    DWORD left = DWORD(bytes.size());
    while (left > 0) {
        DWORD written = 0;
        // A write that fails (an adapter pulled out; Wine says ERROR_BAD_COMMAND after a hang-up)
        // or that times out without taking a byte loses the port.
        if (!::WriteFile(m_handle, data, left, &written, nullptr) || written == 0) {
            if (failed)
                failed();
            return;
        }
        data += written;
        left -= written;
    }
}

std::optional<qint32> WinSerialPort::outputSpeed() const
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(m_handle, &dcb))
        return std::nullopt;
    return qint32(dcb.BaudRate);
}

bool WinSerialPort::lineLost() const
{
    // A USB adapter pulled out leaves a handle on which the communications calls fail (Wine: the
    // tty behind it hung up).
    DWORD errors = 0;
    COMSTAT status{};
    return !::ClearCommError(m_handle, &errors, &status);
}
}

std::unique_ptr<SerialPortBackend> makeSerialPortBackend()
{
    return std::make_unique<WinSerialPort>();
}
