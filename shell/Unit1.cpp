#include "shell/Unit1.h"

#include "ui_Unit1.h"

#include "lists/ListReader.h"
#include "loading/LoadReport.h"
#include "loading/LoadRunner.h"
#include "session/DeviceSession.h"
#include "shell/BusyLoad.h"
#include "shell/CommandLine.h"
#include "shell/FormDressing.h"
#include "shell/FormParts.h"
#include "shell/GaugeToolTip.h"
#include "shell/OpenDialog.h"
#include "shell/PortToolTip.h"
#include "sound/WaveLoader.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {
const QString ApplicationTitle = QStringLiteral("TRAVOMEL");
const QString SendCaption = QStringLiteral("&Envoyer");
const QString StopCaption = QStringLiteral("&Stopper");
const char *const TagProperty = "Tag";
constexpr int QuitterPage = 2;

// A box centred on the window: its text area on the window's. Placed once its size is known and
// before it is mapped. Qt's own placement, meant for the frame, left it a title bar's height too
// high under X11.
class CentredBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (!parentWidget() || event->spontaneous())
            return;
        QWidget *window = parentWidget()->window();
        QRect place(QPoint(), size());
        place.moveCenter(window->geometry().center());
        // On the screen all the same, for a window near its edge.
        if (const QScreen *screen = window->screen()) {
            const QRect desk = screen->availableGeometry();
            place.moveLeft(qMax(desk.left(), qMin(place.left(), desk.right() - place.width())));
            place.moveTop(qMax(desk.top(), qMin(place.top(), desk.bottom() - place.height())));
        }
        setGeometry(place);
    }
};

int tag(const QObject *object) { return object->property(TagProperty).toInt(); }

// A CSV, GPX, GeoJSON or KML file that holds a point or more, as the workshop reads it.
bool isListOfPoints(const FileName &name, const FileAccess &access)
{
    const ListRead read = readList(name, access);
    return read.failure == ReadFailure::None && read.list.format != ListFormat::DeviceFile && !read.list.points.empty();
}
void setTag(QObject *object, int value) { object->setProperty(TagProperty, value); }

// Why a transfer cannot start on the chosen port, as the user is told.
QString refusalText(DeviceSession::Readiness readiness, const QString &commPort)
{
    switch (readiness) {
    case DeviceSession::Readiness::Ready:
        break;
    case DeviceSession::Readiness::NoPort:
        return QStringLiteral("Impossible d'ouvrir le port %1 !").arg(commPort);
    case DeviceSession::Readiness::AccessDenied:
        return QStringLiteral("Impossible d'ouvrir le port %1 !\nAccès refusé : ajoutez votre compte au groupe dialout.")
            .arg(commPort);
    case DeviceSession::Readiness::WrongSpeed:
        return QStringLiteral("Le port %1 ne sait pas régler 150 bauds : utilisez un adaptateur à puce PL2303 ou CH340.")
            .arg(commPort);
    }
    return {};
}
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , m_session(new DeviceSession(QStringLiteral("Transfert vers le montage GPS en cours"), this))
    , m_loadRunner(new LoadRunner(this))
{
    ui->setupUi(this);
    dressForm(this, *ui);
    setTag(ui->envcmd, 0);
    setTag(ui->sdposcmd, 0);
    m_loadRunner->setObjectName(QStringLiteral("LoadRunner"));
    ui->progbar->setMinimum(0);
    m_gaugeToolTip = new GaugeToolTip(ui->progbar);

    connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TForm1::PageControl1Change);
    // However the radio became checked: a click, the arrow keys, its Alt key, an assistive tool.
    connect(ui->RadioButton1, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButton1Click();
    });
    connect(ui->RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RadioButton2Click();
    });
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->envcmd, &QPushButton::clicked, this, &TForm1::envcmdClick);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->sdposcmd, &QPushButton::clicked, this, &TForm1::sdposcmdClick);
    // Out of the player's own callbacks before a modal box opens.
    connect(ui->MPlay1, &MediaPlayer::error, this, &TForm1::showError, Qt::QueuedConnection);

    new PortToolTip(ui->RadioButton1, QStringLiteral("COM1"), m_session);
    new PortToolTip(ui->RadioButton2, QStringLiteral("COM2"), m_session);
}

