/*
 * Runs the page where a sound is opened, a part of it chosen, made into the device's sound,
 * played, saved and sent. One background runner scans an opened file; another makes the sound for
 * the current rate, part and normalising. Edits lead to choiceChanged, whose timer puts off the
 * making; a button that needs the sound skips that wait and leaves its action pending until
 * soundReady runs it. A made sound counts only while its choice is still the one shown. The
 * selection is counted in samples at m_shownRate, so the two must change together.
 */
#include "atelier/SoundPage.h"

#include "atelier/MainProgram.h"
#include "atelier/PageDialogs.h"
#include "atelier/PageParts.h"
#include "atelier/SavedFile.h"
#include "atelier/SoundTexts.h"
#include "atelier/WaveformPicture.h"
#include "loading/LoadRunner.h"
#include "preview/SoundPreview.h"
#include "shell/FormParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {
const QString SoundFilter = QStringLiteral("Sons (*.wav *.wave *.mp3 *.flac *.ogg *.oga *.opus *.aif *.aiff *.aifc *.m4a *.aac);;"
                                           "Tous les fichiers (*)");
// What the pause after the last change waits before the sound is made, so that a drag makes it once.
constexpr int MakeAfterMs = 250;

QPushButton *button(QWidget *parent, const QString &text, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

SoundSummary summaryOf(const SourceInfo &source, int rate, int samples)
{
    return {source, rate, samples, double(samples) / rate, percentOfSoundMemory(samples)};
}
}

SoundPage::SoundPage(QWidget *parent)
    : AtelierPage(parent)
    , m_readRunner(new LoadRunner(this))
    , m_makeRunner(new LoadRunner(this))
    , m_makeTimer(new QTimer(this))
    , m_preview(new SoundPreview(this))
{
    setObjectName(QStringLiteral("SoundPage"));
    m_readRunner->setObjectName(QStringLiteral("SoundReadRunner"));
    m_makeRunner->setObjectName(QStringLiteral("SoundMakeRunner"));
    // The order matters: build fills the combo and ticks the box before wire connects them, so
    // their first signals do not reach rateChosen or choiceChanged.
    build();
    wire();
    // showChoice divides by m_shownRate, so it must leave 0 first.
    m_shownRate = rate();
    showChoice();
    enableActions();
}

SoundPage::~SoundPage() = default;

