/*
 * Finds the panel width first, from every row's captions and minWidth, and then stacks the rows
 * downward with that width.
 */
#include "forms/PanelLayout.h"

#include <QLineEdit>
#include <QWidget>
#include <algorithm>

namespace {
// Width the widget needs for its text; 0 for widgets that take the panel's.
int TextWidth(const QWidget* w) {
    if (!w || qobject_cast<const QLineEdit*>(w)) return 0;
    return w->sizeHint().width();
}

int RowHeight(const TPanelRow& row) {
    int h = row.minHeight;
    for (const QWidget* w : {row.cells.first, row.cells.second})
        if (w) h = std::max(h, w->sizeHint().height());
    return h;
}
}  // namespace

void LayOutPanel(QWidget* panel, const std::vector<TPanelRow>& rows, int minWidth) {
    int full = minWidth;
    for (const TPanelRow& row : rows) {
        if (row.cells.second) {
            const int half = std::max(TextWidth(row.cells.first), TextWidth(row.cells.second));
            // For a pair whose halves need 50 and 41 pixels, half is 50 and full is 99, so both
            // halves share column 49.
            full = std::max(full, 2 * half - 1);
        } else
            full = std::max(full, TextWidth(row.cells.first));
    }
    // For an even full such as 100, half is 50 and the second cell starts at 50, so nothing
    // overlaps.
    const int half = (full + 1) / 2;
    int y = 0;
    int bottom = 0;
    for (const TPanelRow& row : rows) {
        y += row.gap;
        const int h = RowHeight(row);
        if (row.cells.second) {
            row.cells.first->setGeometry(0, y, half, h);
            row.cells.second->setGeometry(full - half, y, half, h);
        } else if (row.cells.first) {
            row.cells.first->setGeometry(0, y, full, h);
        }
        bottom = y + h;
        // A positive overlap pulls the next row up so that it shares pixels with this one.
        y = bottom - row.overlap;
    }
    panel->setFixedWidth(full);
    panel->setMinimumHeight(bottom + 3);
}
