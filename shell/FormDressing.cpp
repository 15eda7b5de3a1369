#include "shell/FormDressing.h"

#include "ui_Unit1.h"

#include "shell/ClassicLook.h"
#include "shell/FixedColours.h"
#include "shell/Fonts.h"
#include "shell/WindowIcon.h"

#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace {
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

// The Windows style runs a glow across a partly filled bar, a repaint 30 times a second for the
// whole transfer (a tenth of a core under Wine). The animation stops itself when its update is
// refused, so the gauge keeps the native look and repaints only when its percentage changes. A
// bar with no range is a busy indicator: that one still moves.
class StillGauge : public QObject
{
public:
    explicit StillGauge(QProgressBar *gauge)
        : QObject(gauge)
        , m_gauge(gauge)
    {
        gauge->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return watched == m_gauge && event->type() == QEvent::StyleAnimationUpdate
            && m_gauge->maximum() > m_gauge->minimum();
    }

private:
    QProgressBar *m_gauge;
};

// Alt and a letter name a button ("&Envoyer", "Fichier &Wave"). While that button is greyed no
// shortcut takes the chord, and the text box with the focus would type the letter into a report:
// the chord is kept out, and only the chord. AltGr is not Alt under X11; under Windows it comes
// as Ctrl+Alt, which passes, so "€" and "@" are still typed.
class AltChordFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            if (modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier)
                && !key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

void wireKeyboard(Ui::TForm1 &ui)
{
    auto *altChords = new AltChordFilter(ui.Memo1->window());
    for (QPlainTextEdit *memo : {ui.Memo1, ui.Memo2, ui.Memo3}) {
        // Tab is passed on instead of typed, or everything after the memos is out of reach.
        memo->setTabChangesFocus(true);
        memo->installEventFilter(altChords);
    }
    // Port, then sound, then positions; inside each the order the frames were drawn in.
    QWidget *play = ui.MPlay1->findChild<QToolButton *>(QStringLiteral("PlayButton"));
    const QList<QWidget *> order{ui.RadioButton1, ui.RadioButton2, ui.envcmd,  ui.Button2, ui.Memo1,
                                 play ? play : ui.MPlay1, ui.sdposcmd, ui.Button3, ui.Memo2};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Tab enters the port pair at the checked radio; the arrow keys move inside it.
    for (QRadioButton *radio : {ui.RadioButton1, ui.RadioButton2}) {
        auto stop = [radio](bool checked) { radio->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
        stop(radio->isChecked());
        QObject::connect(radio, &QRadioButton::toggled, radio, stop);
    }
}
}

void dressForm(QWidget *form, Ui::TForm1 &ui)
{
    Q_INIT_RESOURCE(travomel);
    form->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    form->setFont(formFont());
    form->setWindowIcon(travomelIcon());
    // Qt's radio indicator sits further from its text than the classic one: keep "COM2" inside 49 px.
    // On the radios only: a style sheet on the group box would also style the gauge, and every
    // setValue() would then go through the style sheet's rules.
    for (QWidget *radio : {static_cast<QWidget *>(ui.RadioButton1), static_cast<QWidget *>(ui.RadioButton2)})
        radio->setStyleSheet(QStringLiteral("QRadioButton { spacing: 3px; }"));
    if (const QString room = pushButtonSheet(); !room.isEmpty()) {
        for (QPushButton *button : {ui.Button3, ui.sdposcmd, ui.Button2, ui.envcmd})
            button->setStyleSheet(room);
    }
    applyClassicPalette(form);

    QPalette gauge = ui.progbar->palette();
    gauge.setColor(QPalette::Highlight, FixedColours::Navy);
    gauge.setColor(QPalette::HighlightedText, Qt::white);
    ui.progbar->setPalette(gauge);
    new StillGauge(ui.progbar);

    ui.Memo3->setPlainText(loadHelpText());
    QPalette help = ui.Memo3->palette();
    help.setColor(QPalette::Base, FixedColours::ScrollBar);
    help.setColor(QPalette::Text, Qt::black);
    ui.Memo3->setPalette(help);

    for (QLabel *label : {ui.Label15, ui.Label10, ui.Label12}) {
        QPalette blue = label->palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(blue);
    }
    ui.Label15->setFont(titleFont());
    ui.Label10->setFont(titleFont());
    ui.Label12->setFont(contactFont());
    const QPixmap picture(QStringLiteral(":/quitter.jpg"));
    if (!picture.isNull())
        ui.Image1->setPixmap(picture.scaled(ui.Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    if (auto *play = ui.MPlay1->findChild<QToolButton *>(QStringLiteral("PlayButton")))
        play->setIcon(playIcon(play->palette()));
    wireKeyboard(ui);
}