TForm1::~TForm1() = default;

int TForm1::SoundLoaded() const { return tag(ui->envcmd); }
int TForm1::PositionsCount() const { return tag(ui->sdposcmd); }

bool TForm1::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}

void TForm1::FormActivate()
{
    m_session->open();
}

void TForm1::FormClose()
{
    // A transfer in progress sends nothing more; unsent bytes are dropped. A load in progress is
    // let go without waiting for its read.
    m_closing = true;
    m_loadRunner->stop();
    m_session->shutdown();
}

void TForm1::PageControl1Change(int index)
{
    if (index != QuitterPage)
        return;
    FormClose();
    ui->MPlay1->close();
    QApplication::quit();
}

void TForm1::RadioButton1Click() { m_session->choosePort(QStringLiteral("COM1")); }
void TForm1::RadioButton2Click() { m_session->choosePort(QStringLiteral("COM2")); }

FileName TForm1::chooseFile(const QString &filter)
{
    // A dialog of its own for each choice: one kept for the whole run left its name completer's
    // list on screen after a Return in the name field, and that list swallowed the next click.
    // Destroying the dialog takes the list (a window without a parent) with it.
    OpenDialog dialog(this, filter, m_lastFileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const FileName chosen = dialog.chosenFile();
    if (!chosen.isEmpty())
        m_lastFileName = chosen.shown();
    return chosen;
}

void TForm1::openFileOnceShown(const FileName &name)
{
    whenOnScreen(this, [this, name] { openFile(name); });
}

void TForm1::openFile(const FileName &name)
{
    const FileName absolute = name.absolute();
    switch (fileKindOf(absolute.shown())) {
    case FileKind::Sound:
        m_lastFileName = absolute.shown();
        openSound(absolute);
        break;
    case FileKind::Positions:
        m_lastFileName = absolute.shown();
        openPositions(absolute);
        break;
    case FileKind::Other:
        break;
    }
}

template <typename Result>
std::optional<Result> TForm1::runLoad(std::function<Result(const FileAccess &)> load, QPlainTextEdit *memo)
{
    std::optional<Result> result = BusyLoad(m_loadRunner, loadLockedControls()).run<Result>(std::move(load));
    if (result)
        applyEffects(result->effects, memo);
    else if (const QString failure = m_loadRunner->failure(); !failure.isEmpty() && !m_closing)
        showError(QStringLiteral("Erreur interne pendant le chargement : %1.").arg(failure));
    return result;
}

void TForm1::applyEffects(const std::vector<Effect> &effects, QPlainTextEdit *memo)
{
    for (const Effect &effect : effects) {
        // A box opened after a signal closed the window would keep the program from ending.
        if (m_closing && effect.kind != Effect::Kind::MemoLine)
            break;
        switch (effect.kind) {
        case Effect::Kind::MemoLine:
            memo->appendPlainText(effect.text);
            break;
        case Effect::Kind::InfoBox:
            showInformation(effect.text);
            break;
        case Effect::Kind::ErrorBox:
            showError(effect.text);
            break;
        }
    }
}

int TForm1::runBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                   QMessageBox::StandardButtons buttons)
{
    CentredBox box(icon, title, text, buttons, this);
    return box.exec();
}

void TForm1::showInformation(const QString &text)
{
    runBox(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok);
}

void TForm1::showError(const QString &text)
{
    runBox(QMessageBox::Critical, ApplicationTitle, text, QMessageBox::Ok);
}

