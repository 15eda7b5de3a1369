#pragma once

#include "loading/ByteSource.h"
#include "loading/FileName.h"
#include "positions/PositionsLoader.h"
#include "sound/SoundImage.h"

#include <QMessageBox>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TForm1;
}

class DeviceSession;
class GaugeToolTip;
class LoadRunner;
class QPlainTextEdit;
class QPushButton;
struct Effect;

// The main window: three pages, the port choice and the two load/send roads. It holds the state
// the window keeps in its controls (captions, tags), wires the controls to the loaders and to the
// device session, and tells the user, in French, what they reported.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // State kept in the send buttons' tags.
    int SoundLoaded() const;
    int PositionsCount() const;

    // A file named on the command line: loaded by the road the dialog would have taken for it.
    void openFile(const FileName &name);
    // The same, once the shown window is on the screen (call after show()).
    void openFileOnceShown(const FileName &name);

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

    FileName chooseFile(const QString &filter);
    void openSound(const FileName &name);
    void openPositions(const FileName &name);
    template <typename Result>
    std::optional<Result> runLoad(std::function<Result(const FileAccess &)> load, QPlainTextEdit *memo);
    QList<QWidget *> loadLockedControls() const;
    void applyEffects(const std::vector<Effect> &effects, QPlainTextEdit *memo);
    // Every box of the window: its button.
    int runBox(QMessageBox::Icon icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons);
    void showInformation(const QString &text);
    void showError(const QString &text);

    // The send/stop protocol both uploads share.
    bool isIdle(const QPushButton *button) const;
    bool runUpload(QPushButton *button, const std::function<bool()> &goAhead, int lastIndex,
                   const QByteArray &header, const QByteArray &bytes);
    void stopPath(QPushButton *button);
    void lockForTransfer(QPushButton *button, bool lock);

    std::unique_ptr<Ui::TForm1> ui;
    DeviceSession *m_session;
    LoadRunner *m_loadRunner;
    GaugeToolTip *m_gaugeToolTip;
    QString m_lastFileName;
    bool m_activated = false;
    bool m_closing = false;
    QList<QWidget *> m_lockedWidgets;

    SoundBufferArray m_soundBuffer{};
    int m_soundCount = 0;
    std::array<std::uint8_t, PositionsBufferSize> m_positionsBuffer{};
};