void SoundPage::build()
{
    m_openButton = button(this, QStringLiteral("&Ouvrir un son…"), QStringLiteral("soundOpenButton"));
    m_sourceLabel = pageLine(this, QStringLiteral("soundSourceLabel"));
    m_sourceLabel->setText(QStringLiteral("Ouvrez un son (WAV, MP3, FLAC, Ogg, Opus, AIFF ou M4A), ou déposez-le sur la fenêtre."));
    m_read = new ReadGauge(this, m_readRunner, QStringLiteral("soundReadGauge"), QStringLiteral("soundCancelButton"),
                           QStringLiteral("Lecture du son"));

    m_waveform = new WaveformPicture(this);
    m_waveform->setObjectName(QStringLiteral("waveform"));
    auto *hint = new QLabel(QStringLiteral("Glissez la partie gardée (en jaune) ou ses bords ; un clic ailleurs l'y déplace. "
                                           "Clavier : flèches, Maj+flèches pour la fin ; molette, + et - : zoom ; 0 : tout."),
                            this);
    hint->setWordWrap(true);
    hint->setObjectName(QStringLiteral("waveformHint"));

    // The part kept.
    auto *part = new QGroupBox(QStringLiteral("Partie gardée"), this);
    auto *partForm = new QFormLayout(part);
    m_startSpin = new QDoubleSpinBox(part);
    m_startSpin->setObjectName(QStringLiteral("startSpin"));
    m_lengthSpin = new QDoubleSpinBox(part);
    m_lengthSpin->setObjectName(QStringLiteral("lengthSpin"));
    for (QDoubleSpinBox *spin : {m_startSpin, m_lengthSpin}) {
        // Three decimals is a step of 1 ms, or 8 samples at 8000 Hz: the boxes show a rounded
        // value while m_selection keeps the exact one.
        spin->setDecimals(3);
        spin->setSingleStep(0.01);
        spin->setSuffix(QStringLiteral(" s"));
        // valueChanged then comes when an entry is finished, not at each digit, so a half-typed
        // number does not move the part.
        spin->setKeyboardTracking(false);
        spin->setLocale(QLocale(QLocale::French)); // "1,472 s", as the page's lines write it
    }
    m_startSpin->setAccessibleName(QStringLiteral("Début de la partie gardée, en secondes"));
    m_lengthSpin->setAccessibleName(QStringLiteral("Durée de la partie gardée, en secondes"));
    m_normaliseCheck = new QCheckBox(QStringLiteral("&Normaliser (le plus fort sans saturer)"), part);
    m_normaliseCheck->setObjectName(QStringLiteral("normaliseCheck"));
    m_normaliseCheck->setChecked(true);
    partForm->addRow(QStringLiteral("Dé&but :"), m_startSpin);
    partForm->addRow(QStringLiteral("D&urée :"), m_lengthSpin);
    partForm->addRow(m_normaliseCheck);

    // The device's file.
    auto *device = new QGroupBox(QStringLiteral("Fichier du montage"), this);
    auto *deviceForm = new QFormLayout(device);
    m_rateCombo = new QComboBox(device);
    m_rateCombo->setObjectName(QStringLiteral("rateCombo"));
    for (const int rate : DeviceRates)
        m_rateCombo->addItem(rateChoice(rate), rate);
    m_rateCombo->setAccessibleName(QStringLiteral("Fréquence du fichier du montage"));
    m_rateNote = pageLine(device, QStringLiteral("rateNote"));
    deviceForm->addRow(QStringLiteral("&Fréquence :"), m_rateCombo);
    deviceForm->addRow(m_rateNote);

    m_originalButton = button(this, QStringLiteral("Écouter l'o&riginal"), QStringLiteral("playOriginalButton"));
    m_originalButton->setToolTip(QStringLiteral("La partie gardée, telle qu'elle est dans le fichier"));
    m_montageButton = button(this, QStringLiteral("Écouter comme le &montage"), QStringLiteral("playMontageButton"));
    m_montageButton->setToolTip(QStringLiteral("Le son du montage : 8 bits à la fréquence choisie, dont il garde 6"));
    m_summaryLabel = pageLine(this, QStringLiteral("soundSummaryLabel"));
    m_saveButton = button(this, QStringLiteral("&Enregistrer…"), QStringLiteral("soundSaveButton"));
    m_sendButton = button(this, QStringLiteral("Envoyer avec Tra&vomel GPS"), QStringLiteral("soundSendButton"));
    m_sendButton->setToolTip(QStringLiteral("Enregistre le son et l'ouvre dans Travomel GPS, prêt à l'envoi"));
    m_statusLabel = pageLine(this, QStringLiteral("soundStatusLabel"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_openButton);
    top->addWidget(m_sourceLabel, 1);
    top->addWidget(m_read->gauge());
    top->addWidget(m_read->cancelButton());
    auto *groups = new QHBoxLayout;
    groups->addWidget(part, 1);
    groups->addWidget(device, 2);
    auto *listen = new QHBoxLayout;
    listen->addWidget(m_originalButton);
    listen->addWidget(m_montageButton);
    listen->addStretch(1);
    auto *file = new QHBoxLayout;
    file->addWidget(m_saveButton);
    file->addWidget(m_sendButton);
    file->addStretch(1);
    auto *page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(m_waveform, 1);
    page->addWidget(hint);
    page->addLayout(groups);
    page->addLayout(listen);
    page->addWidget(m_summaryLabel);
    page->addLayout(file);
    page->addWidget(m_statusLabel);
    // Lines that come and go take room kept for them: the buttons stay put.
    const int line = fontMetrics().lineSpacing();
    m_sourceLabel->setFixedHeight(2 * line + 2);
    m_statusLabel->setMinimumHeight(2 * line);

    const QList<QWidget *> order{m_openButton,     m_read->cancelButton(), m_waveform,    m_startSpin,
                                 m_lengthSpin,     m_normaliseCheck,       m_rateCombo,   m_originalButton,
                                 m_montageButton,  m_saveButton,           m_sendButton};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void SoundPage::wire()
{
    // Starting a running QTimer begins its wait again, so a run of quick edits ends in one timeout
    // after the last.
    m_makeTimer->setSingleShot(true);
    m_makeTimer->setInterval(MakeAfterMs);
    connect(m_makeTimer, &QTimer::timeout, this, &SoundPage::startMaking);

    connect(m_openButton, &QPushButton::clicked, this, [this] {
        const QString path = chooseAtelierFile(this, {SoundFilter, false, {}, {}}, m_lastFolder);
        if (!path.isEmpty())
            open(path);
    });
    connect(m_readRunner, &LoadRunner::finished, this, &SoundPage::sourceRead);
    connect(m_makeRunner, &LoadRunner::finished, this, &SoundPage::soundReady);
    connect(m_waveform, &WaveformPicture::selectionEdited, this, &SoundPage::selectionEdited);
    connect(m_startSpin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // Changes made by showChoice stop here; taken as edits, their rounded seconds would
        // overwrite the exact selection.
        if (m_showing || !m_scan)
            return;
        const qint64 total = m_waveform->total();
        const qint64 start = std::clamp<qint64>(std::llround(value * m_shownRate), 0, total);
        // The part shortens when it would pass the end: with 20000 samples at 8000 Hz and a length
        // of 11776, a start of 2 s gives 16000 and leaves a length of 4000.
        m_selection = {start, int(std::clamp<qint64>(m_selection.length, 0, std::min<qint64>(DeviceSamplesMax, total - start)))};
        spinsEdited();
    });
    connect(m_lengthSpin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_showing || !m_scan)
            return;
        // Here the start stays and the length gives way: from 16000 in a sound of 20000, 1 s at
        // 8000 Hz asks for 8000 samples and gets 4000.
        const qint64 most = std::min<qint64>(DeviceSamplesMax, m_waveform->total() - m_selection.start);
        m_selection.length = int(std::clamp<qint64>(std::llround(value * m_shownRate), 0, most));
        spinsEdited();
    });
    connect(m_normaliseCheck, &QCheckBox::toggled, this, &SoundPage::choiceChanged);
    connect(m_rateCombo, &QComboBox::currentIndexChanged, this, &SoundPage::rateChosen);
    connect(m_originalButton, &QPushButton::clicked, this, [this] { ask(Action::PlayOriginal); });
    connect(m_montageButton, &QPushButton::clicked, this, [this] { ask(Action::PlayMontage); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { ask(Action::Save); });
    connect(m_sendButton, &QPushButton::clicked, this, [this] { ask(Action::Send); });

    connect(m_preview, &SoundPreview::started, this, [this] { m_statusLabel->setText(QStringLiteral("Écoute : %1.").arg(m_playing)); });
    connect(m_preview, &SoundPreview::failed, this, [this](PreviewFailure why) {
        m_statusLabel->clear();
        showError(why == PreviewFailure::NoOutput
                      ? QStringLiteral("Impossible d'écouter ce son : aucune sortie son n'est disponible.")
                      : QStringLiteral("Impossible d'écouter ce son : le lecteur de l'atelier n'a pas pu démarrer."));
    });
}

