/*
 * Compares two views of a page: the set of widgets that Tab can reach, gathered from its children,
 * and the order in which the window's focus chain visits them. Buddy labels are collected first,
 * because the naming check needs them.
 */
#include "tests/support/KeyboardReach.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSet>
#include <QWidget>

KeyboardReach keyboardReach(QWidget *page, QWidget *first)
{
    KeyboardReach reach;
    QSet<QWidget *> labelled;
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->buddy())
            labelled.insert(label->buddy());
    }
    QSet<QWidget *> reachable;
    for (QWidget *widget : page->findChildren<QWidget *>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(page)
            || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        reachable.insert(widget);
        const auto *button = qobject_cast<QAbstractButton *>(widget);
        if (widget->accessibleName().isEmpty() && !labelled.contains(widget) && !(button && !button->text().isEmpty()))
            reach.unnamed << widget->objectName() + QLatin1Char(' ') + QLatin1String(widget->metaObject()->className());
    }
    // Once round the focus chain.
    QWidget *widget = first;
    // The chain is circular and also passes through widgets outside the page, so only reachable
    // ones are kept. Controls sharing an object name are listed once.
    do {
        if (reachable.contains(widget) && !reach.tabOrder.contains(widget->objectName()))
            reach.tabOrder << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget && widget != first);
    return reach;
}
