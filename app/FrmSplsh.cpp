/*
 * Draws the program's icon in code and builds the splash dialog that shows it. The icon paints the
 * same 32-unit cube at 16, 32 and 64 pixels, with the painter scaled to each size. The dialog puts
 * the icon, product name, version, two credit lines and a status line inside a raised panel that
 * fills it. Mouse presses on the panel and on every child widget are filtered, so a click anywhere
 * reaches CloseIfIdle. CloseIfIdle closes the dialog only while the status text is empty.
 */
#include "app/FrmSplsh.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The polygons below use a 32-unit grid, so at 16 pixels the scale is 0.5 and point (29,
        // 10) lands at (14.5, 5).
        p.scale(size / 32.0, size / 32.0);
        // A cube seen from a corner.
        const QPointF top[] = {{16, 3}, {29, 10}, {16, 17}, {3, 10}};
        const QPointF left[] = {{3, 10}, {16, 17}, {16, 30}, {3, 23}};
        const QPointF right[] = {{16, 17}, {29, 10}, {29, 23}, {16, 30}};
        p.setPen(QPen(QColor(20, 30, 60), 1.2));
        p.setBrush(QColor(140, 190, 250));
        p.drawPolygon(top, 4);
        p.setBrush(QColor(60, 110, 200));
        p.drawPolygon(left, 4);
        p.setBrush(QColor(30, 70, 150));
        p.drawPolygon(right, 4);
        icon.addPixmap(pm);
    }
    return icon;
}

TSplashForm::TSplashForm(QWidget* parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("FrmSplsh");
    setModal(false);
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    ProgramIcon_ = new QLabel(panel);
    ProgramIcon_->setPixmap(ProgramIcon().pixmap(64, 64));
    laProductName_ = new QLabel(panel);
    QFont big = laProductName_->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    laProductName_->setFont(big);
    auto* laVersion = new QLabel("Version " QT_STRINGIFY(QUORREL_VERSION), panel);
    auto* laCredit1 = new QLabel("A scene editor for retained-mode 3D scenes in X files.", panel);
    auto* laCredit2 = new QLabel("Built with Qt and its own software renderer.", panel);
    laStatus_ = new QLabel(panel);
    laStatus_->setObjectName("laStatus");

    auto* head = new QHBoxLayout;
    head->addWidget(ProgramIcon_);
    auto* names = new QVBoxLayout;
    names->addWidget(laProductName_);
    names->addWidget(laVersion);
    head->addLayout(names, 1);
    auto* body = new QVBoxLayout(panel);
    body->setContentsMargins(18, 14, 18, 14);
    body->addLayout(head);
    body->addSpacing(10);
    body->addWidget(laCredit1);
    body->addWidget(laCredit2);
    body->addSpacing(10);
    body->addWidget(laStatus_);

    // A press on the panel or on any label is caught here and consumed, so a click anywhere on the
    // form can close it.
    for (QWidget* w : panel->findChildren<QWidget*>()) w->installEventFilter(this);
    panel->installEventFilter(this);
    // An empty status hides the status line and leaves the form closable.
    SetStatus("");
    SetProductName(QApplication::applicationDisplayName());
    setWindowIcon(ProgramIcon());
}

QString TSplashForm::Status() const { return laStatus_->text(); }

void TSplashForm::SetStatus(const QString& status) {
    laStatus_->setText(status);
    // The line shows only while there is status text, and empty text also marks the form as idle
    // for CloseIfIdle.
    laStatus_->setVisible(!status.isEmpty());
}

QString TSplashForm::ProductName() const { return laProductName_->text(); }

void TSplashForm::SetProductName(const QString& name) {
    laProductName_->setText(name);
    setWindowTitle(name);
}

void TSplashForm::CloseIfIdle() {
    if (Status().isEmpty()) {
        // A modal run ends with accept, while a modeless show is only hidden, so the form stays
        // alive.
        if (isModal()) accept();
        else hide();
    }
}

void TSplashForm::mousePressEvent(QMouseEvent*) { CloseIfIdle(); }

void TSplashForm::keyPressEvent(QKeyEvent*) { CloseIfIdle(); }

bool TSplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        CloseIfIdle();
        // Returning true stops the press from reaching the watched widget.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
