// The parsers of the controller's answers on arbitrary answer data, and the address codec.
//
// Input: the data bytes of one answer (what a request copies out of the packet).
#include "FuzzSupport.h"

#include "link/DeviceCommands.h"

// data is indexed only behind a size check, or behind a result that the Require before it ties to
// a size, so an empty input reads nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray a = InputBytes(data, size);

    const auto identify = ParseIdentify(a);
    Require(identify.has_value() == (a.size() >= 5), "identification needs five bytes");
    // The shift binds before the or, so bytes 34 12 stand for 0x1234. Bytes 2 and 3 are not
    // compared.
    if (identify)
        Require(identify->DeviceType == (data[0] | data[1] << 8) && identify->KeyboardType == data[4],
                "identification fields in their places");

    const auto serial = ParseSerial(a);
    Require(serial.has_value() == (a.size() >= 11), "the serial answer needs eleven bytes");
    if (serial) {
        Require(serial->IssueDate == a.left(6), "the issue date is the first six bytes");
        // For the five bytes 41 42 00 43 44 a serial of AB passes, while one that reaches the zero
        // fails. An empty serial passes too.
        Require(serial->Serial.size() <= 5 && !serial->Serial.contains('\0'), "the serial is cut at a zero");
        Require(a.mid(6, 5).startsWith(serial->Serial), "the serial is the bytes after the date");
    }

    const auto crc = ParseRangeCrc(a);
    Require(crc.has_value() == (a.size() >= 2), "a checksum needs two bytes");
    if (crc)
        Require(*crc == (data[0] | data[1] << 8), "the checksum is little-endian");

    const auto bounds = ParseLogBounds(a);
    Require(bounds.has_value() == (a.size() >= 4), "the log position needs four bytes");

    const TCardAnswer card = ParseReadCard(a);
    if (card.State == TCardState::Card)
        Require(card.Code.size() == 6 && card.Code == a.mid(1, 6), "a card is six bytes");
    else
        Require(card.Code.isEmpty(), "no code without a card");
    // This holds both ways: neither an empty answer nor a longer one may be reported as NoCard.
    Require((card.State == TCardState::NoCard) == (a.size() == 1), "one byte means no card");

    if (a.size() >= 3) {
        const uint32_t address = DecodeAddress(a.constData());
        Require(address <= 0xFFFFFF && EncodeAddress(address) == a.left(3), "addresses are 24 bits");
        // The remainder keeps the requested length within 0 to 64: a first byte of 200 asks for 5.
        const QByteArray read = PayloadReadMemory(address, data[0] % 65);
        Require(read.left(3) == a.left(3), "a read request starts with its address");
        const QByteArray write = PayloadWriteMemory(address, a.mid(3, 64));
        Require(write.left(3) == a.left(3) && write.endsWith(a.mid(3, 64)),
                "a write request is the address and the data");
    }
    // The code is the first byte taken as signed, so 0xFF asks for the text of -1. An empty answer
    // asks for 0 instead of reading data[0].
    Require(int(ResultText(a.isEmpty() ? 0 : int32_t(int8_t(data[0]))).size()) > 0, "every code has a text");
    return 0;
}
