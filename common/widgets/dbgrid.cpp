#include "common/widgets/dbgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include "common/db/dataset.h"
#include "common/widgets/dialogs.h"

namespace tb {

namespace {
// Set on an editor once the user has changed its text: from then on the
// editor keeps its text when the row repaints.
const char* const kTouched = "tbTouched";

constexpr int kIndicatorWidth = 14;

// The row indicator: a triangle on the current row, an I-beam while the row
// is being changed, a star on a begun row.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        if (!rect.isValid())
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logical);
        opt.rect = rect;
        opt.text.clear();
        opt.icon = QIcon();
        // The style may leave the painter clipped to the (empty) label
        // rectangle; keep its state away from the mark drawn below.
        p->save();
        style()->drawControl(QStyle::CE_Header, &opt, p, this);
        p->restore();
        const QString mark =
            model() ? model()->headerData(logical, Qt::Vertical).toString() : QString();
        if (mark.isEmpty())
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::ButtonText);
        const int s = qMax(4, qMin(rect.width(), rect.height()) - 6);
        const QRectF box(rect.center().x() - s / 2.0 + 0.5, rect.center().y() - s / 2.0 + 0.5, s,
                         s);
        if (mark == DatasetModel::kIndicatorBrowse) {
            QPainterPath path;
            path.moveTo(box.left() + s * 0.2, box.top());
            path.lineTo(box.right() - s * 0.1, box.center().y());
            path.lineTo(box.left() + s * 0.2, box.bottom());
            path.closeSubpath();
            p->fillPath(path, ink);
        } else if (mark == DatasetModel::kIndicatorEdit) {
            p->setPen(QPen(ink, 1.2));
            const qreal x = box.center().x();
            p->drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
            p->drawLine(QPointF(x - s * 0.25, box.top()), QPointF(x + s * 0.25, box.top()));
            p->drawLine(QPointF(x - s * 0.25, box.bottom()), QPointF(x + s * 0.25, box.bottom()));
        } else {
            p->setPen(ink);
            p->drawText(rect, Qt::AlignCenter, mark);
        }
        p->restore();
    }
};
}  // namespace

// Cell editors: a plain edit, or an editable drop-down list where the column
// offers values. Also decides how selected cells look without focus.
class DbGridDelegate : public QStyledItemDelegate {
public:
    explicit DbGridDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const QVector<DbColumn>& cols = grid_->datasetModel()->shownColumns();
        const DbColumn* col = index.column() < cols.size() ? &cols[index.column()] : nullptr;
        QWidget* editor = nullptr;
        if (col && !col->pickList.isEmpty()) {
            auto* cb = new QComboBox(parent);
            cb->setEditable(true);
            cb->setInsertPolicy(QComboBox::NoInsert);
            // The list only offers values: no completion that would change
            // what is typed.
            cb->setCompleter(nullptr);
            cb->setFrame(false);
            cb->addItems(col->pickList);
            cb->setMaxVisibleItems(qMax(1, col->dropDownRows));
            connect(cb->lineEdit(), &QLineEdit::textEdited, cb, [this, cb] { touched(cb); });
            connect(cb, &QComboBox::activated, cb, [this, cb] { touched(cb); });
            editor = cb;
        } else {
            auto* le = new QLineEdit(parent);
            le->setFrame(false);
            connect(le, &QLineEdit::textEdited, le, [this, le] { touched(le); });
            editor = le;
        }
        editor->installEventFilter(grid_);
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A repaint of the row must not undo what the user has typed.
        if (editor->property(kTouched).toBool())
            return;
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* cb = qobject_cast<QComboBox*>(editor)) {
            cb->setCurrentIndex(cb->findText(text));
            cb->setEditText(text);
            cb->lineEdit()->selectAll();
        } else if (auto* le = qobject_cast<QLineEdit*>(editor)) {
            le->setText(text);
            le->selectAll();
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        QString text;
        if (auto* cb = qobject_cast<QComboBox*>(editor))
            text = cb->currentText();
        else if (auto* le = qobject_cast<QLineEdit*>(editor))
            text = le->text();
        else
            return;
        model->setData(index, text, Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (grid_->hasFocusWithin())
            return;
        if (grid_->alwaysShowSelection())
            option->state |= QStyle::State_Active;
        else
            option->state &= ~QStyle::State_Selected;
    }

private:
    void touched(QWidget* editor) const {
        editor->setProperty(kTouched, true);
        grid_->typedInRow_ = true;
        // The row is being changed from the first keystroke on, as the
        // navigator and the indicator show.
        Dataset* ds = grid_->dataset();
        if (ds && ds->isOpen() && !ds->isEditing())
            ds->edit();
    }

    DbGrid* grid_;
};

