// The button's painting goes through the current style with adjusted
// options. The focus frame is asked for explicitly, because some styles draw
// it only after focus moved by the keyboard, and this button has the focus
// from the start.
#include "app/window/FlatButton.h"

#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

TFlatButton::TFlatButton(const QString& Text, QWidget* Parent) : QPushButton(Text, Parent) {
    setFlat(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void TFlatButton::paintEvent(QPaintEvent*) {
    QStylePainter Painter(this);
    QStyleOptionButton Option;
    initStyleOption(&Option);
    if (isEnabled() && (Option.state & (QStyle::State_MouseOver | QStyle::State_Sunken)))
        Option.features &= ~QStyleOptionButton::Flat;
    Option.state &= ~QStyle::State_HasFocus;
    Painter.drawControl(QStyle::CE_PushButton, Option);
    if (hasFocus() && isEnabled()) {
        QStyleOptionFocusRect Focus;
        Focus.initFrom(this);
        Focus.state |= QStyle::State_KeyboardFocusChange;
        Focus.rect = rect().adjusted(2, 2, -2, -2);
        Painter.drawPrimitive(QStyle::PE_FrameFocusRect, Focus);
    }
}
