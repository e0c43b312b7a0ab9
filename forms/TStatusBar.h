#pragma once
// A status bar of fixed-width panels, each with a text and a bevel, or in
// one-text mode (SimplePanel) a single text across the bar. The last panel
// stretches to the bar's right edge.
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    struct TPanel {
        QString Text;
        int Width = 50;
        bool Raised = false;
    };

    explicit TStatusBar(QWidget* parent = nullptr);

    QVector<TPanel> Panels;
    bool SizeGrip = true;

    void AddPanel(const QString& text, int width, bool raised);
    // Panel i's text; out-of-range indices read "" and write nothing.
    QString PanelText(int i) const;
    void SetPanelText(int i, const QString& text);

    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool on);
    QString SimpleText() const { return simpleText_; }
    void SetSimpleText(const QString& text);

    // Where panel i is drawn: panels sit side by side at their widths, and
    // the last one takes the rest of the bar. Empty for a bad index.
    QRect PanelRect(int i) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool simplePanel_ = false;
    QString simpleText_;
};
