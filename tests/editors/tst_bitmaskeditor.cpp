#include "editors/BitmaskEditorUnit.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
QStringList Captions(int count)
{
    QStringList captions;
    for (int i = 0; i < count; ++i)
        captions << QStringLiteral("Bit %1").arg(i);
    return captions;
}

// The boxes in slot order (slots without a box left out).
QList<QCheckBox*> Boxes(const TBitmaskEditorFrame& frame)
{
    // SlotBox gives null for a slot whose caption was empty, so an index in this list can differ
    // from the slot: with five captions of which the third and fourth are empty, index 2 is slot
    // 4.
    QList<QCheckBox*> boxes;
    for (int i = 0; i < frame.SlotCount(); ++i)
        if (QCheckBox* box = frame.SlotBox(i))
            boxes << box;
    return boxes;
}
} // namespace

class TestBitmaskEditor : public QObject
{
    Q_OBJECT
private slots:
    void emptyCaptionsLeaveBitGapsButNoScreenGap();
    void fullMask_data();
    void fullMask();
    void maskRoundTrip_data();
    void maskRoundTrip();
    void disabledBoxesNeverCarryBits();
    void setMaskReportsNothing();
    void visibleMaskHidesAndClears();
    void userClickReportsChange();
    void bitNumbersRemapClicks();
    void setCaptionsSkipsEmptySlots();
    void disabledParentKeepsFlags();
};

void TestBitmaskEditor::emptyCaptionsLeaveBitGapsButNoScreenGap()
{
    TBitmaskEditorFrame frame;
    frame.InitBits({"A", "B", "", "", "C"});
    QCOMPARE(frame.SlotCount(), 5);
    QVERIFY(frame.SlotBox(2) == nullptr);
    QVERIFY(frame.SlotBox(3) == nullptr);
    QCOMPARE(frame.SlotBitNumber(0), 0);
    QCOMPARE(frame.SlotBitNumber(1), 1);
    QCOMPARE(frame.SlotBitNumber(4), 4);
    // The two empty captions get no box but still use up bits 2 and 3. FullMask counts slots, 0x1F
    // for five, whereas the 0xFFFF set below comes back as 0x13: bits 0, 1 and 4.
    QCOMPARE(frame.FullMask(), uint16_t(0x1F));

    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QList<QCheckBox*> boxes = Boxes(frame);
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes[0]->text(), QStringLiteral("A"));
    QCOMPARE(boxes[2]->text(), QStringLiteral("C"));
    const int step = boxes[1]->y() - boxes[0]->y();
    QVERIFY(step > 0);
    QCOMPARE(boxes[2]->y() - boxes[1]->y(), step);

    frame.SetMask(0xFFFF);
    QCOMPARE(frame.GetMask(), uint16_t(0x13));
}

void TestBitmaskEditor::fullMask_data()
{
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << 1 << 0x0001;
    QTest::newRow("3") << 3 << 0x0007;
    QTest::newRow("13") << 13 << 0x1FFF;
    QTest::newRow("16") << 16 << 0xFFFF;
}

void TestBitmaskEditor::fullMask()
{
    QFETCH(int, slotCount);
    QFETCH(int, expected);
    TBitmaskEditorFrame frame;
    frame.InitBits(Captions(slotCount));
    QCOMPARE(frame.FullMask(), uint16_t(expected));
}

