#pragma once
// A toolbar's separator line: a lowered vertical line along the left side of
// its box.
#include <QFrame>
#include <QPainter>

class SeparatorLine : public QFrame
{
public:
    explicit SeparatorLine(QWidget *parent = nullptr) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(1, 0, 1, height() - 1);
    }
};
