#pragma once
// The editor a form benchmark drives: the offscreen platform unless another
// is asked for, a fresh current directory (so no Default.x is loaded), the
// given user-interaction seam, and a shown 1024 x 768 design form.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "error/TUi.h"
#include "forms/FrmDesgn.h"

class BenchEditor {
public:
    // Makes `form`, which the benchmark's runs reach; `ui` may be null to
    // leave the seam alone.
    BenchEditor(int& argc, char** argv, std::unique_ptr<TDesignForm>& form, TUi* ui = nullptr)
        : app_(OffscreenUnlessAsked(argc), argv), form_(form), ui_(ui) {
        QDir::setCurrent(dir_.path());
        if (ui_) SetUi(ui_);
        form_ = std::make_unique<TDesignForm>();
        form_->resize(1024, 768);
        form_->show();
        QApplication::processEvents();
    }
    // The form goes before the seam it may still use.
    ~BenchEditor() {
        form_.reset();
        if (ui_) SetUi(nullptr);
    }
    BenchEditor(const BenchEditor&) = delete;
    BenchEditor& operator=(const BenchEditor&) = delete;

private:
    static int& OffscreenUnlessAsked(int& argc) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
    QApplication app_;
    QTemporaryDir dir_;
    std::unique_ptr<TDesignForm>& form_;
    TUi* ui_;
};
