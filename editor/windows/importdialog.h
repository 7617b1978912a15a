#pragma once

#include <QDialog>

#include <memory>

#include "common/content/questionbank.h"
#include "common/content/questionimport.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace tb {
class Connection;
class PageViewer;
}  // namespace tb

namespace editor {

// What an import will do, shown before anything is written: the questions
// with the numbers and pages they will get, a preview of the selected page,
// the questions left out with their lines, and the test they go into. The
// teacher chooses the level and variant here; a bank with broken questions
// is imported only once "skip them" is ticked.
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(tb::Connection& c, const QString& programFolder, qint64 chapter,
                 const QString& bankName, tb::QuestionBank bank, int level, int variant,
                 QWidget* parent = nullptr);
    ~ImportDialog() override;

    // The plan for the chosen level and variant (valid once the dialog is
    // accepted).
    tb::QuestionImporter& importer() { return *importer_; }
    int level() const;
    int variant() const;

    QListWidget* questionList() const { return lbQuestions; }
    QListWidget* problemList() const { return lbProblems; }
    QSpinBox* levelBox() const { return seLevel; }
    QSpinBox* variantBox() const { return seVariant; }
    QCheckBox* skipInvalidBox() const { return cbSkipInvalid; }
    QPushButton* importButton() const { return btnImport; }
    QLabel* summaryLabel() const { return lblSummary; }
    tb::PageViewer* preview() const { return wbPreview; }

private:
    void replan();
    void showSelected();
    void updateButtons();

    tb::Connection& c_;
    QString programFolder_;
    qint64 chapter_;
    tb::QuestionBank bank_;
    std::unique_ptr<tb::QuestionImporter> importer_;
    bool planned_ = false;

    QLabel* lblSummary;
    QSpinBox* seLevel;
    QSpinBox* seVariant;
    QListWidget* lbQuestions;
    QListWidget* lbProblems;
    QCheckBox* cbSkipInvalid;
    QPushButton* btnImport;
    QPushButton* btnCancel;
    tb::PageViewer* wbPreview;
    QLabel* lblError;
};

}  // namespace editor
