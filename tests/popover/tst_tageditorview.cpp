// The message editor: adding, refusing and removing messages, the chips it
// shows for them, and how it copes with very long and pasted texts.

#include "ui/settings/FlowLayout.h"
#include "ui/settings/TagAddField.h"
#include "ui/settings/TagChip.h"
#include "ui/settings/TagEditorView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// Drives TagEditorView both through its static helpers and through real key presses, clicks and
// layout on a shown widget.
class TestTagEditorView : public QObject {
    Q_OBJECT

private slots:
    // Each row feeds both the static withTagAdded and the live editor, which must agree.
    void adding_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        const QStringList abc { "喝口水", "活动一下肩颈" };
        // A new entry is appended at the end; the existing order is kept.
        QTest::newRow("new text appended") << abc << "看看远处" << (abc + QStringList { "看看远处" });
        QTest::newRow("surrounding blanks trimmed") << abc << "  \t看看远处 \n"
                                                    << (abc + QStringList { "看看远处" });
        QTest::newRow("only blanks") << abc << " \t " << abc;
        QTest::newRow("empty") << abc << "" << abc;
        QTest::newRow("exact duplicate") << abc << "喝口水" << abc;
        // The typed text is trimmed before the duplicate check, so " 喝口水 " matches the stored
        // "喝口水".
        QTest::newRow("duplicate once trimmed") << abc << " 喝口水 " << abc;
        // The duplicate check is case-sensitive.
        QTest::newRow("differs by case")
            << QStringList { "Walk" } << "walk" << QStringList { "Walk", "walk" };
        // Stored entries are not trimmed for comparison: " A " and "A" are different.
        QTest::newRow("stored entry with blanks is not equal")
            << QStringList { " A " } << "A" << QStringList { " A ", "A" };
        QTest::newRow("into an empty list") << QStringList {} << "A" << QStringList { "A" };
    }

    void adding()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        QCOMPARE(TagEditorView::withTagAdded(before, typed), after);

        TagEditorView editor;
        editor.setTags(before);
        QSignalSpy changed(&editor, &TagEditorView::tagsChanged);
        // The editor is shown so the field can take focus and receive the key press.
        editor.show();
        editor.addField()->setFocus();
        editor.addField()->setText(typed);
        // Return submits whatever the field holds.
        QTest::keyClick(editor.addField(), Qt::Key_Return);
        QCOMPARE(editor.tags(), after);
        QCOMPARE(editor.addField()->text(), QString()); // cleared in every case
        // tagsChanged fires once, carrying the new list, only when the list actually changes; a
        // refused entry emits nothing.
        QCOMPARE(changed.size(), after == before ? 0 : 1);
        if (!changed.isEmpty())
            QCOMPARE(changed.constFirst().constFirst().toStringList(), after);
        // One chip per entry, in list order, each labelled with the entry's exact text.
        QCOMPARE(editor.chips().size(), after.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(editor.chips().at(i)->label()->text(), after.at(i));
    }

    void chipsShowTextsVerbatimWithNamedRemoveButtons()
    {
        TagEditorView editor;
        // Markup and an entity: the chips must show both literally.
        editor.setTags({ "<b>粗体</b>", "&amp;" });
        QCOMPARE(editor.chips().size(), 2);
        QCOMPARE(editor.chips().at(0)->label()->textFormat(), Qt::PlainText);
        QCOMPARE(editor.chips().at(0)->label()->text(), QStringLiteral("<b>粗体</b>"));
        // The remove button's name is "删除 " followed by the raw text, with no escaping.
        QCOMPARE(editor.chips().at(1)->removeButton()->accessibleName(), QStringLiteral("删除 &amp;"));
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(editor.addField());
        QVERIFY(field);
        QCOMPARE(field->text(QAccessible::Name), QStringLiteral("添加…"));
        QAccessibleInterface* remove
            = QAccessible::queryAccessibleInterface(editor.chips().at(0)->removeButton());
        QCOMPARE(remove->role(), QAccessible::Button);
        QCOMPARE(remove->text(QAccessible::Name), QStringLiteral("删除 <b>粗体</b>"));
    }

    // Out-of-range indices, past the end or negative, leave the list untouched.
    void removing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first") << 0 << QStringList { "B", "C" };
        QTest::newRow("middle, later ones move up") << 1 << QStringList { "A", "C" };
        QTest::newRow("last") << 2 << QStringList { "A", "B" };
        QTest::newRow("stale index past the end") << 3 << QStringList { "A", "B", "C" };
        QTest::newRow("negative index") << -1 << QStringList { "A", "B", "C" };
    }

    void removing()
    {
        QFETCH(int, index);
        QFETCH(QStringList, after);
        TagEditorView editor;
        editor.setTags({ "A", "B", "C" });
        QSignalSpy changed(&editor, &TagEditorView::tagsChanged);
        editor.removeTag(index);
        QCOMPARE(editor.tags(), after);
        // No tagsChanged is emitted when nothing was removed.
        QCOMPARE(changed.size(), after.size() == 3 ? 0 : 1);
        QCOMPARE(editor.chips().size(), after.size());
    }

    void clickingRemoveTwiceRemovesOnce()
    {
        TagEditorView editor;
        editor.setTags({ "A", "B" });
        editor.resize(300, 100);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        TagChip* last = editor.chips().at(1);
        // QPointer turns null once the button is destroyed, which the final check waits for.
        QPointer<QAbstractButton> button = last->removeButton();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(editor.tags(), QStringList { "A" });
        // The gone chip's button is still around until the event loop runs:
        // a second click asks for index 1 again, which no longer exists.
        if (button)
            emit last->removeRequested(1);
        QCOMPARE(editor.tags(), QStringList { "A" });
        // QTRY_VERIFY spins the event loop until the removed chip's button is really gone.
        QTRY_VERIFY(!button);
    }

    void deleteOnAFocusedChipRemovesIt_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("byTab"); // the remove button focused instead of the chip
        QTest::addColumn<QStringList>("after");
        const QStringList gone { "A", "C" };
        QTest::newRow("Delete on a clicked chip") << int(Qt::Key_Delete) << false << gone;
        QTest::newRow("BackSpace on a clicked chip") << int(Qt::Key_Backspace) << false << gone;
        QTest::newRow("Delete on its focused remove button") << int(Qt::Key_Delete) << true << gone;
        QTest::newRow("another key keeps it") << int(Qt::Key_A) << false << QStringList { "A", "B", "C" };
    }

    // The window must be active for keyboard focus and key presses to reach the chip.
    void deleteOnAFocusedChipRemovesIt()
    {
        QFETCH(int, key);
        QFETCH(bool, byTab);
        QFETCH(QStringList, after);
        TagEditorView editor;
        editor.setTags({ "A", "B", "C" });
        editor.resize(300, 100);
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        TagChip* chip = editor.chips().at(1);
        QWidget* target = chip;
        if (byTab) {
            target = chip->removeButton();
            target->setFocus(Qt::TabFocusReason);
        } else {
            // The click lands 4 pixels in from the chip's left edge at mid-height, on the chip
            // itself, which gives it focus.
            QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(4, chip->height() / 2));
        }
        // QTRY because focus may change only after events are processed.
        QTRY_VERIFY(target->hasFocus());
        // The key column is stored as an int, so it is cast back to Qt::Key.
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(editor.tags(), after);
        if (after.size() < 3) {
            // The next chip takes the focus, so the next press removes it too.
            QTRY_VERIFY(editor.chips().at(1)->hasFocus());
            QCOMPARE(editor.chips().at(1)->text(), QStringLiteral("C"));
        }
    }

    void removingTheOnlyEntryLeavesTheFieldAlone()
    {
        TagEditorView editor;
        editor.setTags({ "A" });
        // Removing the last chip leaves the add field as the only item in the flow layout.
        editor.removeTag(0);
        QCOMPARE(editor.tags(), QStringList {});
        QCOMPARE(editor.chips().size(), 0);
        QCOMPARE(editor.flowLayout()->count(), 1);
        QCOMPARE(editor.flowLayout()->itemAt(0)->widget(), editor.addField());
    }

    void fieldFollowsTheChips()
    {
        TagEditorView editor;
        editor.setTags({ "A", "B" });
        editor.addField()->setText("C");
        editor.addTag();
        // Two old chips, the new one and the field make four items; the new chip goes before the
        // field, so the field stays last.
        QCOMPARE(editor.flowLayout()->count(), 4);
        QCOMPARE(editor.flowLayout()->itemAt(2)->widget(), editor.chips().at(2));
        QCOMPARE(editor.flowLayout()->itemAt(3)->widget(), editor.addField());
    }

    // A single entry of ten thousand characters must not widen the form, raise the editor's
    // minimum width, or stall layout.
    void tenThousandCharactersNeitherWidenNorHang()
    {
        // As in the settings form: a resizable scroll area without a
        // horizontal scroll bar, its content as wide as the viewport.
        QScrollArea form;
        form.setFrameShape(QFrame::NoFrame);
        form.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        form.setWidgetResizable(true);
        form.resize(328, 400);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* editor = new TagEditorView(content);
        column->addWidget(editor);
        column->addStretch(1);
        form.setWidget(content);
        const QString longText(10000, QChar(u'长'));
        // The timer covers setting the tags, showing the form and processing the first layout.
        QElapsedTimer clock;
        clock.start();
        editor->setTags({ "A", longText, "B" });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        // Generous: a hang or a quadratic layout takes far longer.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));

        // The form keeps its width, and the content and editor stay exactly as wide as the
        // viewport.
        QCOMPARE(form.width(), 328);
        QCOMPARE(content->width(), form.viewport()->width());
        QCOMPARE(editor->width(), content->width());
        // The minimum width is at most the field's minimum plus padding on both sides, so the long
        // chip does not raise it.
        QVERIFY(editor->minimumSizeHint().width() <= TagAddField::minimumWidth + 2 * TagEditorView::padding);
        TagChip* chip = editor->chips().at(1);
        // Kept at its preferred width, alone on its row, sticking out.
        QVERIFY(chip->width() > 10000);
        // The long chip starts at the left padding on a row of its own, with the other chips above
        // and below it.
        QCOMPARE(chip->x(), TagEditorView::padding);
        QVERIFY(chip->y() > editor->chips().at(0)->y());
        QVERIFY(editor->chips().at(2)->y() > chip->y());
        QCOMPARE(editor->chips().at(2)->x(), TagEditorView::padding);
        // The editor is tall enough for its rows.
        QVERIFY(editor->height() >= editor->addField()->geometry().bottom() + TagEditorView::padding);
    }

    // A long text typed into the field keeps the field between its minimum and maximum preferred
    // widths and the form at 200 pixels.
    void typingALongTextWrapsTheFieldInsteadOfWidening()
    {
        QWidget form;
        form.setFixedWidth(200);
        auto* column = new QVBoxLayout(&form);
        column->setContentsMargins(0, 0, 0, 0);
        auto* editor = new TagEditorView(&form);
        column->addWidget(editor);
        editor->setTags({ "一二三四五" });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        editor->addField()->setText(QString(300, QChar(u'x')));
        QApplication::processEvents();
        QCOMPARE(form.width(), 200);
        QVERIFY(editor->addField()->width() <= TagAddField::maximumPreferredWidth);
        QVERIFY(editor->addField()->width() >= TagAddField::minimumWidth);
    }

    void pastedLineFeedIsKeptInTheEntry()
    {
        TagEditorView editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QApplication::clipboard()->setText(QStringLiteral("喝水\n伸展"));
        editor.addField()->setFocus();
        // Ctrl+V inserts the clipboard text, line feed included, into the field.
        QTest::keyClick(editor.addField(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor.addField(), Qt::Key_Return);
        // One entry holding the line feed: the stored text, separated by line
        // feeds, reads it back as two messages.
        QCOMPARE(editor.tags(), QStringList { QStringLiteral("喝水\n伸展") });
    }
};

// QTEST_MAIN sets up a full QApplication, which these widget, focus and clipboard tests need.
QTEST_MAIN(TestTagEditorView)
#include "tst_tageditorview.moc"
