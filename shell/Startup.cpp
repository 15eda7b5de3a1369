/*
 * Takes a program from its raw command line to a running QApplication in three ordered steps:
 * constructor, beforeApplication, withApplication. The second keeps the answer and whether a
 * console took it; the third reads both to decide on a message box. A status returned by either
 * ends main(), nullopt lets it go on.
 */
#include "shell/Startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

Startup::Startup(const char *program, int argc, char *argv[])
    : m_program(program)
{
    reopenClosedStandardDescriptors();
    m_arguments = commandLineArguments(argc, argv);
}

std::optional<int> Startup::beforeApplication(const ConsoleAnswer &answer)
{
    m_answer = answer;
    // Printed before anything else, so the answers need no display.
    const ConsolePrint print = printToConsole(answer.out, answer.err);
    m_printed = print.console;
    if (!print.written) {
        // As coreutils do: an answer that did not reach its reader is a failure, and says so.
        const QString why = print.diskFull ? QStringLiteral("aucun espace disponible sur le périphérique")
                                           : QStringLiteral("code d'erreur %1").arg(print.systemError);
        printToConsole({}, QStringLiteral("%1 : erreur d'écriture : %2\n").arg(QString::fromUtf8(m_program), why));
        // An exit code of 0 becomes 1 here, while 2 stays 2. An answer that does not end the
        // program lets start-up go on despite the failed write.
        if (answer.exit)
            return answer.exitCode != 0 ? answer.exitCode : 1;
    }
    // With no console, even an exiting answer goes on: a platform is still needed for
    // withApplication to show it in a box and return its code.
    if (answer.exit && m_printed)
        return answer.exitCode;

    // The bus first: a platform tried out in a child must not wait on it either.
    leaveOutSilentSessionBus();
    if (!choosePlatform()) {
        printToConsole({}, QString::fromUtf8(noDisplayLine(m_program)));
        return 1;
    }
    return std::nullopt;
}

std::optional<int> Startup::withApplication(QApplication &app)
{
    applySystemLook();
    // Before the box below, so that its button is already in French.
    installFrenchTranslation(app);
    if (!m_printed) {
        const bool failed = m_answer.exitCode != 0 || !m_answer.err.isEmpty();
        QMessageBox box(failed ? QMessageBox::Critical : QMessageBox::NoIcon, QApplication::applicationName(),
                        (m_answer.out + m_answer.err).trimmed(), QMessageBox::Ok);
        box.exec();
        if (m_answer.exit)
            return m_answer.exitCode;
    }
    return std::nullopt;
}

QByteArray noDisplayLine(const QByteArray &program)
{
    return program + " : aucun affichage graphique (ni X11 ni Wayland) ; "
                     "lancez le programme depuis une session de bureau.\n";
}

void installFrenchTranslation(QApplication &app)
{
    // Parented to app, since installTranslator takes no ownership; deleted at once when neither
    // folder has the file.
    auto *translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_fr");
    if (translator->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"))
        || translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    else
        delete translator;
}
