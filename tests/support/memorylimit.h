#pragma once

// Leaves the process only a little more private memory than it uses now, so
// that a large allocation (Argon2's 19 MiB) fails as it would on a machine
// out of memory, while small ones go on. Linux only (RLIMIT_DATA counts the
// heap and private writable mappings); elsewhere active() is false.

#include <QFile>
#include <QRegularExpression>

// A sanitizer's allocator ends the process when memory is refused instead of
// giving the caller nothing, which is what is to be tested here.
#if defined(__SANITIZE_ADDRESS__)
#define TBTEST_NO_MEMORY_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TBTEST_NO_MEMORY_LIMIT 1
#endif
#endif

#ifdef Q_OS_LINUX
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace tbtest {

class MemoryLimit {
public:
    explicit MemoryLimit(qint64 headroomBytes = 4 * 1024 * 1024) {
#if defined(Q_OS_LINUX) && !defined(TBTEST_NO_MEMORY_LIMIT)
        // Free memory the heap keeps would serve a large allocation without
        // asking the system; it goes back first.
        malloc_trim(0);
        const qint64 used = dataBytes();
        if (used <= 0 || getrlimit(RLIMIT_DATA, &saved_) != 0)
            return;
        rlimit limited = saved_;
        limited.rlim_cur = rlim_t(used + headroomBytes);
        if (saved_.rlim_max != RLIM_INFINITY && limited.rlim_cur > saved_.rlim_max)
            return;
        active_ = setrlimit(RLIMIT_DATA, &limited) == 0;
#else
        Q_UNUSED(headroomBytes);
#endif
    }
    ~MemoryLimit() {
        lift();
    }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

    // Call once before the process makes any large allocation that a limit
    // is to catch later. The C library would keep such a block, once freed,
    // inside its heap and serve the next one from there, unseen by any
    // limit; this makes it hand large blocks back to the system at once.
    static void prepareProcess() {
#ifdef Q_OS_LINUX
        mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    }

    bool active() const {
        return active_;
    }
    void lift() {
#ifdef Q_OS_LINUX
        if (active_)
            setrlimit(RLIMIT_DATA, &saved_);
#endif
        active_ = false;
    }

private:
#ifdef Q_OS_LINUX
    // VmData of /proc/self/status, in bytes.
    static qint64 dataBytes() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        static const QRegularExpression re(QStringLiteral("VmData:\\s+(\\d+) kB"));
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(status.readAll()));
        return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
    }
    rlimit saved_{};
#endif
    bool active_ = false;
};

}  // namespace tbtest
