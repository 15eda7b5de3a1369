#include "Unit1.h"

#include "ui_Unit1.h"

#include "BusyLoad.h"
#include "CommandLine.h"
#include "FixedColours.h"
#include "Fonts.h"
#include "GaugeToolTip.h"
#include "LoadReport.h"
#include "LoadRunner.h"
#include "PacedSender.h"
#include "PortToolTip.h"
#include "PositionsLoader.h"
#include "SerialLink.h"
#include "SuspendInhibitor.h"
#include "Transfer.h"
#include "WaveLoader.h"
#include "WindowIcon.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QToolButton>

#include <algorithm>

namespace {
const QString ApplicationTitle = QStringLiteral("TRAVOMEL");
const QString SendCaption = QStringLiteral("&Envoyer");
const QString StopCaption = QStringLiteral("&Stopper");
const char *const TagProperty = "Tag";
constexpr int QuitterPage = 2;

int tag(const QObject *object) { return object->property(TagProperty).toInt(); }
void setTag(QObject *object, int value) { object->setProperty(TagProperty, value); }

QString loadHelpText()
{
    QFile file(QStringLiteral(":/help.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}
}

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
    , m_link(new SerialLink(this))
    , m_pacer(new PacedSender(m_link, this))
    , m_transfer(new Transfer(m_link, m_pacer, this))
    , m_loadRunner(new LoadRunner(this))
    , m_inhibitor(new SuspendInhibitor(this))
{
    Q_INIT_RESOURCE(travomel);
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(formFont());
    setWindowIcon(travomelIcon());
    // Qt's radio indicator sits further from its text than the classic one: keep "COM2" inside 49 px.
    // On the radios only: a style sheet on the group box would also style the gauge, and every
    // setValue() would then go through the style sheet's rules.
    for (QWidget *radio : {static_cast<QWidget *>(ui->RadioButton1), static_cast<QWidget *>(ui->RadioButton2)})
        radio->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
    applyClassicPalette(this);
    setTag(ui->envcmd, 0);
    setTag(ui->sdposcmd, 0);

    m_link->setObjectName(QStringLiteral("SerialPortNG1"));
    m_loadRunner->setObjectName(QStringLiteral("LoadRunner"));

    QPalette gauge = ui->progbar->palette();
    gauge.setColor(QPalette::Highlight, FixedColours::Navy);
    gauge.setColor(QPalette::HighlightedText, Qt::white);
    ui->progbar->setPalette(gauge);
    ui->progbar->setMinimum(0);
    ui->progbar->hide();
    m_gaugeToolTip = new GaugeToolTip(ui->progbar);

    ui->Memo3->setPlainText(loadHelpText());
    QPalette help = ui->Memo3->palette();
    help.setColor(QPalette::Base, FixedColours::ScrollBar);
    help.setColor(QPalette::Text, Qt::black);
    ui->Memo3->setPalette(help);

    for (QLabel *label : {ui->Label15, ui->Label10, ui->Label12}) {
        QPalette blue = label->palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(blue);
    }
    ui->Label15->setFont(titleFont());
    ui->Label10->setFont(titleFont());
    ui->Label12->setFont(contactFont());
    const QPixmap picture(QStringLiteral(":/quitter.jpg"));
    if (!picture.isNull())
        ui->Image1->setPixmap(picture.scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    if (auto *play = ui->MPlay1->findChild<QToolButton *>(QStringLiteral("PlayButton")))
        play->setIcon(playIcon(play->palette()));
    wireKeyboard();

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
    connect(ui->MPlay1, &MediaPlayer::error, this, &TForm1::showPlayerError, Qt::QueuedConnection);

    new PortToolTip(ui->RadioButton1, QStringLiteral("COM1"), m_link);
    new PortToolTip(ui->RadioButton2, QStringLiteral("COM2"), m_link);
}

TForm1::~TForm1() = default;

void TForm1::wireKeyboard()
{
    // The memos pass Tab on instead of typing it, or everything after them is out of reach.
    for (QPlainTextEdit *memo : {ui->Memo1, ui->Memo2, ui->Memo3})
        memo->setTabChangesFocus(true);
    // Port, then sound, then positions; inside each the order the frames were drawn in.
    QWidget *play = ui->MPlay1->findChild<QToolButton *>(QStringLiteral("PlayButton"));
    const QList<QWidget *> order{ui->RadioButton1, ui->RadioButton2, ui->envcmd,  ui->Button2, ui->Memo1,
                                 play ? play : ui->MPlay1, ui->sdposcmd, ui->Button3, ui->Memo2};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Tab enters the port pair at the checked radio; the arrow keys move inside it.
    for (QRadioButton *radio : {ui->RadioButton1, ui->RadioButton2}) {
        auto stop = [radio](bool checked) { radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
        stop(radio->isChecked());
        connect(radio, &QRadioButton::toggled, radio, stop);
    }
}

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
    // Silent: a missing port only matters when an upload needs it.
    m_link->activate();
}

void TForm1::FormClose()
{
    // A transfer in progress sends nothing more; unsent bytes are dropped. A load in progress is
    // let go without waiting for its read.
    m_closing = true;
    m_loadRunner->stop();
    m_transfer->requestStop();
    m_link->deactivate();
}

void TForm1::PageControl1Change(int index)
{
    if (index != QuitterPage)
        return;
    m_closing = true;
    m_transfer->requestStop();
    m_link->deactivate();
    ui->MPlay1->close();
    QApplication::quit();
}

void TForm1::RadioButton1Click() { m_link->setCommPort(QStringLiteral("COM1")); }
void TForm1::RadioButton2Click() { m_link->setCommPort(QStringLiteral("COM2")); }

QString TForm1::chooseFile(const QString &filter)
{
    // A dialog of its own for each choice: one kept for the whole run left its name completer's
    // list on screen after a Return in the name field, and that list swallowed the next click.
    // Destroying the dialog takes the list (a window without a parent) with it.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDlg"));
    // Qt's own dialog: the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The filters are written "description|pattern"; the description already holds the pattern.
    dialog.setNameFilter(filter.section(QLatin1Char('|'), 0, 0));
    if (!m_lastFileName.isEmpty())
        dialog.selectFile(m_lastFileName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return {};
    m_lastFileName = files.first();
    return m_lastFileName;
}

void TForm1::openFile(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    switch (fileKindOf(absolute)) {
    case FileKind::Sound:
        m_lastFileName = absolute;
        openSound(absolute);
        break;
    case FileKind::Positions:
        m_lastFileName = absolute;
        openPositions(absolute);
        break;
    case FileKind::Other:
        break;
    }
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
        case Effect::Kind::ErrorBox: {
            QMessageBox box(QMessageBox::Critical, ApplicationTitle, effect.text, QMessageBox::Ok, this);
            box.exec();
            break;
        }
        }
    }
}

void TForm1::showInformation(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, ApplicationTitle, text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::showPlayerError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle, text, QMessageBox::Ok, this);
    box.exec();
}

void TForm1::Button2Click()
{
    const QString path = chooseFile(QStringLiteral("WAVE (*.wav)|*.wav"));
    if (!path.isEmpty())
        openSound(path);
}

void TForm1::openSound(const QString &path)
{
    if (m_closing)
        return;
    ui->MPlay1->close();
    const std::optional<WaveLoad> load = BusyLoad(m_loadRunner, loadLockedControls())
                                             .run<WaveLoad>([path](const FileAccess &access) { return loadWave(path, access); });
    if (!load)
        return;
    applyEffects(load->effects, ui->Memo1);
    if (!load->sound)
        return;
    m_soundBuffer = load->sound->buffer;
    m_soundCount = load->sound->count;
    setTag(ui->envcmd, 1);
    ui->envcmd->setEnabled(true);
    ui->MPlay1->setFileName(path);
    ui->MPlay1->open();
}

void TForm1::Button3Click()
{
    const QString path = chooseFile(QStringLiteral("Texte (*.TXT)|*.TXT"));
    if (!path.isEmpty())
        openPositions(path);
}

void TForm1::openPositions(const QString &path)
{
    if (m_closing)
        return;
    setTag(ui->sdposcmd, 0);
    const std::optional<PositionsLoad> load
        = BusyLoad(m_loadRunner, loadLockedControls())
              .run<PositionsLoad>([path](const FileAccess &access) { return loadPositions(path, access); });
    if (!load)
        return;
    applyEffects(load->effects, ui->Memo2);
    if (!load->accepted)
        return;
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
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Allumez le montage en mode prog (duree 20mins)"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    if (box.exec() != QMessageBox::Ok) {
        ui->envcmd->setText(SendCaption);
        return;
    }
    if (runUpload(ui->envcmd, SoundImageSize - 1, SoundHeader, soundImage(m_soundBuffer, m_soundCount)))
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
    showInformation(QStringLiteral("Allumez le montage en mode prog et attendez"));
    const QByteArray bytes(reinterpret_cast<const char *>(m_positionsBuffer.data()), count + 1);
    runUpload(ui->sdposcmd, count, {}, bytes);
}

bool TForm1::isIdle(const QPushButton *button) const
{
    return button->text() == SendCaption;
}

bool TForm1::runUpload(QPushButton *button, int lastIndex, const QByteArray &header, const QByteArray &bytes)
{
    // The window was closed while its go-ahead box was open (a signal, the Quitter page).
    if (m_closing) {
        button->setText(SendCaption);
        return false;
    }
    if (!m_link->activate()) {
        button->setText(SendCaption);
        ui->progbar->hide();
        QString text = QStringLiteral("Impossible d'ouvrir le port %1 !").arg(m_link->commPort());
        if (m_link->lastOpenDenied())
            text += QStringLiteral("\nAccès refusé : ajoutez votre compte au groupe dialout.");
        showInformation(text);
        return false;
    }
    // A driver that cannot make 150 baud keeps another speed without an error (FTDI falls back to
    // 9600): the device would take garbage for the whole transfer.
    if (const std::optional<qint32> speed = m_link->lineSpeed(); speed && *speed != SerialLink::BaudRate) {
        m_link->deactivate();
        button->setText(SendCaption);
        ui->progbar->hide();
        showInformation(QStringLiteral("Le port %1 ne sait pas régler 150 bauds : utilisez un adaptateur à puce "
                                       "PL2303 ou CH340.").arg(m_link->commPort()));
        return false;
    }

    lockForTransfer(button, true);
    ui->progbar->setMaximum(lastIndex);
    ui->progbar->setValue(0);
    m_gaugeToolTip->setBytesLeft(int(bytes.size()) + (header.isEmpty() ? 0 : 1));
    ui->progbar->show();
    m_inhibitor->hold();
    // Runs inside each byte's pause. The gauge repaints at once when its value changes (about a
    // millisecond under X11): only give it a value when the percentage it shows changes.
    int shownPercent = 0;
    const Transfer::Outcome outcome = m_transfer->run(header, bytes, [&](int index) {
        m_gaugeToolTip->setBytesLeft(lastIndex - index);
        const int percent = lastIndex > 0 ? int(qint64(index) * 100 / lastIndex) : 100;
        if (percent != shownPercent) {
            shownPercent = percent;
            ui->progbar->setValue(index);
        }
    });
    m_inhibitor->release();
    lockForTransfer(button, false);

    switch (outcome) {
    case Transfer::Outcome::Completed:
        ui->progbar->hide();
        button->setText(SendCaption);
        return true;
    case Transfer::Outcome::Stopped:
        // The stop path (a click, the window closing, the Quitter page) has done the rest.
        return false;
    case Transfer::Outcome::PortLost:
        stopPath(button);
        showInformation(QStringLiteral("Transfert interrompu : erreur sur le port %1 !").arg(m_link->commPort()));
        return false;
    }
    return false;
}

void TForm1::stopPath(QPushButton *button)
{
    button->setText(SendCaption);
    m_link->clearTransmitQueue();
    m_link->deactivate();
    ui->progbar->hide();
    m_transfer->requestStop();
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
