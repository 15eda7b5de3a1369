#pragma once

namespace Ui {
class TForm1;
}
class QWidget;

// How the window looks and is walked with the keyboard: its frame, fonts and icon, the fixed
// colours, the help text, the Quitter page's picture, the Play icon and the tab order. Nothing
// here acts on the device or on a file.
void dressForm(QWidget *form, Ui::TForm1 &ui);
