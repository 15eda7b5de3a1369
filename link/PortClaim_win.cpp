#include "link/PortClaim.h"

#include <windows.h>

namespace {
// A named mutex per port, in the namespace all sessions share: it exists while some program of
// ours holds the port open, and goes with the last handle, also when that program dies.
class WinPortClaim : public PortClaim
{
public:
    ~WinPortClaim() override { release(); }

    bool take(const QString &path) override;
    void release() override;

private:
    HANDLE m_mutex = nullptr;
};

bool WinPortClaim::take(const QString &path)
{
    release();
    // "COM3" or "\\.\COM3": one name per port, whatever the case.
    const QString port = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1).toUpper();
    const QString name = QStringLiteral("Global\\Travomel.port.") + port;
    const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
    if (!mutex) {
        // Made by another account's copy, which this one may not open; anything else leaves the
        // port to the system.
        return ::GetLastError() != ERROR_ACCESS_DENIED;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    m_mutex = mutex;
    return true;
}

void WinPortClaim::release()
{
    if (m_mutex)
        ::CloseHandle(m_mutex);
    m_mutex = nullptr;
}
}

std::unique_ptr<PortClaim> makePortClaim()
{
    return std::make_unique<WinPortClaim>();
}