void TForm1::Button2Click()
{
    const FileName chosen = chooseFile(QStringLiteral("WAVE (*.wav)|*.wav"));
    if (!chosen.isEmpty())
        openSound(chosen);
}

void TForm1::openSound(const FileName &name)
{
    if (m_closing)
        return;
    ui->MPlay1->close();
    const std::optional<WaveLoad> load = runLoad<WaveLoad>(
        [name](const FileAccess &access) {
            WaveLoad load = loadWave(name, access);
            // A sound the device cannot take as it is: one line more says where it is made.
            if (load.notMono || load.truncated())
                load.effects.push_back(memoLine(QStringLiteral("Préparez ce son avec l'Atelier Travomel GPS (page Son).")));
            return load;
        },
        ui->Memo1);
    if (!load || !load->sound)
        return;
    m_soundBuffer = load->sound->buffer;
    m_soundCount = load->sound->count;
    setTag(ui->envcmd, 1);
    ui->envcmd->setEnabled(true);
    ui->MPlay1->setFileName(name);
    ui->MPlay1->open();
}

void TForm1::Button3Click()
{
    const FileName chosen = chooseFile(QStringLiteral("Texte (*.TXT)|*.TXT"));
    if (!chosen.isEmpty())
        openPositions(chosen);
}

void TForm1::openPositions(const FileName &name)
{
    if (m_closing)
        return;
    setTag(ui->sdposcmd, 0);
    const std::optional<PositionsLoad> load = runLoad<PositionsLoad>(
        [name](const FileAccess &access) {
            PositionsLoad load = loadPositions(name, access);
            // A list of points given for a positions file: one line more says where it goes. The
            // lists people hold are mostly longer than the device takes, and refused for that first.
            if ((load.noMarker || load.tooLong) && isListOfPoints(name, access))
                load.effects.push_back(memoLine(
                    QStringLiteral("Ce fichier est une liste de points : préparez-le avec l'Atelier Travomel GPS.")));
            return load;
        },
        ui->Memo2);
    if (!load || !load->accepted)
        return;
    applyEffects(load->warnings, ui->Memo2);
    const int size = std::min<int>(int(load->bytes.size()), PositionsBufferSize);
    std::copy_n(load->bytes.constData(), size, reinterpret_cast<char *>(m_positionsBuffer.data()));
    setTag(ui->sdposcmd, std::min(load->count, size - 1));
    ui->sdposcmd->setEnabled(true);
}

QList<QWidget *> TForm1::loadLockedControls() const
{
    // Whatever could start another load or a transfer while one runs.
    return {ui->Button2, ui->Button3, ui->envcmd, ui->sdposcmd};
}

void TForm1::envcmdClick()
{
    if (!isIdle(ui->envcmd)) {
        stopPath(ui->envcmd);
        return;
    }
    ui->envcmd->setText(StopCaption);
    if (SoundLoaded() == 0) {
        ui->envcmd->setText(SendCaption);
        return;
    }
    const auto goAhead = [this] {
        return runBox(QMessageBox::Warning, QStringLiteral("Warning"),
                      QStringLiteral("Allumez le montage en mode prog (duree 20mins)"),
                      QMessageBox::Ok | QMessageBox::Cancel)
            == QMessageBox::Ok;
    };
    if (runUpload(ui->envcmd, goAhead, SoundImageSize - 1, SoundHeader, soundImage(m_soundBuffer, m_soundCount)))
        ui->Memo1->appendPlainText(QStringLiteral("Son wave transféré !"));
}

void TForm1::sdposcmdClick()
{
    if (!isIdle(ui->sdposcmd)) {
        stopPath(ui->sdposcmd);
        return;
    }
    const int count = PositionsCount();
    if (count == 0)
        return;
    ui->sdposcmd->setText(StopCaption);
    const auto goAhead = [this] {
        showInformation(QStringLiteral("Allumez le montage en mode prog et attendez"));
        return true;
    };
    const QByteArray bytes(reinterpret_cast<const char *>(m_positionsBuffer.data()), count + 1);
    runUpload(ui->sdposcmd, goAhead, count, {}, bytes);
}

