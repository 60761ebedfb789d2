#pragma once

#include <QDialog>

#include <memory>

class Ui_SettingsDialog;

// Edits the ROM byte-order choice of uploads (and can bring back the per-file question), the
// read-back of uploads, the reconnection at start and where the game database is.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget *parent = nullptr);
    ~SettingsDialog() override;

    void setFixRomEnabled(bool enabled);
    bool fixRomEnabled() const;
    bool resetRequested() const;
    void setVerifyUploads(bool verify);
    bool verifyUploads() const;
    void setReconnectAtStart(bool reconnect);
    bool reconnectAtStart() const;
    // Empty for the file's usual place, which the field shows greyed.
    void setGameDatabasePath(const QString &path);
    QString gameDatabasePath() const;

private slots:
    void handleResetClicked();
    void browseGameDatabase();

private:
    std::unique_ptr<Ui_SettingsDialog> m_ui;
    bool m_resetRequested = false;
};