void TestBitmaskEditor::maskRoundTrip_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<int>>("bitNumbers"); // empty: keep the positions
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("expected");
    QTest::newRow("8 bits, byte") << Captions(8) << QList<int>() << 0xA5 << 0xA5;
    QTest::newRow("8 bits drop upper") << Captions(8) << QList<int>() << 0xFF5A << 0x5A;
    QTest::newRow("16 bits") << Captions(16) << QList<int>() << 0x8001 << 0x8001;
    QTest::newRow("gaps drop their bits") << QStringList{"A", "", "C"} << QList<int>() << 0x7 << 0x5;
    // Slot 0 has bit 2, slot 1 bit 0 and slot 2 bit 1. This case proves only that the value
    // survives; which box gets checked is tested in bitNumbersRemapClicks.
    QTest::newRow("remapped") << Captions(3) << QList<int>{2, 0, 1} << 0x4 << 0x4;
    QTest::newRow("remapped to high bits") << Captions(2) << QList<int>{15, 8} << 0x8100 << 0x8100;
    // Bits 16 and 40 lie outside the 16-bit value, so the boxes mapped to them neither take nor
    // give a bit, and the third box alone yields 0x2.
    QTest::newRow("bit 16 and above unused") << Captions(3) << QList<int>{16, 40, 1} << 0xFFFF << 0x2;
    QTest::newRow("negative bit unused") << Captions(2) << QList<int>{-1, 0} << 0xFFFF << 0x1;
}

void TestBitmaskEditor::maskRoundTrip()
{
    QFETCH(QStringList, captions);
    QFETCH(QList<int>, bitNumbers);
    QFETCH(int, mask);
    QFETCH(int, expected);
    TBitmaskEditorFrame frame;
    frame.InitBits(captions);
    if (!bitNumbers.isEmpty())
        frame.SetBitNumbers(bitNumbers);
    frame.SetMask(uint16_t(mask));
    QCOMPARE(frame.GetMask(), uint16_t(expected));
    // A second value makes sure that SetMask also clears boxes and does not just add to those
    // checked.
    frame.SetMask(0);
    QCOMPARE(frame.GetMask(), uint16_t(0));
}

void TestBitmaskEditor::disabledBoxesNeverCarryBits()
{
    TBitmaskEditorFrame frame;
    frame.InitBits(Captions(4));
    frame.SetMask(0xF);
    frame.SetEnabledMask(0);
    for (QCheckBox* box : Boxes(frame))
        QVERIFY(!box->isChecked());
    QCOMPARE(frame.GetMask(), uint16_t(0));
    frame.SetMask(0xF);
    QCOMPARE(frame.GetMask(), uint16_t(0));
    for (QCheckBox* box : Boxes(frame))
        QVERIFY(!box->isChecked());

    // Only the enabled ones take bits again; a box checked while disabled gives nothing.
    frame.SetEnabledMask(0x5);
    frame.SetMask(0xF);
    QCOMPARE(frame.GetMask(), uint16_t(0x5));
    frame.SlotBox(1)->setEnabled(false);
    // setChecked goes past the frame, so this box is checked although disabled. GetMask has to
    // look at both states and still gives 0x5.
    frame.SlotBox(1)->setChecked(true);
    QCOMPARE(frame.GetMask(), uint16_t(0x5));
}

void TestBitmaskEditor::setMaskReportsNothing()
{
    TBitmaskEditorFrame frame;
    frame.InitBits(Captions(6));
    QSignalSpy spy(&frame, &TBitmaskEditorFrame::OnChange);
    frame.SetMask(0x3F);
    frame.SetEnabledMask(0x0F); // unchecks bits 4 and 5
    frame.SetEnabledMask(0);
    frame.SetMask(0x3F); // all disabled: stays clear
    QCOMPARE(frame.GetMask(), uint16_t(0));
    QCOMPARE(spy.count(), 0);
}

