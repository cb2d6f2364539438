// The value codecs and input filters on arbitrary field bytes and typed text.
//
// Input: the whole input is the field for every decoder; read as UTF-16 (and as Windows-1251) it is
// also the typed text of the encoders and filters, the first byte giving the caret.
#include "FuzzSupport.h"

#include "common/Utils.h"
#include "common/Win1251.h"

namespace {

// Empty text passes, so callers that need a character must check the length themselves.
bool OnlyChars(const QString& text, const QString& allowed)
{
    for (QChar c : text)
        if (!allowed.contains(c))
            return false;
    return true;
}

// Only one leading plus is taken off; a second one is checked against DigitChars like any other
// character. Empty text and a lone plus both pass.
bool IsNumberText(const QString& text)
{
    return OnlyChars(text.startsWith(u'+') ? text.mid(1) : text, DigitChars);
}

// Counts every character after the plus, digit or not, so the result means something only once
// IsNumberText has passed: "+123" gives 3 and "+" gives 0.
qsizetype Digits(const QString& number)
{
    return number.size() - (number.startsWith(u'+') ? 1 : 0);
}

// A decoded number encodes into a field that decodes to it again, as long as it has a digit (a
// lone "+" has nothing to store).
void CheckNumber(const QString& decoded, int maxDigits, QByteArray (*encode)(const QString&),
                 QString (*decode)(const QByteArray&), int fieldSize)
{
    Require(IsNumberText(decoded), "a decoded number is \"+\"? and digits");
    Require(Digits(decoded) <= maxDigits, "a decoded number fits its field");
    const QByteArray field = encode(decoded);
    Require(field.size() == fieldSize, "an encoded number has its field's size");
    if (Digits(decoded) > 0)
        Require(decode(field) == decoded, "a decoded number survives encoding");
}

// A negative maxLength means no limit. The caret may stand just behind the last character, hence
// <= and not <.
void CheckFilter(const TFilterResult& r, const QString& allowed, int maxLength)
{
    Require(OnlyChars(r.Text, allowed), "a filter keeps only allowed characters");
    Require(maxLength < 0 || r.Text.size() <= maxLength, "a filter keeps the length limit");
    Require(r.Caret >= 0 && r.Caret <= r.Text.size(), "the caret stays inside the text");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = InputBytes(data, size);

    // Windows-1251 holds every byte.
    const QString text1251 = FromWin1251(bytes);
    Require(text1251.size() == bytes.size(), "one character per byte");
    Require(ToWin1251(text1251) == bytes, "Windows-1251 bytes survive the round trip");

    // The digit limit is two per byte for all but two bytes of the field. The input may have any
    // length, so the decoder also meets fields that are cut short or too long.
    CheckNumber(DecodePhone9(bytes), 2 * (Phone9Size - 2), EncodePhone9, DecodePhone9, Phone9Size);
    CheckNumber(DecodePhone8(bytes), 2 * (Phone8Size - 2), EncodePhone8, DecodePhone8, Phone8Size);
    CheckNumber(DecodeSmsCentre(bytes), 2 * (SmsCentreSize - 2), EncodeSmsCentre, DecodeSmsCentre,
                SmsCentreSize);
    for (bool octets : {false, true}) {
        const QString number = UnpackNumber(bytes, octets);
        Require(IsNumberText(number), "an unpacked number is \"+\"? and digits");
        // The clamp matters for inputs under two bytes, where the difference is negative: five
        // bytes allow 6 digits, one byte allows none.
        Require(Digits(number) <= 2 * qMax<qsizetype>(bytes.size() - 2, 0), "no more digits than nibbles");
    }

    // One place of the field is not available to characters: size 33 leaves room for 32, and sizes
    // 0 and 1 both leave room for none, so the string must come out empty.
    for (int fieldSize : {0, 1, UssdSize, 33}) {
        const QString s = DecodeByteString(bytes, fieldSize);
        Require(s.size() <= qMax(fieldSize - 1, 0), "a byte string fits its field");
        const QByteArray field = EncodeByteString(s, fieldSize);
        Require(field.size() == qMax(fieldSize, 0), "an encoded byte string has its field's size");
        Require(DecodeByteString(field, fieldSize) == s, "a decoded byte string survives encoding");
    }
    Require(DecodeUssd(bytes) == DecodeByteString(bytes, UssdSize), "USSD is a 12-byte string");

    // Capacity counts UTF-16 units, and the field takes two bytes for each plus two more. Capacity
    // 0 therefore still encodes to a field of two bytes, which must decode to an empty name.
    for (int capacity : {0, 1, NameCapacity}) {
        const QString name = DecodeName(bytes, capacity);
        Require(name.size() <= capacity, "a name fits its capacity");
        Require(!name.contains(QChar(0)), "a zero unit ends a name");
        const QByteArray field = EncodeName(name, capacity);
        Require(field.size() == 2 + 2 * capacity, "an encoded name has its field's size");
        Require(DecodeName(field, capacity) == name, "a decoded name survives encoding");
    }

    const QString pin = DecodePin(bytes);
    // F is absent from the allowed characters, so a nibble of F must never come out as a digit.
    Require(pin.size() <= 2 * PinSize && OnlyChars(pin, QStringLiteral("0123456789ABCDE")),
            "a PIN is up to six digits before the filler");
    // The trip starts from the decoded text, not from the input bytes, because what follows the
    // filler does not show in the text and cannot be restored.
    Require(DecodePin(EncodePin(pin)) == pin, "a decoded PIN survives encoding");

    const QString card = CardToHex(bytes);
    // The length is exact for every input, so a short or empty one must still give all the digits.
    Require(card.size() == 2 * CardSize && OnlyChars(card, QStringLiteral("0123456789ABCDEF")),
            "a card is twelve hexadecimal digits");
    Require(BytesToHex(HexToCard(card)) == card, "a card's digits survive encoding");
    // Going from six bytes to five can lose information, so the round trip is required only from
    // the five-byte form; the six bytes built from it need not equal the input.
    const QByteArray five = Card6To5(bytes);
    Require(five.size() == Card5Size && Card6To5(Card5To6(five)) == five, "5 and 6 byte card codes");
    Require(ReverseCode5(ReverseCode5(five)) == five, "reversing twice gives the code back");
    Require(BlankPadded(bytes, CardSize).size() == CardSize, "padding gives the layout's size");

    // The same bytes as typed text.
    QString typed(qsizetype(size / 2), QChar(0));
    // Each pair of bytes is one little-endian unit: 41 04 gives U+0441. An odd last byte is
    // dropped by size / 2. Zeros and unpaired surrogates are left in, so the filters meet them
    // too.
    for (qsizetype i = 0; i < typed.size(); ++i)
        typed[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    // The caret runs from -8 to 247, so the filters also get positions before the start and behind
    // the end of the text, which they must bring back inside.
    const int caret = size > 0 ? int(data[0]) - 8 : 0;
    for (const QString& t : {typed, text1251}) {
        // With 0 octets no digit may remain, and only an empty text or a lone plus passes.
        for (int octets : {0, Phone8Octets, SmsCentreOctets}) {
            const QString n = NormalizeNumber(t, octets);
            Require(IsNumberText(n) && Digits(n) <= 2 * octets, "a normalised number fits");
            const TFilterResult f = FilterNumber(t, caret, octets);
            // The filtered text must not depend on the caret, since n was made without one.
            Require(f.Text == n, "the number filter normalises");
            // No length limit is passed because the digits of the same text were bounded through n
            // above, and that bound leaves out the plus.
            CheckFilter(f, QStringLiteral("+") + DigitChars, -1);
        }
        for (int limit : {-1, 0, 6})
            CheckFilter(FilterChars(t, caret, HexDigitChars, limit), HexDigitChars, limit);
        CheckFilter(FilterChars(t, caret, UssdRequestChars), UssdRequestChars, -1);

        const QByteArray hex = HexToBytes(t, 8);
        Require(hex.size() == 8, "HexToBytes gives count bytes");
        // The count has to be the real number of bytes, as HexToBytes always returns as many as it
        // is asked for.
        Require(HexToBytes(BytesToHex(bytes), int(bytes.size())) == bytes, "hexadecimal round trip");
        Require(EncodePin(t).size() == PinSize && HexToCard(t).size() == CardSize, "fixed sizes");
        Require(EncodeName(t).size() == NameFieldSize && EncodeUssd(t).size() == UssdSize, "fixed sizes");
        // Padding lengthens but never cuts: two characters become five, seven stay seven.
        Require(PadZeros(t, 5).size() == qMax<qsizetype>(t.size(), 5), "padding to a width");
    }

    QString units = typed;
    // The non-const data() detaches units from typed, so the swaps in place leave typed as it was
    // for the comparison. The pointer stays good for both calls because units is not touched
    // between them.
    auto* u = reinterpret_cast<char16_t*>(units.data());
    SwapCodeUnits(u, int(units.size()));
    SwapCodeUnits(u, int(units.size()));
    Require(units == typed, "swapping twice gives the units back");
    return 0;
}
