// Prints where the window's controls stand, so the end-to-end test can click at their centres:
// one line per control, "name x y", the centre in the window's own coordinates. Built for Windows
// too (tests/windows), where the Windows style and fonts lay the window out.
//
// "layout_probe dialog FOLDER": the file dialog as the window opens it (French, Positions filter)
// on FOLDER, once read: "dialog width height", then "row NAME x y" for each row listed and "open
// x y" for its Ouvrir button, in the dialog's own coordinates.
#include "shell/OpenDialog.h"
#include "shell/Startup.h"
#include "shell/Unit1.h"
#include "tests/support/OffThePorts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {
void printAt(const QByteArray &what, const QWidget *widget, const QPoint &at, const QWidget *window)
{
    const QPoint c = widget->mapTo(window, at);
    std::printf("%s %d %d\n", what.constData(), c.x(), c.y());
}

int dialogLayout(TForm1 &form, const QString &folder)
{
    OpenDialog dialog(&form, QStringLiteral("Texte (*.TXT)|*.TXT"), QString());
    dialog.setDirectory(folder);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    const auto *view = dialog.findChild<QAbstractItemView *>(
        QLatin1String(dialog.viewMode() == QFileDialog::Detail ? "treeView" : "listView"));
    const auto *open = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
    // What the folder reader brings comes in a moment.
    if (!QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) > 0; }, 5000))
        std::fputs("layout_probe: the dialog lists nothing in that folder\n", stderr);
    QTest::qWait(300);
    std::printf("dialog %d %d\n", dialog.width(), dialog.height());
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        printAt("row " + index.data().toString().toUtf8(), view->viewport(), view->visualRect(index).center(), &dialog);
    }
    printAt("open", open, open->rect().center(), &dialog);
    return 0;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool dialog = argc == 3 && QByteArray(argv[1]) == "dialog";
    // As the program shows it: in French.
    if (dialog)
        installFrenchTranslation(app);
    TForm1 form;
    keepOffThePorts(form); // only the layout is wanted
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    if (dialog)
        return dialogLayout(form, QString::fromLocal8Bit(argv[2]));
    auto *pages = form.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    for (int i = 0; i < pages->count(); ++i) {
        const QPoint c = pages->tabBar()->mapTo(&form, pages->tabBar()->tabRect(i).center());
        std::printf("tab%d %d %d\n", i, c.x(), c.y());
    }
    for (const char *name : {"RadioButton1", "RadioButton2", "envcmd", "Button2", "Memo1", "PlayButton", "sdposcmd",
                             "Button3", "Memo2"}) {
        const QWidget *w = form.findChild<QWidget *>(QLatin1String(name));
        if (!w)
            return 1;
        const QPoint c = w->mapTo(&form, w->rect().center());
        std::printf("%s %d %d\n", name, c.x(), c.y());
    }
    return 0;
}
