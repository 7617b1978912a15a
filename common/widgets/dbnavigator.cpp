#include "common/widgets/dbnavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "common/db/dataset.h"
#include "common/widgets/dbgrid.h"
#include "common/widgets/dialogs.h"

namespace tb {

namespace {
struct ButtonInfo {
    const char* name;
    const char* glyph;
    const char* hint;
    // The key that does the same in the grid, shown in the tooltip.
    const char* key;
};

// Drawn as text so that every platform shows the same plain glyphs; a screen
// reader says the tooltip's words instead of the glyph.
const ButtonInfo kButtons[] = {
    {"btnInsert", "+", "Вставить запись", "Insert"},
    {"btnDelete", "−", "Удалить запись", "Ctrl+Delete"},
    {"btnEdit", "▲", "Изменить запись", "F2"},
    {"btnPost", "✔", "Сохранить изменения", "Ctrl+Enter"},
    {"btnCancel", "✖", "Отменить изменения", "Esc"},
    {"btnRefresh", "↻", "Обновить данные", "F5"},
};
constexpr int kButtonCount = int(sizeof(kButtons) / sizeof(kButtons[0]));
}  // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setText(QString::fromUtf8(kButtons[i].glyph));
        const QString hint = QString::fromUtf8(kButtons[i].hint);
        const QString key = QString::fromLatin1(kButtons[i].key);
        b->setToolTip(QStringLiteral("%1 (%2)").arg(hint, key));
        b->setAccessibleName(hint);
        b->setAccessibleDescription(QStringLiteral("Клавиша в таблице: %1").arg(key));
        // Reached by Tab, pressed by Space; a click leaves the focus where it
        // is, in the grid.
        b->setFocusPolicy(Qt::TabFocus);
        b->setAutoRaise(false);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setMinimumSize(8, 8);
        const auto which = static_cast<Button>(i);
        connect(b, &QToolButton::clicked, this, [this, which] { act(which); });
        all_ << b;
    }
    setButtons({Insert, Delete, Edit, Post, Cancel, Refresh});
}

void DbNavigator::setDataset(Dataset* dataset) {
    if (ds_ == dataset)
        return;
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = dataset;
    if (ds_) {
        connect(ds_, &Dataset::dataChanged, this, &DbNavigator::updateButtons);
        connect(ds_, &Dataset::stateChanged, this, &DbNavigator::updateButtons);
        connect(ds_, &Dataset::currentChanged, this, &DbNavigator::updateButtons);
        connect(ds_, &QObject::destroyed, this, &DbNavigator::updateButtons);
    }
    updateButtons();
}

void DbNavigator::setButtons(const QVector<Button>& buttons) {
    shown_.clear();
    for (QToolButton* b : all_) {
        layout_->removeWidget(b);
        b->hide();
    }
    for (Button b : buttons) {
        if (b < 0 || b >= kButtonCount || shown_.contains(b))
            continue;
        shown_ << b;
        layout_->addWidget(all_[b]);
        all_[b]->show();
    }
    updateButtons();
}

QToolButton* DbNavigator::button(Button b) const {
    return shown_.contains(b) ? all_.value(b) : nullptr;
}

bool DbNavigator::canAct(Button b) const {
    if (!ds_ || !ds_->isOpen())
        return false;
    const bool writable = !ds_->isReadOnly();
    switch (b) {
        case Insert:
            return writable;
        case Delete:
            return writable && ds_->currentIndex() >= 0;
        case Edit:
            return writable && !ds_->isEditing();
        case Post:
        case Cancel:
            return writable && ds_->isEditing();
        case Refresh:
            return true;
    }
    return false;
}

void DbNavigator::updateButtons() {
    for (int i = 0; i < all_.size(); ++i)
        all_[i]->setEnabled(canAct(static_cast<Button>(i)));
}

void DbNavigator::settleEditors(bool keepText) {
    // The grids that show this dataset may hold typed text in an open cell
    // editor: it belongs to the row before the row is stored, and is thrown
    // away with the row's other changes.
    QWidget* top = window();
    if (!top || !ds_)
        return;
    for (DbGrid* g : top->findChildren<DbGrid*>()) {
        if (g->dataset() != ds_)
            continue;
        if (keepText)
            g->commitEditor();
        else
            g->discardEditor();
    }
}

void DbNavigator::reportError() {
    if (ds_ && !ds_->error().isEmpty())
        Dialogs::message(this, ds_->error());
}

bool DbNavigator::act(Button b) {
    if (!canAct(b))
        return false;
    settleEditors(b != Cancel);
    // Writing an editor's text can have changed what the button may do.
    if (!ds_ || !canAct(b))
        return false;
    bool ok = true;
    switch (b) {
        case Insert:
            ok = ds_->insert();
            break;
        case Delete:
            if (confirmDelete_ && !Dialogs::confirm(this, DbGrid::kDeleteQuestion))
                return false;
            if (!ds_)
                return false;
            ok = ds_->remove();
            break;
        case Edit:
            ok = ds_->edit();
            break;
        case Post:
            ok = ds_->post();
            break;
        case Cancel:
            ds_->cancel();
            break;
        case Refresh:
            ok = ds_->refresh();
            break;
    }
    if (!ok)
        reportError();
    updateButtons();
    return ok;
}

}  // namespace tb
