/*
 * Lays panels out left to right at their widths and paints them, or in simple mode paints only the
 * one text across the bar. PanelRect is the single layout rule, shared by painting and callers.
 * Setters repaint only when a value actually changes, except SetSimpleText and AddPanel.
 */
#include "forms/TStatusBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Matches the 19-pixel height sizeHint reports.
    setFixedHeight(19);
}

void TStatusBar::AddPanel(const QString& text, int width, bool raised) {
    // A label panel grows to show its whole caption in this font.
    if (!text.isEmpty()) width = std::max(width, fontMetrics().horizontalAdvance(text) + 8);
    Panels.append(TPanel{text, width, raised});
    update();
}

QString TStatusBar::PanelText(int i) const {
    return i >= 0 && i < Panels.size() ? Panels[i].Text : QString();
}

void TStatusBar::SetPanelText(int i, const QString& text) {
    if (i < 0 || i >= Panels.size() || Panels[i].Text == text) return;
    Panels[i].Text = text;
    update();
}

void TStatusBar::SetSimplePanel(bool on) {
    if (simplePanel_ == on) return;
    simplePanel_ = on;
    update();
}

void TStatusBar::SetSimpleText(const QString& text) {
    simpleText_ = text;
    update();
}

QRect TStatusBar::PanelRect(int i) const {
    if (i < 0 || i >= Panels.size()) return {};
    int x = 0;
    for (int k = 0; k < i; ++k) x += Panels[k].Width;
    // With panels 50 and 80 wide on a 200-pixel bar, the last starts at 50 and spans max(80, 150)
    // = 150; on a narrower bar it keeps its own width and runs past the edge.
    const int w = i == Panels.size() - 1 ? std::max(Panels[i].Width, width() - x) : Panels[i].Width;
    return {x, 0, w, height()};
}

QSize TStatusBar::sizeHint() const {
    int w = 0;
    for (const TPanel& p : Panels) w += p.Width;
    return {w, 19};
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QColor light = palette().light().color(), dark = palette().dark().color();
    // Raised means light top and left edges with dark bottom and right; sunken swaps them.
    auto bevel = [&](const QRect& r, bool raised) {
        p.setPen(raised ? light : dark);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(raised ? dark : light);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    p.setFont(font());
    if (simplePanel_) {
        // Simple mode ignores Panels entirely.
        const QRect r = rect().adjusted(0, 1, -1, -1);
        bevel(r, false);
        p.setPen(palette().windowText().color());
        p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, simpleText_);
        return;
    }
    for (int i = 0; i < Panels.size(); ++i) {
        const QRect slot = PanelRect(i);
        // Shrinking by 2 leaves a gap between neighbouring bevels, and the bevel spans y 2 to
        // height-2.
        const QRect r(slot.x(), 2, slot.width() - 2, height() - 3);
        bevel(r, Panels[i].Raised);
        p.setPen(palette().windowText().color());
        p.drawText(r.adjusted(2, 0, -1, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   Panels[i].Text);
    }
}
