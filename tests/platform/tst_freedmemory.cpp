#include "platform/FreedMemory.h"

#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
