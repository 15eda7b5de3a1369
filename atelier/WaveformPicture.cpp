/*
 * Draws a sound's envelope with the kept part over it, and turns mouse, wheel and key input into
 * changes of that part or of the stretch in view. Positions are held as samples; xOf() turns them
 * into pixels and sampleAt() turns pixels back, both from m_viewStart and m_viewLength. User
 * changes go through edit(), which clamps them and emits selectionEdited(), while setSelection()
 * takes the page's part as given and stays silent. A drag runs from press through move to release,
 * with m_drag and m_anchor kept in between. Until setSound() gives a sound, input changes neither
 * part nor view.
 */
#include "atelier/WaveformPicture.h"

#include "atelier/SoundTexts.h"
#include "shell/FixedColours.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
const QColor Wave = FixedColours::Navy;
const QColor Outside{150, 150, 160};
const QColor Kept{255, 222, 120};
const QColor Edge{190, 20, 40};
// How near an edge, in pixels, a press takes the edge rather than the part.
constexpr double EdgeGrip = 5;
// Taken off the bottom of the widget by waveArea(), so the wave and the ruler never overlap.
constexpr int RulerHeight = 18;
}

WaveformPicture::WaveformPicture(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // over an edge.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Forme d'onde du son et partie gardée"));
    setToolTip(QStringLiteral("Glissez la partie gardée ou l'un de ses bords ; un clic ailleurs l'y déplace.\n"
                              "Clavier : flèches pour la déplacer, Maj+flèches pour sa fin, Ctrl pour de grands pas,\n"
                              "Début et Fin ; + et - ou la molette zooment, 0 montre tout le son."));
}

// The scan is kept by pointer and read at each paint, so it must stay alive until another call
// replaces it. The part is emptied without a signal, and a drag in progress is dropped so that its
// old anchor can't edit the new sound.
void WaveformPicture::setSound(const SoundScan *scan, int rate)
{
    m_scan = scan;
    m_rate = rate;
    m_total = scan ? samplesAt(scan->source, rate) : 0;
    m_selection = {};
    m_drag = Drag::None;
    showAll();
}

// The part is not clamped here, so it must already fit the sound. As nothing is emitted, a handler
// of selectionEdited() can call this without starting a loop.
void WaveformPicture::setSelection(Selection selection)
{
    m_selection = selection;
    keepInView();
    describe();
    update();
}

qint64 WaveformPicture::longestFrom(qint64 start) const
{
    return std::clamp<qint64>(m_total - start, 0, DeviceSamplesMax);
}

QRectF WaveformPicture::waveArea() const
{
    // One pixel is left on each side for the focus frame.
    return QRectF(rect()).adjusted(1, 1, -1, -1 - RulerHeight);
}

double WaveformPicture::xOf(qint64 sample) const
{
    const QRectF area = waveArea();
    // m_viewLength is never 0: showAll() and zoomAbout() both keep it at 1 or more.
    return area.left() + double(sample - m_viewStart) * area.width() / double(m_viewLength);
}

qint64 WaveformPicture::sampleAt(double x) const
{
    const QRectF area = waveArea();
    const double at = double(m_viewStart) + (x - area.left()) * double(m_viewLength) / area.width();
    // A pointer dragged outside the widget still gives a position within the sound.
    return std::clamp<qint64>(std::llround(at), 0, m_total);
}

void WaveformPicture::showAll()
{
    m_viewStart = 0;
    m_viewLength = std::max<qint64>(1, m_total);
    describe();
    update();
}

// Keeps the view inside the sound. The limit depends on m_viewLength, so a new length must be set
// before this is called.
void WaveformPicture::setViewStart(qint64 start)
{
    m_viewStart = std::clamp<qint64>(start, 0, std::max<qint64>(0, m_total - m_viewLength));
}

