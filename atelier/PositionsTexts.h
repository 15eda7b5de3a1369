#pragma once

#include "lists/Choice.h"
#include "lists/DeviceBudget.h"
#include "lists/ListReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the Positions page and the positions command say, in the same words: the window shows these
// lines, the command prints them.

// 7954 as "7 954".
QString grouped(qint64 number);

// A source that could not be read, named as shown.
QString readFailureText(const ListRead &read, const QString &shown);
// How the source was read: its format, encoding and number of points; how its coordinates'
// columns were judged where it has no header.
QStringList sourceLines(const PointList &list, const QString &shown);
// "4 lignes écartées", and one line per row: "ligne 12 : pas de coordonnées".
QString leftOutCountLine(const PointList &list);
QString leftOutLine(const PointList &list, const LeftOutRow &row);
// What the choice took: "Autour de 45.7640, 4.8357, dans un rayon de 30 km : 917 points".
QString choiceLine(const PointList &list, const Choice &choice, const Chosen &chosen, const QString &routeName);
// "187 positions — 7 954 / 8 192 octets"
QString budgetLine(const Fit &fit);
// The farthest points the device had no room for; empty when none.
QString overflowLine(const Fit &fit);
// What writing changed in the names and fields; empty when nothing.
QString changesLine(const TextChanges &changes);
// Why nothing can be written for this choice; empty when something can.
QString fitFailureText(const Fit &fit, const QString &prefixSource);

// A column as the user knows it: its header, else its role, else its number.
QString columnLabel(const PointList &list, int column);
// A column named by its label, its header (case and accents aside) or its number from 1; -1.
int findColumn(const PointList &list, const QString &name);

// Names for points that have none, and the example's prefix line.
UnnamedNames unnamedNames();
QByteArray examplePrefixLine();
// Write options for a freshly read list: its name column, the example's prefix line.
WriteOptions defaultWriteOptions(const PointList &list);
