#pragma once

#include "atelier/AtelierPage.h"
#include "audio/DeviceSound.h"
#include "audio/SoundScan.h"

#include <atomic>
#include <memory>
#include <optional>

class LoadRunner;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ReadGauge;
class SoundPreview;
class WaveformPicture;

// The Son page: a sound file read off the window's thread (its waveform and first sound), the part
// to keep chosen on the waveform at the device's rate, made into the device's 8-bit sound (off the
// window's thread too), heard as it is and as the device will play it, saved as the WAVE file the
// main program loads whole and sent with Travomel GPS.
class SoundPage : public AtelierPage
{
    Q_OBJECT

public:
    explicit SoundPage(QWidget *parent = nullptr);
    ~SoundPage() override;

    QString title() const override { return QStringLiteral("&Son"); }
    bool opens(const FileName &name) const override;
    void open(const FileName &name) override;
    QString documentName() const override;

    bool isReading() const;
    const std::optional<SoundScan> &scan() const { return m_scan; }
    int rate() const;
    Selection selection() const { return m_selection; }
    // The device's sound for what the page shows, once made; empty while it is being made.
    const DeviceSound *sound() const;

signals:
    // A read of a source ended: read, refused, or cancelled.
    void readEnded();
    // The device's sound for what the page shows was made, or could not be.
    void soundMade();

private:
    // What the user asked that needs the device's sound.
    enum class Action { None, PlayOriginal, PlayMontage, Save, Send };
    struct Choice
    {
        int rate = 0;
        Selection selection;
        bool normalise = true;
        bool operator==(const Choice &o) const
        {
            return rate == o.rate && selection == o.selection && normalise == o.normalise;
        }
    };

    void build();
    void wire();
    void restart(LoadRunner *runner);
    void sourceRead();
    void rateChosen();
    void selectionEdited(Selection selection);
    void spinsEdited();
    void choiceChanged();
    void showChoice();
    Choice choice() const;
    void ask(Action action);
    void startMaking();
    void soundReady();
    void run(Action action);
    void play(const QByteArray &image, const QString &what);
    bool save(bool askForName);
    void sendWithMain();
    void showError(const QString &text);
    void enableActions();

    std::optional<SoundScan> m_scan;
    FileName m_source, m_reading;
    Selection m_selection;
    int m_shownRate = 0; // the rate m_selection counts in
    std::optional<DeviceSound> m_sound;
    Choice m_soundFor;
    Choice m_making;
    Action m_pending = Action::None;
    QString m_savedPath;
    QString m_lastFolder;
    QString m_playing;

    LoadRunner *m_readRunner;
    LoadRunner *m_makeRunner;
    std::shared_ptr<std::optional<ScanResult>> m_readSlot;
    std::shared_ptr<std::optional<SoundResult>> m_makeSlot;
    QTimer *m_makeTimer;
    SoundPreview *m_preview;
    bool m_restarting = false;
    bool m_showing = false; // the spin boxes being set from the selection

    QPushButton *m_openButton;
    QLabel *m_sourceLabel;
    ReadGauge *m_read;
    WaveformPicture *m_waveform;
    QDoubleSpinBox *m_startSpin, *m_lengthSpin;
    QCheckBox *m_normaliseCheck;
    QComboBox *m_rateCombo;
    QLabel *m_rateNote;
    QPushButton *m_originalButton, *m_montageButton;
    QLabel *m_summaryLabel;
    QPushButton *m_saveButton, *m_sendButton;
    QLabel *m_statusLabel;
};
