#pragma once

#include "audio/DeviceSound.h"
#include "audio/SoundScan.h"

#include <QWidget>

// The sound drawn as its envelope (the lowest and highest sample of each stretch), the part kept
// for the device over it. The pointer drags the part, or either of its edges; a press outside it
// starts a new one there (a click alone moves the part there). From the keyboard, the arrows move
// it, Shift and the arrows move its end, Ctrl takes bigger steps, Home and End go to either end of
// the sound. The wheel, + and - zoom, 0 shows the whole sound. Positions are samples at the
// device's rate; the part is never longer than the device keeps nor past the sound's end.
class WaveformPicture : public QWidget
{
    Q_OBJECT

public:
    explicit WaveformPicture(QWidget *parent = nullptr);

    // The sound (null for none) and the rate its positions are counted at; shows it whole.
    void setSound(const SoundScan *scan, int rate);
    // The part drawn, as the page has it (no selectionEdited()).
    void setSelection(Selection selection);
    Selection selection() const { return m_selection; }
    // Samples of the whole sound at the rate.
    qint64 total() const { return m_total; }
    // The view, in samples: for tests and the screenshots.
    qint64 viewStart() const { return m_viewStart; }
    qint64 viewLength() const { return m_viewLength; }
    // Where sample s is drawn, in the widget's pixels.
    double xOf(qint64 sample) const;

    QSize sizeHint() const override { return {560, 170}; }
    QSize minimumSizeHint() const override { return {240, 110}; }

signals:
    // The user moved the part or one of its edges.
    void selectionEdited(Selection selection);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { None, Move, StartEdge, EndEdge, New };

    qint64 sampleAt(double x) const;
    QRectF waveArea() const;
    // The most the part may hold from start.
    qint64 longestFrom(qint64 start) const;
    void edit(Selection selection);
    void zoomAbout(qint64 sample, double factor);
    void showAll();
    void keepInView();
    void describe();
    void setViewStart(qint64 start);

    const SoundScan *m_scan = nullptr;
    int m_rate = 8000;
    qint64 m_total = 0;
    Selection m_selection;
    qint64 m_viewStart = 0;
    qint64 m_viewLength = 1;
    Drag m_drag = Drag::None;
    qint64 m_anchor = 0;   // New: where the press was; Move: its offset into the part
    double m_pressX = 0;
    bool m_moved = false;
};
