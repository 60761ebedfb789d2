#include "settingsdialog.h"
#include "ui_settingsdialog.h"

SettingsDialog::SettingsDialog(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_SettingsDialog>())
{
    m_ui->setupUi(this);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->resetButton, &QPushButton::clicked, this, &SettingsDialog::handleResetClicked);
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

bool SettingsDialog::resetRequested() const
{
    return m_resetRequested;
}

void SettingsDialog::handleResetClicked()
{
    // The default of the setting is off; the question itself comes back on OK.
    m_resetRequested = true;
    m_ui->fixRomCheckBox->setChecked(false);
    m_ui->verifyUploadsCheckBox->setChecked(true);
    m_ui->reconnectCheckBox->setChecked(true);
}
