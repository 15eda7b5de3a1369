/*
 * Draws a point list as a map, coloured by what the choice and the fit made of each point, with
 * the area, a scale bar and a key. One view state serves drawing and input alike: m_cosLat
 * flattens degrees to a plane, while m_centre and m_scale place that plane on the widget.
 * fitView() computes all three; zooming and moving change only the last two. setChoice() refits
 * the view, setWritten() keeps it. The list and the ticks are borrowed and must stay alive while
 * they are set.
 */
#include "atelier/PointsPicture.h"

#include "shell/FixedColours.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// Length of one degree of latitude, about 111 km; longitude is brought to the same scale by
// m_cosLat.
constexpr double KmPerDegree = MeanEarthRadiusKm * 3.14159265358979323846 / 180;
const QColor Written = FixedColours::Navy;
const QColor NoRoom{224, 128, 0};
const QColor Other{150, 150, 150};
const QColor Area{190, 20, 40};
}

PointsPicture::PointsPicture(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setAccessibleName(QStringLiteral("Carte des points"));
    setMinimumSize(200, 160);
}

void PointsPicture::setChoice(const PointList *list, const Chosen *chosen, const Choice &choice)
{
    m_list = list;
    m_chosen = chosen;
    m_around.reset();
    m_route.clear();
    if (const auto *around = std::get_if<AroundPlace>(&choice.area))
        m_around = *around;
    if (const auto *along = std::get_if<AlongRoute>(&choice.area))
        m_route = along->route;
    // One entry per point, under the list's own index. It must be filled before fitView() and
    // describe(), which both read it.
    m_taken.assign(list ? list->points.size() : 0, 0);
    if (chosen) {
        for (const int point : chosen->ranked)
            m_taken[std::size_t(point)] = 1;
    }
    fitView();
    describe();
    update();
}

void PointsPicture::setWritten(const std::vector<char> *written)
{
    m_written = written;
    describe();
    update();
}

// Longitude shrinks by the cosine of the view's middle latitude so that distances match both ways:
// at 60° the cosine is 0.5, and a degree of longitude counts for half a degree of latitude.
// Latitude is negated because screen y grows downwards.
QPointF PointsPicture::project(GeoPoint point) const
{
    return {point.lon * m_cosLat, -point.lat};
}

QPointF PointsPicture::toScreen(QPointF projected) const
{
    return (projected - m_centre) * m_scale + QPointF(width() / 2.0, height() / 2.0);
}

// The exact inverse of toScreen(); the lower bound kept on m_scale makes the division possible.
QPointF PointsPicture::fromScreen(QPointF screen) const
{
    return (screen - QPointF(width() / 2.0, height() / 2.0)) / m_scale + m_centre;
}

void PointsPicture::fitView()
{
    // Stays false for an empty list, so that a resize does not try to fit it.
    m_fitted = false;
    if (!m_list || m_list->points.empty())
        return;
    // What the choice takes, its area included; everything when it takes nothing.
    std::vector<GeoPoint> shown;
    for (std::size_t i = 0; i < m_list->points.size(); ++i) {
        if (m_taken[i])
            shown.push_back(m_list->points[i].at);
    }
    // Only the circle's north and south ends go in here. Its east and west ends need m_cosLat,
    // which is itself derived from the latitudes gathered here, so they are added further down.
    if (m_around) {
        const double dLat = m_around->radiusKm / KmPerDegree;
        shown.push_back({m_around->centre.lat - dLat, m_around->centre.lon});
        shown.push_back({m_around->centre.lat + dLat, m_around->centre.lon});
    }
    for (const GeoLine &line : m_route)
        shown.insert(shown.end(), line.begin(), line.end());
    if (shown.size() < 2) {
        for (const ListPoint &point : m_list->points)
            shown.push_back(point.at);
    }
    double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
    for (const GeoPoint &p : shown) {
        minLat = std::min(minLat, p.lat);
        maxLat = std::max(maxLat, p.lat);
        minLon = std::min(minLon, p.lon);
        maxLon = std::max(maxLon, p.lon);
    }
    // The floor of 0.05, the cosine at about 87°, keeps the division by m_cosLat bounded near the
    // poles.
    m_cosLat = std::max(0.05, std::cos((minLat + maxLat) / 2 * 3.14159265358979323846 / 180));
    if (m_around) {
        const double dLon = m_around->radiusKm / KmPerDegree / m_cosLat;
        minLon = std::min(minLon, m_around->centre.lon - dLon);
        maxLon = std::max(maxLon, m_around->centre.lon + dLon);
    }
    const QPointF a = project({maxLat, minLon}), b = project({minLat, maxLon});
    m_centre = (a + b) / 2;
    // At least 0.001 degree, about 111 m: points all on one spot would otherwise divide by zero.
    const double spanX = std::max(b.x() - a.x(), 0.001), spanY = std::max(b.y() - a.y(), 0.001);
    // The tighter direction wins. For 630 by 440 pixels and spans of 2 and 1 degrees, 600 / 2 =
    // 300 and 400 / 1 = 400, so the scale is 300 pixels per degree.
    m_scale = std::min((width() - 30) / spanX, (height() - 40) / spanY);
    // A widget smaller than the margins would give a zero or negative scale.
    m_scale = std::max(m_scale, 1e-3);
    m_fitted = true;
}

