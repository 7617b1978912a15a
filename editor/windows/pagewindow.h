#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace tb {
class FormulaRenderer;
class PageViewer;
}  // namespace tb

namespace editor {

// The window in which the teacher writes one page: its text on the left, the
// page as the reader shows it on the right, made again at every pause in the
// typing.
//
// A page with a Markdown source beside it (NAME.md) opens as that source,
// with formulas in TeX between $…$ and $$…$$; saving makes the page from it
// (tb::renderMarkdownPage) and writes both. A page that has only its HTML
// opens as HTML, previewed as it stands and saved as it is written: nothing
// is converted unasked. A page that does not exist yet starts as Markdown
// from a small template with the row's title; nothing is written until the
// teacher saves.
//
// The controls carry objectNames for the tests: edSource, wbPreview,
// btnSave, btnUndo, btnRedo, btnPicture, edFind, btnFindNext, lblStatus.
class PageWindow : public QWidget {
    Q_OBJECT
public:
    // pagePath: the full path of the page (.htm), already checked to lie in
    // the program folder; title: the row's, for a new page.
    PageWindow(const QString& programFolder, const QString& pagePath, const QString& title,
               QWidget* parent = nullptr);
    ~PageWindow() override;

    const QString& pagePath() const { return pagePath_; }
    bool isMarkdown() const { return markdown_; }
    // The pause after the last key before the preview is made again.
    static constexpr int kPreviewDelayMs = 60;

signals:
    // The page was written to its file.
    void pageSaved(const QString& pagePath);
    // The preview was given a new page (before the viewer has loaded it).
    void previewUpdated();
    // The viewer shows the page last given.
    void previewShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnSaveClick();
    void btnPictureClick();
    void btnFindNextClick();
    void edSourceChange();
    void UpdatePreview();
    // Copies a picture beside the page and writes its link at the cursor.
    void insertPicture(const QString& file);
    // The page made of the current text, with the formula errors in
    // lblStatus.
    QString pageHtml();
    void showStatus(const QString& text);
    void updateTitle();

    QString programFolder_;
    QString pagePath_;
    bool markdown_ = true;
    std::unique_ptr<tb::FormulaRenderer> formulas_;
    bool katexLaid_ = false;
    // What the status says while no formula has an error.
    QString baseStatus_;
    // The head of the page the preview shows, and whether it has loaded.
    QString shownHead_;
    bool previewLoaded_ = false;
    // The number of the page last given to the preview.
    int generation_ = 0;
    bool closing_ = false;

    QPlainTextEdit* edSource;
    tb::PageViewer* wbPreview;
    QPushButton* btnSave;
    QPushButton* btnUndo;
    QPushButton* btnRedo;
    QPushButton* btnPicture;
    QLineEdit* edFind;
    QPushButton* btnFindNext;
    QLabel* lblStatus;
    QTimer* previewTimer;
};

}  // namespace editor
