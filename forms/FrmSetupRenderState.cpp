// The setup dialog's "Render State" page: choosing states and values,
// the list of states to force, and forcing them onto the device.
#include <QComboBox>
#include <QListWidget>
#include <algorithm>

#include "dxenum/ForceRenderState.h"
#include "dxenum/RenderStateTable.h"
#include "forms/FrmSetup.h"

// Each type row carries its value names as item data, read back by RSTypeComboClick and
// btnAddClick; the longest name over all types sets the value combo's width.
void TSetupForm::BuildRenderStateTable() {
    int longestValue = 0;
    for (const RenderStateType& type : RenderStateTable()) {
        QStringList values;
        for (const std::string& v : type.values) {
            values << QString::fromStdString(v);
            longestValue = std::max(longestValue, static_cast<int>(v.size()));
        }
        RSTypeCombo->addItem(QString::fromStdString(type.row), values);
    }
    // No type starts selected, so the value combo stays empty until one is chosen.
    RSTypeCombo->setCurrentIndex(-1);
    // Wide enough for every row of the table, whichever type is chosen.
    RSTypeCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    RSValCombo->setMinimumContentsLength(longestValue);
    RSValCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void TSetupForm::RSTypeComboClick() {
    RSValCombo->clear();
    RSValCombo->addItems(RSTypeCombo->currentData().toStringList());
    // The value list changes with the type, and no value is preselected.
    RSValCombo->setCurrentIndex(-1);
}

void TSetupForm::btnAddClick() {
    const std::string typeName = NamePart(RSTypeCombo->currentText().toStdString());
    std::vector<std::string> values;
    for (const QString& v : RSTypeCombo->currentData().toStringList()) values.push_back(v.toStdString());
    const std::string valueName = NamePart(RSValCombo->currentText().toStdString());
    // With no value chosen, an empty value is passed on.
    const std::string value = valueName.empty() ? std::string() : ValueOfName(values, valueName);

    // The shown list is rebuilt from its own lines after the change, so lbRS always holds what
    // SetRenderStateLine left.
    std::vector<std::string> lines = RenderStateLines();
    SetRenderStateLine(lines, typeName, value);
    lbRS->clear();
    for (const std::string& line : lines) lbRS->addItem(QString::fromStdString(line));
}

void TSetupForm::btnDeleteClick() {
    // Deleting the item removes it from the list, and only a current item that is also selected is
    // removed.
    if (QListWidgetItem* line = lbRS->currentItem(); line && line->isSelected()) delete line;
}

void TSetupForm::btnExecClick() {
    if (!ID3DDevice) return;
    for (const std::string& line : RenderStateLines()) {
        // atoi gives 0 when the value part is not a number.
        const int value = std::atoi(ValuePart(line).c_str());
        const int type = RenderStateTypeOf(NamePart(line));
        ForceRenderState(ID3DDevice.Get(), static_cast<DWORD>(type), static_cast<DWORD>(value));
    }
    // Renders once, after all the states are forced.
    TickEngine();
}
