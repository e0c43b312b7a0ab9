#pragma once
// Lays out a narrow tool panel as a column of rows whose widths follow the
// captions: each row holds one widget across the panel, or a pair side by
// side. Used by the main window's transform panel.
#include <utility>
#include <vector>

class QWidget;

struct TPanelRow {
    int gap;                              // pixels above the row
    std::pair<QWidget*, QWidget*> cells;  // second null: one widget across
    int minHeight;                        // the row's height unless its text needs more
    int overlap;                          // pixels the next row shares with this one
};

// Places every row's widgets in panel and fixes the panel's width: at least
// minWidth, and wide enough that every button or check box shows its whole
// caption (a pair's two halves share one pixel column, so the panel is an
// odd width when a pair decides it). Edit boxes take the panel's width and
// only decide their row's height. Sets the panel's minimum height to the
// column's bottom plus 3 pixels.
void LayOutPanel(QWidget* panel, const std::vector<TPanelRow>& rows, int minWidth);
