#include "modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>

ModalAnswerer::ModalAnswerer(QObject *parent)
    : QObject(parent)
{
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
        if (box && box->button(button)) {
            box->button(button)->click();
            return;
        }
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->reject();
    });
}

void ModalAnswerer::thenPressText(const QString &buttonText)
{
    then([buttonText](QWidget *dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            const auto buttons = box->buttons();
            for (QAbstractButton *button : buttons) {
                if (button->text() == buttonText) {
                    button->click();
                    return;
                }
            }
        }
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->reject();
    });
}

void ModalAnswerer::thenType(const QString &text)
{
    then([text](QWidget *dialog) {
        if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
            input->setTextValue(text);
            input->accept();
        } else if (auto *plain = qobject_cast<QDialog *>(dialog)) {
            plain->reject();
        }
    });
}

void ModalAnswerer::thenCancel()
{
    then([](QWidget *dialog) {
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->reject();
    });
}

void ModalAnswerer::clear()
{
    m_actions.clear();
    m_seen.clear();
    m_unexpected = 0;
}

SeenDialog ModalAnswerer::describe(QWidget *dialog)
{
    SeenDialog seen;
    seen.className = QString::fromLatin1(dialog->metaObject()->className());
    seen.title = dialog->windowTitle();
    if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
        seen.text = box->text();
        const auto buttons = box->buttons();
        for (QAbstractButton *button : buttons)
            seen.buttons << button->text();
    } else if (auto *input = qobject_cast<QInputDialog *>(dialog)) {
        seen.text = input->labelText();
        seen.value = input->textValue();
    }
    return seen;
}

void ModalAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || dialog == m_handled || !dialog->isVisible())
        return;
    m_handled = dialog;
    m_seen.append(describe(dialog));
    if (m_actions.empty()) {
        ++m_unexpected;
        if (auto *plain = qobject_cast<QDialog *>(dialog))
            plain->reject();
        return;
    }
    Action action = std::move(m_actions.front());
    m_actions.pop_front();
    // Answer from a fresh turn of the event loop, once the dialog has settled in its exec().
    QTimer::singleShot(0, dialog, [action = std::move(action), dialog] { action(dialog); });
}
