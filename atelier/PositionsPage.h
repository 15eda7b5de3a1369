#pragma once

#include "atelier/AtelierPage.h"
#include "lists/DeviceBudget.h"
#include "lists/ListReader.h"

#include <atomic>
#include <memory>
#include <optional>

class LoadRunner;
class PointsModel;
class PointsPicture;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class QTimer;
class QToolButton;
class ReadGauge;

// The Positions page: a list of points read off the window's thread, the points chosen around a
// place, along a route, by a column's values or by hand, fitted to the device's 8192 bytes as the
// main program's loader counts them, saved as the device's file and sent with Travomel GPS.
class PositionsPage : public AtelierPage
{
    Q_OBJECT

public:
    explicit PositionsPage(QWidget *parent = nullptr);
    ~PositionsPage() override;

    QString title() const override { return QStringLiteral("&Positions"); }
    bool opens(const FileName &name) const override;
    void open(const FileName &name) override;
    QString documentName() const override;

    const PointList &list() const { return m_list; }
    const Fit &fit() const { return m_fit; }
    bool isReading() const;

signals:
    // A read of the source ended: read, refused, or cancelled.
    void readEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void wire();
    void restart(LoadRunner *runner);
    void sourceRead();
    // A side read's list (a route, a device file), or nothing when it was stopped or refused (the
    // refusal shown).
    std::optional<PointList> takeRead(std::shared_ptr<std::optional<ListRead>> &slot, const FileName &name);
    void routeRead();
    void prefixRead();
    void showColumns();
    void columnsChosen();
    void scheduleChoice();
    void applyChoice();
    void refit();
    void tickChanged(int point, bool written);
    void centreOnCurrentRow();
    void chooseRoute();
    void choosePrefix();
    bool save(bool askForName);
    void sendWithMain();
    void showLeftOut();
    void showError(const QString &text);
    QString chooseFile(const QString &filter, bool saving);
    WriteOptions writeOptions() const;

    // The source and what was made of it.
    PointList m_list;
    FileName m_source;
    Chosen m_chosen;
    Choice m_choice;
    std::shared_ptr<PositionsWriter> m_writer;
    Fit m_fit;
    std::vector<char> m_written;
    std::vector<Tick> m_ticks;
    std::vector<GeoLine> m_route;
    QString m_routeName;
    QByteArray m_prefix;
    QString m_prefixName;
    QString m_prefixRecord;
    bool m_prefixPicked = false;
    QString m_savedPath;
    QString m_lastFolder;

    LoadRunner *m_sourceRunner;
    LoadRunner *m_routeRunner;
    LoadRunner *m_prefixRunner;
    std::shared_ptr<std::optional<ListRead>> m_sourceSlot, m_routeSlot, m_prefixSlot;
    FileName m_reading, m_routeReading, m_prefixReading;
    QTimer *m_choiceTimer;
    bool m_restarting = false;

    PointsModel *m_model;
    QPushButton *m_openButton;
    QLabel *m_sourceLabel;
    ReadGauge *m_read;
    QComboBox *m_latCombo, *m_lonCombo, *m_nameCombo;
    QLineEdit *m_patternEdit;
    QSpinBox *m_nameMaxSpin;
    QButtonGroup *m_areaGroup;
    QRadioButton *m_allRadio, *m_aroundRadio, *m_alongRadio;
    QLineEdit *m_centreEdit;
    QPushButton *m_centreButton;
    QDoubleSpinBox *m_radiusSpin, *m_widthSpin;
    QPushButton *m_routeButton;
    QLabel *m_routeLabel;
    QCheckBox *m_keepCheck;
    QComboBox *m_keepCombo;
    QLineEdit *m_keepEdit;
    QComboBox *m_decimalsCombo;
    QPushButton *m_prefixButton;
    QLabel *m_prefixLabel;
    QListWidget *m_fieldsList;
    QLabel *m_recordsLabel;
    QLabel *m_choiceLabel;
    QProgressBar *m_budgetGauge;
    QLabel *m_noteLabel;
    QPushButton *m_saveButton, *m_sendButton;
    QLabel *m_statusLabel;
    QTableView *m_table;
    PointsPicture *m_picture;
    QToolButton *m_leftOutButton;
    QPlainTextEdit *m_leftOutText;
};