void PointsPicture::describe()
{
    if (!m_list) {
        setAccessibleDescription({});
        return;
    }
    int written = 0, taken = 0;
    for (std::size_t i = 0; i < m_taken.size(); ++i) {
        taken += m_taken[i];
        written += m_written && i < m_written->size() && (*m_written)[i];
    }
    // The max() calls keep counts from going below zero when more points are written than taken.
    // With 10 points, 4 taken and 3 written, the text says 3, 1 and 6.
    setAccessibleDescription(QStringLiteral("%1 points écrits en bleu, %2 choisis sans place en orange, %3 autres en gris")
                                 .arg(written)
                                 .arg(std::max(0, taken - written))
                                 .arg(int(m_taken.size()) - std::max(taken, written)));
}

void PointsPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_fitted stays true after a zoom or a move, so a resize returns to the fitted view.
    if (m_fitted)
        fitView();
}

void PointsPicture::paintEvent(QPaintEvent *)
{

    QPainter painter(this);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!m_list || m_list->points.empty()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ouvrez une liste de points."));
        return;
    }
    // Four pixels wider than the widget, so a dot centred just outside still shows its edge.
    const QRectF view = QRectF(rect()).adjusted(-4, -4, 4, 4);

    // The others first, a dot each, then those without room, then those written over them. The
    // many are set pixel by pixel in a picture of their own: a hundred thousand dots drawn one by
    // one took the window's thread tens of milliseconds, round ones seconds.
    QImage dots(size(), QImage::Format_ARGB32_Premultiplied);
    dots.fill(Qt::transparent);
    QPolygonF written;
    // Raw pixels go into a premultiplied image, which is right as they stand because these colours
    // are opaque.
    const QRgb other = Other.rgba(), noRoom = NoRoom.rgba();
    for (std::size_t i = 0; i < m_list->points.size(); ++i) {
        const QPointF at = toScreen(project(m_list->points[i].at));
        if (!view.contains(at))
            continue;
        if (m_written && (*m_written)[i]) {
            // Kept aside, to be drawn last and lie over the others.
            written << at;
            continue;
        }
        // At x = 50 an ordinary point covers pixels 50 and 51, one without room 49 to 51. The loop
        // bounds clip the square to the image, since points slightly outside get this far.
        const int half = m_taken[i] ? 1 : 0;
        const QRgb colour = m_taken[i] ? noRoom : other;
        const int x0 = int(at.x()) - half, y0 = int(at.y()) - half;
        for (int y = std::max(0, y0); y <= std::min(dots.height() - 1, y0 + 1 + half); ++y) {
            auto *line = reinterpret_cast<QRgb *>(dots.scanLine(y));
            for (int x = std::max(0, x0); x <= std::min(dots.width() - 1, x0 + 1 + half); ++x)
                line[x] = colour;
        }
    }
    painter.drawImage(0, 0, dots);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setBrush(Qt::NoBrush);
    if (m_around) {
        const QPointF centre = toScreen(project(m_around->centre));
        // Kilometres to degrees of latitude, then to pixels; one radius serves both axes because
        // the projection has already evened them out.
        const double radius = m_around->radiusKm / KmPerDegree * m_scale;
        painter.setPen(QPen(Area, 1.5, Qt::DashLine));
        painter.drawEllipse(centre, radius, radius);
        painter.setPen(QPen(Area, 2));
        painter.drawLine(centre - QPointF(6, 0), centre + QPointF(6, 0));
        painter.drawLine(centre - QPointF(0, 6), centre + QPointF(0, 6));
    }
    for (const GeoLine &line : m_route) {
        QPolygonF path;
        for (const GeoPoint &p : line)
            path << toScreen(project(p));
        painter.setPen(QPen(Area, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(path);
    }
    // A round pen turns each point into a disc 6 pixels wide.
    painter.setPen(QPen(Written, 6, Qt::SolidLine, Qt::RoundCap));
    painter.drawPoints(written);

    // A scale bar of a round length, about a fifth of the width.
    const double kmPerPixel = KmPerDegree / m_scale;
    const double wanted = kmPerPixel * width() / 5;
    // The power of ten at or below the wanted length; the loop then keeps its largest multiple by
    // 1, 2, 5 or 10 that still fits. For 37 km wanted, the power is 10 and the bar stands for 20
    // km.
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double length = power;
    for (const double step : {2.0, 5.0, 10.0}) {
        if (power * step <= wanted)
            length = power * step;
    }
    const double pixels = length / kmPerPixel;
    const QPointF start(12, height() - 14);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(start, start + QPointF(pixels, 0));
    painter.drawLine(start, start - QPointF(0, 5));
    painter.drawLine(start + QPointF(pixels, 0), start + QPointF(pixels, -5));
    // Below one kilometre the label turns to metres: 0.5 reads "500 m".
    const QString label = length >= 1 ? QStringLiteral("%1 km").arg(length) : QStringLiteral("%1 m").arg(length * 1000);
    painter.drawText(QPointF(start.x() + pixels + 6, start.y() + 4), label);

    // The key.
    const QFontMetrics metrics(font());
    double x = 10;
    const double y = 8 + metrics.ascent();
    for (const auto &[colour, text] : {std::pair{Written, QStringLiteral("écrits")}, std::pair{NoRoom, QStringLiteral("sans place")},
                                       std::pair{Other, QStringLiteral("autres")}}) {
        painter.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(QPointF(x + 3, y - metrics.ascent() / 2.0 + 1));
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 10, y), text);
        // Each entry advances by its text's width plus 20 pixels, 10 of them for the dot, so
        // translated or longer texts do not overlap.
        x += 20 + metrics.horizontalAdvance(text);
    }
}