// Keeps the given sample at the same place on screen while the view shrinks or grows; a factor
// above 1 zooms in. With a view of 0 to 8000, sample 2000 and factor 2, the share is 0.25 and the
// new length 4000, so the view starts at 2000 - 1000 = 1000. Near either end of the sound,
// setViewStart() may shift it.
void WaveformPicture::zoomAbout(qint64 sample, double factor)
{
    if (m_total <= 0)
        return;
    // From a twentieth of a second to the whole sound.
    const qint64 shortest = std::min<qint64>(m_total, std::max(1, m_rate / 20));
    const qint64 length = std::clamp<qint64>(std::llround(double(m_viewLength) / factor), shortest, m_total);
    const double share = double(sample - m_viewStart) / double(m_viewLength);
    m_viewLength = length;
    setViewStart(sample - std::llround(share * double(length)));
    update();
}

// Scrolls only when the part sticks out of the view, leaving a tenth of the view as margin. With a
// view of 0 to 1000 and a part from 5000 to 5400, the view moves to 4500. A part as long as the
// view or longer is shown from its start.
void WaveformPicture::keepInView()
{
    const qint64 end = m_selection.start + m_selection.length;
    if (m_selection.length >= m_viewLength || m_selection.start < m_viewStart)
        setViewStart(m_selection.start - m_viewLength / 10);
    else if (end > m_viewStart + m_viewLength)
        setViewStart(end - m_viewLength + m_viewLength / 10);
}

// The one way a user's change reaches m_selection. The start is clamped first because the longest
// length depends on it. An unchanged part emits nothing, so pushing against a limit doesn't repeat
// the signal.
void WaveformPicture::edit(Selection selection)
{
    selection.start = std::clamp<qint64>(selection.start, 0, m_total);
    selection.length = int(std::clamp<qint64>(selection.length, 0, longestFrom(selection.start)));
    if (selection == m_selection)
        return;
    // Stored before the signal, so a handler that calls selection() gets the new part.
    m_selection = selection;
    describe();
    update();
    emit selectionEdited(m_selection);
}

// Gives screen readers the part and the view in seconds. It must be called after either changes;
// zoomAbout() leaves that to its callers.
void WaveformPicture::describe()
{
    if (!m_scan || m_total <= 0) {
        setAccessibleDescription(QStringLiteral("Aucun son"));
        return;
    }
    const double rate = m_rate;
    setAccessibleDescription(QStringLiteral("Partie gardée : de %1 à %2 (%3) sur %4 de son ; vue de %5 à %6")
                                 .arg(seconds(double(m_selection.start) / rate),
                                      seconds(double(m_selection.start + m_selection.length) / rate),
                                      seconds(m_selection.length / rate), seconds(double(m_total) / rate),
                                      seconds(double(m_viewStart) / rate),
                                      seconds(double(m_viewStart + m_viewLength) / rate)));
}

void WaveformPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!m_scan || m_total <= 0) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Ouvrez un son."));
        return;
    }
    const QRectF area = waveArea();
    const double keptLeft = std::max(area.left(), xOf(m_selection.start));
    const double keptRight = std::min(area.right(), xOf(m_selection.start + m_selection.length));
    // A part wholly out of view gives right < left and is skipped; an empty part in view still
    // shows one pixel wide.
    if (keptRight >= keptLeft)
        painter.fillRect(QRectF(keptLeft, area.top(), std::max(1.0, keptRight - keptLeft), area.height()), Kept);

    // A column per pixel: the lowest and highest sample of the buckets it covers.
    const Envelope &envelope = m_scan->envelope;
    // Envelope buckets count frames at the file's own rate, positions count samples at m_rate.
    // From 44100 Hz to 8000 Hz the ratio is 5.5125, so sample 1000 falls in frame 5512.
    const double framesPerSample = double(m_scan->source.rate) / m_rate;
    const double middle = area.center().y();
    const double half = area.height() / 2 - 2;
    const auto buckets = qint64(envelope.low.size());
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(QPointF(area.left(), middle), QPointF(area.right(), middle));
    if (envelope.framesPerBucket > 0 && buckets > 0) {
        for (int x = int(area.left()); x < int(area.right()); ++x) {
            const qint64 from = sampleAt(x), to = std::max(from + 1, sampleAt(x + 1));
            qint64 b0 = qint64(double(from) * framesPerSample) / envelope.framesPerBucket;
            qint64 b1 = qint64(double(to) * framesPerSample) / envelope.framesPerBucket;
            b0 = std::clamp<qint64>(b0, 0, buckets - 1);
            // b1 is exclusive and always at least b0 + 1, so a column narrower than a bucket still
            // reads one, and the last column can't run past the envelope.
            b1 = std::clamp<qint64>(std::max(b1, b0 + 1), 1, buckets);
            float low = envelope.low[size_t(b0)], high = envelope.high[size_t(b0)];
            for (qint64 b = b0 + 1; b < b1; ++b) {
                low = std::min(low, envelope.low[size_t(b)]);
                high = std::max(high, envelope.high[size_t(b)]);
            }
            const bool kept = x >= keptLeft && x < keptRight;
            painter.setPen(kept ? Wave : Outside);
            const double top = middle - std::clamp(double(high), -1.0, 1.0) * half;
            const double bottom = middle - std::clamp(double(low), -1.0, 1.0) * half;
            // At least one pixel high, so silence shows as a line.
            painter.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, std::max(bottom, top + 1)));
        }
    }
    // The edges, with a grip each.
    painter.setPen(QPen(Edge, 2));
    // Unlike the fill, an edge out of view is skipped rather than drawn at the border, where it
    // would look like the part's real end.
    for (const double x : {xOf(m_selection.start), xOf(m_selection.start + m_selection.length)}) {
        if (x < area.left() - 1 || x > area.right() + 1)
            continue;
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.fillRect(QRectF(x - 3, area.top(), 6, 8), Edge);
    }

    // The ruler: seconds at a round step, about every 80 pixels.
    const QRectF ruler(area.left(), area.bottom() + 1, area.width(), RulerHeight);
    const double viewSeconds = double(m_viewLength) / m_rate;
    const double wanted = viewSeconds * 80 / std::max(1.0, area.width());
    // The step is the first of 1, 2, 5 or 10 times a power of ten that reaches the wanted width.
    // For 2 s over 558 pixels, wanted is about 0.29 and power 0.1, so the step goes 0.1, 0.2, 0.5
    // and stays there.
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double step = power;
    for (const double k : {2.0, 5.0, 10.0}) {
        if (step < wanted)
            step = power * k;
    }
    painter.setPen(palette().color(QPalette::Text));
    // Just the decimals the step needs: 1 for 0.5, 0 for 2. The small term keeps a rounding error
    // in the logarithm of 0.1 from adding a digit.
    const int decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    // The first multiple of the step in view: a view from 0.3 s with a step of 0.5 starts at 0.5.
    const double first = std::ceil(double(m_viewStart) / m_rate / step) * step;
    for (double t = first; t <= double(m_viewStart + m_viewLength) / m_rate + 1e-9; t += step) {
        const double x = xOf(std::llround(t * m_rate));
        painter.drawLine(QPointF(x, ruler.top()), QPointF(x, ruler.top() + 4));
        painter.drawText(QRectF(x + 2, ruler.top(), 80, ruler.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QLocale(QLocale::French).toString(t, 'f', decimals) + QStringLiteral(" s"));
    }
}

void WaveformPicture::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || m_total <= 0)
        return;
    const double x = event->position().x();
    const double left = xOf(m_selection.start), right = xOf(m_selection.start + m_selection.length);
    m_pressX = x;
    m_moved = false;
    // Of two edges under the pointer (a short part), the nearer.
    if (std::abs(x - right) <= EdgeGrip && std::abs(x - right) <= std::abs(x - left)) {
        m_drag = Drag::EndEdge;
    } else if (std::abs(x - left) <= EdgeGrip) {
        m_drag = Drag::StartEdge;
    } else if (x > left && x < right) {
        m_drag = Drag::Move;
        // The offset where the part was gripped, so it doesn't jump to put its start under the
        // pointer.
        m_anchor = sampleAt(x) - m_selection.start;
    } else {
        m_drag = Drag::New;
        m_anchor = sampleAt(x);
    }
}

