#pragma once

#include "romfsdevice.h"
#include "romreport.h"

#include <QDialog>
#include <QList>
#include <QString>

class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;

// One line of the Properties dialog: a key for tests and scripts, the label, the value.
struct PropertyLine {
    QString key;
    QString label;
    QString value;
};

// What the dialog shows of ENTRY, told by REPORT; DATABASEMISSING is the reason the game
// database could not be read, or empty.
QList<PropertyLine> propertyLines(const RomfsEntry &entry, const RomReport &report, const QString &databaseMissing);

// The properties of one file on the cartridge: its header, boot chip and check code, and the
// game database's entry. "Identify exactly" asks the window to read the whole file for its MD5;
// the dialog shows that read's progress and its own Cancel, and never touches the device.
class PropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    PropertiesDialog(const RomfsEntry &entry, const RomReport &report, const QString &databaseMissing,
                     QWidget *parent = nullptr);

    const RomfsEntry &entry() const { return m_entry; }
    // The whole file has been read: the report with its MD5.
    void setReport(const RomReport &report);
    void showIdentifyProgress(quint64 processed, quint64 total);
    // The read ended without a report: ERROR says why (empty when it was canceled).
    void identifyFailed(const QString &error);

signals:
    void identifyRequested();
    void identifyCancelRequested();

private:
    void fill();
    void startIdentify();

    RomfsEntry m_entry;
    RomReport m_report;
    QString m_databaseMissing;
    bool m_identifying = false;
    QFormLayout *m_form = nullptr;
    QLabel *m_identifyError = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_identifyButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
