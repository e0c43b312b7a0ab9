// The setup dialog's "RM Viewports" page: the device's viewports, the
// selected one's settings, and applying what the user changes.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <charconv>
#include <cmath>

#include "engine/Device.h"
#include "engine/Viewport.h"
#include "error/Exceptions.h"
#include "error/TUi.h"
#include "forms/FrmSetup.h"
#include "scene/Clear.h"

namespace {

// Fixed notation with two decimals and '.' whatever the locale.
QString FixedText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    const auto format = std::fabs(value) >= 1e15 ? std::chars_format::scientific : std::chars_format::fixed;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, 2);
    return QString::fromLatin1(buffer, static_cast<int>(r.ptr - buffer));
}

// A typed number with '.' as the decimal separator; surrounding blanks
// are allowed, anything else that is not part of the number is an error.
float ParseFloat(const QString& text) {
    std::string s = text.trimmed().toStdString();
    const std::string shown = text.toStdString();
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    const bool plain = !s.empty() && s.find_first_not_of("0123456789.eE+-") == std::string::npos;
    double value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (!plain || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw EConvertError::InvalidFloat(shown);
    return static_cast<float>(value);
}

// Runs a change that may meet a badly typed number; the conversion error is
// shown as the application shows every such error.
template <class F>
void Guarded(F&& change) {
    try {
        change();
    } catch (const std::exception& e) {
        Ui().ShowException(e.what());
    }
}

}  // namespace

void TSetupForm::FillViewports() {
    if (!IRMDevice) return;
    const int selected = lbVports->currentRow();
    // Refilling is not a choice of the user: no click handling meanwhile.
    const QSignalBlocker quiet(lbVports);
    lbVports->clear();
    RefPtr<IDirect3DRMViewportArray> viewports;
    if (FAILED(IRMDevice->GetViewports(viewports.Put())) || !viewports || viewports->GetSize() == 0)
        return;
    for (DWORD i = 0; i < viewports->GetSize(); ++i) {
        RefPtr<IDirect3DRMViewport> viewport;
        viewports->GetElement(i, viewport.Put());
        std::string name = ObjectName(viewport.Get());
        if (name.empty()) name = "NONAME_" + std::to_string(i);
        auto* row = new QListWidgetItem(QString::fromStdString(name));
        // The device keeps its viewports alive; the row only points at one.
        row->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(viewport.Get())));
        lbVports->addItem(row);
    }
    lbVports->setCurrentRow(selected >= 0 && selected < lbVports->count() ? selected : 0);
    ShowViewport();
}

IDirect3DRMViewport* TSetupForm::SelectedViewport() const {
    const QListWidgetItem* row = lbVports->currentItem();
    return row ? reinterpret_cast<IDirect3DRMViewport*>(row->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

void TSetupForm::ShowViewport() {
    if (lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    IDirect3DRMViewport* v = CurrentVport;
    laXOffset->setNum(static_cast<int>(v->GetX()));
    laYOffset->setNum(static_cast<int>(v->GetY()));
    laVWidth->setNum(static_cast<int>(v->GetWidth()));
    laVHeight->setNum(static_cast<int>(v->GetHeight()));
    const D3DRMPROJECTIONTYPE projection = v->GetProjection();
    if (projection == D3DRMPROJECTION_PERSPECTIVE) rbPerspective->setChecked(true);
    if (projection == D3DRMPROJECTION_ORTHOGRAPHIC) rbOrthographic->setChecked(true);
    cbScale->setChecked(v->GetUniformScaling() != 0);
    edBack->setText(FixedText(v->GetBack()));
    edFront->setText(FixedText(v->GetFront()));
    edField->setText(FixedText(v->GetField()));
    D3DVALUE left = 0, right = 0, bottom = 0, top = 0;
    v->GetPlane(&left, &right, &bottom, &top);
    edLeft->setText(FixedText(left));
    edRight->setText(FixedText(right));
    edBottom->setText(FixedText(bottom));
    edTop->setText(FixedText(top));
}

void TSetupForm::lbVportsClick() { ShowViewport(); }

void TSetupForm::AnyVportClick(QObject* sender) {
    if (Updating || lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    if (rbPerspective->isChecked()) CurrentVport->SetProjection(D3DRMPROJECTION_PERSPECTIVE);
    else if (rbOrthographic->isChecked()) CurrentVport->SetProjection(D3DRMPROJECTION_ORTHOGRAPHIC);
    if (sender == cbScale) CurrentVport->SetUniformScaling(cbScale->isChecked());
    TickEngine();
    ShowViewport();
    MarkChanged();
}

void TSetupForm::VPortKeyPress(QLineEdit* edit, int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    if (!edit->isModified() || lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    Guarded([&] {
        const float value = ParseFloat(edit->text());
        if (edit == edBack) CurrentVport->SetBack(value);
        else if (edit == edFront) CurrentVport->SetFront(value);
        else if (edit == edField) CurrentVport->SetField(value);
        MarkChanged();
        edit->setModified(false);
    });
    TickEngine();
    ShowViewport();
}

void TSetupForm::AnyPlaneKeyPress(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    if (lbVports->count() == 0) return;
    CurrentVport = SelectedViewport();
    if (!CurrentVport) return;
    Guarded([&] {
        const float left = ParseFloat(edLeft->text()), right = ParseFloat(edRight->text());
        const float bottom = ParseFloat(edBottom->text()), top = ParseFloat(edTop->text());
        CurrentVport->SetPlane(left, right, bottom, top);
        MarkChanged();
    });
    TickEngine();
    ShowViewport();
}
