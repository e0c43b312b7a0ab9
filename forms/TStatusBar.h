#pragma once
// A status bar of fixed-width panels, each with a text and a bevel, or in
// one-text mode (SimplePanel) a single text across the bar.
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

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool simplePanel_ = false;
    QString simpleText_;
};
