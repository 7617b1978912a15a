#include "common/db/serveraddress.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace tb {

QString ServerAddress::toUrl() const {
    QString h = host;
    // An IPv6 host is kept without brackets and needs them back before the port: ::1 becomes
    // [::1]:5432.
    if (h.contains(QLatin1Char(':')))
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, h).arg(port).arg(database);
}

bool isServerUrl(const QString& text) {
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

bool isValidSslMode(const QString& value) {
    static const QStringList modes = {QStringLiteral("disable"),   QStringLiteral("allow"),
                                      QStringLiteral("prefer"),    QStringLiteral("require"),
                                      QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    // The comparison is exact, so Require or an empty value is refused.
    return modes.contains(value);
}

bool parseServerUrl(const QString& text, ServerAddress* address, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Адрес сервера «%1» не подходит: %2").arg(text, why);
        return false;
    };
    if (!isServerUrl(text))
        return fail(QStringLiteral("он должен начинаться с postgresql://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return fail(url.errorString());
    // The text itself is never repeated once it holds a password.
    if (!url.password().isEmpty()) {
        if (error)
            *error = QStringLiteral(
                "Пароль в адресе сервера не принимается: задайте его в переменной "
                "TEXTBOOK_DB_KEY или в файле паролей PostgreSQL (~/.pgpass).");
        return false;
    }
    ServerAddress a;
    a.host = url.host();
    a.user = url.userName();
    // The path starts with a slash: /textbook gives textbook, while a bare slash or no path gives
    // an empty name, refused below.
    a.database = url.path().mid(1);
    if (a.host.isEmpty())
        return fail(QStringLiteral("не указан сервер"));
    if (a.user.isEmpty())
        return fail(
            QStringLiteral("не указан пользователь (postgresql://пользователь@сервер/база)"));
    if (a.database.isEmpty() || a.database.contains(QLatin1Char('/')))
        return fail(QStringLiteral("не указана база данных"));
    // Without a port this gives 5432; an explicit 0 is caught by the range check.
    a.port = url.port(5432);
    if (a.port <= 0 || a.port > 65535)
        return fail(QStringLiteral("неверный порт"));
    const QUrlQuery query(url);
    // Without sslmode the struct's default, prefer, stays; when the key is repeated, the last
    // value wins.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key != QLatin1String("sslmode"))
            return fail(QStringLiteral("неизвестный параметр «%1»").arg(key));
        if (!isValidSslMode(value))
            return fail(QStringLiteral("неизвестное значение sslmode «%1»").arg(value));
        a.sslMode = value;
    }
    *address = a;
    return true;
}

}  // namespace tb
