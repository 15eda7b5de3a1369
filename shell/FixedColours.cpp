/*
 * Builds one light palette with the same roles set for active, inactive and disabled widgets, and
 * spreads it over a window. The Play icon is drawn from whatever palette it is given, so it
 * follows the button text colours set here.
 */
#include "shell/FixedColours.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

QPalette classicPalette()
{
    using namespace FixedColours;
    // Qt derives the bevel shades (light, mid, dark, shadow) from the face.
    QPalette palette(BtnFace, BtnFace);
    // Each group is set explicitly: greyed widgets differ in text, base and highlight, while
    // inactive ones look the same as active ones.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool greyed = group == QPalette::Disabled;
        const QColor text = greyed ? GrayText : QColor(Qt::black);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, greyed ? BtnFace : Window);
        palette.setColor(group, QPalette::AlternateBase, BtnFace);
        palette.setColor(group, QPalette::Highlight, greyed ? GrayText : Highlight);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, GrayText);
        palette.setColor(group, QPalette::BrightText, Qt::white);
    }
    return palette;
}

void applyClassicPalette(QWidget *window)
{
    const QPalette classic = classicPalette();
    window->setPalette(classic);
    for (QWidget *styled : window->findChildren<QWidget *>()) {
        // styleSheet() returns only the widget's own sheet, not an inherited one, hence the inner
        // loop over its descendants.
        if (styled->styleSheet().isEmpty())
            continue;
        styled->setPalette(classic);
        for (QWidget *widget : styled->findChildren<QWidget *>())
            widget->setPalette(classic);
    }
}

namespace {
QPixmap triangle(const QColor &colour, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A fifth of the side is left as margin: at 16 pixels the corners are (3.2, 3.2), (12.8, 8)
    // and (3.2, 12.8).
    const double m = side * 0.2;
    QPainterPath path;
    path.moveTo(m, m);
    path.lineTo(side - m, side / 2.0);
    path.lineTo(m, side - m);
    path.closeSubpath();
    painter.fillPath(path, colour);
    return pixmap;
}
}

QIcon playIcon(const QPalette &palette)
{
    QIcon icon;
    // Several sizes let QIcon pick a close one, and the Disabled pixmap keeps Qt from making its
    // own greyed version.
    for (int side : {16, 24, 32}) {
        icon.addPixmap(triangle(palette.color(QPalette::Active, QPalette::ButtonText), side), QIcon::Normal);
        icon.addPixmap(triangle(palette.color(QPalette::Disabled, QPalette::ButtonText), side), QIcon::Disabled);
    }
    return icon;
}