// Goes by the extension alone, in upper or lower case; whether the content can be read is settled
// later, in sourceRead.
bool SoundPage::opens(const FileName &name) const
{
    static const QStringList Sounds{QStringLiteral("wav"),  QStringLiteral("wave"), QStringLiteral("mp3"),
                                    QStringLiteral("flac"), QStringLiteral("ogg"),  QStringLiteral("oga"),
                                    QStringLiteral("opus"), QStringLiteral("aif"),  QStringLiteral("aiff"),
                                    QStringLiteral("aifc"), QStringLiteral("m4a"),  QStringLiteral("aac")};
    return Sounds.contains(QFileInfo(name.shown()).suffix(), Qt::CaseInsensitive);
}

QString SoundPage::documentName() const
{
    return m_source.isEmpty() ? QString() : QFileInfo(m_source.displayed()).fileName();
}

bool SoundPage::isReading() const
{
    return m_readRunner->isRunning();
}

int SoundPage::rate() const
{
    return m_rateCombo->currentData().toInt();
}

// A sound made for another choice is hidden, not dropped: ticking the box off and on again within
// the timer's wait finds it ready. The pointer leads into m_sound, so it does not outlast the next
// sound or source.
const DeviceSound *SoundPage::sound() const
{
    return m_sound && m_soundFor == choice() ? &*m_sound : nullptr;
}

