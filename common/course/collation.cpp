#include "common/course/collation.h"

#include <QCollator>
#include <QLocale>
#include <QThread>

#include <unicode/ucol.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace tb {

namespace {

// A list shorter than this is keyed on the calling thread.
constexpr int kKeysPerThread = 20000;
constexpr int kMaxThreads = 4;
// Texts a thread keys at a time: threads take the next chunk as they finish
// one, so a thread that is held up (a busy core) does not hold up the rest.
constexpr int kChunk = 2048;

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

// Names of one family or one class share long beginnings: the first sixteen
// bytes of the key stand in the entry itself, so that most comparisons are
// settled without reading the key from its buffer.
constexpr size_t kPrefixWords = 2;
constexpr size_t kPrefixBytes = kPrefixWords * 8;

struct Entry {
    std::uint64_t prefix[kPrefixWords];  // the key's first bytes, most significant first
    std::uint32_t offset;                // of the key in its buffer
    std::uint32_t length;                // with the terminating zero; 0 for an empty text
    std::uint32_t buffer;
    int position;
};

// The key of one text at the end of buffer; false when the engine fails.
bool makeKey(UCollator* collator, const QString& text, std::vector<std::uint8_t>* buffer,
             Entry* e) {
    e->offset = std::uint32_t(buffer->size());
    e->length = 0;
    for (std::uint64_t& word : e->prefix)
        word = 0;
    // The collator puts an empty text before every other one, whatever the
    // engine makes of it.
    if (text.isEmpty())
        return true;
    const auto* chars = reinterpret_cast<const UChar*>(text.constData());
    const int32_t textLength = int32_t(text.size());
    size_t room = 16 + size_t(text.size()) * 4;
    for (;;) {
        buffer->resize(e->offset + room);
        const int32_t n =
            ucol_getSortKey(collator, chars, textLength, buffer->data() + e->offset, int32_t(room));
        if (n <= 0)
            return false;
        if (size_t(n) <= room) {
            buffer->resize(e->offset + size_t(n));
            e->length = std::uint32_t(n);
            break;
        }
        room = size_t(n);
    }
    const std::uint8_t* key = buffer->data() + e->offset;
    for (size_t b = 0; b < kPrefixBytes; ++b) {
        const std::uint8_t byte = b < e->length ? key[b] : 0;
        std::uint64_t& word = e->prefix[b / 8];
        word = (word << 8) | byte;
    }
    return true;
}

// Keys the texts of the chunks taken from *next until none is left, into
// buffer; false when the engine fails.
bool makeKeys(const QStringList& texts, std::atomic<int>* next, std::uint32_t bufferIndex,
              std::vector<std::uint8_t>* buffer, std::vector<Entry>* entries) {
    Collator collator = openCollator();
    if (!collator)
        return false;
    const int n = int(texts.size());
    for (;;) {
        const int from = next->fetch_add(kChunk);
        if (from >= n)
            return true;
        const int to = std::min(n, from + kChunk);
        buffer->reserve(buffer->size() + size_t(to - from) * 48);
        for (int i = from; i < to; ++i) {
            Entry& e = (*entries)[size_t(i)];
            e.position = i;
            e.buffer = bufferIndex;
            if (!makeKey(collator.get(), texts[i], buffer, &e)) {
                // The other threads stop at their next chunk.
                next->store(n);
                return false;
            }
        }
    }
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
    // The cores this program may run on, not those of the machine.
    const int cores = std::max(1, QThread::idealThreadCount());
    const int threads = std::clamp(n / kKeysPerThread, 1, std::min(kMaxThreads, cores));
    std::vector<std::vector<std::uint8_t>> buffers(static_cast<size_t>(threads));
    std::vector<char> ok(size_t(threads), 0);
    {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
            workers.emplace_back([&, t] {
                ok[size_t(t)] =
                    makeKeys(texts, &next, std::uint32_t(t), &buffers[size_t(t)], &entries);
            });
        ok[0] = makeKeys(texts, &next, 0, &buffers[0], &entries);
        for (std::thread& w : workers)
            w.join();
    }
    if (std::find(ok.begin(), ok.end(), 0) != ok.end())
        return comparedOrder(texts);

    // Keys hold no zero byte but their last: comparing them as bytes up to
    // the shorter one's end, its zero included, is comparing them as the
    // engine does. Equal keys keep the texts' order, which makes the order
    // total: the same however the entries are split below.
    const auto before = [&buffers](const Entry& a, const Entry& b) {
        for (size_t w = 0; w < kPrefixWords; ++w)
            if (a.prefix[w] != b.prefix[w])
                return a.prefix[w] < b.prefix[w];
        const std::uint32_t common = std::min(a.length, b.length);
        if (common > kPrefixBytes) {
            const int c = std::memcmp(buffers[a.buffer].data() + a.offset + kPrefixBytes,
                                      buffers[b.buffer].data() + b.offset + kPrefixBytes,
                                      common - kPrefixBytes);
            if (c != 0)
                return c < 0;
        }
        if (a.length != b.length)
            return a.length < b.length;
        return a.position < b.position;
    };
    // Each thread sorts a run of its own, and the runs are merged in turn.
    std::vector<size_t> bounds(size_t(threads) + 1);
    for (int t = 0; t <= threads; ++t)
        bounds[size_t(t)] = size_t(std::int64_t(n) * t / threads);
    const auto sortRun = [&](int t) {
        std::sort(entries.begin() + std::ptrdiff_t(bounds[size_t(t)]),
                  entries.begin() + std::ptrdiff_t(bounds[size_t(t) + 1]), before);
    };
    {
        std::vector<std::thread> workers;
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(sortRun, t);
        sortRun(0);
        for (std::thread& w : workers)
            w.join();
    }
    for (int t = 1; t < threads; ++t)
        std::inplace_merge(entries.begin(), entries.begin() + std::ptrdiff_t(bounds[size_t(t)]),
                           entries.begin() + std::ptrdiff_t(bounds[size_t(t) + 1]), before);

    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = entries[size_t(i)].position;
    return order;
}

}  // namespace tb
