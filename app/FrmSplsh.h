#pragma once
// The splash form, shown during start-up and kept as the About box. While
// its status line is empty a click anywhere on it or any key closes it;
// during start-up (status shown) it cannot be closed by the user.
#include <QDialog>
#include <QString>

class QLabel;

class TSplashForm : public QDialog {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    QString Status() const;
    void SetStatus(const QString& status);
    QString ProductName() const;
    void SetProductName(const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseIfIdle();

    QLabel* laProductName_;
    QLabel* laStatus_;
    QLabel* ProgramIcon_;
};

// The program's icon, drawn in code.
QIcon ProgramIcon();
