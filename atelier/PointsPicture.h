#pragma once

#include "lists/Choice.h"

#include <QPointF>
#include <QWidget>

#include <optional>

// The list's points drawn flat (longitude scaled by the cosine of the middle latitude): those
// written, those the choice took that did not fit, the others; the centre and its radius or the
// route; a scale bar. The wheel zooms about the pointer, a drag moves the view; from the
// keyboard, + and - zoom, the arrows move, 0 shows everything again. No map under it: the program
// works without a network.
class PointsPicture : public QWidget
{
    Q_OBJECT

public:
    explicit PointsPicture(QWidget *parent = nullptr);

    // The list and the choice; the view is fitted to what the choice takes.
    void setChoice(const PointList *list, const Chosen *chosen, const Choice &choice);
    // Which points are written (one flag per point).
    void setWritten(const std::vector<char> *written);

    QSize sizeHint() const override { return {360, 300}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointF project(GeoPoint point) const;
    QPointF toScreen(QPointF projected) const;
    QPointF fromScreen(QPointF screen) const;
    void fitView();
    void zoomAbout(QPointF screen, double factor);
    void describe();

    const PointList *m_list = nullptr;
    const Chosen *m_chosen = nullptr;
    const std::vector<char> *m_written = nullptr;
    std::vector<char> m_taken;
    std::optional<AroundPlace> m_around;
    std::vector<GeoLine> m_route;
    double m_cosLat = 1;
    QPointF m_centre;     // projected, at the widget's centre
    double m_scale = 1;   // pixels per projected degree
    bool m_fitted = false;
    QPointF m_dragFrom;
};