// Takes m_shownRate rather than rate(), since that is the rate m_selection is counted in.
SoundPage::Choice SoundPage::choice() const
{
    return {m_shownRate, m_selection, m_normaliseCheck->isChecked()};
}

void SoundPage::open(const FileName &name)
{
    // m_source, the scan and the sound are left alone until sourceRead accepts the file, so a
    // refused or cancelled read leaves the previous sound in place.
    m_reading = name.absolute();
    m_lastFolder = QFileInfo(m_reading.shown()).absolutePath();
    const FileName reading = m_reading;
    restart(m_readRunner);
    const std::shared_ptr<std::atomic<int>> progress = m_read->begin();
    // The job has its own copy of the name, as m_reading changes if another file is opened
    // meanwhile, and its own share of the counter, so the plain pointer stays valid while it runs.
    m_readSlot = m_readRunner->start<ScanResult>(
        [reading, progress](const FileAccess &access) { return scanSound(reading, access, progress.get()); });
    m_statusLabel->setText(readingLine(m_reading.displayed()));
}

void SoundPage::restart(LoadRunner *runner)
{
    // The work it stops ends without a word: another takes its place.
    m_restarting = true;
    // A finished signal set off from within stop() is ignored by sourceRead and soundReady while
    // the flag is up. One flag does for both runners because it is lowered before this returns.
    runner->stop();
    m_restarting = false;
}

void SoundPage::sourceRead()
{
    if (m_restarting)
        return;
    m_read->end();
    // Two levels of result: no value out here means the job broke or was stopped, which failure()
    // tells apart; a value without a scan means the file could not be used.
    std::optional<ScanResult> read = m_readSlot ? std::move(*m_readSlot) : std::nullopt;
    m_readSlot.reset();
    if (!read) {
        if (!m_readRunner->failure().isEmpty())
            showError(QStringLiteral("Erreur interne pendant la lecture : %1.").arg(m_readRunner->failure()));
        else
            m_statusLabel->setText(m_read->endedLine(m_reading.displayed()));
        emit readEnded();
        return;
    }
    // The emptiness test asks at the first device rate, not the one shown, so whether a file is
    // accepted does not depend on the combo.
    QString refusal;
    if (!read->scan)
        refusal = audioFailureText(read->failure, m_reading.displayed());
    else if (samplesAt(read->scan->source, DeviceRates.front()) == 0)
        refusal = emptySoundText(m_reading.displayed());
    if (!refusal.isEmpty()) {
        m_statusLabel->setText(refusal);
        emit readEnded();
        showError(refusal);
        return;
    }

    // Work and requests tied to the old source end before m_source changes; a pending save would
    // otherwise run on the new sound.
    restart(m_makeRunner);
    m_makeTimer->stop();
    // Choice does not name the source: without this, the same rate, part and box on the new file
    // would match the old sound.
    m_sound.reset();
    m_pending = Action::None;
    m_scan = std::move(read->scan);
    m_source = m_reading;
    // Send then asks for a name again instead of writing over the previous source's file.
    m_savedPath.clear();
    m_sourceLabel->setText(soundSourceLine(m_scan->source, QFileInfo(m_source.displayed()).fileName()));
    m_sourceLabel->setToolTip(m_source.displayed());
    m_shownRate = rate();
    // The waveform is given the address of the value in m_scan, so this comes after the move.
    m_waveform->setSound(&*m_scan, m_shownRate);
    m_selection = defaultSelection(*m_scan, m_shownRate);
    m_waveform->setSelection(m_selection);
    m_statusLabel->clear();
    choiceChanged();
    emit documentChanged();
    emit readEnded();
}

