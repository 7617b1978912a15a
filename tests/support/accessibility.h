#pragma once

// What a screen reader finds in a window: its interactive controls, walked
// through Qt's accessibility interfaces (the same tree that the AT-SPI
// bridge gives a screen reader), each with its role and name.

#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace tbtest {

struct AccessibleControl {
    QString role;
    QString name;
    QString objectName;
};

inline bool isInteractiveRole(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::List:
        case QAccessible::Table:
        case QAccessible::Tree:
        case QAccessible::PageTab:
        case QAccessible::Link:
        case QAccessible::MenuItem:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
    }
}

inline QString roleName(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
            return QStringLiteral("button");
        case QAccessible::CheckBox:
            return QStringLiteral("check box");
        case QAccessible::RadioButton:
            return QStringLiteral("radio button");
        case QAccessible::ComboBox:
            return QStringLiteral("combo box");
        case QAccessible::EditableText:
            return QStringLiteral("text");
        case QAccessible::List:
            return QStringLiteral("list");
        case QAccessible::Table:
            return QStringLiteral("table");
        case QAccessible::PageTab:
            return QStringLiteral("page tab");
        case QAccessible::Link:
            return QStringLiteral("link");
        default:
            return QStringLiteral("role %1").arg(int(role));
    }
}

// The interactive controls shown in root's window, in the order of the
// accessibility tree. Cells of tables, items of lists and the insides of a
// page viewer's document are not walked: a table and a list are named as a
// whole, a page is the page's own affair.
inline QList<AccessibleControl> accessibleControls(QWidget* root) {
    QList<AccessibleControl> out;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
        if (!a || !a->isValid() || depth > 40)
            return;
        const QAccessible::State st = a->state();
        if (st.invisible || st.offscreen)
            return;
        QObject* o = a->object();
        auto* w = a->role() == QAccessible::PageTab ? nullptr : qobject_cast<QWidget*>(o);
        if (w && !w->isVisible())
            return;
        const QAccessible::Role role = a->role();
        // The tabs of a tab bar have no widget of their own.
        if (isInteractiveRole(role) && (w || role == QAccessible::PageTab)) {
            out << AccessibleControl{roleName(role), a->text(QAccessible::Name).trimmed(),
                                     o ? o->objectName() : QString()};
        }
        if (role == QAccessible::Table || role == QAccessible::List ||
            role == QAccessible::ComboBox)
            return;
        if (w && w->inherits("QWebEngineView"))
            return;
        for (int i = 0; i < a->childCount(); ++i)
            walk(a->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
    return out;
}

// "role «name» (objectName)" for each, and the unnamed ones apart.
inline QStringList describe(const QList<AccessibleControl>& controls, QStringList* unnamed) {
    QStringList lines;
    for (const AccessibleControl& c : controls) {
        const QString line = QStringLiteral("%1 «%2» (%3)").arg(c.role, c.name, c.objectName);
        lines << line;
        if (c.name.isEmpty() && unnamed)
            *unnamed << line;
    }
    return lines;
}

}  // namespace tbtest
