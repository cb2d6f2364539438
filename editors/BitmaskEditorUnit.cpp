#include "editors/BitmaskEditorUnit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const char* const UnitName = "common/BitmaskEditorUnit";
constexpr int BoxSpacing = 2;
} // namespace

TBitmaskEditorFrame::TBitmaskEditorFrame(QWidget* parent) : QWidget(parent), Layout(new QVBoxLayout(this))
{
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(BoxSpacing);
    Layout->addStretch(1);
}

void TBitmaskEditorFrame::InitBits(const QStringList& captions)
{
    Q_ASSERT_X(captions.size() <= MaxBits, UnitName, "more than 16 captions");
    // A second call rebuilds the column rather than stacking a second one.
    for (const TSlot& slot : Slots)
        delete slot.Box;
    Slots.clear();

    const int count = std::min(int(captions.size()), MaxBits);
    Captions = captions.mid(0, count);
    Slots.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TSlot& slot = Slots[size_t(i)];
        if (captions[i].isEmpty())
            continue; // bit number 0, never used
        slot.BitNumber = i;
        slot.Box = new QCheckBox(this);
        slot.Box->setText(Shown(captions[i]));
        // The stretch stays last, so the boxes keep the order of the captions.
        Layout->insertWidget(Layout->count() - 1, slot.Box);
        connect(slot.Box, &QCheckBox::toggled, this, &TBitmaskEditorFrame::cbBitClick);
    }
}

void TBitmaskEditorFrame::SetCaptions(const QStringList& captions)
{
    Q_ASSERT_X(captions.size() == SlotCount(), UnitName, "caption count differs from slot count");
    const int count = std::min(int(captions.size()), SlotCount());
    for (int i = 0; i < count; ++i) {
        Captions[i] = captions[i];
        if (QCheckBox* box = Slots[size_t(i)].Box)
            box->setText(Shown(captions[i]));
    }
}

void TBitmaskEditorFrame::SetCaptionWidth(int pixels)
{
    CaptionWidth = std::max(pixels, 0);
    for (int i = 0; i < SlotCount(); ++i)
        if (QCheckBox* box = Slots[size_t(i)].Box)
            box->setText(Shown(Captions[i]));
}

QString TBitmaskEditorFrame::Shown(const QString& caption) const
{
    const QFontMetrics metrics(font());
    if (CaptionWidth <= 0 || metrics.horizontalAdvance(caption) <= CaptionWidth)
        return caption;
    for (qsizetype blank = caption.lastIndexOf(u' '); blank > 0; blank = caption.lastIndexOf(u' ', blank - 1))
        if (metrics.horizontalAdvance(caption.left(blank)) <= CaptionWidth)
            return caption.left(blank) + u'\n' + caption.mid(blank + 1);
    return caption;
}

void TBitmaskEditorFrame::SetBitNumbers(const QList<int>& bitNumbers)
{
    Q_ASSERT_X(bitNumbers.size() == SlotCount(), UnitName, "bit number count differs from slot count");
    const int count = std::min(int(bitNumbers.size()), SlotCount());
    for (int i = 0; i < count; ++i)
        Slots[size_t(i)].BitNumber = bitNumbers[i];
}

bool TBitmaskEditorFrame::BitSet(const TSlot& slot, uint16_t mask) const
{
    return slot.BitNumber >= 0 && slot.BitNumber < MaxBits && (mask >> slot.BitNumber) & 1u;
}

uint16_t TBitmaskEditorFrame::GetMask() const
{
    uint16_t mask = 0;
    for (const TSlot& slot : Slots) {
        // The box's own enabled state: a disabled parent does not clear the flags.
        if (slot.Box && slot.Box->isChecked() && slot.Box->isEnabledTo(this) && slot.BitNumber >= 0 &&
            slot.BitNumber < MaxBits)
            mask |= uint16_t(1u << slot.BitNumber);
    }
    return mask;
}

void TBitmaskEditorFrame::SetMask(uint16_t mask)
{
    Updating = true;
    for (auto it = Slots.rbegin(); it != Slots.rend(); ++it)
        if (it->Box)
            it->Box->setChecked(BitSet(*it, mask) && it->Box->isEnabledTo(this));
    Updating = false;
}

void TBitmaskEditorFrame::SetEnabledMask(uint16_t mask)
{
    Updating = true;
    for (const TSlot& slot : Slots) {
        if (!slot.Box)
            continue;
        const bool enabled = BitSet(slot, mask);
        slot.Box->setEnabled(enabled);
        if (!enabled)
            slot.Box->setChecked(false);
    }
    Updating = false;
}

void TBitmaskEditorFrame::SetVisibleMask(uint16_t mask)
{
    for (const TSlot& slot : Slots) {
        if (!slot.Box)
            continue;
        const bool visible = BitSet(slot, mask);
        slot.Box->setVisible(visible);
        slot.Box->setEnabled(visible);
        if (!visible)
            slot.Box->setChecked(false);
    }
}

uint16_t TBitmaskEditorFrame::FullMask() const
{
    const int n = SlotCount();
    return n == 0 ? uint16_t(0) : uint16_t(0xFFFFu >> (MaxBits - n));
}

QCheckBox* TBitmaskEditorFrame::SlotBox(int slot) const
{
    return slot >= 0 && slot < SlotCount() ? Slots[size_t(slot)].Box : nullptr;
}

int TBitmaskEditorFrame::SlotBitNumber(int slot) const
{
    return slot >= 0 && slot < SlotCount() ? Slots[size_t(slot)].BitNumber : -1;
}

void TBitmaskEditorFrame::cbBitClick()
{
    if (!Updating)
        emit OnChange(this);
}
