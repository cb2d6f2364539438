#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Conversions between the texts the editors show and the fixed-width byte
// fields of the controller's configuration blocks, and the filters that keep
// typed text inside what those fields can hold. Nothing here fails: text that
// does not fit is cut, missing hexadecimal digits become "F", a count byte
// larger than its field is taken as the field's capacity. Decoders read a
// field that is shorter than its encoding as if the missing bytes were 0xFF
// (blank memory).

// Field sizes in bytes.
constexpr int Phone9Size = 9;     // phone user's number
constexpr int Phone8Size = 8;     // access user's numbers
constexpr int SmsCentreSize = 12; // SMS centre number
constexpr int UssdSize = 12;      // USSD balance request
constexpr int NameCapacity = 15;  // characters of every name field
constexpr int NameFieldSize = 2 + 2 * NameCapacity;
constexpr int CardSize = 6;
constexpr int Card5Size = 5;
constexpr int PinSize = 3;

// Octets of digits the number filters allow ("+" and twice as many digits).
constexpr int Phone9Octets = 7;
constexpr int Phone8Octets = 6;
constexpr int SmsCentreOctets = 10;

constexpr uint8_t NumberTypeInternational = 0x91; // the text began with "+"
constexpr uint8_t NumberTypeUnknown = 0x81;

// Character sets for FilterChars.
inline const QString DigitChars = QStringLiteral("0123456789");
inline const QString HexDigitChars = QStringLiteral("0123456789ABCDEFabcdef");
inline const QString UssdRequestChars = QStringLiteral("#*0123456789");

// --- Semi-octet number fields (phone numbers, GSM address field layout) ---

// Trims blanks and control characters, keeps an optional leading "+" and the
// decimal digits, and cuts to 2 * maxOctets digits. The result is empty or
// "+"? followed by digits.
QString NormalizeNumber(const QString& text, int maxOctets);
// Writes the length byte, the type byte and the digit nibbles of a normalised
// number into field (first digit in the low nibble); the other nibbles and the
// padding keep what they held, so callers fill the field with 0xFF first.
// With octetCount the length byte counts the octets after it (type included),
// otherwise the digits. Digits beyond the field's capacity are not written
// and not counted.
void PackNumber(const QString& normalized, bool octetCount, QByteArray& field);
// The number text of a field: "+" for type 0x91, then the digits. Reading
// stops at the count or the field's end; under the octet count also at the
// first nibble above 9, the filler. A nibble above 9 never gives a character.
QString UnpackNumber(const QByteArray& field, bool octetCount);

QByteArray EncodePhone9(const QString& text); // 9 bytes, digit count
QString DecodePhone9(const QByteArray& field);
QByteArray EncodePhone8(const QString& text); // 8 bytes, digit count
QString DecodePhone8(const QByteArray& field);
QByteArray EncodeSmsCentre(const QString& text); // 12 bytes, octet count
QString DecodeSmsCentre(const QByteArray& field);

// --- Length-prefixed Windows-1251 strings ---

// size bytes: the count, at most size - 1 characters, 0xFF padding.
QByteArray EncodeByteString(const QString& text, int size);
// The first min(byte 0, size - 1) characters after the count; a field of erased memory (all 0xFF)
// is the empty text.
QString DecodeByteString(const QByteArray& field, int size);
QByteArray EncodeUssd(const QString& text); // 12 bytes
QString DecodeUssd(const QByteArray& field);

// --- Name fields: 0x00, count, capacity UTF-16 code units high byte first ---

// 2 + 2 * capacity bytes. Characters that Windows-1251 cannot hold are stored
// as "?", as the project file would keep them.
QByteArray EncodeName(const QString& text, int capacity = NameCapacity);
// min(byte 1, capacity) code units; a zero unit ends the text early; a unit
// that Windows-1251 cannot hold is shown as "?". A field of erased memory is the empty text.
QString DecodeName(const QByteArray& field, int capacity = NameCapacity);
// Swaps the bytes of every unit before the first zero unit (at most count
// units): turns between host order and the stored order on a little-endian host.
void SwapCodeUnits(char16_t* units, int count);

// --- Hexadecimal fields: card codes, PINs, serials ---

// Converts text pair by pair into count bytes, first pair first; conversion
// stops at the first pair that is not two hexadecimal digits (either case)
// or at the end of the text, and the bytes it did not reach are 0xFF.
QByteArray HexToBytes(const QString& text, int count);
// Two upper-case hexadecimal digits per byte, byte 0 first, high nibble first.
QString BytesToHex(const QByteArray& bytes);

QString CardToHex(const QByteArray& card);   // 12 digits
QByteArray HexToCard(const QString& text);   // the text filled with "F" to 12 digits, as 6 bytes
QByteArray Card6To5(const QByteArray& card); // bytes 1 .. 5
QByteArray Card5To6(const QByteArray& code); // 0x00 and the 5 bytes
QByteArray ReverseCode5(const QByteArray& code);

QByteArray EncodePin(const QString& text); // the text filled with "F" to 6 digits, as 3 bytes
QString DecodePin(const QByteArray& pin);  // 6 digits cut before the first "F"

// --- Input filters ---

// Only "0" to "9" are digits: the controller stores nothing else, and QChar::isDigit takes every
// script's digits (Arabic-Indic, Devanagari, full-width ...).
bool IsDigit(QChar c);
bool IsDigits(const QString& text); // true for an empty text

// The new text of an edit and its caret position (a character index).
struct TFilterResult
{
    QString Text;
    int Caret = 0;
};

// Change action of an edit: drops every character not in allowed; the caret
// stays behind the same kept character it followed. With maxLength >= 0 the
// cleaned text is also cut to that length, so that an edit may leave its own
// limit off and text pasted with separators is cleaned before it is cut.
TFilterResult FilterChars(const QString& text, int caret, const QString& allowed, int maxLength = -1);
// Change action of a number edit: the text becomes NormalizeNumber(text,
// maxOctets), the caret handled as by FilterChars.
TFilterResult FilterNumber(const QString& text, int caret, int maxOctets);
// Exit action: "0" put in front of a text shorter than width.
QString PadZeros(const QString& text, int width);

// A block or record read shorter than its layout: cut or filled up to size,
// the missing bytes being blank memory (0xFF).
QByteArray BlankPadded(const QByteArray& bytes, int size);
