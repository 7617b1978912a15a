// The order of the name lists: the system's collation for Russian ignoring
// letter case, as the collator compares, for short and long lists.

#include <QCollator>
#include <QLocale>
#include <QtTest>

#include <algorithm>
#include <random>

#include "common/course/collation.h"

namespace {

// What the collator gives compared pair by pair, sorted stably.
std::vector<int> comparedOrder(const QStringList& texts) {
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> order(static_cast<size_t>(texts.size()));
    for (int i = 0; i < texts.size(); ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return collator.compare(texts[a], texts[b]) < 0; });
    return order;
}

QStringList ordered(const QStringList& texts, const std::vector<int>& order) {
    QStringList out;
    for (const int i : order)
        out << texts[i];
    return out;
}

}  // namespace

class TstCollation : public QObject {
    Q_OBJECT

private slots:
    void smallListInReadingOrder() {
        const QStringList texts = {"Яковлев", "иванов", "Smith",      "",           "Иванов",
                                   "елкин",   "Ёлкин",  "smith",      "Аникин",     "",
                                   "10 лет",  "2 года", "анна-мария", "Анна Мария", "Zebra",
                                   "Éclair",  "eclair"};
        const QStringList sorted = ordered(texts, tb::collationOrder(texts));
        QCOMPARE(sorted, ordered(texts, comparedOrder(texts)));
        // Empty texts first, then digits one by one, Cyrillic before Latin
        // (the Russian order of scripts); case does not order and equal
        // names keep their order.
        QCOMPARE(sorted.mid(0, 2), QStringList({"", ""}));
        QVERIFY(sorted.indexOf("10 лет") < sorted.indexOf("2 года"));
        QVERIFY(sorted.indexOf("Яковлев") < sorted.indexOf("Smith"));
        QCOMPARE(sorted.indexOf("smith"), sorted.indexOf("Smith") + 1);
        QCOMPARE(sorted.indexOf("Иванов"), sorted.indexOf("иванов") + 1);
        QVERIFY(sorted.indexOf("Аникин") < sorted.indexOf("Яковлев"));
    }

    // Long enough to be keyed over several threads: every text in the
    // collator's own order, ties in the order given.
    void longListAsTheCollatorOrders() {
        const QString alphabet = QStringLiteral(
            "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
            "abcxyzABCXYZéÉ0129 -'.,");
        std::mt19937 rng(42);
        QStringList texts;
        for (int i = 0; i < 45000; ++i) {
            if (i % 997 == 0) {
                texts << QString();
                continue;
            }
            if (i % 5 == 0 && !texts.isEmpty()) {  // the same name again, maybe in other case
                const QString again = texts[int(rng() % texts.size())];
                texts << (i % 2 ? again.toUpper() : again);
                continue;
            }
            QString t;
            const int length = 1 + int(rng() % 12);
            for (int k = 0; k < length; ++k)
                t += alphabet[int(rng() % alphabet.size())];
            if (i % 101 == 0)
                t += QChar(0x0301);  // a combining accent
            texts << t;
        }
        const std::vector<int> order = tb::collationOrder(texts);
        QCOMPARE(int(order.size()), int(texts.size()));
        QCOMPARE(order, comparedOrder(texts));
    }

    void emptyList() { QVERIFY(tb::collationOrder({}).empty()); }
};

QTEST_GUILESS_MAIN(TstCollation)
#include "tst_collation.moc"
