#include "link/PortResolver.h"

#include <windows.h>

#include <iterator>

namespace {
// The system's list of serial ports, read afresh: an adapter plugged in after start-up is found
// by the next open.
QList<PortResolver::ListedPort> listedPorts()
{
    QList<PortResolver::ListedPort> listed;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return listed; // no port at all: the key is made with the first one
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = DWORD(std::size(name));
        wchar_t data[64];
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE *>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue; // a value too long for a port's name is none
        // The data need not end with a NUL.
        size_t length = dataBytes / sizeof(wchar_t);
        while (length > 0 && data[length - 1] == L'\0')
            --length;
        listed.append({QString::fromWCharArray(name, int(nameLength)), QString::fromWCharArray(data, int(length))});
    }
    ::RegCloseKey(key);
    return listed;
}
}

QString PortResolver::devicePath(const QString &commPort) const
{
    return choosePort(listedPorts(), commPort);
}

QString PortResolver::describe(const QString &devicePath) const
{
    for (const ListedPort &entry : listedPorts()) {
        if (entry.port.trimmed().compare(devicePath, Qt::CaseInsensitive) == 0)
            return describeListed(entry.device);
    }
    return {};
}

PortResolver::Uart PortResolver::probeUart(const QString &, const QString &)
{
    return Uart::Unknown;
}
