#include "shell/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QStringList>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdio>

#include <windows.h>
#include <shellapi.h>

namespace {
bool usable(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A console takes UTF-16 as it is, whatever its code page; a pipe or a file gets the same UTF-8
// bytes as on Linux.
void writeText(HANDLE handle, const QString &text)
{
    if (text.isEmpty())
        return;
    DWORD mode = 0;
    DWORD written = 0;
    if (::GetConsoleMode(handle, &mode)) {
        ::WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    ::WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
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

bool printToConsole(const QString &out, const QString &err)
{
    if (out.isEmpty() && err.isEmpty())
        return true;
    // Streams the starter redirected (a pipe, a file) come first; a program of the GUI subsystem
    // started from a console has none, and reaches that console by attaching to it.
    HANDLE outHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE errHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    const bool redirected = (out.isEmpty() || usable(outHandle)) && (err.isEmpty() || usable(errHandle));
    if (!redirected) {
        if (!::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) {
            ::FreeConsole();
            return false;
        }
        if (!usable(outHandle))
            outHandle = console;
        if (!usable(errHandle))
            errHandle = console;
        // The C streams too, for whatever the program writes later.
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    writeText(outHandle, out);
    writeText(errHandle, err);
    return true;
}

// Nothing to choose nor reopen: Qt's Windows platform is the only one, and a program of the GUI
// subsystem is started without standard descriptors as a rule. No session bus either.
bool waylandReachable() { return false; }
bool waylandPluginInstalled(const QByteArray &) { return false; }
bool x11Reachable() { return false; }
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

void installFrenchTranslation(QApplication &app)
{
    // The program's folder holds its own translations/ (a deployed program has no Qt prefix).
    auto *translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_fr");
    if (translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))
        || translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}