void SoundPage::rateChosen()
{
    const int from = m_shownRate, to = rate();
    m_shownRate = to;
    if (!m_scan || from == to) {
        choiceChanged();
        return;
    }
    // The same place in the sound; a part as long as fitted stays as long as fits.
    const SourceInfo &source = m_scan->source;
    const qint64 totalFrom = samplesAt(source, from), totalTo = samplesAt(source, to);
    // full marks a part as long as the device or the sound allowed. Without it, 11776 samples at
    // 16000 Hz would become 5888 at 8000 Hz, even where the sound has enough left for 11776.
    const bool full = m_selection.length == std::min<qint64>(DeviceSamplesMax, totalFrom - m_selection.start);
    // Adding from / 2 rounds to the nearest sample: a start of 1001 at 8000 Hz is about 1379.503
    // at 11025 Hz and becomes 1380. The min keeps it within the sound.
    const qint64 start = std::min(totalTo, (m_selection.start * to + from / 2) / from);
    const qint64 length = full ? DeviceSamplesMax : (qint64(m_selection.length) * to + from / 2) / from;
    m_selection = {start, int(std::clamp<qint64>(length, 0, std::min<qint64>(DeviceSamplesMax, totalTo - start)))};
    m_waveform->setSound(&*m_scan, to);
    m_waveform->setSelection(m_selection);
    choiceChanged();
}

void SoundPage::selectionEdited(Selection selection)
{
    m_selection = selection;
    choiceChanged();
}

// Besides moving the waveform, this reaches showChoice, which puts the clamped value back in the
// box: an entry that was too long turns into the length kept.
void SoundPage::spinsEdited()
{
    m_waveform->setSelection(m_selection);
    choiceChanged();
}

void SoundPage::choiceChanged()
{
    showChoice();
    if (m_scan && !sound())
        m_makeTimer->start();
    enableActions();
}

void SoundPage::showChoice()
{
    m_rateNote->setText(QStringLiteral("La fréquence à laquelle le montage rejoue son son n'est pas connue : le fichier est "
                                       "écrit à celle choisie ici, que Travomel GPS affiche au chargement "
                                       "(« Mode mono 8 bits - %1hz »). 8000 Hz garde le son le plus long.")
                            .arg(m_shownRate));
    // setRange and setValue can emit valueChanged, as a new range may clamp an old value; the flag
    // keeps the handlers from taking either for an edit.
    m_showing = true;
    const double r = m_shownRate;
    const double total = m_scan ? double(m_waveform->total()) / r : 0;
    // Ranges come before values, because setValue clamps to the range in force.
    m_startSpin->setRange(0, total);
    m_lengthSpin->setRange(0, double(DeviceSamplesMax) / r);
    m_startSpin->setValue(double(m_selection.start) / r);
    m_lengthSpin->setValue(m_selection.length / r);
    m_showing = false;
    if (!m_scan) {
        m_summaryLabel->setText(deviceMemoryLine());
        return;
    }
    const DeviceSound *made = sound();
    m_summaryLabel->setText(soundKeptLine(made ? summarise(m_scan->source, *made)
                                               : summaryOf(m_scan->source, m_shownRate, m_selection.length)));
}

void SoundPage::enableActions()
{
    // A start at the very end leaves a length of 0: nothing to play or save, but the boxes stay on
    // so that the part can be moved back.
    const bool ready = m_scan && m_selection.length > 0;
    for (QWidget *w : {static_cast<QWidget *>(m_originalButton), static_cast<QWidget *>(m_montageButton),
                       static_cast<QWidget *>(m_saveButton), static_cast<QWidget *>(m_sendButton)})
        w->setEnabled(ready);
    for (QWidget *w : {static_cast<QWidget *>(m_startSpin), static_cast<QWidget *>(m_lengthSpin)})
        w->setEnabled(bool(m_scan));
}

// Runs the action now if the sound fits; otherwise m_pending keeps it for soundReady and the
// timer's wait is skipped. A second request replaces the first.
void SoundPage::ask(Action action)
{
    if (sound()) {
        run(action);
        return;
    }
    m_pending = action;
    startMaking();
}

void SoundPage::startMaking()
{
    m_makeTimer->stop();
    const Choice wanted = choice();
    // A job already making this same choice is left to finish; one for another choice is stopped
    // below.
    if (!m_scan || sound() || (m_makeRunner->isRunning() && m_making == wanted))
        return;
    m_making = wanted;
    const FileName source = m_source;
    restart(m_makeRunner);
    m_makeSlot = m_makeRunner->start<SoundResult>([source, wanted](const FileAccess &access) {
        return makeDeviceSound(source, wanted.rate, wanted.selection, wanted.normalise, access);
    });
}

