#pragma once

#include "lists/DeviceText.h"
#include "lists/PointList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Where a point's name comes from: a pattern naming columns in braces ("{route} {emplacement}"),
// else a column, else nothing.
struct NameRule
{
    int column = -1;
    QString pattern;
};

// The names of points that have none, from the caller (the library has no words of its own):
// withSpeed gets the point's speed limit as %1, numbered its number in the list.
struct UnnamedNames
{
    QString withSpeed;
    QString numbered;
};

struct WriteOptions
{
    QByteArray prefixLine; // the device file's first line, Windows-1252, without its line end
    int decimals = 4;      // 4 or 5
    int nameMax = 24;
    NameRule name;
    std::vector<int> extraColumns; // fields after the coordinates: numbers bare, texts quoted (and
                                   // a device file's texts quoted again)
    UnnamedNames unnamed;
};

// The device's records for the points of a list: 'name' TAB lat TAB lon [TAB field...] CR LF, in
// Windows-1252, coordinates in decimal degrees with a point.
class PositionsWriter
{
public:
    PositionsWriter(const PointList &list, WriteOptions options);

    const PointList &list() const { return m_list; }
    const WriteOptions &options() const { return m_options; }
    // The names in the pattern's braces that no column has.
    const QStringList &unknownNames() const { return m_unknown; }

    // The prefix line and its CR LF.
    QByteArray header() const;
    // The point's name as it is written; changes adds what it took.
    QString name(int point, TextChanges *changes = nullptr) const;
    QByteArray record(int point, TextChanges &changes) const;
    QString coordinate(double degrees) const;

private:
    struct Piece
    {
        QString text;    // literal text
        int column = -1; // or a column's cell
    };
    const PointList &m_list;
    WriteOptions m_options;
    std::vector<Piece> m_pattern;
    QStringList m_unknown;
};
