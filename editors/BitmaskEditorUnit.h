#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

class QCheckBox;
class QVBoxLayout;

// A column of check boxes bound to the bits of a 16-bit flag word. An empty
// caption leaves its bit without a box (and without a gap on screen).
class TBitmaskEditorFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxBits = 16;

    explicit TBitmaskEditorFrame(QWidget* parent = nullptr);

    // Builds one slot per caption (1..MaxBits); slot i carries bit i.
    void InitBits(const QStringList& captions);
    // Exactly as many captions as slots; slots without a box are skipped.
    void SetCaptions(const QStringList& captions);
    // Captions wider than pixels break onto a second line at the last blank that fits, so that a
    // column of long captions stays narrow; 0 (the default) keeps every caption on one line.
    void SetCaptionWidth(int pixels);
    // Exactly as many bit numbers as slots, for devices whose bit order differs from the screen's.
    void SetBitNumbers(const QList<int>& bitNumbers);

    // Bits of the boxes that are checked and enabled.
    uint16_t GetMask() const;
    // Checks the enabled boxes whose bits are set, unchecks the others; reports no change.
    void SetMask(uint16_t mask);
    // Enables the boxes whose bits are set; a disabled box is unchecked. Reports no change.
    void SetEnabledMask(uint16_t mask);
    // Shows and enables the boxes whose bits are set; a hidden box is disabled and unchecked,
    // and unchecking it is reported through OnChange.
    void SetVisibleMask(uint16_t mask);
    // The lowest SlotCount() bits set.
    uint16_t FullMask() const;

    int SlotCount() const { return int(Slots.size()); }
    QCheckBox* SlotBox(int slot) const; // nullptr for an empty caption or a slot out of range
    int SlotBitNumber(int slot) const;  // -1 for a slot out of range

signals:
    // The user toggled a box (or SetVisibleMask unchecked one).
    void OnChange(TBitmaskEditorFrame* frame);

private:
    struct TSlot
    {
        QCheckBox* Box = nullptr;
        int BitNumber = 0;
    };

    bool BitSet(const TSlot& slot, uint16_t mask) const;
    QString Shown(const QString& caption) const;
    void cbBitClick();

    QVBoxLayout* Layout;
    std::vector<TSlot> Slots;
    bool Updating = false;
    int CaptionWidth = 0;
    QStringList Captions; // as given, one per slot
};
