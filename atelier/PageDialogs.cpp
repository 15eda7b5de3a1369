/*
 * Asks for a file through one dialog set up to open or to save, and shows errors in a modal box;
 * both block until the user answers. The caller keeps lastFolder between calls.
 */
#include "atelier/PageDialogs.h"

#include "atelier/AtelierWindow.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

QString chooseAtelierFile(QWidget *parent, const FileChoice &choice, QString &lastFolder)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(choice.saving ? QStringLiteral("SaveDlg") : QStringLiteral("OpenDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(choice.saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(choice.saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(choice.filter);
    // An absolute suggestion already takes the dialog to its own folder through selectFile();
    // setting lastFolder afterwards would move it away.
    const bool savedBefore = choice.saving && QFileInfo(choice.suggested).isAbsolute();
    if (choice.saving) {
        dialog.setDefaultSuffix(choice.suffix);
        dialog.selectFile(choice.suggested);
    }
    if (!lastFolder.isEmpty() && !savedBefore)
        dialog.setDirectory(lastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().first();
    // Reached only on acceptance, so cancelling leaves the remembered folder alone.
    lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void showAtelierError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(AtelierTitle), text, QMessageBox::Ok, parent);
    box.exec();
}
