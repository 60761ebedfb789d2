#pragma once

// Answers the window's modal dialogs from a test: the real message boxes, input dialogs, file
// dialogs and settings dialog open as users see them, and a timer plays the user's part.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

// What a dialog showed, for the test to check.
struct SeenDialog {
    QString className;   // QMessageBox, QInputDialog, QFileDialog, SettingsDialog ...
    QString title;
    QString text;        // the message, or the input dialog's label
    QString value;       // the input dialog's initial text
    QStringList buttons; // the message box's button texts
    QString details;     // the message box's Details part

    // "title | text" for a message box, the title for any other dialog.
    QString summary() const;
};

class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    // Answers the dialog; false when it is not the dialog the answer was meant for, which then
    // counts as unexpected and is rejected.
    using Action = std::function<bool(QWidget *dialog)>;

    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    // Queue the answer to the next modal dialog that opens.
    void then(Action action);
    // Message boxes: press the standard button, or the button with this text ('&' ignored), or
    // tick the check box ("Don't ask again") first.
    void thenPress(QMessageBox::StandardButton button);
    void thenPressText(const QString &buttonText);
    void thenTickAndPress(const QString &buttonText);
    // Input dialogs: type the text and press OK. Any dialog: cancel it.
    void thenType(const QString &text);
    void thenCancel();
    // File dialogs: choose these entries of DIRECTORY, or the folder PATH, as the Open button does.
    void thenChooseFiles(const QString &directory, const QStringList &names);
    void thenChooseDirectory(const QString &path);

    const QList<SeenDialog> &seen() const { return m_seen; }
    QStringList seenSummaries() const;
    SeenDialog last() const { return m_seen.isEmpty() ? SeenDialog{} : m_seen.last(); }
    int pending() const { return int(m_actions.size()); }
    // Dialogs that opened with no answer queued, or not the one the answer expected; they were
    // closed with Escape's meaning.
    int unexpected() const { return m_unexpected; }
    void clear();

    static SeenDialog describe(QWidget *dialog);
    // Clicks the message box button with this text ('&' ignored); false when there is none.
    static bool pressButton(QWidget *dialog, const QString &buttonText);

private:
    void poll();

    QTimer m_timer;
    std::deque<Action> m_actions;
    QList<SeenDialog> m_seen;
    QPointer<QWidget> m_handled;
    int m_unexpected = 0;
};
