#include "platform/FreedMemory.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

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

    void largeBlocksAreMappedAndUnmapped()
    {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
        FreedMemory::returnBlocksOnFree(1024 * 1024);
        const size_t before = mallinfo2().hblkhd;
        // Glibc would otherwise raise its threshold past a freed mapped block,
        // and the next picture of that size would stay on the heap.
        for (int round = 0; round < 2; ++round) {
            void* block = std::malloc(8 * 1024 * 1024);
            QVERIFY(block);
            std::memset(block, 1, 8 * 1024 * 1024);
            QVERIFY(mallinfo2().hblkhd >= before + 8 * 1024 * 1024);
            std::free(block);
            QCOMPARE(mallinfo2().hblkhd, before);
        }
        FreedMemory::giveBack();
#else
        QSKIP("needs glibc's own allocator (not under the address sanitizer)");
#endif
    }
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
