#pragma once

#include <QLabel>

// A one-line label that never asks for more width than a few characters: a text longer than the
// room it gets is cut in the middle, and the whole text is its tooltip. text() stays the whole
// text. For the status bar, whose texts (file names, paths) would otherwise widen the window.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // Hides QLabel::setText, so that the tooltip follows the text.
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the text is cut at the label's present width.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shownText() const;
    void updateToolTip();
};