void TestBitmaskEditor::visibleMaskHidesAndClears()
{
    TBitmaskEditorFrame frame;
    frame.InitBits(Captions(13));
    // isVisible() is true only when the parents are shown as well, so without this call the loop
    // below would find each box hidden.
    frame.show();
    frame.SetMask(0x1FFF);
    QSignalSpy spy(&frame, &TBitmaskEditorFrame::OnChange);

    // Bits 0 to 3 drop out of 0x1FFF. Unlike SetEnabledMask, which is silent, this call emits
    // OnChange once for each box it unchecks, so a listener hears of the lost bits.
    frame.SetVisibleMask(0x1FF0);
    for (int i = 0; i < 13; ++i) {
        QCheckBox* box = frame.SlotBox(i);
        const bool shown = i >= 4;
        QCOMPARE(box->isVisible(), shown);
        QCOMPARE(box->isEnabled(), shown);
        QCOMPARE(box->isChecked(), shown);
    }
    QCOMPARE(frame.GetMask(), uint16_t(0x1FF0));
    // Unchecking the four hidden boxes is reported, with the frame as sender.
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy.at(0).at(0).value<TBitmaskEditorFrame*>(), &frame);

    // Showing the boxes again enables them but does not restore their checks; the SetMask after
    // the loop proves that they take bits again.
    frame.SetVisibleMask(frame.FullMask());
    for (int i = 0; i < 4; ++i) {
        QVERIFY(frame.SlotBox(i)->isVisible());
        QVERIFY(frame.SlotBox(i)->isEnabled());
        QVERIFY(!frame.SlotBox(i)->isChecked());
    }
    frame.SetMask(0x000F);
    QCOMPARE(frame.GetMask(), uint16_t(0x000F));
}

void TestBitmaskEditor::userClickReportsChange()
{
    TBitmaskEditorFrame frame;
    frame.InitBits(Captions(3));
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QSignalSpy spy(&frame, &TBitmaskEditorFrame::OnChange);

    QCheckBox* box = frame.SlotBox(1);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QVERIFY(box->isChecked());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<TBitmaskEditorFrame*>(), &frame);
    QCOMPARE(frame.GetMask(), uint16_t(0x2));

    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(frame.GetMask(), uint16_t(0));
}

void TestBitmaskEditor::bitNumbersRemapClicks()
{
    TBitmaskEditorFrame frame;
    frame.InitBits({"X", "Y", "Z"});
    frame.SetBitNumbers({2, 0, 1});
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCheckBox* first = frame.SlotBox(0);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    // Slot 0 was given bit 2, so a click on it yields 0x04 and not 0x01.
    QCOMPARE(frame.GetMask(), uint16_t(0x04));

    frame.SetMask(0x01); // bit 0 belongs to the second box
    QVERIFY(!frame.SlotBox(0)->isChecked());
    QVERIFY(frame.SlotBox(1)->isChecked());
    QVERIFY(!frame.SlotBox(2)->isChecked());
}

void TestBitmaskEditor::setCaptionsSkipsEmptySlots()
{
    TBitmaskEditorFrame frame;
    frame.InitBits({"A", "", "C"});
    // The list still needs an entry for the empty slot: Two is dropped, and it neither makes a box
    // nor moves on to the next one.
    frame.SetCaptions({"One", "Two", "Three"});
    QCOMPARE(frame.SlotBox(0)->text(), QStringLiteral("One"));
    QVERIFY(frame.SlotBox(1) == nullptr);
    QCOMPARE(frame.SlotBox(2)->text(), QStringLiteral("Three"));
    QCOMPARE(frame.findChildren<QCheckBox*>().size(), 2);
}

void TestBitmaskEditor::disabledParentKeepsFlags()
{
    // Disabling the whole form (as during a device operation) must not lose flags.
    QWidget parent;
    auto* frame = new TBitmaskEditorFrame(&parent);
    frame->InitBits(Captions(4));
    frame->SetMask(0x9);
    // Qt reports the children of a disabled parent as not enabled, so a plain isEnabled() on the
    // boxes would make the mask 0. The frame has to tell this case from boxes switched off one by
    // one, in GetMask and in SetMask alike.
    parent.setEnabled(false);
    QCOMPARE(frame->GetMask(), uint16_t(0x9));
    frame->SetMask(0x6);
    QCOMPARE(frame->GetMask(), uint16_t(0x6));
}

// Check boxes are widgets and need a QApplication, which QTEST_MAIN creates here.
QTEST_MAIN(TestBitmaskEditor)
#include "tst_bitmaskeditor.moc"
