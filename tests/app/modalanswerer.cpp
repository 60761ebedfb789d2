/*
 * Answers a test's modal dialogs by polling for the active modal widget every 5 ms. Each new
 * dialog is recorded as a SeenDialog and handed to the next queued action, in first-in, first-out
 * order. The then* methods build actions that check the dialog's type and act on it, and they
 * return false when the dialog does not fit. A dialog that has no action, or whose action refuses
 * it, is counted as unexpected and rejected, so the command under test does not hang. Tests queue
 * their answers before triggering a command, then read back what was seen.
 */
#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

namespace {

// Compares button labels with the '&' mnemonic markers removed, so "&Yes" matches "Yes". The first
// match wins; if no button matches, it returns null.
QAbstractButton *buttonWithText(QMessageBox *box, const QString &text)
{
    const auto buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

} // namespace

QString SeenDialog::summary() const
{
    // A message box is summarised as "title | text". Any other dialog is summarised by its title
    // alone, for example "New Folder".
    return className == QLatin1String("QMessageBox") ? title + QStringLiteral(" | ") + text : title;
}

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
    // The timer also fires inside the nested event loop that a modal dialog's exec runs, which is
    // how a dialog gets answered while the command that opened it is still waiting.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::then(Action action)
{
    m_actions.push_back(std::move(action));
}

void ModalAnswerer::thenPress(QMessageBox::StandardButton button)
{
    then([button](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // This refuses anything that is not a message box, and any box that lacks the requested
        // standard button.
        if (!box || !box->button(button))
            return false;
        box->button(button)->click();
        return true;
    });
}

void ModalAnswerer::thenPressText(const QString &buttonText)
{
    then([buttonText](QWidget *dialog) { return pressButton(dialog, buttonText); });
}

void ModalAnswerer::thenTickAndPress(const QString &buttonText)
{
    then([buttonText](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // The box must carry a check box; it is ticked before the named button is pressed.
        if (!box || !box->checkBox())
            return false;
        box->checkBox()->setChecked(true);
        return pressButton(dialog, buttonText);
    });
}

void ModalAnswerer::thenType(const QString &text)
{
    then([text](QWidget *dialog) {
        auto *input = qobject_cast<QInputDialog *>(dialog);
        if (!input)
            return false;
        // Sets the value and accepts, as a user who typed the text and pressed OK would.
        input->setTextValue(text);
        input->accept();
        return true;
    });
}

void ModalAnswerer::thenCancel()
{
    then([](QWidget *dialog) {
        // This accepts any QDialog, including message boxes, input dialogs and file dialogs, and
        // closes it as Cancel would.
        auto *plain = qobject_cast<QDialog *>(dialog);
        if (!plain)
            return false;
        plain->reject();
        return true;
    });
}

void ModalAnswerer::thenChooseFiles(const QString &directory, const QStringList &names)
{
    then([directory, names](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files || names.isEmpty())
            return false;
        files->setDirectory(directory);
        QStringList quoted;
        for (const QString &name : names)
            quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
        // A single name is passed as it is. Several names are each quoted and joined by spaces,
        // for example "a.bin" "b.bin".
        files->selectFile(names.size() == 1 ? names.first() : quoted.join(QLatin1Char(' ')));
        static_cast<QDialog *>(files)->accept(); // the dialog's own checks run as for its Open button
        return true;
    });
}

void ModalAnswerer::thenChooseDirectory(const QString &path)
{
    then([path](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        if (!files)
            return false;
        const QFileInfo info(path);
        // The path is split into its parent folder and its last component, so the dialog opens on
        // the folder and picks the entry inside it.
        files->setDirectory(info.absolutePath());
        files->selectFile(info.fileName());
        static_cast<QDialog *>(files)->accept(); // the dialog's own checks run as for its Open button
        return true;
    });
}

bool ModalAnswerer::pressButton(QWidget *dialog, const QString &buttonText)
{
    auto *box = qobject_cast<QMessageBox *>(dialog);
    QAbstractButton *button = box ? buttonWithText(box, buttonText) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

QStringList ModalAnswerer::seenSummaries() const
{
    QStringList summaries;
    for (const SeenDialog &dialog : m_seen)
        summaries.append(dialog.summary());
    return summaries;
}

void ModalAnswerer::clear()
{
    m_actions.clear();
    // m_handled is kept, so a dialog still open from before the clear is not recorded a second
    // time.
    m_seen.clear();
    m_unexpected = 0;
}

SeenDialog ModalAnswerer::describe(QWidget *dialog)
{
    SeenDialog seen;
    // The meta-object gives the most-derived class name, such as "QMessageBox", which summary
    // compares against.
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.text = box->text();
        seen.details = box->detailedText();
        const auto buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            seen.buttons << button->text();
    } else if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
        seen.text = input->labelText();
        // This is the value the dialog holds when it is first seen, before any queued action types
        // into it.
        seen.value = input->textValue();
    }
    return seen;
}

void ModalAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    // The polls that follow while a dialog is still closing find the same widget; m_handled keeps
    // it from being recorded or answered twice.
    if (!dialog || dialog == m_handled || !dialog->isVisible())
        return;
    // The dialog is marked as handled before its action runs, so even a dialog the action refuses
    // is never revisited.
    m_handled = dialog;
    m_seen.append(describe(dialog));
    if (!m_actions.empty()) {
        // The action is taken off the queue before it runs, so a refusal still uses it up, and the
        // queued answers stay in step with the dialogs.
        const Action action = std::move(m_actions.front());
        m_actions.pop_front();
        if (action(dialog))
            return;
    }
    ++m_unexpected;
    // A refused or unmatched dialog is rejected only if it is still visible, in case the action
    // closed it before returning false.
    if (auto *plain = qobject_cast<QDialog *>(dialog); plain && plain->isVisible())
        plain->reject();
}
