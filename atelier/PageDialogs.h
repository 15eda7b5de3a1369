#pragma once

#include <QString>

class QWidget;

// What the pages ask of the user besides their own controls.

struct FileChoice
{
    QString filter;
    bool saving = false;
    QString suffix;    // added to a name typed without one, when saving
    QString suggested; // when saving: a name, or the path saved before
};

// One dialog per choice, Qt's own, as in the main window; it opens where the last one was left
// (lastFolder, then updated). Empty when cancelled.
QString chooseAtelierFile(QWidget *parent, const FileChoice &choice, QString &lastFolder);

// A box with the workshop's title and the error icon.
void showAtelierError(QWidget *parent, const QString &text);