void PointsPicture::zoomAbout(QPointF screen, double factor)
{
    // The place under the pointer is read before the scale changes; the centre is then solved from
    // toScreen() so that this place lands on the same pixel.
    const QPointF fixed = fromScreen(screen);
    m_scale = std::clamp(m_scale * factor, 1e-3, 1e7);
    m_centre = fixed - (screen - QPointF(width() / 2.0, height() / 2.0)) / m_scale;
    update();
}

void PointsPicture::wheelEvent(QWheelEvent *event)
{
    // Qt counts 120 for a usual wheel notch. One notch forward zooms by 1.25, one back by 0.8, and
    // fine wheels give fractions in between.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAbout(event->position(), std::pow(1.25, steps));
    event->accept();
}

void PointsPicture::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
    setFocus(Qt::MouseFocusReason);
}

void PointsPicture::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // The centre moves against the pointer, so the map follows it. Dividing by the scale turns
    // pixels into plane units, and m_dragFrom advances each time so that only the new movement
    // counts.
    m_centre -= (event->position() - m_dragFrom) / m_scale;
    m_dragFrom = event->position();
    update();
}

void PointsPicture::keyPressEvent(QKeyEvent *event)
{
    const QPointF middle(width() / 2.0, height() / 2.0);
    // Forty pixels on the screen, whatever the zoom.
    const double step = 40 / m_scale;
    switch (event->key()) {
    case Qt::Key_Plus: zoomAbout(middle, 1.25); break;
    // 0.8 is the inverse of 1.25, so minus undoes plus.
    case Qt::Key_Minus: zoomAbout(middle, 0.8); break;
    case Qt::Key_0: fitView(); update(); break;
    case Qt::Key_Left: m_centre.rx() -= step; update(); break;
    case Qt::Key_Right: m_centre.rx() += step; update(); break;
    // Up lowers y because project() negates latitude.
    case Qt::Key_Up: m_centre.ry() -= step; update(); break;
    case Qt::Key_Down: m_centre.ry() += step; update(); break;
    // Other keys go to the base class, which lets them travel on to the parent.
    default: QWidget::keyPressEvent(event);
    }
}
