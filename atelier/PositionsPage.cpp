/*
 * Lets the user open a list of points, choose among them, see what fits in the device's file, then
 * save it or pass it to the main program. Reads run in LoadRunners, which leave their result in a
 * slot taken when finished arrives. A new list goes through columnsChosen, applyChoice and refit,
 * each ending by calling the next; a control enters that chain at the step it affects. The table's
 * model and the picture are given pointers to m_list, m_chosen and m_written, so these are changed
 * in place and the views told again after each change.
 */
#include "atelier/PositionsPage.h"

#include "atelier/AtelierWindow.h"
#include "atelier/MainProgram.h"
#include "atelier/PageDialogs.h"
#include "atelier/PageParts.h"
#include "atelier/PointsModel.h"
#include "atelier/PointsPicture.h"
#include "atelier/PositionsTexts.h"
#include "atelier/SavedFile.h"
#include "lists/Coordinates.h"
#include "loading/LoadRunner.h"
#include "loading/Windows1252.h"
#include "positions/PositionsLoader.h"
#include "shell/FixedColours.h"
#include "shell/FormParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString ListFilter = QStringLiteral("Listes de points (*.csv *.txt *.tsv *.gpx *.kml *.geojson *.json);;Tous les fichiers (*)");
const QString RouteFilter = QStringLiteral("Trajets (*.gpx *.kml *.geojson *.json);;Tous les fichiers (*)");
const QString DeviceFilter = QStringLiteral("Fichiers de positions (*.txt);;Tous les fichiers (*)");
// Most rows the left-out panel lists; showLeftOut sums up those beyond in one closing line, which
// bounds the text put in the box.
constexpr int LeftOutShown = 10000;

// The device's record as people read it: TAB as an arrow.
QString shownRecord(QString record)
{
    // Only a line end in CR LF is taken off, before the tabs are replaced: "A", TAB, "B", CR LF
    // becomes A→B.
    if (record.endsWith(QLatin1String("\r\n")))
        record.chop(2);
    return record.replace(QLatin1Char('\t'), QChar(0x2192));
}

}

// The order counts: build() makes the widgets that wire() connects, and refit() needs both the
// widgets and m_prefix. That first refit runs on an empty list, which sets the gauge and the
// labels and leaves the save and send buttons disabled until there is something to write.
PositionsPage::PositionsPage(QWidget *parent)
    : AtelierPage(parent)
    , m_sourceRunner(new LoadRunner(this))
    , m_routeRunner(new LoadRunner(this))
    , m_prefixRunner(new LoadRunner(this))
    , m_choiceTimer(new QTimer(this))
    , m_model(new PointsModel(this))
{
    setObjectName(QStringLiteral("PositionsPage"));
    m_sourceRunner->setObjectName(QStringLiteral("SourceRunner"));
    m_prefix = examplePrefixLine();
    build();
    wire();
    refit();
}

PositionsPage::~PositionsPage() = default;

