#pragma once

#include "loading/FileName.h"

#include <QFileDialog>

// The file dialog both loaders open ("OpenDlg"): Qt's own, the same on every desktop, in French
// where Qt's translation is installed, with one filter, opening on the name given. Beside what
// Qt's folder model lists, it lists the files that model leaves out (on Unix, names that are not
// UTF-8), shown decoded as on the command line, and the file chosen comes back by its own bytes.
class OpenDialog : public QFileDialog
{
public:
    // filter: "description|pattern", as the loaders write it; lastName: the name chosen last, or empty.
    OpenDialog(QWidget *parent, const QString &filter, const QString &lastName);

    // After exec() returned Accepted: the file chosen or typed; empty if there is none.
    // (::FileName: QFileDialog has a label of that name.)
    ::FileName chosenFile() const;
};
