/*
 * A dialog whose setters and getters map straight onto its check boxes and its path field: the
 * caller fills it before showing it and reads it back once it is accepted. Reset changes only the
 * widgets and raises a flag, which resetRequested hands to the caller.
 */
#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "gamedatabase.h"

#include <QFileDialog>
#include <QFileInfo>

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_SettingsDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->resetButton, &QPushButton::clicked, this, &SettingsDialog::handleResetClicked);
    connect(m_ui->gameDatabaseBrowseButton, &QPushButton::clicked, this, &SettingsDialog::browseGameDatabase);
    // The usual path is shown greyed, so an empty field reads as that place.
    m_ui->gameDatabaseEdit->setPlaceholderText(QString::fromStdString(defaultGameDatabasePath()));
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::setFixRomEnabled(bool enabled)
{
    m_ui->fixRomCheckBox->setChecked(enabled);
}

bool SettingsDialog::fixRomEnabled() const
{
    return m_ui->fixRomCheckBox->isChecked();
}

void SettingsDialog::setVerifyUploads(bool verify)
{
    m_ui->verifyUploadsCheckBox->setChecked(verify);
}

bool SettingsDialog::verifyUploads() const
{
    return m_ui->verifyUploadsCheckBox->isChecked();
}

void SettingsDialog::setReconnectAtStart(bool reconnect)
{
    m_ui->reconnectCheckBox->setChecked(reconnect);
}

bool SettingsDialog::reconnectAtStart() const
{
    return m_ui->reconnectCheckBox->isChecked();
}

void SettingsDialog::setGameDatabasePath(const QString &path)
{
    m_ui->gameDatabaseEdit->setText(path);
}

QString SettingsDialog::gameDatabasePath() const
{
    // Trimmed, so a field holding only spaces counts as empty, which means the usual place.
    return m_ui->gameDatabaseEdit->text().trimmed();
}

void SettingsDialog::browseGameDatabase()
{
    // The file dialog opens in the folder of the typed path, or in that of the usual one when the
    // field is empty.
    const QString current = gameDatabasePath().isEmpty() ? m_ui->gameDatabaseEdit->placeholderText() : gameDatabasePath();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Game database"), QFileInfo(current).absolutePath(),
                                                        tr("Game database (*.ini);;All files (*)"));
    // An empty result means the dialog was closed without a choice, and the field keeps its text.
    if (!chosen.isEmpty())
        m_ui->gameDatabaseEdit->setText(chosen);
}

bool SettingsDialog::resetRequested() const
{
    return m_resetRequested;
}

void SettingsDialog::handleResetClicked()
{
    // The default of the setting is off; the question itself comes back on OK.
    m_resetRequested = true;
    // Verify and reconnect default to on; the cleared path falls back to the usual place shown as
    // placeholder.
    m_ui->fixRomCheckBox->setChecked(false);
    m_ui->verifyUploadsCheckBox->setChecked(true);
    m_ui->reconnectCheckBox->setChecked(true);
    m_ui->gameDatabaseEdit->clear();
}
