#pragma once

#include "lists/DeviceBudget.h"

#include <QAbstractTableModel>

#include <memory>

// The points of a list as the Positions page shows them: those the choice takes first (in its
// rank), then the others; each with its tick (written or not), its name as it will be written,
// its coordinates, and its distance or the chosen column. Ticking a point asks the page to keep it
// in or out.
class PointsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Tick, Name, Latitude, Longitude, Detail, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // A new choice: the rows are put in its order. detailColumn: the list's column to show when
    // there is no distance (-1: the row's line).
    void setChoice(const PointList *list, const Chosen *chosen, int detailColumn);
    // A new fit or new names: the ticks and names change in place.
    void setWritten(std::shared_ptr<const PositionsWriter> writer, const std::vector<char> *written);

    int pointAt(int row) const { return m_order[std::size_t(row)]; }
    int rowOf(int point) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void tickChanged(int point, bool written);

private:
    const PointList *m_list = nullptr;
    const Chosen *m_chosen = nullptr;
    int m_detailColumn = -1;
    std::vector<int> m_order;
    std::vector<int> m_rowOfPoint;
    std::shared_ptr<const PositionsWriter> m_writer;
    const std::vector<char> *m_written = nullptr;
};
