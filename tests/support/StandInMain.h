#pragma once

#include <QByteArray>
#include <QString>

// A stand-in for the main program, "travomel", first on the PATH while it lives (a shell script in
// dir): it writes down the arguments it is started with, one a line. The PATH is put back after.
class StandInMain
{
public:
    explicit StandInMain(const QString &dir);
    ~StandInMain();
    StandInMain(const StandInMain &) = delete;
    StandInMain &operator=(const StandInMain &) = delete;

    // What it was given, "--\nNAME\n"; empty until it has run.
    QString arguments() const;

private:
    QString m_args;
    QByteArray m_path;
};
