/*
 * Presents a point list as a table whose rows follow the choice, not the file. Two arrays tie rows
 * and points together, each the inverse of the other: m_order gives the point of a row,
 * m_rowOfPoint the row of a point. The list, the choice and the ticks are borrowed pointers, which
 * their owner must keep alive while they are set here. Ticking a box changes nothing in the model;
 * it only asks the owner, through tickChanged.
 */
#include "atelier/PointsModel.h"

#include "atelier/PositionsTexts.h"

#include <cmath>

// Ranked points come first, the rest follow in list order. With 5 points and ranked {3, 1},
// m_order is {3, 1, 0, 2, 4} and m_rowOfPoint is {2, 1, 3, 0, 4}. Without a list or a choice the
// table is empty.
void PointsModel::setChoice(const PointList *list, const Chosen *chosen, int detailColumn)
{
    beginResetModel();
    m_list = list;
    m_chosen = chosen;
    m_detailColumn = detailColumn;
    m_order.clear();
    m_rowOfPoint.clear();
    if (list && chosen) {
        const std::size_t count = list->points.size();
        std::vector<char> taken(count, 0);
        m_order.reserve(count);
        // Needs valid points, each at most once: a repeated one would get two rows and break the
        // inverse.
        for (const int point : chosen->ranked) {
            m_order.push_back(point);
            taken[std::size_t(point)] = 1;
        }
        for (std::size_t point = 0; point < count; ++point) {
            if (!taken[point])
                m_order.push_back(int(point));
        }
        m_rowOfPoint.resize(count);
        for (std::size_t row = 0; row < m_order.size(); ++row)
            m_rowOfPoint[std::size_t(m_order[row])] = int(row);
    }
    endResetModel();
}

void PointsModel::setWritten(std::shared_ptr<const PositionsWriter> writer, const std::vector<char> *written)
{
    m_writer = std::move(writer);
    m_written = written;
    // An empty table has no last row to name. The range stops at Name because the later columns do
    // not depend on the fit.
    if (!m_order.empty())
        emit dataChanged(index(0, Tick), index(int(m_order.size()) - 1, Name));
}

int PointsModel::rowOf(int point) const
{
    return point >= 0 && std::size_t(point) < m_rowOfPoint.size() ? m_rowOfPoint[std::size_t(point)] : -1;
}

int PointsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : int(m_order.size());
}

int PointsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PointsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_list)
        return {};
    const int point = m_order[std::size_t(index.row())];
    const ListPoint &at = m_list->points[std::size_t(point)];
    const bool written = m_written && (*m_written)[std::size_t(point)];
    if (index.column() == Tick) {
        if (role == Qt::CheckStateRole)
            return written ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole)
            return written ? QStringLiteral("écrit") : QStringLiteral("non écrit");
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() != Name)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case Name:
        return m_writer ? m_writer->name(point) : QString();
    case Latitude:
        return QString::number(at.at.lat, 'f', 5);
    case Longitude:
        return QString::number(at.at.lon, 'f', 5);
    case Detail:
        // Distances come before the chosen column, and the row's line is the last resort.
        // distanceKm is indexed by point, not by rank; a NaN in it gives a blank cell.
        if (m_chosen && !m_chosen->distanceKm.empty()) {
            // A route's corridor is a km or two wide: hundreds of metres matter there.
            const double km = m_chosen->distanceKm[std::size_t(point)];
            const int decimals = m_chosen->order == WrittenOrder::AlongRoute ? 2 : 1;
            return std::isnan(km) ? QString() : QString::number(km, 'f', decimals);
        }
        if (m_detailColumn >= 0)
            return m_list->table.cell(at.row, m_detailColumn).toString();
        return m_list->table.line(at.row);
    default:
        return {};
    }
}

QVariant PointsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Tick: return QStringLiteral("Écrit");
    case Name: return QStringLiteral("Nom écrit");
    case Latitude: return QStringLiteral("Latitude");
    case Longitude: return QStringLiteral("Longitude");
    case Detail:
        if (m_chosen && m_chosen->order == WrittenOrder::AlongRoute)
            return QStringLiteral("Écart (km)");
        if (m_chosen && m_chosen->order == WrittenOrder::Nearest)
            return QStringLiteral("Distance (km)");
        if (m_list && m_detailColumn >= 0)
            return columnLabel(*m_list, m_detailColumn);
        return m_list && m_list->format == ListFormat::GeoJson ? QStringLiteral("Entité") : QStringLiteral("Ligne");
    default:
        return {};
    }
}

Qt::ItemFlags PointsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Without this flag the default delegate ignores clicks on the box and setData() is not
    // reached.
    if (index.column() == Tick)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool PointsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != Tick || role != Qt::CheckStateRole)
        return false;
    // The box keeps its old state until setWritten() brings new ticks, so a tick the page does not
    // grant never shows.
    emit tickChanged(m_order[std::size_t(index.row())], value.toInt() == Qt::Checked);
    return true;
}