DbGrid::DbGrid(QWidget* parent)
    : QTableView(parent), model_(new DatasetModel(this)), delegate_(new DbGridDelegate(this)) {
    setVerticalHeader(new IndicatorHeader(this));
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab and Shift+Tab go to the window's next and previous control, as in
    // every other control; the arrows move between cells.
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    QHeaderView* h = horizontalHeader();
    // Titles are not buttons: a click on one must not select a column and
    // so move the dataset.
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setSectionsMovable(false);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(4);
    h->setSectionResizeMode(QHeaderView::Interactive);

    QHeaderView* v = verticalHeader();
    v->setSectionsClickable(false);
    v->setHighlightSections(false);
    v->setSectionResizeMode(QHeaderView::Fixed);
    v->setFixedWidth(kIndicatorWidth);

    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { applyingWidths_ = true; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        applyingWidths_ = false;
        syncFromDataset();
    });
    connect(model_, &DatasetModel::writeFailed, this, &DbGrid::reportError);
    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!applyingWidths_)
            model_->setColumnWidthHint(logical, size);
    });
    connect(qApp, &QApplication::focusChanged, this, &DbGrid::focusChanged);

    updateRowHeight();
    updateEditTriggers();
}

DbGrid::~DbGrid() {
    // Leaving through destruction is no leaving of the grid by the user.
    disconnect(qApp, &QApplication::focusChanged, this, &DbGrid::focusChanged);
}

void DbGrid::setDataset(Dataset* dataset) {
    if (ds_ == dataset)
        return;
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = dataset;
    // The model connects first, so it has followed the dataset by the time
    // the grid moves its current index.
    model_->setDataset(dataset);
    if (ds_) {
        connect(ds_, &Dataset::currentChanged, this, [this] { syncFromDataset(); });
        lastState_ = ds_->state();
        connect(ds_, &Dataset::stateChanged, this, [this] {
            // A new begun row, or the end of one: nobody has typed into it.
            const Dataset::State now = ds_->state();
            if ((now == Dataset::State::Insert && lastState_ != Dataset::State::Insert) ||
                !ds_->isEditing())
                typedInRow_ = gridBegunRow_ = false;
            lastState_ = now;
            viewport()->update();
        });
        // A move of this grid's rows whose details could not follow: said
        // here, where the teacher or the student is looking.
        connect(ds_, &Dataset::followFailed, this, [this](const QString& error) {
            if (isVisible() && !reporting_) {
                QScopedValueRollback<bool> guard(reporting_, true);
                Dialogs::message(this, error);
            }
        });
    }
    syncFromDataset();
}

void DbGrid::setColumns(const QVector<DbColumn>& columns) {
    model_->setColumns(columns);
}

QVector<DbColumn> DbGrid::columns() const {
    return model_->shownColumns();
}

void DbGrid::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    if (readOnly)
        discardEditor();
    model_->setReadOnly(readOnly);
    updateEditTriggers();
}

void DbGrid::setRowSelect(bool on) {
    rowSelect_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    if (selectionModel())
        selectionModel()->clearSelection();
    syncFromDataset();
}

