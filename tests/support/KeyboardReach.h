#pragma once

#include <QStringList>

class QWidget;

// What the keyboard reaches in page: its controls with Tab focus that show, and among them those that
// say nothing of what they are (no accessible name, no label that is their buddy, no button text),
// as "objectName ClassName"; the reachable controls' object names in Tab order from first, once each.
struct KeyboardReach
{
    QStringList unnamed;
    QStringList tabOrder;
};
KeyboardReach keyboardReach(QWidget *page, QWidget *first);
