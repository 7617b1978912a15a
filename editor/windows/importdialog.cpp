/*
 * Lays out the plan of a question import and lets the teacher settle its level and variant before
 * accepting. Each change of either number makes a new importer, plans the whole bank again and
 * refills the list, the summary and the preview. List rows and the importer's planned questions
 * share one index, which the preview relies on. Accepting only closes the dialog: the plan stays
 * in the importer for the caller to use.
 */
#include "editor/windows/importdialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "common/widgets/pageviewer.h"

namespace editor {

namespace {
// The result, ellipsis included, is at most width characters: a first line of 71 becomes 69
// characters and the ellipsis, one of 70 stays whole. Text after the first line break is dropped
// without a mark.
QString firstLine(const QString& text, int width = 70) {
    QString t = text.section(QLatin1Char('\n'), 0, 0);
    if (t.size() > width)
        t = t.left(width - 1) + QChar(0x2026);
    return t;
}
}  // namespace

// The bank is taken by value and moved into bank_, so the body must read bank_, never the emptied
// parameter. The connection is held by reference and passed to each importer, so it has to outlive
// the dialog.
ImportDialog::ImportDialog(tb::Connection& c, const QString& programFolder, qint64 chapter,
                           const QString& bankName, tb::QuestionBank bank, int level, int variant,
                           QWidget* parent)
    : QDialog(parent),
      c_(c),
      programFolder_(programFolder),
      chapter_(chapter),
      bank_(std::move(bank)) {
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("Импорт вопросов"));
    resize(900, 600);

    auto* header =
        new QLabel(QStringLiteral("Файл: %1 (%2, %3). Глава %4.")
                       .arg(QDir::toNativeSeparators(bankName),
                            bank_.format == tb::BankFormat::Gift ? QStringLiteral("GIFT")
                                                                 : QStringLiteral("Aiken"),
                            bank_.encoding)
                       .arg(chapter),
                   this);
    header->setWordWrap(true);

    seLevel = new QSpinBox(this);
    seLevel->setObjectName(QStringLiteral("seLevel"));
    seLevel->setRange(1, 3);
    // A level outside the range is pulled to its nearest end: 0 becomes 1, 7 becomes 3. For the
    // variant only the low end is bounded by hand, since the spin box itself holds a larger value
    // to 999.
    seLevel->setValue(qBound(1, level, 3));
    seVariant = new QSpinBox(this);
    seVariant->setObjectName(QStringLiteral("seVariant"));
    seVariant->setRange(1, 999);
    seVariant->setValue(qMax(1, variant));
    auto* target = new QHBoxLayout;
    auto* levelLabel = new QLabel(QStringLiteral("Уровень:"), this);
    levelLabel->setBuddy(seLevel);
    target->addWidget(levelLabel);
    target->addWidget(seLevel);
    target->addSpacing(16);
    auto* variantLabel = new QLabel(QStringLiteral("Вариант:"), this);
    variantLabel->setBuddy(seVariant);
    target->addWidget(variantLabel);
    target->addWidget(seVariant);
    target->addStretch(1);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    lbQuestions = new QListWidget(this);
    lbQuestions->setObjectName(QStringLiteral("lbQuestions"));
    // A big bank lists quickly: all rows have one height.
    lbQuestions->setUniformItemSizes(true);
    wbPreview = new tb::PageViewer(programFolder_, this);
    wbPreview->setObjectName(QStringLiteral("wbPreview"));

    lbProblems = new QListWidget(this);
    lbProblems->setObjectName(QStringLiteral("lbProblems"));
    lbProblems->setUniformItemSizes(true);
    // Filled once: the problems belong to the bank and do not depend on the level or variant, so
    // replan leaves this list alone.
    for (const tb::BankProblem& p : bank_.problems)
        lbProblems->addItem((p.kind == tb::BankProblem::Skipped ? QStringLiteral("Пропущен, ")
                                                                : QStringLiteral("Ошибка, ")) +
                            p.describe());
    lbProblems->setVisible(!bank_.problems.isEmpty());

    cbSkipInvalid = new QCheckBox(
        QStringLiteral("Импортировать без вопросов с ошибками (%1)").arg(bank_.invalidCount()),
        this);
    cbSkipInvalid->setObjectName(QStringLiteral("cbSkipInvalid"));
    // With no broken questions there is nothing to agree to, and updateButtons then ignores the
    // box.
    cbSkipInvalid->setVisible(bank_.invalidCount() > 0);

