/*
 * Paints the label's text cut in the middle to fit its contents width, while text() keeps the
 * whole text. The tooltip holds the whole text only while the painted text is cut. setText and
 * resizeEvent refresh the tooltip, since both can change that.
 */
#include "elidedlabel.h"

#include <QPainter>
#include <QStyle>

namespace {

// What the label asks for, whatever its text: room for a short word.
constexpr int HintCharacters = 12;

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    // An ignored width lets the layout give the label any width, so a long text cannot widen the
    // window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateToolTip();
}

QSize ElidedLabel::sizeHint() const
{
    // Twelve average characters whatever the text: 7-pixel characters give 84 pixels.
    return {fontMetrics().averageCharWidth() * HintCharacters, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

bool ElidedLabel::isElided() const
{
    return shownText() != text();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    setToolTip(isElided() ? text() : QString());
}
