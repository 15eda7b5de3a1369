#pragma once

#include "PositionsLoader.h"
#include "SoundImage.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

namespace Ui {
class TForm1;
}

class GaugeToolTip;
class QPlainTextEdit;
class QPushButton;
class LoadRunner;
class PacedSender;
class SerialLink;
class SuspendInhibitor;
class Transfer;
struct Effect;

// The main window: three pages, the port choice and the two load/send roads. It holds the state
// the window keeps in its controls (captions, tags) and wires the controls to the loaders and the link.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    SerialLink *SerialPortNG1() const { return m_link; }
    PacedSender *pacer() const { return m_pacer; }

    // State kept in the send buttons' tags.
    int SoundLoaded() const;
    int PositionsCount() const;
    int SoundCount() const { return m_soundCount; }
    const SoundBufferArray &SoundBuffer() const { return m_soundBuffer; }
    const std::array<std::uint8_t, PositionsBufferSize> &PositionsBuffer() const { return m_positionsBuffer; }

    // A file named on the command line: loaded by the road the dialog would have taken for it.
    void openFile(const QString &path);

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormActivate();
    void FormClose();
    void PageControl1Change(int index);
    void RadioButton1Click();
    void RadioButton2Click();
    void Button2Click();
    void envcmdClick();
    void Button3Click();
    void sdposcmdClick();

    QString chooseFile(const QString &filter);
    void openSound(const QString &path);
    void openPositions(const QString &path);
    QList<QWidget *> loadLockedControls() const;
    void wireKeyboard();
    void applyEffects(const std::vector<Effect> &effects, QPlainTextEdit *memo);
    void showInformation(const QString &text);
    void showPlayerError(const QString &text);

    // The send/stop protocol both uploads share.
    bool isIdle(const QPushButton *button) const;
    bool runUpload(QPushButton *button, int lastIndex, const QByteArray &header, const QByteArray &bytes);
    void stopPath(QPushButton *button);
    void lockForTransfer(QPushButton *button, bool lock);

    std::unique_ptr<Ui::TForm1> ui;
    SerialLink *m_link;
    PacedSender *m_pacer;
    Transfer *m_transfer;
    LoadRunner *m_loadRunner;
    SuspendInhibitor *m_inhibitor;
    GaugeToolTip *m_gaugeToolTip = nullptr;
    QString m_lastFileName;
    bool m_activated = false;
    bool m_closing = false;
    QList<QWidget *> m_lockedWidgets;

    SoundBufferArray m_soundBuffer{};
    int m_soundCount = 0;
    std::array<std::uint8_t, PositionsBufferSize> m_positionsBuffer{};
};