    lblError = new QLabel(this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    lblError->setStyleSheet(QStringLiteral("color: #C00000"));

    btnImport = new QPushButton(QStringLiteral("Импортировать"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter pressed in a spin box leads to Cancel, so finishing a number from the keyboard does
    // not start the import.
    btnCancel->setDefault(true);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    lbQuestions->setAccessibleName(QStringLiteral("Вопросы и их страницы"));
    left->addWidget(new QLabel(QStringLiteral("Вопросы и их страницы:"), this));
    left->addWidget(lbQuestions, 1);
    lists->addLayout(left, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Страница вопроса:"), this));
    right->addWidget(wbPreview, 1);
    lists->addLayout(right, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cbSkipInvalid);
    buttons->addStretch(1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(header);
    layout->addLayout(target);
    layout->addWidget(lblSummary);
    layout->addLayout(lists, 4);
    lbProblems->setAccessibleName(QStringLiteral("Не будут импортированы"));
    // The heading is made under the same condition that shows the list, or it would stand above
    // nothing.
    if (!bank_.problems.isEmpty())
        layout->addWidget(new QLabel(QStringLiteral("Не будут импортированы:"), this));
    layout->addWidget(lbProblems, 1);
    layout->addWidget(lblError);
    layout->addLayout(buttons);

    // Connected only after the starting values are set, so those do not each set off a plan; the
    // call at the end makes the first one, when all the widgets it fills exist.
    connect(seLevel, qOverload<int>(&QSpinBox::valueChanged), this, &ImportDialog::replan);
    connect(seVariant, qOverload<int>(&QSpinBox::valueChanged), this, &ImportDialog::replan);
    connect(lbQuestions, &QListWidget::currentRowChanged, this, &ImportDialog::showSelected);
    connect(cbSkipInvalid, &QCheckBox::toggled, this, &ImportDialog::updateButtons);
    connect(btnImport, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    replan();
}

ImportDialog::~ImportDialog() = default;

int ImportDialog::level() const {
    return seLevel->value();
}

int ImportDialog::variant() const {
    return seVariant->value();
}

// Builds the plan anew instead of adjusting it, because the target is given to the importer when
// it is made. The former importer is destroyed here, so a reference taken earlier from importer()
// no longer holds after a change of level or variant.
void ImportDialog::replan() {
    tb::ImportTarget t;
    t.programFolder = programFolder_;
    t.chapter = chapter_;
    t.level = level();
    t.variant = variant();
    importer_ = std::make_unique<tb::QuestionImporter>(c_, t);
    QString error;
    planned_ = importer_->plan(bank_.questions, &error);
    // A plan that succeeds also wipes the message left by an earlier failure.
    lblError->setText(planned_ ? QString() : error);

    // Clearing moves the current row to -1, which calls showSelected while the new importer is
    // already in place; its range check lets that call pass without effect.
    lbQuestions->clear();
    if (planned_) {
        QStringList items;
        items.reserve(importer_->planned().size());
        // The four strings go into one arg call, which fills all the places at once: a question
        // text that itself contains %4 is shown as written.
        for (const tb::PlannedQuestion& p : importer_->planned())
            items << QStringLiteral("%1%2  %3  (ответ %4)")
                         .arg(QFileInfo(p.pagePath).completeBaseName(),
                              p.exists ? QStringLiteral(" [страница уже есть]") : QString(),
                              firstLine(p.question.text), p.question.rightLetter());
        lbQuestions->addItems(items);
    }
    // A failed plan counts as 0 questions, whatever the importer holds, so the summary leaves out
    // the numbers and the test.
    const int n = planned_ ? importer_->planned().size() : 0;
    QString summary = QStringLiteral("Будет импортировано вопросов: %1").arg(n);
    if (n > 0)
        summary += QStringLiteral(", %1 теста «уровень %2, вариант %3»")
                       .arg(importer_->numbersText())
                       .arg(level())
                       .arg(variant());
    summary += QLatin1Char('.');
    if (bank_.invalidCount() > 0)
        summary += QStringLiteral(" С ошибками: %1.").arg(bank_.invalidCount());
    if (bank_.skippedCount() > 0)
        summary += QStringLiteral(" Других видов (пропускаются): %1.").arg(bank_.skippedCount());
    if (planned_ && importer_->existingPages() > 0)
        summary +=
            QStringLiteral(" Уже есть страницы вопросов: %1; импорт спросит, заменить ли их.")
                .arg(importer_->existingPages());
    lblSummary->setText(summary);
    // After the refill no row is current, so choosing row 0 is a change and brings up its preview
    // through showSelected. With no rows nothing would fire, and the page of the former plan would
    // stay in view, hence the blank one.
    if (n > 0)
        lbQuestions->setCurrentRow(0);
    else
        wbPreview->showPage(QStringLiteral("about:blank"));
    updateButtons();
}

// Reads the page from the importer's memory by the list's row number, so the list must keep the
// order of planned().
void ImportDialog::showSelected() {
    const int i = lbQuestions->currentRow();
    if (!planned_ || i < 0 || i >= importer_->planned().size())
        return;
    // The page as it will be written, in its own folder, so that the course's
    // stylesheet applies as it will.
    const QString folder = QFileInfo(importer_->planned()[i].pagePath).absolutePath();
    // The closing slash marks the base as a folder. Without it the last part would count as a file
    // name, and a relative link such as a.css would be sought one folder higher.
    wbPreview->view()->setHtml(QString::fromUtf8(importer_->pageBytes(i)),
                               QUrl::fromLocalFile(folder + QLatin1Char('/')));
}

// Import needs a plan with at least one question, and agreement if some are broken: with 2 broken
// ones the button stays off until the box is ticked. If every question is broken, ticking does not
// help, as the plan is empty. Skipped questions of other kinds need no agreement.
void ImportDialog::updateButtons() {
    const bool any = planned_ && !importer_->planned().isEmpty();
    btnImport->setEnabled(any && (bank_.invalidCount() == 0 || cbSkipInvalid->isChecked()));
}

}  // namespace editor