void DbGrid::setAlwaysShowSelection(bool on) {
    alwaysShowSelection_ = on;
    viewport()->update();
}

void DbGrid::setColumnsResizable(bool on) {
    resizable_ = on;
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DbGrid::setRowIndicator(bool on) {
    rowIndicator_ = on;
    verticalHeader()->setVisible(on);
}

void DbGrid::setTitleFont(const QFont& font) {
    horizontalHeader()->setFont(font);
    applyWidths();
}

bool DbGrid::hasFocusWithin() const {
    const QWidget* f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void DbGrid::updateEditTriggers() {
    setEditTriggers(readOnly_
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void DbGrid::updateRowHeight() {
    // Rows as high as the cell font needs, like the toolkit's grids, rather
    // than the style's roomier default.
    const int h = fontMetrics().height() + 4;
    verticalHeader()->setMinimumSectionSize(qMin(h, 8));
    verticalHeader()->setDefaultSectionSize(h);
}

void DbGrid::initViewItemOption(QStyleOptionViewItem* option) const {
    QTableView::initViewItemOption(option);
    // The view paints each row's background before the delegate runs; a
    // grid that shows its selection only with focus must not get the
    // highlight there either.
    if (!alwaysShowSelection_ && !hasFocusWithin())
        option->showDecorationSelected = false;
}

void DbGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void DbGrid::applyWidths() {
    QScopedValueRollback<bool> guard(applyingWidths_, true);
    const QVector<DbColumn>& cols = model_->shownColumns();
    // A column is at least as wide as its title, so that no title is cut
    // (the designed widths assume another font and no scaling).
    QHeaderView* h = horizontalHeader();
    for (int i = 0; i < cols.size(); ++i)
        h->resizeSection(i, qMax(cols[i].width, h->sectionSizeHint(i)));
}

void DbGrid::syncFromDataset() {
    if (syncing_)
        return;
    QScopedValueRollback<bool> guard(syncing_, true);
    if (model_->isStale())
        model_->refresh();
    const int row = ds_ && ds_->isOpen() ? ds_->currentIndex() : -1;
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0)
        return;
    const QModelIndex cur = currentIndex();
    const int col =
        qBound(0, cur.isValid() ? cur.column() : lastColumn_, model_->columnCount() - 1);
    const QModelIndex target = model_->index(row, col);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (rowSelect_)
        flags |= QItemSelectionModel::Rows;
    if (cur != target || !selectionModel()->isSelected(target))
        selectionModel()->setCurrentIndex(target, flags);
}

bool DbGrid::moveDatasetTo(int row) {
    if (!ds_ || !ds_->isOpen())
        return false;
    if (row == ds_->currentIndex())
        return true;
    if (row < 0 || row >= ds_->visibleRowCount())
        return false;
    commitEditor();
    const int from = ds_->currentIndex();
    if (dropUntypedRow()) {
        // The rows behind the dropped one moved up.
        if (row > from)
            --row;
        if (row == ds_->currentIndex() || row < 0)
            return true;
    }
    if (ds_->setRecNo(row + 1))
        return true;
    // The row could not be stored: it stays current and in editing.
    reportError();
    syncFromDataset();
    return false;
}

bool DbGrid::beginNewRow(bool atEnd) {
    if (!ds_ || !canEdit())
        return false;
    commitEditor();
    // A begun row nobody typed into is dropped, not stored, when the next
    // one begins (values the program fills in are no typing).
    dropUntypedRow();
    const bool ok = atEnd ? ds_->append() : ds_->insert();
    typedInRow_ = false;
    gridBegunRow_ = ok;
    if (ok)
        return true;
    reportError();
    syncFromDataset();
    return false;
}

bool DbGrid::dropUntypedRow() {
    if (!ds_ || !ds_->isOpen() || ds_->state() != Dataset::State::Insert || !gridBegunRow_ ||
        typedInRow_)
        return false;
    discardEditor();
    ds_->cancel();
    return true;
}

void DbGrid::postRow() {
    commitEditor();
    if (!ds_ || !ds_->isEditing())
        return;
    if (!ds_->post()) {
        reportError();
        syncFromDataset();
    }
}

void DbGrid::cancelRow() {
    if (!ds_ || !ds_->isEditing())
        return;
    discardEditor();
    ds_->cancel();
}

bool DbGrid::deleteCurrentRow() {
    if (!ds_ || !canEdit() || ds_->currentIndex() < 0)
        return false;
    // The typed text stays part of the row if the user answers No.
    commitEditor();
    if (confirmDelete_ && !Dialogs::confirm(this, kDeleteQuestion))
        return false;
    if (ds_->remove())
        return true;
    reportError();
    syncFromDataset();
    return false;
}

void DbGrid::reportError() {
    // An empty error is a refusal that has already been explained (a
    // before-post handler that said why itself).
    if (!ds_ || ds_->error().isEmpty() || reporting_)
        return;
    QScopedValueRollback<bool> guard(reporting_, true);
    Dialogs::message(this, ds_->error());
}

QWidget* DbGrid::openEditor() const {
    const QModelIndex cur = currentIndex();
    return cur.isValid() ? indexWidget(cur) : nullptr;
}

void DbGrid::commitEditor() {
    if (QWidget* editor = openEditor()) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DbGrid::discardEditor() {
    if (QWidget* editor = openEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Tab in a cell editor (its text already written into the row) leaves
    // the grid as Tab on the grid does, rather than walking the cells.
    if (hint == QAbstractItemDelegate::EditNextItem ||
        hint == QAbstractItemDelegate::EditPreviousItem) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        leaveGrid(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    // Esc in an editor whose text was changed takes back that text only; Esc
    // in an untouched editor cancels the row's changes, as Esc in the grid.
    const bool escape = hint == QAbstractItemDelegate::RevertModelCache;
    const bool touched = editor && editor->property(kTouched).toBool();
    QTableView::closeEditor(editor, hint);
    if (escape && !touched)
        cancelRow();
}

QModelIndex DbGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!ds_ || !ds_->isOpen())
        return QTableView::moveCursor(action, modifiers);
    const int rows = model_->rowCount();
    const int cols = model_->columnCount();
    const int curRow = ds_->currentIndex();
    const QModelIndex cur = currentIndex();
    const int col = cur.isValid() ? cur.column() : 0;
    const bool onLastRow = rows == 0 || curRow == rows - 1;
    const bool onLastCol = col >= cols - 1;
    const bool below = onLastRow && (action == MoveDown || (action == MoveNext && onLastCol));
    if (below) {
        if (!canEdit())
            return cur;
        // A begun row at the end that nobody typed into is as far as the
        // grid goes.
        if (ds_->state() == Dataset::State::Insert && !typedInRow_)
            return cur;
        if (!beginNewRow(true))
            return model_->index(ds_->currentIndex(), col);
        return model_->index(ds_->currentIndex(), action == MoveNext ? 0 : col);
    }
    if (action == MovePrevious && curRow <= 0 && col == 0)
        return cur;
    const QModelIndex target = QTableView::moveCursor(action, modifiers);
    if (!target.isValid() || target.row() == curRow)
        return target;
    if (!moveDatasetTo(target.row()))
        return model_->index(ds_->currentIndex(), col);
    return model_->index(ds_->currentIndex(), target.column());
}

void DbGrid::leaveGrid(bool forward) {
    commitEditor();
    if (!hasFocus())
        setFocus(Qt::TabFocusReason);
    QTableView::focusNextPrevChild(forward);
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Tab leaves the grid as well (the key that leaves a text box
    // taking Tab).
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        leaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (ds_ && ds_->isOpen() && canEdit()) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            beginNewRow(false);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
            deleteCurrentRow();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && ds_->isEditing()) {
            cancelRow();
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            mods == Qt::ControlModifier && ds_->isEditing()) {
            postRow();
            event->accept();
            return;
        }
    }
    if (ds_ && ds_->isOpen() && event->key() == Qt::Key_F5 &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The navigator's refresh; a changed row is stored first.
        commitEditor();
        if (!dropUntypedRow() && !ds_->checkBrowseMode())
            reportError();
        else if (!ds_->refresh())
            reportError();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DbGrid::editorNavigates(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Alt+Down opens a drop-down list; the list's own keys stay its own.
    if (mods & Qt::AltModifier)
        return false;
    CursorAction action;
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(mods & Qt::ControlModifier))
                return false;
            leaveGrid(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            return true;
        case Qt::Key_Up:
            action = MoveUp;
            break;
        case Qt::Key_Down:
            action = MoveDown;
            break;
        case Qt::Key_PageUp:
            action = MovePageUp;
            break;
        case Qt::Key_PageDown:
            action = MovePageDown;
            break;
        case Qt::Key_Insert:
            if (mods != Qt::NoModifier)
                return false;
            beginNewRow(false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (mods != Qt::ControlModifier)
                return false;
            // The delegate writes and closes the editor on Enter through the
            // event loop; the row is stored after that.
            QMetaObject::invokeMethod(
                this, [this] { postRow(); }, Qt::QueuedConnection);
            return false;
        case Qt::Key_Delete:
            if (mods != Qt::ControlModifier)
                return false;
            deleteCurrentRow();
            return true;
        default:
            return false;
    }
    commitEditor();
    const QModelIndex target = moveCursor(action, mods);
    if (target.isValid() && target != currentIndex()) {
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (rowSelect_)
            flags |= QItemSelectionModel::Rows;
        selectionModel()->setCurrentIndex(target, flags);
    }
    return true;
}

bool DbGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        QWidget* editor = openEditor();
        if (editor && watched == editor && editorNavigates(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

void DbGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && ds_ && ds_->isOpen() && index.row() != ds_->currentIndex()) {
        if (!moveDatasetTo(index.row())) {
            event->accept();
            return;
        }
        if (indexAt(pos).row() != ds_->currentIndex()) {
            // Dropping an untouched begun row moved the rows under the
            // pointer: stay on the row the user meant.
            setFocus(Qt::MouseFocusReason);
            lastColumn_ = index.column();
            QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
            if (rowSelect_)
                flags |= QItemSelectionModel::Rows;
            selectionModel()->setCurrentIndex(model_->index(ds_->currentIndex(), index.column()),
                                              flags);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void DbGrid::keyboardSearch(const QString&) {
    // Typing in a grid never jumps to a matching row.
}

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!index.isValid() || !canEdit())
        return false;
    if (ds_ && index.row() != ds_->currentIndex()) {
        if (!moveDatasetTo(index.row()) || index.row() != ds_->currentIndex())
            return false;
    }
    return QTableView::edit(index, trigger, event);
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        lastColumn_ = current.column();
    if (syncing_ || !current.isValid() || !ds_ || !ds_->isOpen())
        return;
    // A move of the grid's current index from outside (a program setting it)
    // moves the dataset too.
    if (current.row() != ds_->currentIndex() && moveDatasetTo(current.row()))
        syncFromDataset();
}

void DbGrid::focusChanged(QWidget* old, QWidget* now) {
    const bool inNow = now && (now == this || isAncestorOf(now));
    if (inNow != focusWithin_) {
        focusWithin_ = inNow;
        viewport()->update();
    }
    const bool inOld = old && (old == this || isAncestorOf(old));
    if (!inOld || inNow || !now)
        return;
    // Only another control of this window is leaving the grid: a message
    // box or a drop-down list is not.
    if (now->window() != window())
        return;
    if (reporting_ || !ds_ || !ds_->isOpen() || !ds_->isEditing())
        return;
    if (dropUntypedRow())
        return;
    if (!ds_->checkBrowseMode()) {
        reportError();
        setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace tb
