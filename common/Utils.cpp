/*
 * Converts between text and fixed-size byte fields: packed phone numbers, counted strings,
 * two-byte names, and codes and PINs written as hex digits. Most encoders start from a field
 * filled with 0xFF and overwrite what they need, while names start from zeros. The field decoders
 * read through ByteAt, so a field that is too short reads as if filled up with 0xFF. The filters
 * for typed text return the caret along with the text, and FilterNumber applies the same rule as
 * NormalizeNumber, so that the text shown is the text that gets packed.
 */
#include "common/Utils.h"

#include "common/Win1251.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char Blank = char(0xFF); // unused bytes of a field, as in erased memory

uint8_t ByteAt(const QByteArray& field, int index)
{
    return index < field.size() ? uint8_t(field[index]) : 0xFF;
}

// Erased memory: every byte of the field (and whatever is missing of it) is 0xFF. Such a field
// holds nothing, whatever its count byte says.
bool IsBlankField(const QByteArray& field, int size)
{
    for (int i = 0; i < size; ++i)
        if (ByteAt(field, i) != 0xFF)
            return false;
    return true;
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// Which characters of text NormalizeNumber keeps.
std::vector<bool> NumberKept(const QString& text, int maxOctets)
{
    const int n = int(text.size());
    std::vector<bool> kept(size_t(n), false);
    int first = 0, last = n - 1;
    while (first <= last && text[first].unicode() <= u' ')
        ++first;
    while (last >= first && text[last].unicode() <= u' ')
        --last;
    // Empty or all-blank text stops here, since text[first] below needs a real character.
    if (first > last)
        return kept;
    for (int i = first + 1; i <= last; ++i)
        kept[size_t(i)] = IsDigit(text[i]);
    // A plus counts only as the first character that is not blank, so "8+7" becomes 87. It gets a
    // place of its own in the limit and costs no digit.
    const bool plus = text[first] == u'+';
    kept[size_t(first)] = plus || IsDigit(text[first]);
    int limit = 2 * std::max(maxOctets, 0) + (plus ? 1 : 0);
    for (int i = first; i <= last; ++i) {
        if (!kept[size_t(i)])
            continue;
        if (limit > 0)
            --limit;
        else
            kept[size_t(i)] = false;
    }
    return kept;
}

// The kept characters, and the caret behind the same kept character it followed.
TFilterResult ApplyKept(const QString& text, int caret, const std::vector<bool>& kept)
{
    TFilterResult r;
    r.Text.reserve(text.size());
    const int stop = std::clamp(caret, 0, int(text.size()));
    for (int i = 0; i < int(text.size()); ++i) {
        if (!kept[size_t(i)])
            continue;
        r.Text.append(text[i]);
        if (i < stop)
            ++r.Caret;
    }
    return r;
}

QByteArray EncodeNumber(const QString& text, int size, int maxOctets, bool octetCount)
{
    QByteArray field(size, Blank);
    PackNumber(NormalizeNumber(text, maxOctets), octetCount, field);
    return field;
}

// Characters that Windows-1251 cannot hold become "?", as the project file keeps them.
QString InCodePage(const QString& text)
{
    return FromWin1251(ToWin1251(text));
}

// The text followed by "F" digits, cut to two digits per byte: missing digits are blank nibbles.
QString FilledHex(const QString& text, int count)
{
    // For example, "12A" with count 2 becomes 12AF.
    return (text + QString(2 * count, u'F')).left(2 * count);
}

} // namespace

// Accepts ASCII digits only, unlike QChar::isDigit, because PackNumber gets a digit's value by
// subtracting '0'.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsDigits(const QString& text)
{
    // Empty text gives true.
    return std::all_of(text.cbegin(), text.cend(), IsDigit);
}

QString NormalizeNumber(const QString& text, int maxOctets)
{
    return ApplyKept(text, 0, NumberKept(text, maxOctets)).Text;
}