void SoundPage::soundReady()
{
    if (m_restarting)
        return;
    std::optional<SoundResult> made = m_makeSlot ? std::move(*m_makeSlot) : std::nullopt;
    m_makeSlot.reset();
    if (!made) {
        // Dropped so that it does not run by surprise on a later sound.
        m_pending = Action::None;
        if (!m_makeRunner->failure().isEmpty())
            showError(QStringLiteral("Erreur interne pendant la préparation du son : %1.").arg(m_makeRunner->failure()));
        emit soundMade();
        return;
    }
    // The choice moved on while it was made: make it again.
    if (!(m_making == choice())) {
        // m_pending stays set, so the action asked for goes on waiting for the newer sound.
        startMaking();
        return;
    }
    const Action pending = std::exchange(m_pending, Action::None);
    if (!made->sound) {
        const QString text = audioFailureText(made->failure, m_source.displayed());
        m_statusLabel->setText(text);
        emit soundMade();
        // The error box is for a user who asked for something; a sound prepared by the timer fails
        // in the status line alone.
        if (pending != Action::None)
            showError(text);
        return;
    }
    m_sound = std::move(made->sound);
    // Set along with m_sound and before showChoice, since sound() offers nothing unless this
    // matches the choice.
    m_soundFor = m_making;
    showChoice();
    emit soundMade();
    run(pending);
}

void SoundPage::run(Action action)
{
    // Looked up again because slots on soundMade run before this and may have changed the choice.
    const DeviceSound *made = sound();
    if (!made)
        return;
    switch (action) {
    case Action::None:
        break;
    case Action::PlayOriginal:
        play(made->original, QStringLiteral("l'original"));
        break;
    case Action::PlayMontage:
        play(montageWave(made->samples, made->rate),
             QStringLiteral("comme le montage, %1 Hz, 6 bits").arg(made->rate));
        break;
    case Action::Save:
        save(true);
        break;
    case Action::Send:
        sendWithMain();
        break;
    }
}

void SoundPage::play(const QByteArray &image, const QString &what)
{
    if (m_preview->setImage(image)) {
        showError(QStringLiteral("Impossible d'écouter ce son."));
        return;
    }
    // Set before play(), because the slot on started reads it.
    m_playing = what;
    m_preview->play();
}

bool SoundPage::save(bool askForName)
{
    const DeviceSound *made = sound();
    if (!made)
        return false;
    QString path = m_savedPath;
    // Send passes false, so it writes to the last saved path without asking, and asks only when
    // this source has none.
    if (askForName || path.isEmpty()) {
        const QString suggested = m_savedPath.isEmpty()
            ? QFileInfo(m_source.shown()).completeBaseName() + QStringLiteral("-montage.wav")
            : m_savedPath;
        path = chooseAtelierFile(this, {QStringLiteral("Sons WAVE (*.wav)"), true, QStringLiteral("wav"), suggested},
                                 m_lastFolder);
        if (path.isEmpty())
            return false;
    }
    if (const QString error = saveWhole(path, deviceWaveFile(made->samples, made->rate)); !error.isEmpty()) {
        showError(error);
        return false;
    }
    // Stored only after the write succeeded, so a failed name is not reused by Send.
    m_savedPath = path;
    m_statusLabel->setText(soundWrittenLine(QDir::toNativeSeparators(path), summarise(m_scan->source, *made)));
    return true;
}

void SoundPage::sendWithMain()
{
    // Saved each time, so the file sent holds the sound now shown and not an earlier choice.
    if (!save(false))
        return;
    // The main program opens only its own kind of file from its command line.
    if (QFileInfo(m_savedPath).suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0) {
        // The file is already written under that name and Send would reuse it, so the way on is to
        // save under another.
        showError(QStringLiteral("Travomel GPS n'ouvre que les fichiers .wav : enregistrez le son sous un nom en .wav."));
        return;
    }
    if (const QString error = openInMainProgram(m_savedPath); !error.isEmpty()) {
        showError(error);
        return;
    }
    m_statusLabel->setText(mainProgramOpensText(m_savedPath));
}

void SoundPage::showError(const QString &text)
{
    showAtelierError(this, text);
}
