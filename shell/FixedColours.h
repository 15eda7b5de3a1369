#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>

// The window keeps the classic colours it was drawn with, whatever the desktop's colour scheme:
// its text is black, so its faces stay light. Each colour that is fixed has its partner fixed
// with it, so no page ends up with the theme's text on a fixed background or the reverse.
namespace FixedColours {
inline const QColor BtnFace{240, 240, 240};
inline const QColor Window{255, 255, 255};
inline const QColor ScrollBar{200, 200, 200};
inline const QColor GrayText{109, 109, 109};
inline const QColor Highlight{0, 120, 215};
inline const QColor Navy{0, 0, 128};
}

// Button faces and the form in clBtnFace, text boxes white, all text black, greyed text grey.
QPalette classicPalette();

class QWidget;
// Gives the window the classic palette. Qt does not hand a palette down to a widget under a style
// sheet (nor to its children), so those get it set on them. Call once the style sheets are in
// place and before any widget sets colours of its own.
void applyClassicPalette(QWidget *window);

// The Play triangle drawn in the button's own text colours, so it shows on its face in any theme
// (an icon theme's triangle is made for the theme's faces, not for ours).
QIcon playIcon(const QPalette &palette);