// Byte 0 holds the count, byte 1 the number type, and the digits follow two to a byte, the first
// in the low half. In a field of 0xFF with enough room, "+79123" gives the digit bytes 97 21 F3.
void PackNumber(const QString& normalized, bool octetCount, QByteArray& field)
{
    if (field.size() < 2)
        return;
    field[0] = 0;
    field[1] = char(NumberTypeUnknown);
    if (normalized.isEmpty())
        return;
    const bool plus = normalized[0] == u'+';
    if (plus)
        field[1] = char(NumberTypeInternational);
    QString digits;
    for (qsizetype i = plus ? 1 : 0; i < normalized.size(); ++i)
        if (IsDigit(normalized[i]))
            digits.append(normalized[i]);
    const int capacity = 2 * (int(field.size()) - 2);
    const int count = std::min(int(digits.size()), capacity);
    // For five digits the count is 5, or with octetCount (5 + 1) / 2 + 1 = 4: three digit bytes
    // and the type byte.
    field[0] = char(octetCount ? (count + 1) / 2 + 1 : count);
    for (int k = 0; k < count; ++k) {
        const int d = digits[k].unicode() - u'0';
        char& b = field[2 + k / 2];
        // Only one half of the byte changes. After an odd number of digits the last high half
        // keeps what the field held, so the field must come in filled with 0xFF for UnpackNumber
        // to find the filler.
        b = k % 2 == 0 ? char((uint8_t(b) & 0xF0) | d) : char((uint8_t(b) & 0x0F) | (d << 4));
    }
}

QString UnpackNumber(const QByteArray& field, bool octetCount)
{
    const int length = ByteAt(field, 0);
    if (length == 0)
        return QString();
    QString text;
    if (ByteAt(field, 1) == NumberTypeInternational)
        text.append(u'+');
    const int capacity = 2 * (std::max(int(field.size()), 2) - 2);
    // The stored count is limited to what the field can hold. An octet count of 4 gives six
    // half-bytes to look at, and for five digits the sixth is the filler.
    const int count = std::min(octetCount ? 2 * (length - 1) : length, capacity);
    for (int k = 0; k < count; ++k) {
        const uint8_t b = ByteAt(field, 2 + k / 2);
        const int nibble = k % 2 == 0 ? b & 0x0F : b >> 4;
        // Only digits make a number: the 0xF filler ends it under the octet
        // count, and a nibble above 9 inside the digit count (blank or
        // foreign memory) gives no character.
        if (nibble > 9) {
            if (octetCount)
                break;
            continue;
        }
        text.append(QChar(u'0' + nibble));
    }
    return text;
}

QByteArray EncodePhone9(const QString& text)
{
    return EncodeNumber(text, Phone9Size, Phone9Octets, false);
}

QString DecodePhone9(const QByteArray& field)
{
    // The cut matters because UnpackNumber derives its capacity from the field's size and could
    // otherwise read on into the bytes that follow.
    return UnpackNumber(field.left(Phone9Size), false);
}

QByteArray EncodePhone8(const QString& text)
{
    return EncodeNumber(text, Phone8Size, Phone8Octets, false);
}

QString DecodePhone8(const QByteArray& field)
{
    return UnpackNumber(field.left(Phone8Size), false);
}

QByteArray EncodeSmsCentre(const QString& text)
{
    return EncodeNumber(text, SmsCentreSize, SmsCentreOctets, true);
}

QString DecodeSmsCentre(const QByteArray& field)
{
    return UnpackNumber(field.left(SmsCentreSize), true);
}

QByteArray EncodeByteString(const QString& text, int size)
{
    if (size <= 0)
        return QByteArray();
    QByteArray field(size, Blank);
    // size includes the count byte, so at most size - 1 characters fit and the rest is cut off.
    // "AB" in a field of 5 gives 02 41 42 FF FF.
    const QByteArray bytes = ToWin1251(text).left(size - 1);
    field[0] = char(bytes.size());
    field.replace(1, bytes.size(), bytes);
    return field;
}

QString DecodeByteString(const QByteArray& field, int size)
{
    if (size <= 0 || IsBlankField(field, size))
        return QString();
    const int count = std::min<int>(ByteAt(field, 0), size - 1);
    QByteArray bytes(count, Blank);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(ByteAt(field, 1 + i));
    return FromWin1251(bytes);
}

QByteArray EncodeUssd(const QString& text)
{
    return EncodeByteString(text, UssdSize);
}

QString DecodeUssd(const QByteArray& field)
{
    return DecodeByteString(field, UssdSize);
}

// Byte 0 stays zero, byte 1 holds the number of characters, and each character takes two bytes,
// high byte first. With capacity 2, "Я" (U+042F) gives 00 01 04 2F 00 00.
QByteArray EncodeName(const QString& text, int capacity)
{
    capacity = std::max(capacity, 0);
    QByteArray field(2 + 2 * capacity, '\0');
    const QString chars = InCodePage(text).left(capacity);
    field[1] = char(chars.size());
    for (int i = 0; i < int(chars.size()); ++i) {
        const char16_t u = chars[i].unicode();
        field[2 + 2 * i] = char(u >> 8);
        field[3 + 2 * i] = char(u & 0xFF);
    }
    return field;
}