void WaveformPicture::mouseMoveEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    // No button is dragging: only the cursor changes, by the same grip distance as a press.
    if (m_drag == Drag::None) {
        const double left = xOf(m_selection.start), right = xOf(m_selection.start + m_selection.length);
        if (m_total > 0 && (std::abs(x - left) <= EdgeGrip || std::abs(x - right) <= EdgeGrip))
            setCursor(Qt::SizeHorCursor);
        else if (m_total > 0 && x > left && x < right)
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
        return;
    }
    // Less than two pixels is still a click. Once passed, the drag stays a drag even if the
    // pointer comes back.
    if (std::abs(x - m_pressX) >= 2)
        m_moved = true;
    if (!m_moved)
        return;
    const qint64 at = sampleAt(x);
    const qint64 end = m_selection.start + m_selection.length;
    switch (m_drag) {
    case Drag::Move: {
        // Limited by the part's length, so at the sound's end it stops whole instead of being
        // shortened by edit().
        const qint64 start = std::clamp<qint64>(at - m_anchor, 0, std::max<qint64>(0, m_total - m_selection.length));
        edit({start, m_selection.length});
        setCursor(Qt::ClosedHandCursor);
        break;
    }
    case Drag::StartEdge: {
        // The end stays; the part never grows past what the device keeps.
        const qint64 start = std::clamp<qint64>(at, std::max<qint64>(0, end - DeviceSamplesMax), end);
        edit({start, int(end - start)});
        break;
    }
    case Drag::EndEdge:
        // Only the device's limit is applied here; edit() also stops the part at the sound's end.
        edit({m_selection.start, int(std::clamp<qint64>(at - m_selection.start, 0, DeviceSamplesMax))});
        break;
    case Drag::New: {
        const qint64 from = std::min(m_anchor, at), to = std::max(m_anchor, at);
        const qint64 length = std::min<qint64>(to - from, DeviceSamplesMax);
        // The press point stays fixed when the length is capped. If the cap were 1000, a drag from
        // 5000 back to 3000 would keep 4000 to 5000.
        edit({at < m_anchor ? m_anchor - length : from, int(length)});
        break;
    }
    case Drag::None:
        break;
    }
}

void WaveformPicture::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A click outside the part moves it there, as long as fits from there.
    if (m_drag == Drag::New && !m_moved)
        edit({m_anchor, int(longestFrom(m_anchor))});
    m_drag = Drag::None;
    unsetCursor();
}

void WaveformPicture::wheelEvent(QWheelEvent *event)
{
    // Qt counts 120 per wheel notch; finer wheels give fractions. One notch takes a view of 10000
    // samples to 8000.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAbout(sampleAt(event->position().x()), std::pow(1.25, steps));
    describe();
    event->accept();
}

void WaveformPicture::keyPressEvent(QKeyEvent *event)
{
    if (m_total <= 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // 10 ms a step, 100 ms with Ctrl.
    const qint64 step = (event->modifiers() & Qt::ControlModifier ? 100 : 10) * qint64(m_rate) / 1000;
    const bool end = event->modifiers() & Qt::ShiftModifier;
    const Selection s = m_selection;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const qint64 by = event->key() == Qt::Key_Left ? -step : step;
        // With Shift the start stays and the length changes, down to an empty part; edit() stops
        // it at the sound's end.
        if (end)
            edit({s.start, int(std::clamp<qint64>(s.length + by, 0, DeviceSamplesMax))});
        else
            edit({std::clamp<qint64>(s.start + by, 0, std::max<qint64>(0, m_total - s.length)), s.length});
        break;
    }
    case Qt::Key_Home:
        edit({0, s.length});
        break;
    case Qt::Key_End:
        edit({std::max<qint64>(0, m_total - s.length), s.length});
        break;
    case Qt::Key_Plus:
        zoomAbout(s.start + s.length / 2, 2);
        break;
    case Qt::Key_Minus:
        zoomAbout(s.start + s.length / 2, 0.5);
        break;
    case Qt::Key_0:
        showAll();
        break;
    default:
        // Keys not used here go on to the parent, and skip the update below.
        QWidget::keyPressEvent(event);
        return;
    }
    // edit() leaves the view alone, so that it doesn't scroll under a dragging pointer; keys have
    // to bring the part back into view here.
    keepInView();
    describe();
    update();
}