// Makes the widgets and lays them out. The page's own handlers are connected afterwards by wire(),
// so the starting values set here set off no computation.
void PositionsPage::build()
{
    // Top: the source, and the gauge of a read in progress.
    m_openButton = new QPushButton(QStringLiteral("&Ouvrir une liste…"), this);
    m_openButton->setObjectName(QStringLiteral("openButton"));
    m_sourceLabel = pageLine(this, QStringLiteral("sourceLabel"));
    m_sourceLabel->setText(QStringLiteral("Ouvrez une liste de points (CSV, GPX, KML, GeoJSON ou fichier de positions), "
                                          "ou déposez-la sur la fenêtre."));
    m_read = new ReadGauge(this, m_sourceRunner, QStringLiteral("readGauge"), QStringLiteral("cancelButton"),
                           QStringLiteral("Lecture de la liste"));

    // Columns.
    auto *columns = new QGroupBox(QStringLiteral("Colonnes"), this);
    auto *columnsGrid = new QGridLayout(columns);
    m_latCombo = new QComboBox(columns);
    m_lonCombo = new QComboBox(columns);
    m_nameCombo = new QComboBox(columns);
    m_patternEdit = new QLineEdit(columns);
    m_patternEdit->setPlaceholderText(QStringLiteral("{route} {emplacement}"));
    m_nameMaxSpin = new QSpinBox(columns);
    m_nameMaxSpin->setRange(1, 200);
    m_nameMaxSpin->setValue(24);
    m_nameMaxSpin->setSuffix(QStringLiteral(" caractères"));
    struct Row
    {
        QWidget *field;
        const char *label;
        const char *name;
        int row, column, span;
    };
    // Each label sits in the given grid column and its field in the next one: the longitude has
    // its label in column 2 and its field in 3. The pattern starts at 0 with a span of 3, so its
    // field covers columns 1 to 3.
    const Row columnRows[] = {{m_latCombo, "La&titude :", "latCombo", 0, 0, 1},
                              {m_lonCombo, "Lo&ngitude :", "lonCombo", 0, 2, 1},
                              {m_nameCombo, "No&m :", "nameCombo", 1, 0, 1},
                              {m_nameMaxSpin, "Au plus :", "nameMaxSpin", 1, 2, 1},
                              {m_patternEdit, "Mo&dèle :", "patternEdit", 2, 0, 3}};
    for (const Row &row : columnRows) {
        // The labels may hold accented letters ("Mo&dèle") and are decoded as UTF-8; the object
        // names are plain ASCII, for which Latin-1 is enough.
        auto *label = new QLabel(QString::fromUtf8(row.label), columns);
        label->setBuddy(row.field);
        row.field->setObjectName(QLatin1String(row.name));
        columnsGrid->addWidget(label, row.row, row.column);
        columnsGrid->addWidget(row.field, row.row, row.column + 1, 1, row.span);
    }
    m_latCombo->setAccessibleName(QStringLiteral("Colonne de la latitude"));
    m_lonCombo->setAccessibleName(QStringLiteral("Colonne de la longitude"));
    m_nameCombo->setAccessibleName(QStringLiteral("Colonne du nom"));
    m_nameMaxSpin->setAccessibleName(QStringLiteral("Longueur des noms au plus"));
    m_patternEdit->setAccessibleName(QStringLiteral("Modèle du nom, colonnes entre accolades"));
    m_patternEdit->setToolTip(QStringLiteral("Le nom fait des colonnes entre accolades, ainsi {route} {emplacement} ou "
                                             "Radar {vitesse} ; vide : la colonne du nom"));
    columnsGrid->setColumnStretch(1, 1);
    columnsGrid->setColumnStretch(3, 1);

    // The choice.
    auto *choice = new QGroupBox(QStringLiteral("Choix des points"), this);
    auto *choiceGrid = new QGridLayout(choice);
    // Gives wire() one signal for the three areas instead of three.
    m_areaGroup = new QButtonGroup(choice);
    m_allRadio = new QRadioButton(QStringLiteral("Toute la &liste"), choice);
    m_aroundRadio = new QRadioButton(QStringLiteral("&Autour de :"), choice);
    m_alongRadio = new QRadioButton(QStringLiteral("Le long d'un tra&jet :"), choice);
    m_allRadio->setObjectName(QStringLiteral("allRadio"));
    m_aroundRadio->setObjectName(QStringLiteral("aroundRadio"));
    m_alongRadio->setObjectName(QStringLiteral("alongRadio"));
    m_areaGroup->addButton(m_allRadio);
    m_areaGroup->addButton(m_aroundRadio);
    m_areaGroup->addButton(m_alongRadio);
    m_allRadio->setChecked(true);
    m_centreEdit = new QLineEdit(choice);
    m_centreEdit->setObjectName(QStringLiteral("centreEdit"));
    m_centreEdit->setPlaceholderText(QStringLiteral("45.7640, 4.8357"));
    m_centreEdit->setAccessibleName(QStringLiteral("Centre : latitude, longitude"));
    m_centreButton = new QPushButton(QStringLiteral("Point &choisi"), choice);
    m_centreButton->setObjectName(QStringLiteral("centreButton"));
    m_centreButton->setToolTip(QStringLiteral("Prend pour centre le point choisi dans le tableau"));
    m_radiusSpin = new QDoubleSpinBox(choice);
    m_radiusSpin->setObjectName(QStringLiteral("radiusSpin"));
    // The lower bound is the smallest value above zero that one decimal can show, so a radius of 0
    // cannot be entered.
    m_radiusSpin->setRange(0.1, 5000);
    m_radiusSpin->setDecimals(1);
    m_radiusSpin->setValue(30);
    m_radiusSpin->setSuffix(QStringLiteral(" km"));
    m_radiusSpin->setAccessibleName(QStringLiteral("Rayon"));
    m_routeButton = new QPushButton(QStringLiteral("T&rajet…"), choice);
    m_routeButton->setObjectName(QStringLiteral("routeButton"));
    m_routeButton->setAccessibleName(QStringLiteral("Choisir le fichier du trajet"));
    m_routeLabel = pageLine(choice, QStringLiteral("routeLabel"));
    m_routeLabel->setText(QStringLiteral("aucun trajet"));
    m_widthSpin = new QDoubleSpinBox(choice);
    m_widthSpin->setObjectName(QStringLiteral("widthSpin"));
    m_widthSpin->setRange(0.05, 100);
    m_widthSpin->setDecimals(2);
    m_widthSpin->setValue(1);
    m_widthSpin->setSuffix(QStringLiteral(" km"));
    m_widthSpin->setAccessibleName(QStringLiteral("Écart au trajet"));
    m_keepCheck = new QCheckBox(QStringLiteral("&Garder si"), choice);
    m_keepCheck->setObjectName(QStringLiteral("keepCheck"));
    m_keepCombo = new QComboBox(choice);
    m_keepCombo->setObjectName(QStringLiteral("keepCombo"));
    m_keepCombo->setAccessibleName(QStringLiteral("Colonne à garder"));
    m_keepEdit = new QLineEdit(choice);
    m_keepEdit->setObjectName(QStringLiteral("keepEdit"));
    m_keepEdit->setPlaceholderText(QStringLiteral("69, 38, 26"));
    m_keepEdit->setAccessibleName(QStringLiteral("Valeurs gardées, séparées par des virgules"));
    auto *radiusLabel = new QLabel(QStringLiteral("Ra&yon :"), choice);
    radiusLabel->setBuddy(m_radiusSpin);
    auto *widthLabel = new QLabel(QStringLiteral("Éc&art :"), choice);
    widthLabel->setBuddy(m_widthSpin);
    auto *valuesLabel = new QLabel(QStringLiteral("vaut"), choice);
    valuesLabel->setBuddy(m_keepEdit);
    choiceGrid->addWidget(m_allRadio, 0, 0, 1, 4);
    choiceGrid->addWidget(m_aroundRadio, 1, 0);
    choiceGrid->addWidget(m_centreEdit, 1, 1, 1, 3);
    choiceGrid->addWidget(radiusLabel, 2, 0, Qt::AlignRight);
    choiceGrid->addWidget(m_radiusSpin, 2, 1);
    choiceGrid->addWidget(m_centreButton, 2, 2, 1, 2);
    choiceGrid->addWidget(m_alongRadio, 3, 0);
    choiceGrid->addWidget(m_routeButton, 3, 1);
    choiceGrid->addWidget(m_routeLabel, 3, 2, 1, 2);
    choiceGrid->addWidget(widthLabel, 4, 0, Qt::AlignRight);
    choiceGrid->addWidget(m_widthSpin, 4, 1);
    choiceGrid->addWidget(m_keepCheck, 5, 0);
    choiceGrid->addWidget(m_keepCombo, 5, 1);
    choiceGrid->addWidget(valuesLabel, 5, 2);
    choiceGrid->addWidget(m_keepEdit, 5, 3);
    choiceGrid->setColumnStretch(3, 1);

    // The device's file.
    auto *device = new QGroupBox(QStringLiteral("Fichier du montage"), this);
    auto *deviceGrid = new QGridLayout(device);
    m_decimalsCombo = new QComboBox(device);
    m_decimalsCombo->setObjectName(QStringLiteral("decimalsCombo"));
    // writeOptions() reads the number attached to the entry, not its text; the wording can change
    // freely, the number cannot.
    m_decimalsCombo->addItem(QStringLiteral("4 décimales"), 4);
    m_decimalsCombo->addItem(QStringLiteral("5 décimales"), 5);
    m_decimalsCombo->setAccessibleName(QStringLiteral("Décimales des coordonnées"));
    m_prefixButton = new QPushButton(QStringLiteral("&Votre fichier…"), device);
    m_prefixButton->setObjectName(QStringLiteral("prefixButton"));
    m_prefixButton->setToolTip(QStringLiteral("Copie la première ligne d'un fichier de positions que vous avez déjà"));
    m_prefixButton->setAccessibleName(QStringLiteral("Première ligne prise dans votre fichier du montage"));
    m_prefixLabel = pageLine(device, QStringLiteral("prefixLabel"));
    m_fieldsList = new QListWidget(device);
    m_fieldsList->setObjectName(QStringLiteral("fieldsList"));
    m_fieldsList->setAccessibleName(QStringLiteral("Champs ajoutés après les coordonnées"));
    m_fieldsList->setMaximumHeight(56);
    auto *fieldsLabel = new QLabel(QStringLiteral("C&hamps ajoutés :"), device);
    fieldsLabel->setBuddy(m_fieldsList);
    m_recordsLabel = pageLine(device, QStringLiteral("recordsLabel"));
    auto *decimalsLabel = new QLabel(QStringLiteral("Coordonnées :"), device);
    decimalsLabel->setBuddy(m_decimalsCombo);
    deviceGrid->addWidget(decimalsLabel, 0, 0);
    deviceGrid->addWidget(m_decimalsCombo, 0, 1);
    deviceGrid->addWidget(m_prefixButton, 0, 2);
    deviceGrid->addWidget(m_prefixLabel, 1, 0, 1, 3);
    deviceGrid->addWidget(fieldsLabel, 2, 0, Qt::AlignTop);
    deviceGrid->addWidget(m_fieldsList, 2, 1, 1, 2);
    deviceGrid->addWidget(m_recordsLabel, 3, 0, 1, 3);
    deviceGrid->setColumnStretch(2, 1);

    // The budget, and what to do with the file.
    m_choiceLabel = pageLine(this, QStringLiteral("choiceLabel"));
    m_budgetGauge = new QProgressBar(this);
    m_budgetGauge->setObjectName(QStringLiteral("budgetGauge"));
    m_budgetGauge->setRange(0, PositionsDeviceBytes);
    m_budgetGauge->setAccessibleName(QStringLiteral("Place dans le montage"));
    m_budgetGauge->setTextVisible(true);
    m_budgetGauge->setAlignment(Qt::AlignCenter);
    QPalette gauge = m_budgetGauge->palette();
    gauge.setColor(QPalette::Highlight, FixedColours::Navy);
    gauge.setColor(QPalette::HighlightedText, Qt::white);
    m_budgetGauge->setPalette(gauge);
    keepGaugeStill(m_budgetGauge);
    m_noteLabel = pageLine(this, QStringLiteral("noteLabel"));
    m_saveButton = new QPushButton(QStringLiteral("&Enregistrer…"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_sendButton = new QPushButton(QStringLiteral("Envoyer avec Tra&vomel GPS"), this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setToolTip(QStringLiteral("Enregistre le fichier et l'ouvre dans Travomel GPS, prêt à l'envoi"));
    m_statusLabel = pageLine(this, QStringLiteral("statusLabel"));

    // The points: table, picture, and the rows left out.
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("pointsTable"));
    m_table->setAccessibleName(QStringLiteral("Points de la liste"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next control instead of going from cell to cell, without which
    // the tab order set below would be stuck here for as many cells as there are.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->setDefaultSectionSize(18);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // The widths come after setModel: until the model is there the header has no columns, and a
    // width given to a missing one is lost.
    m_table->setColumnWidth(PointsModel::Tick, 44);
    m_table->setColumnWidth(PointsModel::Name, 190);
    m_table->setColumnWidth(PointsModel::Latitude, 80);
    m_table->setColumnWidth(PointsModel::Longitude, 80);
    m_picture = new PointsPicture(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_leftOutButton = new QToolButton(this);
    m_leftOutButton->setObjectName(QStringLiteral("leftOutButton"));
    // Works as a fold: wire() turns the arrow and shows or hides the text with the checked state.
    // Unchecked, right arrow and hidden text are the matching start.
    m_leftOutButton->setCheckable(true);
    m_leftOutButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_leftOutButton->setArrowType(Qt::RightArrow);
    m_leftOutButton->setAutoRaise(true);
    m_leftOutButton->setText(QStringLiteral("Lignes écartées : aucune"));
    m_leftOutText = new QPlainTextEdit(this);
    m_leftOutText->setObjectName(QStringLiteral("leftOutText"));
    m_leftOutText->setReadOnly(true);
    m_leftOutText->setTabChangesFocus(true);
    m_leftOutText->setAccessibleName(QStringLiteral("Lignes écartées"));
    m_leftOutText->setMaximumHeight(110);
    m_leftOutText->hide();

    auto *left = new QVBoxLayout;
    left->addWidget(columns);
    left->addWidget(choice);
    left->addWidget(device);
    left->addWidget(m_choiceLabel);
    left->addWidget(m_budgetGauge);
    left->addWidget(m_noteLabel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_sendButton);
    left->addLayout(buttons);
    left->addWidget(m_statusLabel);
    left->addStretch(1);
    // Lines that come and go take room kept for them: the buttons below stay where they are, for
    // the hand and for the eye.
    const int line = fontMetrics().lineSpacing();
    m_sourceLabel->setFixedHeight(2 * line + 2);
    m_choiceLabel->setMinimumHeight(2 * line);
    m_recordsLabel->setMinimumHeight(2 * line);
    m_noteLabel->setMinimumHeight(2 * line);
    // The widget is there to bear a maximum width, which a layout alone cannot have; the table and
    // the picture take the rest of the window.
    auto *leftPane = new QWidget(this);
    leftPane->setLayout(left);
    leftPane->setMaximumWidth(420);
    left->setContentsMargins(0, 0, 0, 0);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_table);
    splitter->addWidget(m_picture);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // Neither the table nor the picture can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    auto *right = new QVBoxLayout;
    right->addWidget(splitter, 1);
    right->addWidget(m_leftOutButton, 0, Qt::AlignLeft);
    right->addWidget(m_leftOutText);

    auto *top = new QHBoxLayout;
    top->addWidget(m_openButton);
    top->addWidget(m_sourceLabel, 1);
    top->addWidget(m_read->gauge());
    top->addWidget(m_read->cancelButton());
    auto *body = new QHBoxLayout;
    body->addWidget(leftPane);
    body->addLayout(right, 1);
    auto *page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addLayout(body, 1);

    QObject *altChords = keepAltChordsOut(this);
    for (QWidget *text : {static_cast<QWidget *>(m_patternEdit), static_cast<QWidget *>(m_centreEdit),
                          static_cast<QWidget *>(m_keepEdit), static_cast<QWidget *>(m_leftOutText)})
        text->installEventFilter(altChords);

    // The controls in the order they are read, then the points.
    const QList<QWidget *> order{m_openButton,   m_read->cancelButton(), m_latCombo,     m_lonCombo,   m_nameCombo,
                                 m_patternEdit,  m_nameMaxSpin,  m_allRadio,     m_aroundRadio, m_centreEdit,
                                 m_centreButton, m_radiusSpin,   m_alongRadio,   m_routeButton, m_widthSpin,
                                 m_keepCheck,    m_keepCombo,    m_keepEdit,     m_decimalsCombo, m_prefixButton,
                                 m_fieldsList,   m_saveButton,   m_sendButton,   m_table,       m_picture,
                                 m_leftOutButton, m_leftOutText};
    // Linked from front to back, because each call places the second widget right after the first;
    // in another order a later call would undo an earlier link.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// Controls that change only how points are written lead to refit; those that change which points
// are chosen lead to scheduleChoice, and the coordinate columns to columnsChosen, which starts the
// whole chain again.
void PositionsPage::wire()
{
    m_choiceTimer->setSingleShot(true);
    // With 0 ms the timer fires once control is back in the event loop, so several changes made
    // within one event cost a single applyChoice.
    m_choiceTimer->setInterval(0);
    connect(m_choiceTimer, &QTimer::timeout, this, &PositionsPage::applyChoice);

    connect(m_openButton, &QPushButton::clicked, this, [this] {
        const QString path = chooseFile(ListFilter, false);
        if (!path.isEmpty())
            open(path);
    });
    connect(m_sourceRunner, &LoadRunner::finished, this, &PositionsPage::sourceRead);
    connect(m_routeRunner, &LoadRunner::finished, this, &PositionsPage::routeRead);
    connect(m_prefixRunner, &LoadRunner::finished, this, &PositionsPage::prefixRead);

    // activated comes only from the user's own pick, whereas currentIndexChanged would also come
    // from a change made by code. Locating the points again resets the ticks, so it must not
    // happen by the way.
    for (QComboBox *combo : {m_latCombo, m_lonCombo})
        connect(combo, &QComboBox::activated, this, &PositionsPage::columnsChosen);
    for (QComboBox *combo : {m_nameCombo, m_decimalsCombo})
        connect(combo, &QComboBox::currentIndexChanged, this, &PositionsPage::refit);
    connect(m_patternEdit, &QLineEdit::textChanged, this, &PositionsPage::refit);
    connect(m_nameMaxSpin, &QSpinBox::valueChanged, this, &PositionsPage::refit);
    connect(m_fieldsList, &QListWidget::itemChanged, this, &PositionsPage::refit);

    // Moving from one radio button to another sends this twice, once for the button going off and
    // once for the one coming on; one of them is enough.
    connect(m_areaGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool on) {
        if (on)
            scheduleChoice();
    });
    // textEdited keeps silent on setText, so centreOnCurrentRow can fill the field without passing
    // here. Typing selects this area by itself. The explicit schedule is needed because setChecked
    // sends nothing when the button is already on; when it does send, the timer merges the two.
    connect(m_centreEdit, &QLineEdit::textEdited, this, [this] {
        m_aroundRadio->setChecked(true);
        scheduleChoice();
    });
    connect(m_radiusSpin, &QDoubleSpinBox::valueChanged, this, &PositionsPage::scheduleChoice);
    connect(m_widthSpin, &QDoubleSpinBox::valueChanged, this, &PositionsPage::scheduleChoice);
    connect(m_keepCheck, &QCheckBox::toggled, this, &PositionsPage::scheduleChoice);
    connect(m_keepCombo, &QComboBox::currentIndexChanged, this, &PositionsPage::scheduleChoice);
    // As for the centre: typing a value turns the filter on, and the schedule covers the case
    // where it was on already.
    connect(m_keepEdit, &QLineEdit::textEdited, this, [this] {
        m_keepCheck->setChecked(true);
        scheduleChoice();
    });
    connect(m_centreButton, &QPushButton::clicked, this, &PositionsPage::centreOnCurrentRow);
    connect(m_routeButton, &QPushButton::clicked, this, &PositionsPage::chooseRoute);
    connect(m_prefixButton, &QPushButton::clicked, this, &PositionsPage::choosePrefix);
    connect(m_model, &PointsModel::tickChanged, this, &PositionsPage::tickChanged);
    m_table->installEventFilter(this);
    // Saving by this button asks for a name each time; sending calls save(false), which asks only
    // when no name is known yet.
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(true); });
    connect(m_sendButton, &QPushButton::clicked, this, &PositionsPage::sendWithMain);
    connect(m_leftOutButton, &QToolButton::toggled, this, [this](bool open) {
        m_leftOutButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_leftOutText->setVisible(open);
    });
}

bool PositionsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Space ticks the current row in or out, whichever of its cells has the focus.
    if (watched == m_table && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space && m_table->currentIndex().isValid()) {
        const QModelIndex tick = m_model->index(m_table->currentIndex().row(), PointsModel::Tick);
        // Flips the state through the model with the check role, the way a click on the box does,
        // so both ways of ticking follow one path.
        const bool written = tick.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        m_model->setData(tick, written ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        // The key ends here; passed on, it would also reach the table's own handling of Space in
        // the current cell.
        return true;
    }
    return AtelierPage::eventFilter(watched, event);
}

// Judges by what follows the last dot, without looking into the file and whatever the case:
// "Radars.CSV" is accepted, a name without a suffix is not.
bool PositionsPage::opens(const FileName &name) const
{
    static const QStringList Lists{QStringLiteral("csv"), QStringLiteral("tsv"),     QStringLiteral("txt"),
                                   QStringLiteral("gpx"), QStringLiteral("kml"),     QStringLiteral("geojson"),
                                   QStringLiteral("json")};
    return Lists.contains(QFileInfo(name.shown()).suffix(), Qt::CaseInsensitive);
}

QString PositionsPage::documentName() const
{
    return m_source.isEmpty() ? QString() : QFileInfo(m_source.displayed()).fileName();
}

// Counts the source alone; a route or a first line being read does not make the page busy.
bool PositionsPage::isReading() const
{
    return m_sourceRunner->isRunning();
}

// Starts the read and returns. m_reading names the file under way and m_source the one on show;
// m_list and m_source stay as they are until sourceRead has a good result, so a read that fails or
// is cancelled leaves the earlier list in place.
void PositionsPage::open(const FileName &name)
{
    m_reading = name.absolute();
    m_lastFolder = QFileInfo(m_reading.shown()).absolutePath();
    // The read works on its own copy of the name, since the next open overwrites m_reading.
    const FileName reading = m_reading;
    // The old read is stopped before the gauge begins again and the slot is replaced, so that its
    // end is not taken for the new one's.
    restart(m_sourceRunner);
    // The lambda holds a share of the counter, which keeps it alive as long as the read that
    // writes to it through the bare pointer.
    const std::shared_ptr<std::atomic<int>> progress = m_read->begin();
    m_sourceSlot = m_sourceRunner->start<ListRead>(
        [reading, progress](const FileAccess &access) { return readList(reading, access, progress.get()); });
    m_statusLabel->setText(readingLine(m_reading.displayed()));
}

// The flag is up just while stop() runs: it silences a finished signal sent from inside that call
// and no later one. The three runners share it, and sourceRead, routeRead and takeRead test it.
void PositionsPage::restart(LoadRunner *runner)
{
    // The read it stops ends without a word: another takes its place.
    m_restarting = true;
    runner->stop();
    m_restarting = false;
}

// Takes the result of open(). There are three ends: no result, from an internal failure or a read
// cut short; a file that could not be used; or a list. Only the last one touches m_list.
void PositionsPage::sourceRead()
{
    if (m_restarting)
        return;
    m_read->end();
    // No slot and an empty slot both come out as no result. The list is moved out and the slot
    // dropped at once, so a result is taken a single time.
    std::optional<ListRead> read = m_sourceSlot ? std::move(*m_sourceSlot) : std::nullopt;
    m_sourceSlot.reset();
    if (!read) {
        if (!m_sourceRunner->failure().isEmpty())
            showError(QStringLiteral("Erreur interne pendant la lecture : %1.").arg(m_sourceRunner->failure()));
        else
            m_statusLabel->setText(m_read->endedLine(m_reading.displayed()));
        emit readEnded();
        return;
    }
    if (read->failure != ReadFailure::None) {
        const QString text = readFailureText(*read, m_reading.displayed());
        m_statusLabel->setText(text);
        emit readEnded();
        showError(text);
        return;
    }
    m_list = std::move(read->list);
    // Must be set before documentChanged is emitted: documentName() works from m_source, and a
    // listener asking for it would get the old name.
    m_source = m_reading;
    emit documentChanged();
    // A device file keeps its own first line, unless the user picked one from another file.
    if (!m_prefixPicked) {
        // Three fields change together: the bytes to write, the name shown beside them, where
        // empty stands for the example, and the record shown for comparison.
        const bool own = m_list.format == ListFormat::DeviceFile && !m_list.prefixLine.isEmpty();
        m_prefix = own ? toDeviceBytes(m_list.prefixLine) : examplePrefixLine();
        m_prefixName = own ? QFileInfo(m_source.displayed()).fileName() : QString();
        m_prefixRecord = own ? m_list.firstRecord : QString();
    }
    // The saved name belongs to the previous list. Kept, it would let sendWithMain write the new
    // list over that file without asking.
    m_savedPath.clear();
    m_statusLabel->clear();
    // The column boxes are filled first, because columnsChosen reads the columns back from them;
    // it then runs the choice and the fit.
    showColumns();
    columnsChosen();
    emit readEnded();
    // Comes last, once the panel of left-out rows that the message points to has been filled.
    if (m_list.points.empty())
        showError(QStringLiteral("Aucun point lisible dans « %1 »%2.")
                      .arg(m_source.displayed(), m_list.leftOut.empty() ? QString() : QStringLiteral(" : voir les lignes écartées")));
}

// Fills the column controls from the list just read and selects the columns recorded in its roles.
void PositionsPage::showColumns()
{
    // clear() and each addItem() can change the current entry; unblocked, these boxes would start
    // a computation for each step while half filled. The blockers let the signals through again
    // when the function ends.
    const QSignalBlocker blockLat(m_latCombo), blockLon(m_lonCombo), blockName(m_nameCombo), blockKeep(m_keepCombo),
        blockFields(m_fieldsList);
    m_latCombo->clear();
    m_lonCombo->clear();
    m_nameCombo->clear();
    m_keepCombo->clear();
    m_fieldsList->clear();
    m_nameCombo->addItem(QStringLiteral("(aucun)"), -1);
    for (int column = 0; column < m_list.table.columnCount(); ++column) {
        const QString label = columnLabel(m_list, column);
        m_latCombo->addItem(label, column);
        m_lonCombo->addItem(label, column);
        m_nameCombo->addItem(label, column);
        m_keepCombo->addItem(label, column);
        // Latitude and longitude are not offered as added fields, since the record holds the
        // coordinates anyway.
        if (column != m_list.roles.lat && column != m_list.roles.lon) {
            // Given its list as parent, the item is added to it and belongs to it; clear() above
            // deletes the previous ones.
            auto *item = new QListWidgetItem(label, m_fieldsList);
            item->setData(Qt::UserRole, column);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // A box is drawn only for an item that has a check state, so it is set even to say
            // unchecked.
            item->setCheckState(Qt::Unchecked);
        }
    }
    // Entries were added in column order, so here the index is the column number.
    m_latCombo->setCurrentIndex(m_list.roles.lat);
    m_lonCombo->setCurrentIndex(m_list.roles.lon);
    // "(aucun)" takes index 0 and shifts the columns by one: column 2 is entry 3, and a role of
    // -1, for no name, selects entry 0.
    m_nameCombo->setCurrentIndex(m_list.roles.name + 1);
    m_keepCombo->setCurrentIndex(m_list.roles.name >= 0 ? m_list.roles.name : 0);
    m_patternEdit->clear();

    QStringList lines = sourceLines(m_list, QFileInfo(m_source.displayed()).fileName());
    m_sourceLabel->setText(lines.join(QLatin1Char('\n')));
    m_sourceLabel->setToolTip(m_source.displayed());
}

// Brings the points in line with the coordinate columns on show, then starts over with the ticks,
// the left-out rows and the choice. Called after a read and after a pick by the user.
void PositionsPage::columnsChosen()
{
    // A box with nothing selected has no data; -1 then keeps the points from being located again.
    const int lat = m_latCombo->currentData().isValid() ? m_latCombo->currentData().toInt() : -1;
    const int lon = m_lonCombo->currentData().isValid() ? m_lonCombo->currentData().toInt() : -1;
    // Right after a read the boxes match the roles and the points found are kept. A list without
    // points is tried again even with the same columns.
    if (lat >= 0 && lon >= 0 && (lat != m_list.roles.lat || lon != m_list.roles.lon || m_list.points.empty())) {
        m_list.roles.lat = lat;
        m_list.roles.lon = lon;
        locatePoints(m_list, lat, lon);
    }
    // A tick belongs to a place in m_list.points, and that place may now hold another point, so
    // all go back to Auto. The size must match the points before applyChoice, whose refit passes
    // the ticks to the fit.
    m_ticks.assign(m_list.points.size(), Tick::Auto);
    showLeftOut();
    applyChoice();
}

void PositionsPage::showLeftOut()
{
    const QString count = leftOutCountLine(m_list);
    m_leftOutButton->setText(count.isEmpty() ? QStringLiteral("Lignes écartées : aucune") : count);
    m_leftOutButton->setEnabled(!count.isEmpty());
    QStringList lines;
    for (std::size_t i = 0; i < m_list.leftOut.size() && i < std::size_t(LeftOutShown); ++i)
        lines << leftOutLine(m_list, m_list.leftOut[i]);
    // With 10250 rows left out, the box holds 10000 of them and a last line for the other 250.
    if (m_list.leftOut.size() > std::size_t(LeftOutShown))
        lines << QStringLiteral("… et %1 autres").arg(grouped(qint64(m_list.leftOut.size()) - LeftOutShown));
    m_leftOutText->setPlainText(lines.join(QLatin1Char('\n')));
    // Closes the panel when it has nothing to show; the toggled handler hides the text. The button
    // has just been disabled, so the user could not close it by hand.
    if (count.isEmpty())
        m_leftOutButton->setChecked(false);
}

void PositionsPage::scheduleChoice()
{
    // Starting a timer that is already running only restarts it, so any number of calls before it
    // fires gives one applyChoice.
    m_choiceTimer->start();
}

// Reads the area and the filter from the controls, computes m_chosen and hands it to both views,
// then has refit work out what is written. An area that cannot be read gives an empty choice and a
// line saying what to enter.
void PositionsPage::applyChoice()
{
    // A direct call takes the place of one still waiting, which would only do the same work again.
    m_choiceTimer->stop();
    // Starts from nothing, so that an area or a filter just turned off does not linger from the
    // last time.
    m_choice = {};
    QString problem;
    if (m_aroundRadio->isChecked()) {
        if (const std::optional<GeoPoint> centre = readPlace(m_centreEdit->text()))
            m_choice.area = AroundPlace{*centre, m_radiusSpin->value()};
        else
            problem = QStringLiteral("Tapez le centre en degrés décimaux, latitude puis longitude (45.7640, 4.8357), ou "
                                     "prenez un point du tableau (« Point choisi »).");
    } else if (m_alongRadio->isChecked()) {
        if (!m_route.empty())
            m_choice.area = AlongRoute{m_route, m_widthSpin->value()};
        else
            problem = QStringLiteral("Choisissez le fichier du trajet (« Trajet… »).");
    }
    // Before a list is opened the column box is empty and its index is -1; the filter is then left
    // out even if ticked.
    if (m_keepCheck->isChecked() && m_keepCombo->currentIndex() >= 0) {
        QStringList values;
        for (const QString &value : m_keepEdit->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
            values << value.trimmed();
        m_choice.keep = KeepValues{m_keepCombo->currentData().toInt(), values};
    }
    if (!problem.isEmpty()) {
        // Nothing chosen until the choice can be read.
        m_chosen = {};
        m_chosen.order = WrittenOrder::Source;
    } else {
        m_chosen = choose(m_list, m_choice);
    }
    // The addresses stay the same from one call to the next and only the contents change, so the
    // views have to be told each time. -1 stands for no filter column.
    m_model->setChoice(&m_list, &m_chosen, m_choice.keep ? m_choice.keep->column : -1);
    m_picture->setChoice(&m_list, &m_chosen, m_choice);
    // A problem takes precedence over the summary; an empty list leaves the line blank, its own
    // message being shown elsewhere.
    m_choiceLabel->setText(!problem.isEmpty() ? problem
                           : m_list.points.empty() ? QString()
                                                   : choiceLine(m_list, m_choice, m_chosen, m_routeName));
    refit();
}

// Gathers the settings of the page for the writer: the defaults drawn from the list, overridden by
// what the controls show.
WriteOptions PositionsPage::writeOptions() const
{
    WriteOptions options = defaultWriteOptions(m_list);
    options.prefixLine = m_prefix;
    options.decimals = m_decimalsCombo->currentData().toInt();
    options.nameMax = m_nameMaxSpin->value();
    // Column and pattern are both passed on. As the pattern's tooltip says, the column serves when
    // the pattern is empty.
    options.name.column = m_nameCombo->currentData().isValid() ? m_nameCombo->currentData().toInt() : -1;
    options.name.pattern = m_patternEdit->text().trimmed();
    for (int i = 0; i < m_fieldsList->count(); ++i) {
        const QListWidgetItem *item = m_fieldsList->item(i);
        if (item->checkState() == Qt::Checked)
            options.extraColumns.push_back(item->data(Qt::UserRole).toInt());
    }
    return options;
}

// Works out from the present choice, ticks and options the exact bytes that save() would write,
// then updates the table, the picture, the gauge, the notes and the buttons. It does not choose
// again: m_chosen must be up to date when it is called.
void PositionsPage::refit()
{
    // A new writer for each call, because it is built from the options. It is shared, as the model
    // is handed it too.
    m_writer = std::make_shared<PositionsWriter>(m_list, writeOptions());
    m_fit = fitToDevice(m_chosen, *m_writer, m_ticks);
    // One flag per point, set for those the fit kept: 5 points with 0 and 3 kept give 1, 0, 0, 1,
    // 0. It must be remade at the size of the list before the views receive it.
    m_written.assign(m_list.points.size(), 0);
    for (const int point : m_fit.kept)
        m_written[std::size_t(point)] = 1;
    m_model->setWritten(m_writer, &m_written);
    m_picture->setWritten(&m_written);

    const bool loaded = !m_list.points.empty();
    // QProgressBar ignores a value beyond its range and would keep showing the previous one, so an
    // excess is shown as a full bar.
    m_budgetGauge->setValue(qMin(m_fit.sentBytes, PositionsDeviceBytes));
    m_budgetGauge->setFormat(budgetLine(m_fit));
    QStringList notes;
    const QString prefixSource = m_prefixName.isEmpty() ? QStringLiteral("l'exemple")
                                                        : QStringLiteral("« %1 »").arg(m_prefixName);
    // Without any point the fit has nothing to keep, which is no failure worth a note before a
    // list is opened.
    if (loaded)
        notes << fitFailureText(m_fit, prefixSource);
    notes << overflowLine(m_fit) << changesLine(m_fit.changes);
    if (!m_writer->unknownNames().isEmpty())
        notes << QStringLiteral("Le modèle du nom cite une colonne inconnue : « %1 ».").arg(m_writer->unknownNames().first());
    if (m_fit.loaderWarned)
        notes << QStringLiteral("Travomel GPS afficherait un avertissement pour ce fichier.");
    // The text helpers return an empty string when they have nothing to say; dropping these avoids
    // blank lines among the notes.
    notes.removeAll(QString());
    m_noteLabel->setText(notes.join(QLatin1Char('\n')));

    m_prefixLabel->setText(QStringLiteral("Première ligne : %1 (%2)")
                               .arg(fromWindows1252(m_prefix),
                                    m_prefixName.isEmpty() ? QStringLiteral("celle de l'exemple") : m_prefixName));
    QString records;
    if (!m_prefixRecord.isEmpty())
        records = QStringLiteral("Votre fichier : %1\n").arg(shownRecord(m_prefixRecord));
    // The first record written is set under the first record of the user's own file, when there is
    // one, so that the two layouts can be compared by eye.
    if (!m_fit.kept.empty()) {
        // record() wants somewhere to note its changes. The notes above are taken from
        // m_fit.changes, so this one is thrown away.
        TextChanges unused;
        records += QStringLiteral("Écrit : %1").arg(shownRecord(fromWindows1252(m_writer->record(m_fit.kept.front(), unused))));
    }
    // Takes off the line end left after the user's own record when nothing is written below it.
    m_recordsLabel->setText(records.trimmed());
    // The same condition that save() tests, so the buttons are enabled just when it would go
    // ahead.
    const bool writable = m_fit.problem == FitProblem::None && !m_fit.kept.empty();
    m_saveButton->setEnabled(writable);
    m_sendButton->setEnabled(writable);
}

// Records a tick made by hand, which replaces Auto for that point until columnsChosen resets them
// all. The choice itself has not changed, so refit is enough.
void PositionsPage::tickChanged(int point, bool written)
{
    // The cast turns a negative number into a huge one, so this single test refuses both ends.
    if (std::size_t(point) >= m_ticks.size())
        return;
    m_ticks[std::size_t(point)] = written ? Tick::On : Tick::Off;
    refit();
}

void PositionsPage::centreOnCurrentRow()
{
    const QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        m_choiceLabel->setText(QStringLiteral("Choisissez d'abord un point dans le tableau."));
        return;
    }
    // A table row is not a place in the list, as the model may show the points in another order;
    // pointAt gives the real index.
    const GeoPoint at = m_list.points[std::size_t(m_model->pointAt(current.row()))].at;
    // The centre is read back from this text, so it is the point rounded to 4 decimals: 45.76404
    // becomes 45.7640. arg() writes a decimal point whatever the system's language.
    m_centreEdit->setText(QStringLiteral("%1, %2").arg(at.lat, 0, 'f', 4).arg(at.lon, 0, 'f', 4));
    m_aroundRadio->setChecked(true);
    // Called outright because setText sends no textEdited and a button already on sends no toggle.
    // If the button did send one, applyChoice stops the timer it started.
    applyChoice();
}

// Starts reading a route beside whatever else is going on. The route in use stays in m_route until
// routeRead has found a better one to put there.
void PositionsPage::chooseRoute()
{
    const QString path = chooseFile(RouteFilter, false);
    if (path.isEmpty())
        return;
    m_routeReading = FileName(path).absolute();
    const FileName reading = m_routeReading;
    restart(m_routeRunner);
    m_routeSlot = m_routeRunner->start<ListRead>([reading](const FileAccess &access) { return readList(reading, access); });
    m_routeLabel->setText(QStringLiteral("lecture…"));
}

// Takes a finished read out of its slot for the route and the first line alike. Gives nothing when
// the read was replaced, when the slot is missing or when it ended without a result, all without a
// word; a file that could not be used gives nothing too, but shows its error.
std::optional<PointList> PositionsPage::takeRead(std::shared_ptr<std::optional<ListRead>> &slot, const FileName &name)
{
    if (m_restarting || !slot)
        return std::nullopt;
    std::optional<ListRead> read = std::move(*slot);
    slot.reset();
    if (!read)
        return std::nullopt;
    if (read->failure != ReadFailure::None) {
        showError(readFailureText(*read, name.displayed()));
        return std::nullopt;
    }
    return std::move(read->list);
}

void PositionsPage::routeRead()
{
    // Tested here as well as in takeRead, so that a read being replaced does not touch the label
    // either.
    if (m_restarting)
        return;
    // Puts the name of the route in use back in place of "lecture…" first, so that each early
    // return below leaves a label that agrees with m_route.
    m_routeLabel->setText(m_routeName.isEmpty() ? QStringLiteral("aucun trajet") : m_routeName);
    const std::optional<PointList> read = takeRead(m_routeSlot, m_routeReading);
    if (!read)
        return;
    std::vector<GeoLine> route = routeOf(*read);
    if (route.empty()) {
        showError(QStringLiteral("« %1 » ne contient pas de trajet.").arg(m_routeReading.displayed()));
        return;
    }
    m_route = std::move(route);
    m_routeName = QStringLiteral("« %1 »").arg(QFileInfo(m_routeReading.displayed()).fileName());
    m_routeLabel->setText(m_routeName);
    // Selecting the area schedules a choice only if the button was off. The direct call covers
    // both cases and replaces the scheduled one.
    m_alongRadio->setChecked(true);
    applyChoice();
}

void PositionsPage::choosePrefix()
{
    const QString path = chooseFile(DeviceFilter, false);
    if (path.isEmpty())
        return;
    m_prefixReading = FileName(path).absolute();
    const FileName reading = m_prefixReading;
    restart(m_prefixRunner);
    m_prefixSlot = m_prefixRunner->start<ListRead>([reading](const FileAccess &access) { return readList(reading, access); });
}

// Takes the first line of another device file, with its name and first record. The fields change
// only after the format has been checked, so a file that is refused leaves the present line in
// use.
void PositionsPage::prefixRead()
{
    const std::optional<PointList> read = takeRead(m_prefixSlot, m_prefixReading);
    if (!read)
        return;
    if (read->format != ListFormat::DeviceFile) {
        showError(QStringLiteral("« %1 » n'est pas un fichier de positions du montage : sa première ligne ne peut pas servir.")
                      .arg(m_prefixReading.displayed()));
        return;
    }
    m_prefix = toDeviceBytes(read->prefixLine);
    // From now on sourceRead leaves the first line alone, even when a device file with its own is
    // opened.
    m_prefixPicked = true;
    m_prefixName = QFileInfo(m_prefixReading.displayed()).fileName();
    m_prefixRecord = read->firstRecord;
    // The first line changes what is written and not which points are chosen, so there is no need
    // to choose again.
    refit();
}

// Gives an empty path when nothing was chosen, which the callers take as a reason to stop. The
// name proposed is the last one saved for this list, or positions.txt.
QString PositionsPage::chooseFile(const QString &filter, bool saving)
{
    return chooseAtelierFile(this, {filter, saving, QStringLiteral("txt"), m_savedPath.isEmpty() ? QStringLiteral("positions.txt") : m_savedPath},
                             m_lastFolder);
}

// Writes the bytes the last refit prepared and returns true only when they are on disk. With
// askForName false it still asks if this list has not been saved yet.
bool PositionsPage::save(bool askForName)
{
    if (m_fit.kept.empty() || m_fit.problem != FitProblem::None)
        return false;
    QString path = m_savedPath;
    if (askForName || path.isEmpty()) {
        path = chooseFile(QStringLiteral("Fichiers de positions (*.txt)"), true);
        if (path.isEmpty())
            return false;
    }
    if (const QString error = saveWhole(path, m_fit.file); !error.isEmpty()) {
        showError(error);
        return false;
    }
    // Remembered only after the write succeeded, so a failure leaves the previous name as the one
    // to use again.
    m_savedPath = path;
    m_statusLabel->setText(QStringLiteral("Écrit : %1 (%2)").arg(QDir::toNativeSeparators(path), budgetLine(m_fit)));
    return true;
}

void PositionsPage::sendWithMain()
{
    // Writes again even when the list was saved before, so the main program gets the points as
    // they stand now and not those of the last save.
    if (!save(false))
        return;
    // The main program opens only its own kind of file from its command line.
    if (QFileInfo(m_savedPath).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) != 0) {
        // The file has been written by then; only the handing over is refused. The name stays in
        // m_savedPath, so another one has to be given through the save button before sending can
        // work.
        showError(QStringLiteral("Travomel GPS n'ouvre que les fichiers .txt : enregistrez la liste sous un nom en .txt."));
        return;
    }
    if (const QString error = openInMainProgram(m_savedPath); !error.isEmpty()) {
        showError(error);
        return;
    }
    m_statusLabel->setText(mainProgramOpensText(m_savedPath));
}

void PositionsPage::showError(const QString &text)
{
    showAtelierError(this, text);
}