QString DecodeName(const QByteArray& field, int capacity)
{
    if (IsBlankField(field, 2 + 2 * std::max(capacity, 0)))
        return QString();
    // A count above the capacity is limited to it, and a zero character ends the name before the
    // count does.
    const int count = std::min<int>(ByteAt(field, 1), std::max(capacity, 0));
    QString text;
    for (int i = 0; i < count; ++i) {
        const auto u = char16_t((ByteAt(field, 2 + 2 * i) << 8) | ByteAt(field, 3 + 2 * i));
        if (u == 0)
            break;
        text.append(QChar(u));
    }
    return InCodePage(text);
}

// Swaps the two bytes of each unit in place and stops at a zero unit or after count units,
// whichever comes first: 0x2F04 becomes 0x042F.
void SwapCodeUnits(char16_t* units, int count)
{
    for (int i = 0; i < count && units[i] != 0; ++i)
        units[i] = char16_t((units[i] << 8) | (units[i] >> 8));
}

// Stops at the first pair that is not hex or is incomplete, and the remaining bytes stay 0xFF:
// "12G4" with count 2 gives 12 FF.
QByteArray HexToBytes(const QString& text, int count)
{
    QByteArray bytes(std::max(count, 0), Blank);
    for (int i = 0; i < count && 2 * i + 1 < int(text.size()); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            break;
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

QString BytesToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString CardToHex(const QByteArray& card)
{
    QByteArray bytes(CardSize, Blank);
    for (int i = 0; i < CardSize; ++i)
        bytes[i] = char(ByteAt(card, i));
    return BytesToHex(bytes);
}

QByteArray HexToCard(const QString& text)
{
    // Filling up with F first keeps an odd last digit, which HexToBytes alone would skip: "123"
    // starts the card with 12 3F.
    return HexToBytes(FilledHex(text, CardSize), CardSize);
}

// Drops the first byte of the card. Card5To6 puts a zero there, so the way there and back restores
// only a card that starts with zero.
QByteArray Card6To5(const QByteArray& card)
{
    QByteArray code(Card5Size, Blank);
    for (int i = 0; i < Card5Size; ++i)
        code[i] = char(ByteAt(card, 1 + i));
    return code;
}

QByteArray Card5To6(const QByteArray& code)
{
    QByteArray card(CardSize, '\0');
    for (int i = 0; i < Card5Size; ++i)
        card[1 + i] = char(ByteAt(code, i));
    return card;
}

// Applied twice it gives the code back. The missing bytes of a short code come out as 0xFF at the
// front.
QByteArray ReverseCode5(const QByteArray& code)
{
    QByteArray reversed(Card5Size, Blank);
    for (int i = 0; i < Card5Size; ++i)
        reversed[i] = char(ByteAt(code, Card5Size - 1 - i));
    return reversed;
}

QByteArray EncodePin(const QString& text)
{
    return HexToBytes(FilledHex(text, PinSize), PinSize);
}

QString DecodePin(const QByteArray& pin)
{
    QByteArray bytes(PinSize, Blank);
    for (int i = 0; i < PinSize; ++i)
        bytes[i] = char(ByteAt(pin, i));
    const QString hex = BytesToHex(bytes);
    // The PIN ends at the first F, the filler that EncodePin adds: "123" is stored as 12 3F and
    // read back as 123. The search relies on BytesToHex giving upper case.
    const qsizetype filler = hex.indexOf(u'F');
    return filler < 0 ? hex : hex.left(filler);
}

TFilterResult FilterChars(const QString& text, int caret, const QString& allowed, int maxLength)
{
    std::vector<bool> kept(size_t(text.size()));
    int room = maxLength;
    for (int i = 0; i < int(text.size()); ++i) {
        // A negative maxLength means no limit, as room then never reaches 0; a maxLength of 0
        // keeps nothing.
        kept[size_t(i)] = allowed.contains(text[i]) && room != 0;
        if (kept[size_t(i)] && room > 0)
            --room;
    }
    return ApplyKept(text, caret, kept);
}

TFilterResult FilterNumber(const QString& text, int caret, int maxOctets)
{
    return ApplyKept(text, caret, NumberKept(text, maxOctets));
}

QString PadZeros(const QString& text, int width)
{
    // Text already as long as width or longer is returned whole, not cut.
    return text.size() < width ? QString(width - text.size(), u'0') + text : text;
}

QByteArray BlankPadded(const QByteArray& bytes, int size)
{
    QByteArray padded = bytes.left(size);
    if (padded.size() < size)
        padded.append(size - padded.size(), char(0xFF));
    return padded;
}
