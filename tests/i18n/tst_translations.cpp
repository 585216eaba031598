// The translation files against the code: lupdate, run on a copy, finds
// every text marked for translation; each must have its translation, none may
// be left over from texts the code no longer has, and a translation keeps the
// placeholders of its original. The built-in English then answers with its
// plural forms, and a text that is shown and printed both.

#include "ui/i18n/Translations.h"
#include "ui/settings/PictureCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// Root of the source tree, fixed at build time; the translated folders, the translations folder
// and the lupdate include path are all built from it.
const QString sourceDir = QStringLiteral(TARRIO_SOURCE_DIR);
/// The folders whose texts are translated.
const QStringList translatedFolders { sourceDir + QStringLiteral("/src/engine"),
    sourceDir + QStringLiteral("/src/ui") };

// One message of a .ts file as read back: its context, its source text, the type attribute of its
// translation and its forms. A plural message (numerus="yes") gets one form per numerusform
// element, and any other message gets exactly one form.
struct Entry {
    QString context;
    QString source;
    QString type; ///< "unfinished", "vanished", "obsolete" or empty
    QStringList forms;
    bool numerus = false;
};

/// Updates `tsFile` in place from the texts in `folders`; false with a
/// message in `error` when lupdate does not run.
bool runLupdate(const QString& tsFile, const QStringList& folders, QString* error)
{
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // Extra options from the build are split on spaces, with empty pieces dropped; "-I
    // <source>/src" gives lupdate the include path, and the output is merged so that a failure can
    // report everything lupdate printed.
    const QStringList options = QStringLiteral(TARRIO_LUPDATE_OPTIONS).split(u' ', Qt::SkipEmptyParts);
    lupdate.start(QStringLiteral(TARRIO_LUPDATE),
        options + QStringList { QStringLiteral("-I"), sourceDir + QStringLiteral("/src") } + folders
            + QStringList { QStringLiteral("-ts"), tsFile });
    // Three cases count as failure: still running after 60 s, a crash, or a nonzero exit code. In
    // each case the caller gets the process's error string followed by its output.
    if (!lupdate.waitForFinished(60'000) || lupdate.exitStatus() != QProcess::NormalExit
        || lupdate.exitCode() != 0) {
        *error = QStringLiteral("lupdate failed (apt-get install qt6-l10n-tools): ") + lupdate.errorString()
            + u'\n' + QString::fromUtf8(lupdate.readAll());
        return false;
    }
    return true;
}

// Walks the XML once and keeps the last name element as the context of the messages that follow.
// Each message starts a fresh Entry and its source fills it; its translation records the type and
// appends the entry. Any numerusform elements after that go into the list's last item, not into
// the local copy. A file that cannot be opened gives an empty list.
QList<Entry> read(const QString& tsFile)
{
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"message") {
            // The braces follow Entry's field order: the context, an empty source, an empty type
            // and no forms, then numerus taken from the attribute.
            entry = Entry { context, {}, {}, {}, xml.attributes().value(QLatin1String("numerus")) == u"yes" };
        } else if (xml.name() == u"source") {
            entry.source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            entry.type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural's forms follow as numerusform elements.
            if (!entry.numerus)
                entry.forms.append(xml.readElementText());
            entries.append(entry);
        } else if (xml.name() == u"numerusform") {
            entries.last().forms.append(xml.readElementText());
        }
    }
    return entries;
}

/// The placeholders of a text, sorted: "%1", "%n".
QStringList placeholders(const QString& text)
{
    // Matches %n, %Ln and %1 to %9, one digit only, so "%10" counts as "%1". For example, "%2 of
    // %n, %1" gives ["%1", "%2", "%n"]. Sorting makes the order in a translation free, but the
    // count still matters: a form that uses %1 twice differs from a source that uses it once.
    static const QRegularExpression pattern(QStringLiteral("%(?:L?n|[1-9])"));
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found.append(match.captured());
    std::sort(found.begin(), found.end());
    return found;
}

/// What is wrong with the translation in `tsFile` once lupdate brought it up
/// to date with `folders`, one line per entry.
QStringList problems(const QString& tsFile, const QStringList& folders)
{
    // lupdate rewrites the file it is given, so it works on a copy inside a temporary folder that
    // is deleted with dir; the .ts file in the tree stays as it was.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QFileInfo(tsFile).fileName());
    if (!QFile::copy(tsFile, copy))
        return { QStringLiteral("cannot copy ") + tsFile };
    QString error;
    if (!runLupdate(copy, folders, &error))
        return { error };
    QStringList found;
    const QList<Entry> entries = read(copy);
    // An empty list means the copy could not be read or held no messages. That is reported as a
    // problem, so it cannot pass as "nothing wrong".
    if (entries.isEmpty())
        return { QStringLiteral("no texts in ") + copy };
    for (const Entry& entry : entries) {
        const QString where = entry.context + QStringLiteral(": \"") + entry.source + u'"';
        // The checks exclude one another and run in this order, so an entry yields one line at
        // most. The exception is differing placeholders, which give one line per form. For
        // example, an unfinished plural that also has an empty form is reported only as "not
        // translated". A plural with fewer than two forms is reported as missing forms.
        if (entry.type == u"unfinished")
            found.append(QStringLiteral("not translated: ") + where);
        else if (entry.type == u"vanished" || entry.type == u"obsolete")
            found.append(QStringLiteral("no longer in the code: ") + where);
        else if (std::any_of(
                     entry.forms.cbegin(), entry.forms.cend(), [](const QString& f) { return f.isEmpty(); }))
            found.append(QStringLiteral("empty translation: ") + where);
        else if (entry.numerus && entry.forms.size() < 2)
            found.append(QStringLiteral("missing plural forms: ") + where);
        else {
            // Every form of a plural is compared with the single source, so each form must keep
            // %n.
            for (const QString& form : entry.forms) {
                if (placeholders(form) != placeholders(entry.source))
                    found.append(QStringLiteral("placeholders differ: ") + where + QStringLiteral(" -> \"")
                        + form + u'"');
            }
        }
    }
    return found;
}

