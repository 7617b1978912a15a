#pragma once

// Tests reach a window's controls the way a user names them: by their
// objectName, never through the window's members.

#include <QObject>
#include <QString>
#include <QtTest>

namespace tbtest {

// The one descendant of root named name, of type T. Fails the test (and
// returns null) when there is none or more than one, so that a renamed or
// doubled control shows at once instead of as a wrong result.
template <class T>
T* child(const QObject* root, const QString& name) {
    const QList<T*> found = root->findChildren<T*>(name);
    if (found.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 controls named «%2» of the asked type")
                                    .arg(found.size())
                                    .arg(name)),
                     __FILE__, __LINE__);
        return nullptr;
    }
    return found.first();
}

}  // namespace tbtest