bool TForm1::isIdle(const QPushButton *button) const
{
    return button->text() == SendCaption;
}

bool TForm1::runUpload(QPushButton *button, const std::function<bool()> &goAhead, int lastIndex,
                       const QByteArray &header, const QByteArray &bytes)
{
    if (m_closing) {
        button->setText(SendCaption);
        return false;
    }
    // The port first: the user is asked to switch the device on only for a port that can take it.
    const bool wasOpen = m_session->isOpen();
    if (const DeviceSession::Readiness readiness = m_session->prepare(); readiness != DeviceSession::Readiness::Ready) {
        button->setText(SendCaption);
        showInformation(refusalText(readiness, m_session->commPort()));
        return false;
    }
    // A cancel leaves the port as it was; so does a window closed while the box was open (a
    // signal, the Quitter page), which has closed it already.
    if (!goAhead() || m_closing) {
        button->setText(SendCaption);
        if (!wasOpen)
            m_session->close();
        return false;
    }

    lockForTransfer(button, true);
    ui->progbar->setMaximum(lastIndex);
    ui->progbar->setValue(0);
    m_gaugeToolTip->setBytesLeft(int(bytes.size()) + (header.isEmpty() ? 0 : 1));
    ui->progbar->show();
    // Runs inside each byte's pause. The gauge repaints at once when its value changes (about a
    // millisecond under X11): only give it a value when the percentage it shows changes.
    int shownPercent = 0;
    const DeviceSession::Outcome outcome = m_session->send(header, bytes, [&](int index) {
        m_gaugeToolTip->setBytesLeft(lastIndex - index);
        const int percent = lastIndex > 0 ? int(qint64(index) * 100 / lastIndex) : 100;
        if (percent != shownPercent) {
            shownPercent = percent;
            ui->progbar->setValue(index);
        }
    });
    lockForTransfer(button, false);

    switch (outcome) {
    case DeviceSession::Outcome::Completed:
        ui->progbar->hide();
        button->setText(SendCaption);
        return true;
    case DeviceSession::Outcome::Stopped:
        // The stop path (a click, the window closing, the Quitter page) has done the rest. A window
        // closed during the transfer ends the program here: the automatic quit Qt asked for when it
        // closed can be lost in the transfer's pauses (seen on Windows: the program stayed, hidden).
        if (m_closing)
            QCoreApplication::quit();
        return false;
    case DeviceSession::Outcome::PortLost:
        stopPath(button);
        showInformation(QStringLiteral("Transfert interrompu : erreur sur le port %1 !").arg(m_session->commPort()));
        return false;
    }
    return false;
}

void TForm1::stopPath(QPushButton *button)
{
    button->setText(SendCaption);
    m_session->stop();
    ui->progbar->hide();
}

void TForm1::lockForTransfer(QPushButton *button, bool lock)
{
    // One transfer at a time, and the data it sends must not change under it.
    if (lock) {
        QPushButton *other = button == ui->envcmd ? ui->sdposcmd : ui->envcmd;
        // A start clicked while a stopped transfer is still in its last pause nests inside it:
        // keep the outer list, or its widgets would never be enabled again.
        for (QWidget *widget : {static_cast<QWidget *>(other), static_cast<QWidget *>(ui->Button2),
                                static_cast<QWidget *>(ui->Button3), static_cast<QWidget *>(ui->RadioButton1),
                                static_cast<QWidget *>(ui->RadioButton2)}) {
            if (widget->isEnabled()) {
                m_lockedWidgets.append(widget);
                widget->setEnabled(false);
            }
        }
    } else {
        for (QWidget *widget : std::as_const(m_lockedWidgets))
            widget->setEnabled(true);
        m_lockedWidgets.clear();
    }
}