// Full paths of the tarrio_*.ts files in the translations folder; the name filter leaves out any
// other file there.
QStringList tsFiles()
{
    QStringList files;
    const QDir folder(sourceDir + QStringLiteral("/translations"));
    for (const QString& name : folder.entryList({ QStringLiteral("tarrio_*.ts") }, QDir::Files))
        files.append(folder.filePath(name));
    return files;
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void everyTextTranslated_data()
    {
        QTest::addColumn<QString>("tsFile");
        const QStringList files = tsFiles();
        // A data function fails when no .ts file matches, so the test cannot pass by having
        // nothing to check.
        QVERIFY(!files.isEmpty());
        for (const QString& file : files)
            QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
    }

    void everyTextTranslated()
    {
        QFETCH(QString, tsFile);
        const QStringList found = problems(tsFile, translatedFolders);
        // All problems are joined into one failure message, so a single run lists every bad entry.
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    // The check above names a text added to the code without a translation,
    // and one whose translation went with it.
    void newTextWithoutTranslationNamed()
    {
        // A source with a text of its own is written into an extra folder, which lupdate scans
        // alongside the real ones. The expected line shows that a new text without a translation
        // is named by its context and source.
        QTemporaryDir extra;
        QFile source(extra.filePath(QStringLiteral("Added.cpp")));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("#include <QCoreApplication>\n"
                     "QString added() { return QCoreApplication::translate(\"Added\", \"新的文字\"); }\n");
        source.close();
        const QStringList found = problems(sourceDir + QStringLiteral("/translations/tarrio_en.ts"),
            translatedFolders + QStringList { extra.path() });
        QVERIFY2(found.contains(QStringLiteral("not translated: Added: \"新的文字\"")),
            qPrintable(found.join(u'\n')));

        // Scanning only the engine folder hides the ui folder's texts from lupdate. Their
        // translations become vanished or obsolete, and are therefore reported as no longer in the
        // code.
        const QStringList withoutUi = problems(sourceDir + QStringLiteral("/translations/tarrio_en.ts"),
            { sourceDir + QStringLiteral("/src/engine") });
        QVERIFY2(withoutUi.contains(QStringLiteral("no longer in the code: MainReminderView: \"跳过休息\"")),
            qPrintable(withoutUi.join(u'\n')));
    }

    void englishPlurals_data()
    {
        QTest::addColumn<QByteArray>("context");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // The chinese column is what translate returns with no translator installed, that is, the
        // source with %n filled in. The english column comes from the English .qm; n = 0 takes the
        // plural form there, so the result is "breaks".
        const QByteArray breaks = "已完成 %n 次";
        QTest::newRow("no breaks") << QByteArray("DashboardTabView") << breaks << 0 << "0 breaks taken"
                                   << "已完成 0 次";
        QTest::newRow("one break") << QByteArray("DashboardTabView") << breaks << 1 << "1 break taken"
                                   << "已完成 1 次";
        QTest::newRow("two breaks") << QByteArray("DashboardTabView") << breaks << 2 << "2 breaks taken"
                                    << "已完成 2 次";
        const QByteArray minutes = "%n 分钟";
        QTest::newRow("one minute") << QByteArray("SettingsTabView") << minutes << 1 << "1 minute"
                                    << "1 分钟";
        QTest::newRow("ten minutes") << QByteArray("SettingsTabView") << minutes << 10 << "10 minutes"
                                     << "10 分钟";
    }

    // Through the built-in .qm, as the program loads it.
    void englishPlurals()
    {
        QFETCH(QByteArray, context);
        QFETCH(QByteArray, source);
        QFETCH(int, n);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QCOMPARE(QCoreApplication::translate(context.constData(), source.constData(), nullptr, n), chinese);
        // Besides loading, the English file must be among the languages listed by
        // Translations::available.
        QVERIFY(Translations::available().contains(QStringLiteral("en")));
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/tarrio_en.qm")));
        // The translator is removed before QCOMPARE, because a failing compare returns from the
        // function and would otherwise leave English installed for the tests after it.
        QCoreApplication::installTranslator(&translator);
        const QString translated
            = QCoreApplication::translate(context.constData(), source.constData(), nullptr, n);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, english);
    }

    // A refused picture: the console line keeps its Chinese, the form shows
    // English; a file name is taken as it is, placeholders and all.
    void pictureProblemInBothLanguages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("missing.png");
        // A path inserted by a second arg() call would have its own %1 and %2 replaced; the
        // expected texts end with this name unchanged.
        QTest::newRow("placeholder in the name") << QStringLiteral("100%2 %1.png");
    }

    void pictureProblemInBothLanguages()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/i18n/tarrio_en.qm")));
        QCoreApplication::installTranslator(&translator);
        // With the English translator installed, problem->shown is translated while original keeps
        // its source text. The temporary folder is empty, so the path does not exist.
        const std::optional<PictureCheck::Problem> problem = PictureCheck::problem(path, QSize(1920, 1080));
        QCoreApplication::removeTranslator(&translator);
        QVERIFY(problem.has_value());
        QCOMPARE(problem->original, QStringLiteral("文件不存在: ") + path);
        QCOMPARE(problem->shown, QStringLiteral("File not found: ") + path);
    }
};

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
