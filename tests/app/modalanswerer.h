#pragma once

// Answers the window's modal dialogs from a test: the real message boxes, input dialogs and
// settings dialog open as users see them, and a timer plays the user's part.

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
    QString className;   // QMessageBox, QInputDialog, SettingsDialog ...
    QString title;
    QString text;        // the message, or the input dialog's label
    QString value;       // the input dialog's initial text
    QStringList buttons; // the message box's button texts
};

class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void(QWidget *dialog)>;

    explicit ModalAnswerer(QObject *parent = nullptr);
    ~ModalAnswerer() override;

    // Queue the answer to the next modal dialog that opens.
    void then(Action action);
    // Message boxes: press the standard button, or the button with this text.
    void thenPress(QMessageBox::StandardButton button);
    void thenPressText(const QString &buttonText);
    // Input dialogs: type the text and press OK, or cancel.
    void thenType(const QString &text);
    void thenCancel();

    const QList<SeenDialog> &seen() const { return m_seen; }
    SeenDialog last() const { return m_seen.isEmpty() ? SeenDialog{} : m_seen.last(); }
    int pending() const { return int(m_actions.size()); }
    // Dialogs that opened with no answer queued; they were closed with Escape's meaning.
    int unexpected() const { return m_unexpected; }
    void clear();

    static SeenDialog describe(QWidget *dialog);

private:
    void poll();

    QTimer m_timer;
    std::deque<Action> m_actions;
    QList<SeenDialog> m_seen;
    QPointer<QWidget> m_handled;
    int m_unexpected = 0;
};
