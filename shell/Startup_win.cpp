#include "shell/Startup.h"

#include <QApplication>
#include <QStringList>
#include <QStyleFactory>

#include <cstdio>

#include <windows.h>
#include <shellapi.h>

namespace {
bool usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A console takes UTF-16 as it is, whatever its code page; a pipe or a file gets the same UTF-8
// bytes as on Linux. 0, or the system's error.
DWORD writeText(HANDLE handle, const QString &text)
{
    if (text.isEmpty())
        return 0;
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(handle, &mode))
        return ::WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr) ? 0 : ::GetLastError();
    const QByteArray bytes = text.toUtf8();
    if (!::WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr))
        return ::GetLastError();
    return written == DWORD(bytes.size()) ? 0 : ERROR_HANDLE_DISK_FULL;
}
}

QByteArrayList commandLineArguments(int, char *[])
{
    // argv is in the ANSI code page, which cannot hold every name: the wide command line can.
    QByteArrayList arguments;
    int count = 0;
    LPWSTR *wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]).toUtf8();
    ::LocalFree(wide);
    return arguments;
}

ConsolePrint printToConsole(const QString &out, const QString &err)
{
    ConsolePrint print;
    if (out.isEmpty() && err.isEmpty())
        return print;
    // Streams the starter redirected (a pipe, a file) come first; a program of the GUI subsystem
    // started from a console has none, and reaches that console by attaching to it.
    HANDLE outHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE errHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    const bool redirected = (out.isEmpty() || usable(outHandle)) && (err.isEmpty() || usable(errHandle));
    if (!redirected) {
        print.console = ::AttachConsole(ATTACH_PARENT_PROCESS);
        if (!print.console)
            return print;
        const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) {
            ::FreeConsole();
            print.console = false;
            return print;
        }
        if (!usable(outHandle))
            outHandle = console;
        if (!usable(errHandle))
            errHandle = console;
        // The C streams too, for whatever the program writes later.
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    DWORD error = writeText(outHandle, out);
    if (const DWORD onErr = writeText(errHandle, err); error == 0)
        error = onErr;
    print.written = error == 0;
    print.diskFull = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
    print.systemError = long(error);
    return print;
}

// Nothing to choose nor reopen: Qt's Windows platform is the only one, and a program of the GUI
// subsystem is started without standard descriptors as a rule. No session bus either.
bool choosePlatform() { return true; }
void reopenClosedStandardDescriptors() {}
void leaveOutSilentSessionBus() {}

void applySystemLook()
{
    // The themed Windows style when its plugin ships beside the program, else Qt's built-in one.
    const QStringList styles = QStyleFactory::keys();
    for (const QString &name : {QStringLiteral("windowsvista"), QStringLiteral("Windows")}) {
        if (styles.contains(name, Qt::CaseInsensitive)) {
            QApplication::setStyle(name);
            return;
        }
    }
}
