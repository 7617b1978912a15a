#include "common/collation.h"

#include <QCollator>
#include <QLocale>

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace tb {

namespace {

// A list shorter than this is keyed on the calling thread.
constexpr int kKeysPerThread = 20000;
constexpr unsigned kMaxThreads = 4;

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The engine's collator set up as QCollator sets it for the Russian locale
// without regard to case: normalisation on, secondary strength (letter case
// ignored, accents not), digits one by one, punctuation significant.
Collator openCollator() {
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = QLocale(QLocale::Russian, QLocale::Russia).bcp47Name().toLatin1();
    Collator c(ucol_open(name.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(c.get(), UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(c.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    return U_FAILURE(status) ? nullptr : std::move(c);
}

struct Entry {
    std::uint64_t prefix;  // the key's first eight bytes, most significant first
    std::uint32_t offset;  // of the key in its buffer
    std::uint32_t length;  // with the terminating zero; 0 for an empty text
    std::uint32_t buffer;
    int position;
};

// Keys of texts[from, to) into buffer; false when the engine fails.
bool makeKeys(const QStringList& texts, int from, int to, std::uint32_t bufferIndex,
              std::vector<std::uint8_t>* buffer, std::vector<Entry>* entries) {
    Collator collator = openCollator();
    if (!collator)
        return false;
    buffer->reserve(size_t(to - from) * 48);
    for (int i = from; i < to; ++i) {
        const QString& text = texts[i];
        Entry& e = (*entries)[size_t(i)];
        e.position = i;
        e.buffer = bufferIndex;
        e.offset = std::uint32_t(buffer->size());
        e.length = 0;
        e.prefix = 0;
        // The collator puts an empty text before every other one, whatever
        // the engine makes of it.
        if (text.isEmpty())
            continue;
        const auto* chars = reinterpret_cast<const UChar*>(text.constData());
        const int32_t textLength = int32_t(text.size());
        size_t room = 16 + size_t(text.size()) * 4;
        for (;;) {
            buffer->resize(e.offset + room);
            const int32_t n = ucol_getSortKey(collator.get(), chars, textLength,
                                              buffer->data() + e.offset, int32_t(room));
            if (n <= 0)
                return false;
            if (size_t(n) <= room) {
                buffer->resize(e.offset + size_t(n));
                e.length = std::uint32_t(n);
                break;
            }
            room = size_t(n);
        }
        for (size_t b = 0; b < 8; ++b) {
            const std::uint8_t byte = b < e.length ? (*buffer)[e.offset + b] : 0;
            e.prefix = (e.prefix << 8) | byte;
        }
    }
    return true;
}

// The collator compare by compare: the order when the engine cannot be used.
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

}  // namespace

std::vector<int> collationOrder(const QStringList& texts) {
    const int n = int(texts.size());
    std::vector<Entry> entries(static_cast<size_t>(n));
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads =
        std::min({kMaxThreads, hardware, unsigned(std::max(1, n / kKeysPerThread))});
    std::vector<std::vector<std::uint8_t>> buffers(threads);
    std::vector<char> ok(threads, 0);
    {
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; ++t) {
            workers.emplace_back([&, t] {
                const int from = int(std::int64_t(n) * t / threads);
                const int to = int(std::int64_t(n) * (t + 1) / threads);
                ok[t] = makeKeys(texts, from, to, t, &buffers[t], &entries);
            });
        }
        ok[0] = makeKeys(texts, 0, int(std::int64_t(n) / threads), 0, &buffers[0], &entries);
        for (std::thread& w : workers)
            w.join();
    }
    if (std::find(ok.begin(), ok.end(), 0) != ok.end())
        return comparedOrder(texts);

    // Keys hold no zero byte but their last: comparing them as bytes up to
    // the shorter one's end, its zero included, is comparing them as the
    // engine does. Equal keys keep the texts' order.
    std::sort(entries.begin(), entries.end(), [&buffers](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::uint32_t common = std::min(a.length, b.length);
        if (common > 8) {
            const int c = std::memcmp(buffers[a.buffer].data() + a.offset + 8,
                                      buffers[b.buffer].data() + b.offset + 8, common - 8);
            if (c != 0)
                return c < 0;
        }
        if (a.length != b.length)
            return a.length < b.length;
        return a.position < b.position;
    });
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = entries[size_t(i)].position;
    return order;
}

}  // namespace tb
