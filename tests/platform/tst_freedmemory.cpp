#include "platform/FreedMemory.h"

#include <QFile>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

class TestFreedMemory : public QObject {
    Q_OBJECT

private slots:
    void worksWithGlibc()
    {
#if defined(__GLIBC__)
        // The allocator's header must be seen before its check, or both calls
        // quietly do nothing.
        QVERIFY(FreedMemory::isSupported());
#else
        QSKIP("not glibc's allocator");
#endif
    }

    // What another thread allocated in small and large blocks and freed is
    // resident until given back, then it is not.
    void aWorkersFreedMemoryGoesBack()
    {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        FreedMemory::shareOneArena();
        constexpr qsizetype total = 96 * 1024 * 1024;
        std::thread worker([] {
            std::vector<void*> blocks;
            for (qsizetype used = 0; used < total;) {
                // Small rows and whole pictures, as a decode and a blur make.
                const size_t size = blocks.size() % 8 == 7 ? 8 * 1024 * 1024 : 16 * 1024;
                void* block = std::malloc(size);
                std::memset(block, 1, size);
                blocks.push_back(block);
                used += qsizetype(size);
            }
            for (void* block : blocks)
                std::free(block);
        });
        worker.join();
        const qint64 before = residentBytes();
        FreedMemory::giveBack();
        const qint64 after = residentBytes();
        QVERIFY2(before - after > total / 2,
            qPrintable(QStringLiteral("%1 -> %2 MiB").arg(before >> 20).arg(after >> 20)));
#else
        QSKIP("needs glibc's own allocator (not under the address sanitizer)");
#endif
    }

private:
    static qint64 residentBytes()
    {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = statm.readAll().split(' ');
        return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
